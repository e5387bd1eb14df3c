// A function without a body: the attribute reports the missing braces at the `;`.
use vesper_instrument::instrument;

#[instrument]
fn f();

fn main() {}
