//! Attaching a span to a future: the span is entered around every poll.

use std::future::Future;
use std::pin::Pin;
use std::task::{Context, Poll};

use crate::Span;

/// Attaches spans to futures. Implemented for every type; only futures make use of it.
pub trait Instrument: Sized {
    /// Wraps the future so that `span` is entered whenever it is polled.
    fn instrument(self, span: Span) -> Instrumented<Self> {
        Instrumented { inner: self, span }
    }

    /// Wraps the future in the span that is current now.
    fn in_current_span(self) -> Instrumented<Self> {
        self.instrument(Span::current())
    }
}

impl<T> Instrument for T {}

/// A future running inside a span.
#[derive(Debug)]
#[must_use = "futures do nothing unless polled"]
pub struct Instrumented<F> {
    inner: F,
    span: Span,
}

impl<F> Instrumented<F> {
    pub fn span(&self) -> &Span {
        &self.span
    }

    pub fn into_inner(self) -> F {
        self.inner
    }
}

impl<F: Future> Future for Instrumented<F> {
    type Output = F::Output;

    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<F::Output> {
        // SAFETY: `inner` is structurally pinned: it is never moved out of a pinned `Instrumented`
        // (`into_inner` takes `self` by value, which requires `Unpin` once pinned), and
        // `Instrumented` has no `Drop` impl and is `Unpin` only when `F` is.
        let this = unsafe { self.get_unchecked_mut() };
        let _entered = this.span.enter();
        unsafe { Pin::new_unchecked(&mut this.inner) }.poll(cx)
    }
}
