#[instrument]
async fn f() {}
