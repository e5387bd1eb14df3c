#[instrument(skip(self), fields(value = self.0))]
fn foo(&self) -> Pin<Box<dyn Future<Output = ()> + '_>> {
    async fn inner(_self: &&Foo) {}
    Box::pin(inner(&self))
}
