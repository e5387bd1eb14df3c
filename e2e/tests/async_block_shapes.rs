//! Hand-written wrappers of the async-block shapes: a function returning a bare `async move` block, or
//! one boxed by any path ending in `Box::pin`. The span is the future's: nothing is recorded until the
//! future runs, and it is entered on every poll.

use std::future::Future;
use std::pin::Pin;

use vesper::testing::block_on;
use vesper_e2e::{assert_lines, capture_all, yield_now};
use vesper_instrument::instrument;

#[instrument(ret)]
fn unboxed(x: u8) -> impl Future<Output = u8> {
    let y = x + 1;
    async {
        yield_now().await;
        y
    }
}

#[instrument(level = "debug", fields(doubled = x * 2))]
fn boxed(x: u32) -> Pin<Box<dyn Future<Output = u32>>> {
    #![allow(unused_mut)]
    let mut z = x;
    std::boxed::Box::pin(
        #[allow(unreachable_code)]
        async move {
            vesper::warn!("polled");
            z
        },
    )
}

// A future built and dropped: the function returns `()` and its statement keeps its semicolon.
#[instrument]
#[allow(unused_must_use)]
fn dropped() {
    Box::pin(async move {
        vesper::error!("never runs");
    });
}

// Wrappers whose future holds less than the function: the span, created inside the future, records
// only what the block holds already (a parameter it names, a number), so that the future captures
// nothing new.
#[derive(Debug)]
struct Options(u32);

impl Options {
    // The returned `impl Future` may not hold `&self` (before Rust 2024).
    #[instrument]
    fn ready(&self, n: u32) -> impl Future<Output = u32> {
        async move { n + 1 }
    }

    // A `'static` future may hold no borrow at all.
    #[instrument]
    fn detached(&self) -> Pin<Box<dyn Future<Output = u32> + Send + 'static>> {
        let n = self.0;
        Box::pin(async move { n })
    }

    // The future may hold `&self` (`'_`), but it does not: holding it would make the future `Send`
    // only for a `Sync` receiver.
    #[instrument]
    fn borrowing(&self) -> Pin<Box<dyn Future<Output = u32> + Send + '_>> {
        Box::pin(async { 7 })
    }
}

// A receiver that is not `Sync`: a future holding `&self` could not be `Send`.
#[derive(Debug)]
struct Counter(std::cell::Cell<u32>);

impl Counter {
    #[instrument]
    fn snapshot(&self) -> impl Future<Output = u32> + Send + '_ {
        let n = self.0.get();
        async move { n * 2 }
    }
}

// The function moved its parameter before it built the future.
#[instrument]
fn moved(s: String) -> impl Future<Output = usize> {
    let n = s.len();
    drop(s);
    async move { n }
}

// In the block, `path` is the local that shadows the parameter, not the parameter.
#[instrument]
fn shadowed(path: &str) -> impl Future<Output = usize> {
    let path = path.len();
    async move { path }
}

// Names in the block that are no use of the parameter: a field label, a binding of the block's
// own, a path segment.
#[derive(Debug, PartialEq)]
struct Request {
    name: String,
}

#[instrument]
fn request(name: &str) -> Pin<Box<dyn Future<Output = Request> + Send + 'static>> {
    let owned = name.to_owned();
    Box::pin(async move { Request { name: owned } })
}

#[instrument]
fn rebound(x: String) -> impl Future<Output = usize> {
    let n = x.len();
    drop(x);
    async move {
        let x = n;
        x
    }
}

fn describe(name: &str) -> usize {
    name.len()
}

impl Request {
    #[instrument]
    fn run(self) -> impl Future<Output = usize> {
        let name = self.name;
        async move { self::describe(&name) }
    }
}

// A slice pattern binds `x` again before the block as well.
#[instrument]
fn destructured(x: &str) -> impl Future<Output = u8> {
    let [x, _] = [x.len() as u8, 0];
    async move { x }
}

// A future built and dropped, with a statement after it that still uses what its block borrows.
#[instrument(skip_all)]
#[allow(unused_must_use)]
fn dropped_then_used() {
    let v = vec![1, 2];
    Box::pin(async { v.len() });
    assert_eq!(v.len(), 2);
}

#[test]
fn the_future_records_only_what_it_holds() {
    let options = Options(3);
    let (out, lines) = capture_all(|| {
        let detached = Options(5).detached();
        (
            block_on(options.ready(1)),
            block_on(detached),
            block_on(options.borrowing()),
            block_on(Counter(std::cell::Cell::new(4)).snapshot()),
            block_on(moved(String::from("abc"))),
            block_on(shadowed("hello")),
            dropped_then_used(),
            block_on(request("ab")).name,
            block_on(rebound(String::from("abcd"))),
            block_on(
                Request {
                    name: String::from("xyz"),
                }
                .run(),
            ),
            block_on(destructured("abcde")),
        )
    });
    assert_eq!(out, (2, 5, 7, 8, 3, 5, (), String::from("ab"), 4, 3, 5));
    let news: Vec<&String> = lines.iter().filter(|l| l.starts_with("new")).collect();
    assert_eq!(
        news,
        [
            "new #1 ready target=async_block_shapes level=INFO parent=none {n=1}",
            "new #2 detached target=async_block_shapes level=INFO parent=none {}",
            "new #3 borrowing target=async_block_shapes level=INFO parent=none {}",
            "new #4 snapshot target=async_block_shapes level=INFO parent=none {}",
            "new #5 moved target=async_block_shapes level=INFO parent=none {}",
            "new #6 shadowed target=async_block_shapes level=INFO parent=none {}",
            "new #7 request target=async_block_shapes level=INFO parent=none {}",
            "new #8 rebound target=async_block_shapes level=INFO parent=none {}",
            "new #9 run target=async_block_shapes level=INFO parent=none {}",
            "new #10 destructured target=async_block_shapes level=INFO parent=none {}",
        ],
        "{lines:#?}"
    );
}

#[test]
fn bare_async_block_is_instrumented_and_stays_unboxed() {
    let fut = unboxed(1);
    let (out, lines) = capture_all(|| block_on(fut));
    assert_eq!(out, 2);
    assert_lines(
        &lines,
        &[
            "new #1 unboxed target=async_block_shapes level=INFO parent=none {x=1}",
            "enter #1",
            "exit #1",
            "enter #1",
            "event target=async_block_shapes level=INFO parent=#1 {return=2}",
            "exit #1",
            "close #1",
        ],
    );
}

#[test]
fn boxed_block_keeps_its_attributes_and_the_wrapper_its_statements() {
    let (out, lines) = capture_all(|| block_on(boxed(4)));
    assert_eq!(out, 4);
    assert_lines(
        &lines,
        &[
            "new #1 boxed target=async_block_shapes level=DEBUG parent=none {x=4, doubled=8}",
            "enter #1",
            "event target=async_block_shapes level=WARN parent=#1 {message=polled}",
            "exit #1",
            "close #1",
        ],
    );
}

#[test]
fn nothing_is_recorded_before_the_future_runs() {
    let (_, lines) = capture_all(|| {
        let _fut = boxed(1);
        dropped();
    });
    assert!(lines.is_empty(), "{lines:?}");
}
