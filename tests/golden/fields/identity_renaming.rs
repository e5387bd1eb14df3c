#[instrument(fields(sum = x + y.len(), first = y[0]))]
fn f(x: usize, y: Vec<u8>) {}
