#[instrument(fields(a, b = 1, c = %x, ?d = y, %e, ?f.g, { NAME } = 5, h.i.j = ?k,))]
fn f(x: u8, y: u8, e: u8, f: F, k: u8) {}
