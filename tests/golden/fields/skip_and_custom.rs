#[instrument(skip(y), fields(y_len = y.len()))]
fn f(x: u8, y: String) {}
