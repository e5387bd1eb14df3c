#[instrument]
fn f() -> impl Future<Output = i32> {
    let a = 1;
    async { a }
}
