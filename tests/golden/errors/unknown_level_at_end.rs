#[instrument(level = "information")]
fn f() {}
