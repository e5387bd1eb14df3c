#[instrument]
fn f() {
    Box::pin(async move { 1 });
    let after = 2;
}
