#[instrument(fields(a = a + 1, b.len = 1, c.d.c = 2, { "d" } = 3))]
fn f(a: u8, b: u8, c: u8, d: u8) {}
