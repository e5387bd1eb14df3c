// An `async fn` owns its `mut` bindings whole: they are named at the head of the future's block.
// `ref mut` and `&mut self` bind references, and a `#[cfg]` parameter may be gone.
impl Guard {
    #[instrument]
    async fn cancel(mut self, (mut a, ref mut b): (u8, u8), Pair { mut c, d }: Pair, #[cfg(x)] mut e: u8) {
        self.active = false;
    }
    #[instrument(ret)]
    async fn by_ref(&mut self, mut n: u8) -> u8 {
        n
    }
}
