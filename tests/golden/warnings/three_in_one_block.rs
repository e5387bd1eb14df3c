#[instrument(foo = 1)]
fn f() {}
