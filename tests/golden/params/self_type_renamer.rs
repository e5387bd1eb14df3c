impl Foo {
    #[instrument(fields(
        a = self.name.len(),
        b = Vec::<Self>::new().len(),
        c = x as Self,
        d = <Self as Default>::default(),
        e = self::parse(),
        kept1 = Self::CONST,
        kept2 = Self::new(),
        kept3 = Self { a: 1 },
        kept4 = size_of::<&Self>(),
        kept5 = size_of::<Option<Self>>(),
        kept6 = format!("{}", self.0),
    ))]
    fn foo(&self, x: u8) -> Pin<Box<dyn Future<Output = ()> + '_>> {
        async fn inner(_self: &Foo, x: u8) {}
        Box::pin(inner(self, x))
    }
}
