impl Foo {
    #[instrument(skip(_self))]
    fn foo(&self) -> Pin<Box<dyn Future<Output = ()> + '_>> {
        async fn inner(_self: &Foo) {}
        Box::pin(inner(self))
    }
}
