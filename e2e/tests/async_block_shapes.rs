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
