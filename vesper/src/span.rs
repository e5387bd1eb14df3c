//! Spans: named periods of time that records nest under, and events recorded inside them.

use std::fmt::{self, Write as _};
use std::marker::PhantomData;
use std::mem::ManuallyDrop;
use std::num::NonZeroU64;
use std::sync::Arc;

use crate::collect::{self, Collector, Fields};
use crate::{Level, Value};

/// Identifies a span within its collector; printed `#<n>`.
#[derive(Clone, Copy, PartialEq, Eq, Hash)]
pub struct Id(NonZeroU64);

impl Id {
    pub(crate) fn from_u64(n: u64) -> Id {
        Id(NonZeroU64::new(n).unwrap_or(NonZeroU64::MIN))
    }

    pub fn into_u64(self) -> u64 {
        self.0.get()
    }
}

impl fmt::Display for Id {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "#{}", self.0)
    }
}

impl fmt::Debug for Id {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(self, f)
    }
}

/// Anything that names a span or no span: a `Span`, a span `Id`, an `Option<Id>`, or a reference to
/// one of them. Used for explicit parents and for `follows_from` causes.
pub trait AsId {
    fn as_id(&self) -> Option<Id>;
}

impl AsId for Span {
    fn as_id(&self) -> Option<Id> {
        self.id()
    }
}

impl AsId for Id {
    fn as_id(&self) -> Option<Id> {
        Some(*self)
    }
}

/// The only `Option` form, so that a bare `None` needs no type annotation.
impl AsId for Option<Id> {
    fn as_id(&self) -> Option<Id> {
        *self
    }
}

impl<T: AsId + ?Sized> AsId for &T {
    fn as_id(&self) -> Option<Id> {
        (**self).as_id()
    }
}

pub(crate) struct SpanInner {
    id: Id,
    pub(crate) collector: Arc<Collector>,
}

impl Drop for SpanInner {
    fn drop(&mut self) {
        self.collector.emit(format!("close {}", self.id));
    }
}

/// A span handle. Clones share the span; it closes when the last clone is dropped. A span created
/// while its level is not enabled is disabled: every operation on it does nothing.
#[derive(Clone)]
pub struct Span {
    inner: Option<Arc<SpanInner>>,
}

/// Where a new span or event gets its parent.
#[doc(hidden)]
pub enum Parent {
    /// The innermost entered span of the thread, if any.
    Current,
    /// The given span, or none for a root.
    Explicit(Option<Id>),
}

impl Parent {
    #[inline]
    pub fn explicit<P: AsId + ?Sized>(parent: &P) -> Parent {
        Parent::Explicit(parent.as_id())
    }

    fn resolve(self, collector: &Arc<Collector>) -> Option<Id> {
        match self {
            Parent::Explicit(id) => id,
            Parent::Current => collect::current_in(collector).map(|s| s.id),
        }
    }
}

impl Span {
    /// A disabled span.
    pub const fn none() -> Span {
        Span { inner: None }
    }

    /// The innermost span entered on this thread, or a disabled span.
    pub fn current() -> Span {
        Span {
            inner: collect::current(),
        }
    }

    /// A new span, or a disabled one if nothing records `level` on this thread.
    #[doc(hidden)]
    pub fn __new(
        level: Level,
        target: &str,
        name: &str,
        parent: Parent,
        fields: Fields<'_>,
    ) -> Span {
        let Some(collector) = collect::collector(level) else {
            return Span::none();
        };
        let id = collector.next_id();
        let parent = parent.resolve(&collector);
        let mut line = format!(
            "new {id} {name} target={target} level={level} parent={}",
            collect::parent_text(parent)
        );
        collect::write_fields(&mut line, fields);
        collector.emit(line);
        Span {
            inner: Some(Arc::new(SpanInner { id, collector })),
        }
    }

    pub fn is_disabled(&self) -> bool {
        self.inner.is_none()
    }

    pub fn id(&self) -> Option<Id> {
        self.inner.as_ref().map(|s| s.id)
    }

    /// Enters the span until the returned guard is dropped. The guard holds the span itself rather
    /// than a borrow of it, and has no lifetime: the guard of an instrumented function lives from
    /// the start of its body to the end, and a lifetime would be one more region for the compiler to
    /// follow through all of it.
    pub fn enter(&self) -> Entered {
        if let Some(inner) = &self.inner {
            inner.collector.emit(format!("enter {}", inner.id));
            collect::push_entered(inner);
        }
        Entered {
            span: ManuallyDrop::new(self.inner.clone()),
            _not_send: PhantomData,
        }
    }

    /// Runs `f` with the span entered.
    pub fn in_scope<R>(&self, f: impl FnOnce() -> R) -> R {
        let _entered = self.enter();
        f()
    }

    /// Records that this span follows from `cause` (a span, a span id, or an optional span id).
    pub fn follows_from(&self, cause: impl AsId) -> &Self {
        if let (Some(inner), Some(cause)) = (&self.inner, cause.as_id()) {
            inner
                .collector
                .emit(format!("follows {} {cause}", inner.id));
        }
        self
    }

    /// Records `value` under the field `name`, typically one declared as `field::Empty`.
    pub fn record<V: Value>(&self, name: &str, value: V) -> &Self {
        if let Some(inner) = &self.inner {
            if !value.is_empty_field() {
                let mut line = format!("record {}", inner.id);
                collect::write_fields(&mut line, Fields::each(&[name], &[&value]));
                inner.collector.emit(line);
            }
        }
        self
    }
}

impl fmt::Debug for Span {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self.id() {
            Some(id) => write!(f, "Span({id})"),
            None => f.write_str("Span(none)"),
        }
    }
}

/// The guard of an entered span; dropping it exits the span. It stays on the thread that entered.
#[must_use = "the span is exited as soon as the guard is dropped"]
pub struct Entered {
    // Released in `drop`, so that the caller's drop glue is that one call.
    span: ManuallyDrop<Option<Arc<SpanInner>>>,
    _not_send: PhantomData<*const ()>,
}

impl Drop for Entered {
    fn drop(&mut self) {
        // SAFETY: taken once, here, and never used again.
        let span = unsafe { ManuallyDrop::take(&mut self.span) };
        if let Some(inner) = span {
            collect::pop_entered(&inner);
            inner.collector.emit(format!("exit {}", inner.id));
        }
    }
}

/// Records an event, if anything records `level` on this thread.
#[doc(hidden)]
pub fn __event(level: Level, target: &str, parent: Parent, fields: Fields<'_>) {
    let Some(collector) = collect::collector(level) else {
        return;
    };
    let parent = parent.resolve(&collector);
    let mut line = String::with_capacity(64);
    let _ = write!(
        line,
        "event target={target} level={level} parent={}",
        collect::parent_text(parent)
    );
    collect::write_fields(&mut line, fields);
    collector.emit(line);
}

/// The entry points of the macros once a level is enabled, in two sets: one whose target and name
/// are `&'static str`, for a call site that writes them as literals or `module_path!()` (as
/// `#[instrument]` does), and one for any `&str`; a static argument costs the compiler less at the
/// call site. The values of the common field lists come as an array by value: a slice of them and a
/// borrow of it cost more, an empty slice more than none, and a parent argument more than a function
/// without one. `names` is the one `stringify!` of the field names. A span or an event with an
/// explicit parent goes through `in_parent`.
macro_rules! entry_points {
    ($(#[$doc:meta] $span:ident, $event:ident, $str:ty;)*) => {$(
        #[$doc]
        pub mod $span {
            use super::*;

            #[cold]
            #[inline(never)]
            pub fn f0(level: Level, target: $str, name: $str) -> Span {
                Span::__new(level, target, name, Parent::Current, Fields::NONE)
            }

            #[cold]
            #[inline(never)]
            pub fn array<const N: usize>(
                level: Level,
                target: $str,
                name: $str,
                names: &'static str,
                values: [&dyn Value; N],
            ) -> Span {
                Span::__new(level, target, name, Parent::Current, Fields::listed(names, &values))
            }

            #[cold]
            #[inline(never)]
            pub fn with(level: Level, target: $str, name: $str, fields: Fields<'_>) -> Span {
                Span::__new(level, target, name, Parent::Current, fields)
            }

            #[cold]
            #[inline(never)]
            pub fn in_parent(level: Level, target: $str, name: $str, parent: Parent, fields: Fields<'_>) -> Span {
                Span::__new(level, target, name, parent, fields)
            }
        }

        #[$doc]
        pub mod $event {
            use super::*;

            #[cold]
            #[inline(never)]
            pub fn f0(level: Level, target: $str) {
                __event(level, target, Parent::Current, Fields::NONE)
            }

            #[cold]
            #[inline(never)]
            pub fn array<const N: usize>(level: Level, target: $str, names: &'static str, values: [&dyn Value; N]) {
                __event(level, target, Parent::Current, Fields::listed(names, &values))
            }

            #[cold]
            #[inline(never)]
            pub fn with(level: Level, target: $str, fields: Fields<'_>) {
                __event(level, target, Parent::Current, fields)
            }

            #[cold]
            #[inline(never)]
            pub fn in_parent(level: Level, target: $str, parent: Parent, fields: Fields<'_>) {
                __event(level, target, parent, fields)
            }
        }
    )*};
}

entry_points! {
    /// Any target and name.
    new_span, new_event, &str;
    /// A target and a name written as literals or `module_path!()`.
    new_span_static, new_event_static, &'static str;
}

// Spans travel with the futures they instrument, across threads.
const _: fn() = || {
    fn is_send_sync<T: Send + Sync>() {}
    is_send_sync::<Span>();
};
