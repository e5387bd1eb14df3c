//! `#[instrument]` on an `impl` block or a trait: every method with a body traced with the block's
//! arguments, a method's own attribute taking its place, `const fn`s, naked functions and
//! declarations left alone; async methods, `#[async_trait]` blocks, generic impls and every kind of
//! receiver.

use std::fmt;
use std::sync::Arc;

use async_trait::async_trait;
use vesper::testing::block_on;
use vesper_e2e::{assert_lines, capture_all, of_kind, yield_now};
use vesper_instrument::instrument;

#[derive(Debug, Default)]
struct Store {
    items: Vec<(String, u32)>,
}

#[instrument(level = "debug", skip_all)]
impl Store {
    fn get(&self, k: &str) -> Option<u32> {
        self.items.iter().find(|(key, _)| key == k).map(|(_, v)| *v)
    }

    #[instrument(ret)]
    fn put(&mut self, k: &str, v: u32) -> usize {
        self.items.push((k.to_string(), v));
        self.items.len()
    }

    #[vesper_instrument::instrument(level = "warn", skip(self))]
    fn clear(&mut self, why: &str) {
        self.items.clear();
        vesper::info!(why);
    }

    const fn cap() -> usize {
        8
    }

    // A naked function's body is its assembly alone.
    #[cfg(target_arch = "x86_64")]
    #[unsafe(naked)]
    extern "C" fn four() -> u32 {
        core::arch::naked_asm!("mov eax, 4", "ret")
    }

    const LIMIT: usize = 4;
}

#[test]
fn inherent_impl_with_overrides_and_items_left_alone() {
    let mut s = Store::default();
    let ((), lines) = capture_all(|| {
        s.put("a", 1);
        assert_eq!(s.get("a"), Some(1));
        s.clear("done");
        assert_eq!(Store::cap() + Store::LIMIT, 12);
        #[cfg(target_arch = "x86_64")]
        assert_eq!(Store::four(), 4);
    });
    assert_lines(
        &lines,
        &[
            r#"new #1 put target=blocks level=INFO parent=none {self=Store { items: [] }, k="a", v=1}"#,
            "enter #1",
            "event target=blocks level=INFO parent=#1 {return=1}",
            "exit #1",
            "close #1",
            "new #2 get target=blocks level=DEBUG parent=none {}",
            "enter #2",
            "exit #2",
            "close #2",
            "new #3 clear target=blocks level=WARN parent=none {why=\"done\"}",
            "enter #3",
            "event target=blocks level=INFO parent=#3 {why=\"done\"}",
            "exit #3",
            "close #3",
        ],
    );
}

#[instrument(ret)]
trait Shape: fmt::Debug {
    const SIDES: u32;
    fn area(&self) -> u32;
    fn doubled(&self) -> u32 {
        self.area() * 2
    }
}

#[derive(Debug)]
struct Square {
    side: u32,
}

// Custom field values are evaluated in each method's own scope.
#[instrument(skip(self), fields(side = self.side, sides = Self::SIDES))]
impl Shape for Square {
    const SIDES: u32 = 4;
    fn area(&self) -> u32 {
        self.side * self.side
    }
}

#[test]
fn trait_default_methods_and_a_trait_impl() {
    let (v, lines) = capture_all(|| Square { side: 3 }.doubled());
    assert_eq!(v, 18);
    assert_lines(
        &lines,
        &[
            "new #1 doubled target=blocks level=INFO parent=none {self=Square { side: 3 }}",
            "enter #1",
            "new #2 area target=blocks level=INFO parent=#1 {side=3, sides=4}",
            "enter #2",
            "exit #2",
            "close #2",
            "event target=blocks level=INFO parent=#1 {return=18}",
            "exit #1",
            "close #1",
        ],
    );
}

#[derive(Debug)]
struct Pair<T> {
    left: T,
    right: T,
}

// `skip(t)` applies to the one method that has a `t`.
#[instrument(skip(t), level = "trace")]
impl<T> Pair<T>
where
    T: Clone + fmt::Debug,
{
    fn left(&self) -> T {
        self.left.clone()
    }
    fn set(&mut self, t: T, n: u8) {
        self.right = t;
        let _ = n;
    }
    fn shared(self: Arc<Self>) -> T {
        self.right.clone()
    }
    fn into_right(self) -> T {
        self.right
    }
}

#[test]
fn generic_impl_with_where_clause_and_every_receiver() {
    let ((), lines) = capture_all(|| {
        let mut p = Pair {
            left: 1u8,
            right: 2,
        };
        assert_eq!(p.left(), 1);
        p.set(5, 9);
        assert_eq!(Arc::new(Pair { left: 0, right: 7 }).shared(), 7);
        assert_eq!(p.into_right(), 5);
    });
    assert_eq!(
        of_kind(&lines, "new"),
        [
            "new #1 left target=blocks level=TRACE parent=none {self=Pair { left: 1, right: 2 }}",
            "new #2 set target=blocks level=TRACE parent=none {self=Pair { left: 1, right: 2 }, n=9}",
            "new #3 shared target=blocks level=TRACE parent=none {self=Pair { left: 0, right: 7 }}",
            "new #4 into_right target=blocks level=TRACE parent=none {self=Pair { left: 1, right: 5 }}",
        ]
    );
}

#[instrument(fields(ready = true))]
impl Store {
    async fn load(&self, key: u32) -> u32 {
        vesper::info!("before");
        yield_now().await;
        key
    }
}

#[test]
fn async_methods_attach_the_span_to_their_future() {
    let s = Store::default();
    let (v, lines) = capture_all(|| block_on(s.load(4)));
    assert_eq!(v, 4);
    assert_lines(
        &lines,
        &[
            "new #1 load target=blocks level=INFO parent=none {self=Store { items: [] }, key=4, ready=true}",
            "enter #1",
            "event target=blocks level=INFO parent=#1 {message=before}",
            "exit #1",
            "enter #1",
            "exit #1",
            "close #1",
        ],
    );
}

// The wrapper macro runs first, so the attribute stands below it: it then sees the boxed methods,
// and the span belongs to each boxed future.
#[async_trait]
#[instrument]
trait Service: Sync + fmt::Debug {
    async fn call(&self, n: u32) -> u32;
    async fn twice(&self, n: u32) -> u32 {
        self.call(n).await + self.call(n).await
    }
}

#[async_trait]
#[instrument(skip(self))]
impl Service for Square {
    async fn call(&self, n: u32) -> u32 {
        yield_now().await;
        n + self.side
    }
}

#[async_trait]
trait Checked {
    async fn check(&self, fail: bool) -> Result<u32, String>;
}

#[async_trait]
#[instrument(err)]
impl Checked for Square {
    async fn check(&self, fail: bool) -> Result<u32, String> {
        yield_now().await;
        if fail {
            Err("no".into())
        } else {
            Ok(self.side)
        }
    }
}

#[test]
fn async_trait_blocks_trace_each_boxed_future() {
    let sq = Square { side: 1 };
    let fut = sq.twice(2);
    // Building the boxed future runs nothing.
    let (v, lines) = capture_all(|| block_on(fut));
    assert_eq!(v, 6);
    assert_eq!(
        of_kind(&lines, "new"),
        [
            "new #1 twice target=blocks level=INFO parent=none {self=Square { side: 1 }, n=2}",
            "new #2 call target=blocks level=INFO parent=#1 {n=2}",
            "new #3 call target=blocks level=INFO parent=#1 {n=2}",
        ]
    );
    let (r, lines) = capture_all(|| block_on(sq.check(true)));
    assert_eq!(r, Err("no".to_string()));
    assert_eq!(
        of_kind(&lines, "event"),
        ["event target=blocks level=ERROR parent=#1 {error=no}"]
    );
}
