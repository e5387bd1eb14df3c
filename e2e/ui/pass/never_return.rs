// A function that never returns compiles instrumented, `return` of a diverging value included.
#![allow(unreachable_code)] // `return <diverging expression>` is unreachable in any function
use vesper_instrument::instrument;

#[instrument]
fn stop(code: i32) -> ! {
    if code == 0 {
        return std::process::exit(0);
    }
    loop {}
}

#[instrument]
fn never_panics() -> ! {
    panic!("never")
}

fn main() {
    if std::env::args().count() > 100 {
        never_panics();
    }
    stop(0)
}
