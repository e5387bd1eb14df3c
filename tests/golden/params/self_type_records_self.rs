impl Foo {
    #[instrument(fields(x = self.0))]
    fn foo(&self, v: usize) -> Pin<Box<dyn Future<Output = ()> + '_>> {
        async fn inner(_self: &Foo, v: usize) {
            let _ = v;
        }
        Box::pin(inner(self, v))
    }
}
