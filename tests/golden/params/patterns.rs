#[instrument]
fn f(
    (a, b): (u8, u8),
    &c: &u32,
    &(d, e): &(u8, u8),
    Point { x, y: other, .. }: Point,
    Pair(first, (second, _)): Pair,
    whole @ Some(part): Option<u8>,
    mut count: usize,
    _: u8,
    [s1, s2]: [u8; 2],
    (paren): u8,
    (t, ..): (u8, u8, u8),
) {}
