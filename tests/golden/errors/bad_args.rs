#[instrument(skip(a, a))]
fn f(a: u8) {}
