#[instrument]
fn f() {}
