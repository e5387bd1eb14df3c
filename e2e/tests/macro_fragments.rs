//! Functions and attributes written by `macro_rules!`. A `$e:expr` reaches the attribute as an
//! invisible group, which must keep its grouping wherever the attribute re-emits it inside tokens
//! of its own (`v * $e` with `$e = v + 1` is `v * (v + 1)`, never `v * v + 1`); and a `$body:block`
//! or a whole `$e:expr` async block is still the future to instrument.

use std::future::Future;
use std::pin::Pin;

use vesper::testing::block_on;
use vesper::Span;
use vesper_e2e::{assert_lines, capture_all, of_kind, yield_now};
use vesper_instrument::instrument;

type BoxFuture<'a, T> = Pin<Box<dyn Future<Output = T> + 'a>>;

#[derive(Debug)]
pub struct Counter(u64);

// Every place where the attribute re-emits the caller's expression inside tokens it builds: the
// field list (rebuilt inside the span's invocation; the renaming rewrites `$v` inside `$e`), the
// statements of a body after an inner attribute, the statements around an async wrapper's future,
// and the field of the inner-function shape (where `self` becomes `_self`). The parameter's name
// comes from the caller, so that `$e` can name it.
macro_rules! grouping {
    ($v:ident, $e:expr) => {
        #[instrument(fields(a = $v * $e, b = 2 * $e))]
        pub fn field($v: u64) -> u64 {
            $v
        }

        #[instrument(ret)]
        pub fn inner_attribute($v: u64) -> u64 {
            #![allow(clippy::identity_op)]
            $v * $e
        }

        #[instrument(ret)]
        pub async fn async_body(mut $v: u64) -> u64 {
            $v += 1;
            $v * $e
        }

        #[instrument(ret)]
        pub fn wrapper($v: u64) -> BoxFuture<'static, u64> {
            let w = $v * $e;
            Box::pin(async move { w })
        }

        impl Counter {
            #[instrument(fields(a = self.0 * $e))]
            pub fn add(&self, $v: u64) -> BoxFuture<'_, u64> {
                async fn __add(_self: &Counter, $v: u64) -> u64 {
                    _self.0 * $e
                }
                Box::pin(__add(self, $v))
            }
        }
    };
}
grouping!(v, v + 1);

// Forwarded by a second macro, the fragment may reach the attribute in nested invisible groups.
macro_rules! forwarding {
    ($v:ident, $e:expr) => {
        forwarded!($v, $e * 2);
    };
}
macro_rules! forwarded {
    ($v:ident, $e:expr) => {
        #[instrument(fields(a = $v * $e))]
        pub fn forwarded($v: u64) {}
    };
}
forwarding!(v, v + 1);

#[test]
fn fragments_keep_their_grouping_wherever_they_are_re_emitted() {
    let ((f, i, a, w, c), lines) = capture_all(|| {
        let c = Counter(3);
        forwarded(10);
        let a = block_on(async_body(9));
        (
            field(10),
            inner_attribute(10),
            a,
            block_on(wrapper(10)),
            block_on(c.add(10)),
        )
    });
    assert_eq!((f, i, a, w, c), (10, 110, 110, 110, 33));
    assert_eq!(
        of_kind(&lines, "new"),
        [
            "new #1 forwarded target=macro_fragments level=INFO parent=none {v=10, a=220}",
            "new #2 async_body target=macro_fragments level=INFO parent=none {v=9}",
            "new #3 field target=macro_fragments level=INFO parent=none {v=10, a=110, b=22}",
            "new #4 inner_attribute target=macro_fragments level=INFO parent=none {v=10}",
            "new #5 wrapper target=macro_fragments level=INFO parent=none {v=10}",
            "new #6 add target=macro_fragments level=INFO parent=none {self=Counter(3), v=10, a=33}",
        ]
    );
    assert_eq!(
        of_kind(&lines, "event"),
        [
            "event target=macro_fragments level=INFO parent=#2 {return=110}",
            "event target=macro_fragments level=INFO parent=#4 {return=110}",
            "event target=macro_fragments level=INFO parent=#5 {return=110}",
        ]
    );
}

pub trait Named {
    fn name(&self) -> &'static str;
}

impl Named for u8 {
    fn name(&self) -> &'static str {
        "u8"
    }
}

// A type of bounds joined by `+` behind `&`, in the return type the attribute re-emits.
macro_rules! by_reference {
    ($t:ty) => {
        #[instrument(skip_all)]
        pub fn named(x: &$t) -> &$t {
            x
        }
    };
}
by_reference!(dyn Named + Sync);

#[test]
fn type_fragments_behind_a_reference_keep_their_grouping() {
    assert_eq!(named(&1u8).name(), "u8");
}

/// The causes of `follows_from`: a struct literal, which a `for` head only takes in parentheses.
pub struct Causes<'a> {
    spans: &'a [Span],
}

impl<'a> IntoIterator for Causes<'a> {
    type Item = &'a Span;
    type IntoIter = std::slice::Iter<'a, Span>;
    fn into_iter(self) -> Self::IntoIter {
        self.spans.iter()
    }
}

// Every argument that takes an expression, written as a fragment; the body is a whole fragment
// too, with `ret` and `err`. (Left as written: the formatter indents the attribute's second line
// further on every run.)
#[rustfmt::skip]
macro_rules! arguments {
    ($p:ident, $c:ident, $n:ident, $level:expr, $target:expr, $name:expr, $parent:expr, $causes:expr, $body:expr) => {
        #[instrument(level = $level, target = $target, name = $name, parent = $parent,
                     follows_from = $causes, skip($p, $c), ret, err)]
        pub fn linked($p: &Span, $c: &[Span], $n: u64) -> Result<u64, String> {
            $body
        }
    };
}
arguments!(
    p,
    c,
    n,
    vesper::Level::DEBUG,
    "fragments",
    "linked_by_macro",
    p.id(),
    Causes { spans: c },
    if n > 1 {
        Ok(n * 2)
    } else {
        Err(format!("{n} is too small"))
    }
);

/// No `Debug`: a parameter of this type must be skipped.
pub struct Opaque;

// `skip` names compared by text, written as `$e:expr` fragments.
macro_rules! skipped {
    ($s:expr) => {
        #[instrument(skip($s))]
        pub fn skipped(shown: u8, hidden: Opaque) -> u8 {
            let _ = hidden;
            shown
        }
    };
}
skipped!(hidden);

#[test]
fn arguments_and_whole_bodies_from_fragments() {
    let (r, lines) = capture_all(|| {
        let p = vesper::span!(vesper::Level::INFO, "p");
        let c = [vesper::span!(vesper::Level::INFO, "c")];
        (linked(&p, &c, 2), linked(&p, &c, 1), skipped(7, Opaque))
    });
    assert_eq!(r, (Ok(4), Err("1 is too small".to_string()), 7));
    assert_lines(
        &of_kind(&lines, "new")
            .into_iter()
            .chain(of_kind(&lines, "follows"))
            .chain(of_kind(&lines, "event"))
            .map(String::from)
            .collect::<Vec<_>>(),
        &[
            "new #1 p target=macro_fragments level=INFO parent=none {}",
            "new #2 c target=macro_fragments level=INFO parent=none {}",
            "new #3 linked_by_macro target=fragments level=DEBUG parent=#1 {n=2}",
            "new #4 linked_by_macro target=fragments level=DEBUG parent=#1 {n=1}",
            "new #5 skipped target=macro_fragments level=INFO parent=none {shown=7}",
            "follows #3 #2",
            "follows #4 #2",
            "event target=fragments level=DEBUG parent=#3 {return=4}",
            "event target=fragments level=ERROR parent=#4 {error=1 is too small}",
        ],
    );
}

// Futures written as fragments: a `$body:block` after `async move`, bare or boxed, and a whole
// `$e:expr` async block, boxed or as the tail.
macro_rules! futures {
    ($v:ident, $body:block, $fut:expr) => {
        #[instrument]
        pub fn block_bare($v: u64) -> impl Future<Output = u64> {
            async move $body
        }

        #[instrument]
        pub fn block_boxed($v: u64) -> BoxFuture<'static, u64> {
            Box::pin(async move $body)
        }

        #[instrument]
        pub fn expr_boxed($v: u64) -> BoxFuture<'static, u64> {
            Box::pin($fut)
        }

        #[instrument]
        pub fn expr_bare($v: u64) -> impl Future<Output = u64> {
            $fut
        }
    };
}
futures!(
    v,
    {
        vesper::info!("block");
        yield_now().await;
        v * 2
    },
    async move {
        vesper::info!("expr");
        yield_now().await;
        v * 3
    }
);

#[test]
fn futures_from_fragments_are_instrumented() {
    let cases: [(&str, fn(u64) -> BoxFuture<'static, u64>, u64); 4] = [
        ("block_bare", |v| Box::pin(block_bare(v)), 2),
        ("block_boxed", block_boxed, 2),
        ("expr_boxed", expr_boxed, 3),
        ("expr_bare", |v| Box::pin(expr_bare(v)), 3),
    ];
    for (name, f, k) in cases {
        let (out, lines) = capture_all(|| {
            let fut = f(5);
            vesper::info!("built");
            block_on(fut)
        });
        assert_eq!(out, 5 * k, "{name}");
        let message = if k == 2 { "block" } else { "expr" };
        assert_lines(
            &lines,
            &[
                "event target=macro_fragments level=INFO parent=none {message=built}".to_string(),
                format!("new #1 {name} target=macro_fragments level=INFO parent=none {{v=5}}"),
                "enter #1".into(),
                format!("event target=macro_fragments level=INFO parent=#1 {{message={message}}}"),
                "exit #1".into(),
                "enter #1".into(),
                "exit #1".into(),
                "close #1".into(),
            ],
        );
    }
}

// A transcriber's `$crate` reaches the attribute as one identifier, in the signature, the body, a
// field's value, an async wrapper and the inner function whose `self` becomes `_self`.
pub mod by_crate {
    pub const K: u64 = 3;
}

macro_rules! naming_the_crate {
    () => {
        #[instrument(ret, fields(k = $crate::by_crate::K))]
        pub fn crate_sync(v: u64) -> $crate::Counter {
            $crate::Counter(v * $crate::by_crate::K)
        }

        #[instrument(ret)]
        pub async fn crate_async(v: u64) -> u64 {
            v + $crate::by_crate::K
        }

        impl Counter {
            #[instrument(fields(k = $crate::by_crate::K))]
            pub fn crate_inner(&self) -> BoxFuture<'_, u64> {
                async fn __crate_inner(_self: &$crate::Counter) -> u64 {
                    _self.0 + $crate::by_crate::K
                }
                Box::pin(__crate_inner(self))
            }
        }
    };
}
naming_the_crate!();

#[test]
fn dollar_crate_in_a_transcriber_is_an_identifier() {
    let (out, lines) = capture_all(|| {
        let c = crate_sync(2);
        (c.0, block_on(crate_async(1)), block_on(c.crate_inner()))
    });
    assert_eq!(out, (6, 4, 9));
    assert_eq!(
        of_kind(&lines, "new"),
        [
            "new #1 crate_sync target=macro_fragments level=INFO parent=none {v=2, k=3}",
            "new #2 crate_async target=macro_fragments level=INFO parent=none {v=1}",
            "new #3 crate_inner target=macro_fragments level=INFO parent=none {self=Counter(6), k=3}",
        ]
    );
    assert_eq!(
        of_kind(&lines, "event"),
        [
            "event target=macro_fragments level=INFO parent=#1 {return=Counter(6)}",
            "event target=macro_fragments level=INFO parent=#2 {return=4}",
        ]
    );
}
