#[instrument(skip(a, c, d))]
fn f(a: u8, b: u8) {}
