#[instrument]
fn f(&self) -> Pin<Box<dyn Future<Output = ()>>> {
    fn inner(_self: &Foo) {}
    Box::pin(inner(self))
}
