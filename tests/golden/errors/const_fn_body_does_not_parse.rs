#[instrument]
const fn f() -> u8 {
    let = ;
}
