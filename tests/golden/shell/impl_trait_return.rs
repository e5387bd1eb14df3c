#[instrument]
fn f() -> impl Iterator<Item = u32> {
    0..3
}
