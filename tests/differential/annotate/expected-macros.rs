//! `annotate --macros`: the functions of macro_rules transcribers, and nothing else.
#![allow(dead_code)]
fn outside() {}
wraps! { fn in_call_outside() {} }

#[macro_export]
macro_rules! items {
    // A function in the matcher is not transcribed: `fn $name:ident ( )`.
    (fn $name:ident, $(#[$m:meta])* $vis:vis, $t:ty, $body:block, $tail:tt, $v:tt, $i:item,
     $($f:ident)*, $($g:ident)*) => {
        #[a::b] fn plain() {}
        $(#[$m])*
        #[a::b] $vis fn $name(x: $t) -> $t { x }
        /// Doc comment.
        #[inline] #[cfg_attr(test, allow(unused))]
        #[a::b(skip_all)] pub(crate) unsafe extern "C" fn qualified() {}
        #[a::b] pub async unsafe fn asynchronous() {}
        #[a::b] fn block_body() $body
        #[a::b] fn tt_return() -> $v { 0 }
        #[a::b] fn tt_before_body() $v {}
        fn tt_body() $tail
        $v fn tt_vis() {}
        $i #[a::b] fn after_item() {}
        $( #[a::b] fn $f() {} )*
        #[a::b] fn generic<F: Fn(u8) -> u8, const N: usize>(f: F) -> [u8; N] where F: Clone { [f(0); N] }
        #[a::b] fn returns_closure() -> impl Fn(u8) -> u8 { |x| x }
        #[a::b] fn $name $(<$($g),*>)? (x: u8) {}
        #[a::b] fn outer() {
            let _ = 1;
            #[a::b] fn after_let() {}
            if true {}
            #[a::b] fn after_if() {}
            let _c = move || { #[a::b] fn in_closure() {} };
        }
        mod m { #[test] #[a::b] fn in_mod() {} }
        const _: () = { #[a::b] fn in_const_block() {} };
        impl S {
            #[a::b] fn method(&self, p: fn(u8) -> u8) -> u8 { p(0) }
            #[a::b] default fn specialized(self) {}
        }
        trait T { fn required(&self); #[a::b] fn provided(&self) {} }
        #[no_mangle] #[a::b] extern "C" fn exported() {}
    };
}

macro_rules! not_functions {
    ($fn:ident, $($c:tt)?) => [
        const fn constant() {}
        pub const unsafe fn constant_unsafe() {}
        extern "C" { fn declared(); }
        type P = fn(u8) -> u8;
        struct Holder { f: unsafe extern "C" fn(), g: for<'a> fn(&'a u8) }
        static S: &str = "fn in_string() {}"; // fn in_comment() {}
        #[a::b] fn calls() { $fn(); let _ = |x: u8| x; }
    ];
    (skipped $($c:tt)?, $name:ident, $params:tt, $($n:ident)*) => (
        quickcheck! { fn in_call(x: u8) -> bool { true } }
        macro_rules! inner { () => { fn in_inner() {} } }
        $($c)? fn after_repetition() {}
        fn $name $params {}
        fn $($n)*() {}
        fn params_only(x: u8)
        let _ = (fn in_parens() {});
    );
}

fn holder() {
    macro_rules! local { ($e:expr) => { #[a::b] fn in_local() -> u8 { $e } }; }
    call(|| { fn in_body_closure() {} });
    local!(1);
}
