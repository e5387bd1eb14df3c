// An argument list that ends too early reports at the attribute; tokens left inside `err(...)` at
// the first of them.
use vesper_instrument::instrument;

#[instrument(level = "information")]
fn f() {}

#[instrument(err(Debug, level = "info", extra))]
fn g() -> Result<(), ()> {
    Ok(())
}

fn main() {}
