impl S {
    fn f(&self, x: u8) {}
}
