//! Inner doc comment.
#![allow(dead_code)] // a comment after the inner attribute
/// Outer doc comment.
#[inline]
#[cfg_attr(test, allow(unused))]
pub fn free(x: u32) -> u32 { x }
const fn not_const() {}
pub const unsafe fn not_const_unsafe() {}
pub(crate) async unsafe fn qualifiers() {}
extern "C" { fn declared(); }
unsafe extern "C" { pub safe fn declared_safe(); }
#[no_mangle] pub extern "C" fn with_abi() {}
trait T {
    fn required(&self);
    fn provided(&self) -> u8 { fn nested() {} let _c = || { fn in_closure() {} }; 0 }
}
impl S { pub fn method(self) -> Self { self } }
mod m { fn in_mod() {} }
macro_rules! writes_fn { () => { fn in_macro_rules() {} } }
writes_fn! { fn in_macro_call() {} }
struct S;
#[derive(Debug)] struct W<T>(T);
#[async_wrapper] unsafe impl<T> Send for W<T> {}
pub(crate) unsafe trait U where Self: Sized { fn default_method() {} }
fn holder() { impl S { fn in_fn_impl() {} } }
writes_fn! { impl S { fn in_macro_impl() {} } }
