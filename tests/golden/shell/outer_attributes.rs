/// Adds.
#[inline]
#[instrument]
#[must_use]
fn f() -> (u8, u8) {
    (1, 2)
}
