#[instrument]
impl S {
    fn broken(&self) {
        let = ;
    }
    fn fine(&self) {}
}
