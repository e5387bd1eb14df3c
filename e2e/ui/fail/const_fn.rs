// `const fn` is refused.
use vesper_instrument::instrument;

#[instrument]
const fn f() -> u8 {
    1
}

fn main() {}
