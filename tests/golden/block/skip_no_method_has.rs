#[instrument(skip(a, missing))]
impl S {
    fn f(a: u8, b: u8) {}
    fn g(b: u8) {}
}
