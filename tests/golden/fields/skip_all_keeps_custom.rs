#[instrument(skip_all, fields(k = 1, x))]
fn f(x: u8, y: String) {}
