#[instrument]
async fn f() -> Pin<Box<dyn Future<Output = i32>>> {
    Box::pin(async move { 1 })
}
