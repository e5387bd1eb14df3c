//! Inner doc comment.
#![allow(dead_code)] // a comment after the inner attribute
extern crate a;
/// Outer doc comment.
#[inline]
#[cfg_attr(test, allow(unused))]
#[a::b(ret)] pub fn free(x: u32) -> u32 { x }
const fn not_const() {}
pub const unsafe fn not_const_unsafe() {}
#[a::b(ret)] pub(crate) async unsafe fn qualifiers() {}
extern "C" { fn declared(); }
unsafe extern "C" { pub safe fn declared_safe(); }
#[no_mangle] #[a::b(ret)] pub extern "C" fn with_abi() {}
trait T {
    fn required(&self);
    #[a::b(ret)] fn provided(&self) -> u8 { #[a::b(ret)] fn nested() {} let _c = || { #[a::b(ret)] fn in_closure() {} }; 0 }
}
impl S { #[a::b] pub fn method(self) -> Self { self } }
mod m { #[a::b(ret)] fn in_mod() {} }
macro_rules! writes_fn { () => { fn in_macro_rules() {} } }
writes_fn! { fn in_macro_call() {} }
struct S;
#[derive(Debug)] struct W<T>(T);
#[async_wrapper] unsafe impl<T> Send for W<T> {}
pub(crate) unsafe trait U where Self: Sized { #[a::b(ret)] fn default_method() {} }
#[a::b(ret)] fn holder() { impl S { #[a::b(ret)] fn in_fn_impl() {} } }
writes_fn! { impl S { fn in_macro_impl() {} } }
