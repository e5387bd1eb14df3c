#[instrument]
fn f() -> u8 {
    let = ;
}
