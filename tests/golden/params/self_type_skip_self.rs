impl Foo {
    #[instrument(skip(self))]
    fn foo(&self, v: usize) -> Pin<Box<dyn Future<Output = ()> + '_>> {
        async fn inner(_self: &Foo, v: usize) {}
        Box::pin(inner(self, v))
    }
}
