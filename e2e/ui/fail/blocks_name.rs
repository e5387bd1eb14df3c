use vesper_instrument::instrument;

struct S;

// Every method's span would get the one name.
#[instrument(level = "debug", name = "all")]
impl S {
    fn f(&self) {}
}

#[instrument("all")]
trait T {
    fn g(&self) {}
}

fn main() {}
