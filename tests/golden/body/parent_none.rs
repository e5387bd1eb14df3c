#[instrument(parent = None)]
fn f() {}
