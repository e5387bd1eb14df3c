#[instrument("custom name", level = 1)]
fn f() {}
