#[instrument(foo)]
fn f() {}
