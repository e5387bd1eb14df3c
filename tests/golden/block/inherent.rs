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
    #[unsafe(naked)]
    extern "C" fn one() -> u32 {
        core::arch::naked_asm!("mov eax, 1", "ret")
    }
    #[naked]
    extern "C" fn two() -> u32 {
        core::arch::naked_asm!("mov eax, 2", "ret")
    }
    const LIMIT: usize = 4;
    type Key = String;
}
