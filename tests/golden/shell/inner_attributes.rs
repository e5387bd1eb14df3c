#[instrument]
fn f() -> u8 {
    #![allow(unused_variables)]
    #![allow(unreachable_code)]
    let a = 1;
    2
}
