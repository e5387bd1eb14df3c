#[instrument(level = "debug", skip_all)]
impl Store {
    fn get(&self, k: &str) -> Option<&str> {
        self.map.get(k).map(|v| v.as_str())
    }
    #[instrument(ret)]
    fn put(&mut self, k: String, v: String) {
        self.map.insert(k, v);
    }
    const fn cap() -> usize {
        8
    }
    const LIMIT: usize = 4;
    type Key = String;
}
