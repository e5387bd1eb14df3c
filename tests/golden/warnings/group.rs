#[instrument(bar(x), level = "debug")]
fn f() {}
