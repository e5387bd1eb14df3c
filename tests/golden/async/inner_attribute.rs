/// Documented.
#[inline]
#[instrument(ret)]
pub(crate) fn f(x: u8) -> Pin<Box<dyn Future<Output = u8>>> {
    #![allow(unreachable_code)]
    let y = x;
    Box::pin(async move { y })
}
