#[instrument(unknown)]
fn f(&self) -> Pin<Box<dyn Future<Output = ()>>> {
    async fn inner(_self: &Foo) {}
    Box::pin(inner(self))
}
