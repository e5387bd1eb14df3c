#[instrument(ret)]
fn f(x: u8) -> u8 {
    if x == 0 {
        return 1;
    }
    x
}
