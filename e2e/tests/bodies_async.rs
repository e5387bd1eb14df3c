//! Instrumented `async fn`s through the real compiler: the span is created when the future first runs
//! and attached to the body's future (entered around every poll); the events of `ret` and `err` happen
//! inside it.

use std::fmt;

use vesper::testing::block_on;
use vesper::{Level, Span};
use vesper_e2e::{assert_lines, capture_all, of_kind, yield_now};
use vesper_instrument::instrument;

#[instrument]
async fn polled_twice(a: u8, v: Vec<u8>) -> usize {
    vesper::info!("before");
    yield_now().await;
    vesper::info!("after");
    usize::from(a) + v.len()
}

#[test]
fn the_span_is_entered_around_every_poll() {
    let (r, lines) = capture_all(|| {
        let fut = polled_twice(1, vec![2]);
        vesper::info!("created");
        block_on(fut)
    });
    assert_eq!(r, 2);
    assert_lines(
        &lines,
        &[
            // Nothing of an `async fn` runs before its first poll, the span's creation included.
            "event target=bodies_async level=INFO parent=none {message=created}",
            "new #1 polled_twice target=bodies_async level=INFO parent=none {a=1, v=[2]}",
            "enter #1",
            "event target=bodies_async level=INFO parent=#1 {message=before}",
            "exit #1",
            "enter #1",
            "event target=bodies_async level=INFO parent=#1 {message=after}",
            "exit #1",
            "close #1",
        ],
    );
}

#[instrument(name = "child", level = "debug", target = "t")]
async fn child() {}

#[instrument(parent = None)]
async fn root() {}

#[instrument(parent = parent, skip(parent))]
async fn explicit(parent: &Span) {}

#[instrument]
async fn outer(other: &Span) {
    child().await;
    root().await;
    explicit(other).await;
}

#[test]
fn parents_and_arguments() {
    let (_, lines) = capture_all(|| {
        let other = vesper::span!(Level::INFO, "other");
        block_on(outer(&other));
    });
    assert_eq!(
        of_kind(&lines, "new"),
        [
            "new #1 other target=bodies_async level=INFO parent=none {}",
            "new #2 outer target=bodies_async level=INFO parent=none {other=Span(#1)}",
            "new #3 child target=t level=DEBUG parent=#2 {}",
            "new #4 root target=bodies_async level=INFO parent=none {}",
            "new #5 explicit target=bodies_async level=INFO parent=#1 {}",
        ]
    );
}

#[instrument(skip(b), fields(b_len = b.len(), ?c, later))]
async fn fields_and_skips(a: u8, b: String, c: (u8, u8)) {
    Span::current().record("later", true);
}

#[test]
fn fields_and_skips_of_async_functions() {
    let (_, lines) = capture_all(|| block_on(fields_and_skips(1, "bb".into(), (3, 4))));
    assert_lines(
        &lines,
        &[
            "new #1 fields_and_skips target=bodies_async level=INFO parent=none {a=1, b_len=2, c=(3, 4)}",
            "enter #1",
            "record #1 {later=true}",
            "exit #1",
            "close #1",
        ],
    );
}

#[instrument(follows_from = [a.id(), b.id()], skip_all)]
async fn linked(a: &Span, b: &Span) {}

// The causes are evaluated after the future is made, and a field's value when the span is: a
// parameter they move stays the function's.
#[instrument(follows_from = causes, skip_all)]
async fn linked_owned(causes: Vec<Span>, _held: Vec<u8>) {}

#[instrument(skip_all, fields(n = v.into_iter().count()))]
async fn counted(v: Vec<u8>) {}

#[test]
fn follows_from_links_when_the_future_is_awaited() {
    let (_, lines) = capture_all(|| {
        let a = vesper::span!(Level::INFO, "a");
        let b = vesper::span!(Level::INFO, "b");
        block_on(linked(&a, &b));
    });
    assert_eq!(
        lines[2..6],
        [
            "new #3 linked target=bodies_async level=INFO parent=none {}",
            "follows #3 #1",
            "follows #3 #2",
            "enter #3"
        ]
    );
    let (_, lines) = capture_all(|| {
        let a = vesper::span!(Level::INFO, "a");
        block_on(linked_owned(vec![a], vec![]));
    });
    assert_eq!(
        lines[1..5],
        [
            "new #2 linked_owned target=bodies_async level=INFO parent=none {}",
            "follows #2 #1",
            "close #1",
            "enter #2"
        ]
    );
}

#[test]
fn a_field_may_move_a_parameter() {
    let (_, lines) = capture_all(|| block_on(counted(vec![1, 2])));
    assert_eq!(
        lines[0],
        "new #1 counted target=bodies_async level=INFO parent=none {n=2}"
    );
}

#[derive(Debug)]
struct Failure(u8);

impl fmt::Display for Failure {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "failure {}", self.0)
    }
}

#[instrument(ret)]
async fn ret_early(x: u8) -> u8 {
    if x == 0 {
        return 10;
    }
    yield_now().await;
    x
}

#[instrument(err(Debug))]
async fn err_through_question_mark(s: &str) -> Result<u8, std::num::ParseIntError> {
    let n = s.parse::<u8>()?;
    Ok(n)
}

#[instrument(level = "warn", err(level = "info"), ret(Display))]
async fn both(ok: bool) -> Result<u8, Failure> {
    yield_now().await;
    if ok {
        Ok(7)
    } else {
        Err(Failure(3))
    }
}

#[test]
fn events_happen_inside_the_span() {
    let (_, lines) = capture_all(|| {
        block_on(async {
            ret_early(0).await;
            ret_early(5).await;
            assert!(err_through_question_mark("1").await.is_ok());
            assert!(err_through_question_mark("-").await.is_err());
            assert!(both(true).await.is_ok());
            assert!(both(false).await.is_err());
        })
    });
    assert_eq!(
        of_kind(&lines, "event"),
        [
            "event target=bodies_async level=INFO parent=#1 {return=10}",
            "event target=bodies_async level=INFO parent=#2 {return=5}",
            "event target=bodies_async level=ERROR parent=#4 {error=ParseIntError { kind: InvalidDigit }}",
            "event target=bodies_async level=WARN parent=#5 {return=7}",
            "event target=bodies_async level=INFO parent=#6 {error=failure 3}",
        ]
    );
}

#[instrument(level = "trace", ret)]
async fn disabled(x: u8) -> u8 {
    x + 1
}

#[test]
fn a_disabled_span_leaves_the_future_uninstrumented() {
    let (r, lines) = vesper::capture(Level::DEBUG, || block_on(disabled(1)));
    assert_eq!(r, 2);
    assert_lines::<&str>(&lines, &[]);
}

#[instrument]
async fn panics_when_polled() {
    yield_now().await;
    panic!("boom");
}

#[test]
fn a_panic_while_polled_leaves_the_span() {
    let (_, lines) = capture_all(|| {
        let hook = std::panic::take_hook();
        std::panic::set_hook(Box::new(|_| {}));
        let caught = std::panic::catch_unwind(|| block_on(panics_when_polled()));
        std::panic::set_hook(hook);
        assert!(caught.is_err());
        vesper::info!("after");
    });
    assert_lines(
        &lines,
        &[
            "new #1 panics_when_polled target=bodies_async level=INFO parent=none {}",
            "enter #1",
            "exit #1",
            "enter #1",
            "exit #1",
            "close #1",
            "event target=bodies_async level=INFO parent=none {message=after}",
        ],
    );
}
