#[instrument(unknown)]
impl S {
    fn f(&self) {}
    fn g(&self) {}
}
