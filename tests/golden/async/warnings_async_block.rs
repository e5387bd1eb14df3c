#[instrument(unknown)]
fn f() -> Pin<Box<dyn Future<Output = ()>>> {
    Box::pin(async move {})
}
