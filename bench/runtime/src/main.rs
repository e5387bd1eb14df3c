//! Per-call overhead of `#[instrument]`: the same small function plain, instrumented, and
//! instrumented with `ret, err`, called in a loop with no collector, under a collector whose level
//! is below the functions' (the level disabled; alone, and with a more verbose capture on another
//! thread), and recording.
//!
//! `bench-runtime` times the functions: many short rounds, each of which runs every function once
//! in every setting, in an order that rotates from one round to the next, so that a disturbance
//! of the machine falls on all of them alike. It prints the least and the median time per call of the loop alone (a
//! function that only returns its argument), those of each function net of the loop's, and the
//! overhead over plain: the least times' difference and the median of the per-round differences.
//! An argument sets the number of rounds (default 300).
//!
//! `bench-runtime --instructions` runs itself under callgrind and prints the instructions per call
//! of each function in each setting: the difference between two runs of different lengths, less
//! the loop's, so that setup and teardown cancel out. That figure is what a change of the generated
//! code or of the framework moves; the times show whether it matters.
//!
//! `bench-runtime --count SETTING FUNCTION CALLS` makes the calls and prints nothing (what
//! `--instructions` runs under callgrind).

use std::env;
use std::hint::black_box;
use std::process::Command;
use std::sync::mpsc;
use std::thread;
use std::time::Instant;

use vesper::Level;
use vesper_instrument::instrument;

#[inline(never)]
fn only_loop(a: u64, _b: u64) -> Result<u64, String> {
    Ok(a)
}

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

/// The functions measured; the first is the loop alone, the second the plain function.
const FUNCTIONS: [&str; 4] = ["loop", "plain", "#[instrument]", "#[instrument(ret, err)]"];

/// The loop every function is called in, its own copy for each, so that each call is direct.
#[inline(always)]
fn calls_of(f: impl Fn(u64, u64) -> Result<u64, String>, calls: u64) {
    let mut acc = 0u64;
    for i in 0..calls {
        acc = acc.wrapping_add(f(black_box(i), black_box(acc)).unwrap_or(0));
    }
    black_box(acc);
}

fn run_calls(function: usize, calls: u64) {
    match function {
        0 => calls_of(only_loop, calls),
        1 => calls_of(plain, calls),
        2 => calls_of(spanned, calls),
        _ => calls_of(spanned_ret_err, calls),
    }
}

/// Nanoseconds per call of the function at `function` over `calls` calls.
fn time(function: usize, calls: u64) -> f64 {
    let start = Instant::now();
    run_calls(function, calls);
    start.elapsed().as_nanos() as f64 / calls as f64
}

#[derive(Clone, Copy)]
enum Setting {
    None,
    Recording,
    Disabled,
    DisabledTraceElsewhere,
}

const SETTINGS: [(&str, Setting); 4] = [
    ("none", Setting::None),
    ("level disabled", Setting::Disabled),
    (
        "level disabled, TRACE elsewhere",
        Setting::DisabledTraceElsewhere,
    ),
    ("recording", Setting::Recording),
];

impl Setting {
    /// Calls per round: each recorded call keeps its lines until the capture ends, so recording
    /// rounds are short.
    fn calls(self) -> u64 {
        match self {
            Setting::Recording => 2_000,
            _ => 200_000,
        }
    }

    /// Runs `body` in this setting: outside any capture, or inside a capture that records (at
    /// `TRACE`) or leaves the functions' spans at `INFO` out (at `ERROR`). With `TRACE elsewhere`
    /// another thread runs a capture at `TRACE` meanwhile, so that the level check cannot stop at
    /// the process-wide level and reads this thread's capture.
    fn run<R>(self, body: impl FnOnce() -> R) -> R {
        match self {
            Setting::None => body(),
            Setting::Recording => vesper::capture(Level::TRACE, body).0,
            Setting::Disabled => vesper::capture(Level::ERROR, body).0,
            Setting::DisabledTraceElsewhere => {
                let (started, wait_started) = mpsc::channel();
                let (stop, wait_stop) = mpsc::channel::<()>();
                let other = thread::spawn(move || {
                    vesper::capture(Level::TRACE, || {
                        started.send(()).unwrap();
                        wait_stop.recv().unwrap();
                    })
                });
                wait_started.recv().unwrap();
                let result = vesper::capture(Level::ERROR, body).0;
                stop.send(()).unwrap();
                other.join().unwrap();
                result
            }
        }
    }
}

fn sorted(mut xs: Vec<f64>) -> Vec<f64> {
    xs.sort_by(|a, b| a.partial_cmp(b).unwrap());
    xs
}

fn median(xs: &[f64]) -> f64 {
    sorted(xs.to_vec())[xs.len() / 2]
}

fn least(xs: &[f64]) -> f64 {
    sorted(xs.to_vec())[0]
}

/// One round: every setting in turn, and in each every function in turn, both in an order that
/// rotates with the round. Appends to `times[setting][function]` unless `keep` is false.
fn round(round: usize, times: &mut [Vec<Vec<f64>>], keep: bool) {
    for j in 0..SETTINGS.len() {
        let s = (round + j) % SETTINGS.len();
        let setting = SETTINGS[s].1;
        let row = &mut times[s];
        setting.run(|| {
            for k in 0..FUNCTIONS.len() {
                let f = (round + k) % FUNCTIONS.len();
                let t = time(f, setting.calls());
                if keep {
                    row[f].push(t);
                }
            }
        });
    }
}

/// Times every function in every setting over `rounds` rounds and prints one table row each.
fn measure(rounds: usize) {
    let mut times = vec![vec![Vec::with_capacity(rounds); FUNCTIONS.len()]; SETTINGS.len()];
    // Rounds not counted first, for half a second: the first calls run with cold caches, and an
    // idle core takes a while to reach its full clock.
    let warm = Instant::now();
    while warm.elapsed().as_millis() < 500 {
        round(0, &mut times, false);
    }
    for r in 0..rounds {
        round(r, &mut times, true);
    }
    for (s, (name, _)) in SETTINGS.iter().enumerate() {
        let times = &times[s];
        let (loop_least, loop_median) = (least(&times[0]), median(&times[0]));
        println!("| {name} | the loop alone | {loop_least:.2} | {loop_median:.2} | | |");
        for (f, function) in FUNCTIONS.iter().enumerate().skip(1) {
            let over: Vec<f64> = times[f].iter().zip(&times[1]).map(|(t, p)| t - p).collect();
            let over = if f == 1 {
                String::from(" |")
            } else {
                format!(
                    "{:+.2} | {:+.2}",
                    least(&times[f]) - least(&times[1]),
                    median(&over)
                )
            };
            println!(
                "| {name} | {function} | {:.2} | {:.2} | {over} |",
                least(&times[f]) - loop_least,
                median(&times[f]) - loop_median,
            );
        }
    }
}

/// Instructions of `--count SETTING FUNCTION CALLS` under callgrind, or `None` without valgrind.
fn instructions(setting: usize, function: usize, calls: u64) -> Option<f64> {
    let exe = env::current_exe().unwrap();
    let out = env::temp_dir().join(format!("bench-runtime-{}.callgrind", std::process::id()));
    let status = Command::new("valgrind")
        .arg("--tool=callgrind")
        .arg(format!("--callgrind-out-file={}", out.display()))
        .arg(exe)
        .args([
            "--count",
            &setting.to_string(),
            &function.to_string(),
            &calls.to_string(),
        ])
        .stdout(std::process::Stdio::null())
        .stderr(std::process::Stdio::null())
        .status()
        .ok()?;
    if !status.success() {
        return None;
    }
    let text = std::fs::read_to_string(&out).ok()?;
    let _ = std::fs::remove_file(&out);
    text.lines()
        .find_map(|l| {
            l.strip_prefix("totals:")
                .or_else(|| l.strip_prefix("summary:"))
        })
        .and_then(|n| n.trim().parse().ok())
}

/// Instructions per call: two runs, `calls` and twice as many, so that everything but the calls
/// cancels out.
fn per_call(setting: usize, function: usize, calls: u64) -> Option<f64> {
    Some(
        (instructions(setting, function, 2 * calls)? - instructions(setting, function, calls)?)
            / calls as f64,
    )
}

fn print_instructions() {
    println!("| collector | function | instructions per call | over plain |");
    println!("|---|---|---|---|");
    for (s, (name, setting)) in SETTINGS.iter().enumerate() {
        let calls = setting.calls() * 5;
        let per: Vec<Option<f64>> = (0..FUNCTIONS.len())
            .map(|f| per_call(s, f, calls))
            .collect();
        let Some(Some(looped)) = per.first().copied() else {
            println!("(valgrind --tool=callgrind did not run)");
            return;
        };
        for (f, function) in FUNCTIONS.iter().enumerate().skip(1) {
            let (Some(n), Some(p)) = (per[f], per[1]) else {
                continue;
            };
            let over = if f == 1 {
                String::new()
            } else {
                format!("{:+.1}", n - p)
            };
            println!("| {name} | {function} | {:.1} | {over} |", n - looped);
        }
    }
}

fn main() {
    let args: Vec<String> = env::args().skip(1).collect();
    match args.first().map(String::as_str) {
        Some("--count") => {
            let setting = SETTINGS[args[1].parse::<usize>().unwrap()].1;
            let (function, calls) = (args[2].parse().unwrap(), args[3].parse().unwrap());
            setting.run(|| run_calls(function, calls));
        }
        Some("--instructions") => print_instructions(),
        _ => {
            let rounds = args.first().and_then(|r| r.parse().ok()).unwrap_or(300);
            println!(
                "| collector | function | least ns per call | median | least over plain | median over plain, per round |"
            );
            println!("|---|---|---|---|---|---|");
            measure(rounds);
        }
    }
}
