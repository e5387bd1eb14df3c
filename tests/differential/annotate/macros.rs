//! `annotate --macros`: the functions of macro_rules transcribers, and nothing else.
#![allow(dead_code)]
fn outside() {}
wraps! { fn in_call_outside() {} }

#[macro_export]
macro_rules! items {
    // A function in the matcher is not transcribed: `fn $name:ident ( )`.
    (fn $name:ident, $(#[$m:meta])* $vis:vis, $t:ty, $body:block, $tail:tt, $v:tt, $i:item,
     $($f:ident)*, $($g:ident)*) => {
        fn plain() {}
        $(#[$m])*
        $vis fn $name(x: $t) -> $t { x }
        /// Doc comment.
        #[inline] #[cfg_attr(test, allow(unused))]
        pub(crate) unsafe extern "C" fn qualified() {}
        pub async unsafe fn asynchronous() {}
        fn block_body() $body
        fn tt_return() -> $v { 0 }
        fn tt_before_body() $v {}
        fn tt_body() $tail
        $v fn tt_vis() {}
        $i fn after_item() {}
        $( fn $f() {} )*
        fn generic<F: Fn(u8) -> u8, const N: usize>(f: F) -> [u8; N] where F: Clone { [f(0); N] }
        fn returns_closure() -> impl Fn(u8) -> u8 { |x| x }
        fn $name $(<$($g),*>)? (x: u8) {}
        fn outer() {
            let _ = 1;
            fn after_let() {}
            if true {}
            fn after_if() {}
            let _c = move || { fn in_closure() {} };
        }
        mod m { #[test] fn in_mod() {} }
        const _: () = { fn in_const_block() {} };
        impl S {
            fn method(&self, p: fn(u8) -> u8) -> u8 { p(0) }
            default fn specialized(self) {}
        }
        trait T { fn required(&self); fn provided(&self) {} }
        #[no_mangle] extern "C" fn exported() {}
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
        fn calls() { $fn(); let _ = |x: u8| x; }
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
    macro_rules! local { ($e:expr) => { fn in_local() -> u8 { $e } }; }
    call(|| { fn in_body_closure() {} });
    local!(1);
}
