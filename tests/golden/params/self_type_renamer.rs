impl Foo {
    #[instrument(fields(
        a = self.name.len(),
        b = Vec::<Self>::new().len(),
        c = x as Self,
        d = <Self as Default>::default(),
        e = self::parse(),
        f1 = Self::CONST,
        f2 = Self::new(),
        f3 = Self { a: 1 },
        f4 = size_of::<&Self>(),
        f5 = size_of::<Option<Self>>(),
        f6 = format!("{}", self.0),
    ))]
    fn foo(&self, x: u8) -> Pin<Box<dyn Future<Output = ()> + '_>> {
        async fn inner(_self: &Foo, x: u8) {}
        Box::pin(inner(self, x))
    }
}
