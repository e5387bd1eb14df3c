use vesper_instrument::instrument;

#[derive(Debug)]
struct S;

// `a` is skipped where a method has it; no instrumented method has `nope` (nor `c`: `h` is
// declared without a body, `k` speaks for itself).
#[instrument(skip(a, nope, c))]
impl S {
    fn f(&self, a: u8) -> u8 {
        a
    }
    fn g(b: u8) -> u8 {
        b
    }
    #[instrument]
    fn k(c: u8) -> u8 {
        c
    }
}

#[instrument(skip(c))]
trait T {
    fn h(&self, c: u8);
}

fn main() {
    S.f(1);
    S::g(2);
    S::k(3);
}
