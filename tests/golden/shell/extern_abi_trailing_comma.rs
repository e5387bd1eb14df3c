#[instrument]
pub extern "C" fn f(x: u32,) -> u32 {
    x
}
