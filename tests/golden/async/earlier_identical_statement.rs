#[instrument]
#[allow(unused_must_use)]
fn f() {
    Box::pin(async move { 1 });
    Box::pin(async move { 1 });
}
