#[instrument(name = SPAN_NAME, target = TARGET)]
fn f() {}
