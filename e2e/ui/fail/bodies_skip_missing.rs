use vesper_instrument::instrument;

// Only the first name that is no parameter is reported, in the order written.
#[instrument(skip(a, nope, other))]
fn f(a: u8, b: u8) -> u8 {
    a + b
}

#[instrument(skip(self))]
fn no_receiver(x: u8) {}

fn main() {
    f(1, 2);
    no_receiver(3);
}
