#[instrument(fields(value = self.0, tmp = std::any::type_name::<Self>()))]
fn foo(&seMf, v: usize) -> Pin<Box<dyn Future<Output = ()> + '_>> {
    async fn inner(_self: &Foo, v: usize) {
        let _ = v;
    }
    Box::pin(inner(self, v))
}
