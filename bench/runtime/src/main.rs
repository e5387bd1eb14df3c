//! Per-call overhead of `#[instrument]`: the same small function plain, instrumented, and
//! instrumented with `ret, err`, called in a loop with no collector, under a collector whose level
//! is below the functions' (the level disabled; alone, and with a more verbose capture on another
//! thread), and recording. Prints nanoseconds per call, medians of the rounds, and each overhead
//! over the plain function measured in the same round.

use std::hint::black_box;
use std::sync::mpsc;
use std::thread;
use std::time::Instant;

use vesper::Level;
use vesper_instrument::instrument;

#[inline(never)]
fn plain(a: u64, b: u64) -> Result<u64, String> {
    if a == u64::MAX {
        return Err(String::from("overflow"));
    }
    Ok(a.wrapping_mul(31).wrapping_add(b))
}

#[inline(never)]
#[instrument]
fn spanned(a: u64, b: u64) -> Result<u64, String> {
    if a == u64::MAX {
        return Err(String::from("overflow"));
    }
    Ok(a.wrapping_mul(31).wrapping_add(b))
}

#[inline(never)]
#[instrument(ret, err)]
fn spanned_ret_err(a: u64, b: u64) -> Result<u64, String> {
    if a == u64::MAX {
        return Err(String::from("overflow"));
    }
    Ok(a.wrapping_mul(31).wrapping_add(b))
}

type Function = fn(u64, u64) -> Result<u64, String>;

const FUNCTIONS: [(&str, Function); 3] = [
    ("plain", plain),
    ("#[instrument]", spanned),
    ("#[instrument(ret, err)]", spanned_ret_err),
];

/// Nanoseconds per call of `f` over `calls` calls.
fn time(f: Function, calls: u64) -> f64 {
    let start = Instant::now();
    let mut acc = 0u64;
    for i in 0..calls {
        acc = acc.wrapping_add(f(black_box(i), black_box(acc)).unwrap_or(0));
    }
    black_box(acc);
    start.elapsed().as_nanos() as f64 / calls as f64
}

fn median(mut xs: Vec<f64>) -> f64 {
    xs.sort_by(|a, b| a.partial_cmp(b).unwrap());
    xs[xs.len() / 2]
}

/// Rounds of every function taking turns; medians of the times and of the overheads over plain.
fn measure(
    setting: &str,
    rounds: usize,
    calls: u64,
    run: &dyn Fn(&dyn Fn() -> Vec<f64>) -> Vec<f64>,
) {
    let mut times = vec![Vec::new(); FUNCTIONS.len()];
    for _ in 0..rounds {
        let round = run(&|| FUNCTIONS.iter().map(|(_, f)| time(*f, calls)).collect());
        for (i, t) in round.into_iter().enumerate() {
            times[i].push(t);
        }
    }
    for (i, (name, _)) in FUNCTIONS.iter().enumerate() {
        let overhead: Vec<f64> = times[i].iter().zip(&times[0]).map(|(t, p)| t - p).collect();
        println!(
            "| {setting} | {name} | {:.2} | {:+.2} |",
            median(times[i].clone()),
            median(overhead)
        );
    }
}

fn main() {
    let rounds = 15;
    println!("| collector | function | ns per call | overhead over plain (ns) |");
    println!("|---|---|---|---|");
    measure("none", rounds, 20_000_000, &|body| body());
    // Each recorded call keeps its lines until the capture ends, so rounds are short.
    measure("recording", rounds, 20_000, &|body| {
        vesper::capture(Level::TRACE, body).0
    });
    // A capture records up to ERROR; the functions' spans are at INFO.
    measure("level disabled", rounds, 20_000_000, &|body| {
        vesper::capture(Level::ERROR, body).0
    });
    // The same while another thread captures at TRACE, so that the check cannot stop at the
    // process-wide level and reads this thread's capture.
    let (started, wait_started) = mpsc::channel();
    let (stop, wait_stop) = mpsc::channel::<()>();
    let other = thread::spawn(move || {
        vesper::capture(Level::TRACE, || {
            started.send(()).unwrap();
            wait_stop.recv().unwrap();
        })
    });
    wait_started.recv().unwrap();
    measure(
        "level disabled, TRACE elsewhere",
        rounds,
        20_000_000,
        &|body| vesper::capture(Level::ERROR, body).0,
    );
    stop.send(()).unwrap();
    other.join().unwrap();
}
