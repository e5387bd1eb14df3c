impl S {
    #[instrument]
    fn by_ref(&self) {}

    #[instrument]
    fn by_mut(&'a mut self, x: u8) {}

    #[instrument]
    fn boxed(self: Box<Self>) {}

    #[instrument]
    fn by_value(mut self) {}

    #[instrrefument(skip(self))]
    fn skipped(&self, x: u8) {}
}
