#[instrument(level = "info", name = "all")]
impl S {
    fn f(&self) {}
}
