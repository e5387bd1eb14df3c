#[instrument]
fn f() -> Pin<Box<dyn Future<Output = i32>>> {
    let = ;
    Box::pin(async move { 1 })
}
