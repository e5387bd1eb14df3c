//! Functions of many shapes under `#[instrument]`: every token kind, delimiter and literal form, raw
//! identifiers, lifetimes, invisible groups from `macro_rules!`, and spans that must survive the trip
//! (`line!()` and `column!()` read them).
#![allow(dead_code, clippy::all)]

use std::future::Future;
use std::pin::pin;
use std::task::{Context, Poll, Waker};
use vesper_instrument::instrument;

#[instrument]
fn add(a: u8, b: u8) -> u8 {
    a + b
}

#[instrument()]
fn unit() {}

#[instrument]
pub(crate) fn generic<'a, T: Clone + std::fmt::Debug, const N: usize>(xs: &'a [T; N]) -> Vec<T>
where
    T: PartialEq,
{
    xs.iter().cloned().collect::<Vec<_>>()
}

#[instrument]
fn patterns((a, b): (i32, i32), [c, ..]: [i32; 3], Point { x, y: _ }: Point, _: u8) -> i32 {
    a + b + c + x
}

#[derive(Debug)]
struct Point {
    x: i32,
    y: i32,
}

#[instrument]
fn r#match(r#fn: u32, r#type: &str) -> usize {
    r#fn as usize + r#type.len()
}

#[instrument]
fn literals() -> usize {
    let ints = [
        1u8 as u64,
        0x_ff_u64,
        0o17,
        0b1010_1010,
        1_000_000i64 as u64,
        7usize as u64,
    ];
    let floats = [1.5f32 as f64, 2e3, 1e-3_f64, 3.25, 0.1e+2];
    let chars = ['a', '\n', '\'', '\u{1F600}', 'é'];
    let bytes = [b'a', b'\x7f', b'\\'];
    let strs = [
        "plain",
        "esc\"aped\t",
        r"raw \n",
        r#"raw "hash""#,
        "multi
line",
        "unicode ✓",
    ];
    let bstrs: [&[u8]; 3] = [b"bytes", br"raw bytes", br##"x"#y"##];
    let c = c"c string";
    ints.len()
        + floats.len()
        + chars.len()
        + bytes.len()
        + strs.len()
        + bstrs.len()
        + c.to_bytes().len()
}

#[instrument]
fn operators(a: i64, b: i64) -> bool {
    let mut x = a << 2 >> 1;
    x += b;
    x -= 1;
    x *= 2;
    x /= 2;
    x %= 1000;
    x ^= 0;
    x |= 0;
    x &= !0;
    x <<= 1;
    x >>= 1;
    let r = 0..=3;
    let s = ..2;
    let _ = (&&x, *&x, -x, r.contains(&1), s.contains(&1));
    let c = |v: i64| -> i64 { v * 2 };
    a != b && (a <= b || a >= b) && x == x && c(1) == 2 && matches!(a, 0..=9 | _)
}

#[instrument]
fn with_lifetimes<'a, 'b: 'a>(s: &'a str, _t: &'b str) -> &'a str {
    'outer: loop {
        break 'outer s;
    }
}

#[instrument]
fn attributes_and_docs(#[allow(unused)] v: u32) -> u32 {
    //! inner doc
    #![allow(unused_variables)]
    #[allow(unused_mut)]
    let doubled = v * 2;
    #[cfg(all())]
    {
        doubled
    }
}

#[instrument]
fn tokens_of_a_macro() -> usize {
    macro_rules! count {
        () => { 0usize };
        ($head:tt $($tail:tt)*) => { 1usize + count!($($tail)*) };
    }
    count!(a b [c] {d} (e) 'f' 1.0 => #)
}

const WHERE_LINE: u32 = line!() + 3;
#[instrument]
fn where_the_line_is() -> (u32, u32) {
    (line!(), column!())
}

#[instrument]
fn result(ok: bool) -> Result<&'static str, String> {
    if ok {
        Ok("yes")
    } else {
        Err(format!("no: {}", ok))
    }
}

#[instrument]
unsafe fn unsafe_fn(p: *const u8) -> u8 {
    unsafe { *p }
}

#[instrument]
extern "C" fn extern_fn(x: i32) -> i32 {
    x
}

#[instrument]
async fn async_fn(x: u32) -> u32 {
    async { x + 1 }.await
}

#[instrument(skip(xs))]
fn impl_trait(xs: impl IntoIterator<Item = u32>) -> impl Iterator<Item = u32> {
    xs.into_iter().map(|x| x * 10)
}

#[instrument(skip_all)]
fn dyn_trait(f: &dyn Fn(u32) -> u32) -> Box<dyn Fn(u32) -> u32 + 'static> {
    let v = f(1);
    Box::new(move |x| x + v)
}

#[derive(Debug)]
struct Counter {
    n: u32,
}

impl Counter {
    #[instrument]
    fn new() -> Self {
        Self { n: 0 }
    }

    #[instrument]
    fn bump(&mut self, by: u32) -> &mut Self {
        self.n += by;
        self
    }

    #[instrument]
    fn get(self: &Self) -> u32 {
        self.n
    }

    #[instrument]
    async fn async_get(&self) -> u32 {
        self.n
    }
}

trait Named {
    fn name(&self) -> String;
}

impl Named for Counter {
    #[instrument]
    fn name(&self) -> String {
        format!("counter:{}", self.n)
    }
}

// Fragments substituted by `macro_rules!` reach the attribute inside invisible groups.
// After an inner attribute the body's statements are re-emitted one by one, into a block the core
// builds: there the fragment goes in parentheses.
macro_rules! instrumented {
    ($name:ident, $after_attribute:ident, $ty:ty, $e:expr) => {
        #[instrument]
        fn $name(v: $ty) -> $ty {
            v * $e
        }

        #[instrument(ret)]
        fn $after_attribute(v: $ty) -> $ty {
            #![allow(unused_variables)]
            v * $e
        }
    };
}
instrumented!(times_three, times_three_after_attribute, u64, 1 + 2);
instrumented!(times_minus_two, times_minus_two_after_attribute, i32, -2);

fn block_on<F: Future>(f: F) -> F::Output {
    let mut f = pin!(f);
    let mut cx = Context::from_waker(Waker::noop());
    loop {
        if let Poll::Ready(v) = f.as_mut().poll(&mut cx) {
            return v;
        }
    }
}

fn main() {
    assert_eq!(add(1, 2), 3);
    unit();
    assert_eq!(generic(&[1, 2, 3]), vec![1, 2, 3]);
    assert_eq!(patterns((1, 2), [3, 4, 5], Point { x: 4, y: 0 }, 0), 10);
    assert_eq!(r#match(2, "abc"), 5);
    assert_eq!(literals(), 6 + 5 + 5 + 3 + 6 + 3 + 8);
    assert!(operators(3, 4));
    assert_eq!(with_lifetimes("s", "t"), "s");
    assert_eq!(attributes_and_docs(21), 42);
    assert_eq!(tokens_of_a_macro(), 9);
    assert_eq!(where_the_line_is(), (WHERE_LINE, 15));
    assert_eq!(result(true), Ok("yes"));
    assert_eq!(result(false), Err("no: false".to_string()));
    assert_eq!(unsafe { unsafe_fn(&7) }, 7);
    assert_eq!(extern_fn(5), 5);
    assert_eq!(block_on(async_fn(1)), 2);
    assert_eq!(impl_trait([1, 2]).collect::<Vec<_>>(), vec![10, 20]);
    assert_eq!(dyn_trait(&|x| x + 1)(1), 3);
    let mut c = Counter::new();
    c.bump(2).bump(3);
    assert_eq!(block_on(c.async_get()), 5);
    assert_eq!(c.name(), "counter:5");
    assert_eq!(c.get(), 5);
    assert_eq!(times_three(2), 6);
    assert_eq!(times_minus_two(3), -6);
    assert_eq!(times_three_after_attribute(2), 6);
    assert_eq!(times_minus_two_after_attribute(3), -6);
    println!("bridge end-to-end: ok");
}
