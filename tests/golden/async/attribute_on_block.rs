#[instrument]
fn f() -> Pin<Box<dyn Future<Output = ()>>> {
    Box::pin(#[allow(unreachable_code)] async move { return; })
}
