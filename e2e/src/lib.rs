//! Helpers shared by the end-to-end tests in `tests/`.

pub mod json;

use std::future::Future;
use std::pin::Pin;
use std::task::{Context, Poll};

use vesper::Level;

/// Pending once, then ready: the future awaiting it is polled twice.
pub struct YieldNow(bool);

impl Future for YieldNow {
    type Output = ();
    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        if self.0 {
            return Poll::Ready(());
        }
        self.0 = true;
        cx.waker().wake_by_ref();
        Poll::Pending
    }
}

/// A future that yields once, so whatever awaits it is polled again.
pub fn yield_now() -> YieldNow {
    YieldNow(false)
}

/// Records what `body` does at every level up to `TRACE`.
pub fn capture_all<R>(body: impl FnOnce() -> R) -> (R, Vec<String>) {
    vesper::capture(Level::TRACE, body)
}

/// Compares recorded lines with the expected ones and, on a mismatch, shows both lists whole, numbered,
/// with the first differing line marked.
#[track_caller]
pub fn assert_lines<S: AsRef<str>>(actual: &[String], expected: &[S]) {
    let expected: Vec<&str> = expected.iter().map(|s| s.as_ref()).collect();
    if actual
        .iter()
        .map(String::as_str)
        .eq(expected.iter().copied())
    {
        return;
    }
    let first_diff = actual
        .iter()
        .map(String::as_str)
        .zip(expected.iter().copied())
        .position(|(a, e)| a != e)
        .unwrap_or(actual.len().min(expected.len()));
    let show = |lines: &mut dyn Iterator<Item = &str>| {
        lines
            .enumerate()
            .map(|(i, l)| format!("{} {i:3} {l}\n", if i == first_diff { ">" } else { " " }))
            .collect::<String>()
    };
    panic!(
        "recorded lines differ (first at line {first_diff})\n--- expected\n{}--- actual\n{}",
        show(&mut expected.iter().copied()),
        show(&mut actual.iter().map(String::as_str)),
    );
}

/// Only the lines of one kind (`new`, `event`, `enter`, ...), in order.
pub fn of_kind<'a>(lines: &'a [String], kind: &str) -> Vec<&'a str> {
    lines
        .iter()
        .map(String::as_str)
        .filter(|l| l.split(' ').next() == Some(kind))
        .collect()
}
