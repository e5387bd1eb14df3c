#[instrument(level = "debug")]
fn f() -> Pin<Box<dyn Future<Output = i32>>> {
    alloc::boxed::Box::pin(async { 1 }, ignored)
}
