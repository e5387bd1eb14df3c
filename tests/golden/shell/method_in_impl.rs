struct S;

impl S {
    #[instrument(level = "trace")]
    pub fn m(&self, n: u64) -> u64 {
        n
    }
}
