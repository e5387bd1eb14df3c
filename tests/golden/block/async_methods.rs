#[instrument]
impl Service for Handler {
    fn call(&self, x: u32) -> Pin<Box<dyn Future<Output = u32> + Send + '_>> {
        Box::pin(async move { x })
    }
    async fn ready(&self) -> bool {
        true
    }
}
