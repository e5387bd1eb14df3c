impl Foo {
    #[instrument(fields(a = self.0, b = size_of::<Self>()))]
    fn foo(&self) -> Pin<Box<dyn Future<Output = ()> + '_>> {
        async fn inner(_self: &&Foo) {}
        Box::pin(inner(&self))
    }
}
