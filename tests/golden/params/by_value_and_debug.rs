#[instrument]
fn f(a: u64, b: &str, c: &mut String, d: std::num::NonZeroU32, e: Wrapping<T>, g: Option<u32>, h: char, i: (u32), j: &[u8]) {}
