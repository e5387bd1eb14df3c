// A hard argument error replaces the function with the error, placed at the offending token.
use vesper_instrument::instrument;

#[instrument(skip(a, b, a))]
fn f(a: u8, b: u8) {}

fn main() {}
