#[instrument(skip_all)]
pub(crate) unsafe fn f<'a, T>(x: &'a T, (a, b): (u8, u8)) -> u8
where
    T: Copy,
{
    a
}
