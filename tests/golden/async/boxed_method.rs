#[instrument]
fn f(&self, x: u32) -> Pin<Box<dyn Future<Output = u32> + Send + '_>> {
    Box::pin(async move { x })
}
