#[instrument(foo, name = 1)]
fn f() {}
