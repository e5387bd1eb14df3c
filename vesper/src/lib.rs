//! `vesper`: a small diagnostics framework, the one that
//! [`#[vesper_instrument::instrument]`](https://docs.rs/vesper-instrument) writes calls into. It
//! serves the tests and the demo of the attribute: spans with fields, events, and two collectors,
//! one that records lines for tests ([`capture`]) and one that prints them ([`console`]).
//!
//! Nothing is recorded unless a collector is installed, and then only up to its maximum level.
//!
//! The code that the attribute generates names items of this crate by absolute paths
//! (`::vesper::span!`, `::vesper::Level::INFO`, ...), some of them in a hidden module that is no
//! public interface and changes between releases: a crate that uses the attribute depends on the
//! `vesper` release that goes with its `vesper-instrument` release (0.1 with 0.1).
//!
//! # Records
//!
//! Each record is one line; span ids count from `#1` in each capture, in creation order:
//!
//! ```text
//! new #<id> <name> target=<target> level=<LEVEL> parent=<#id|none> {<field>=<value>, ...}
//! enter #<id>
//! exit #<id>
//! close #<id>
//! record #<id> {<field>=<value>}
//! follows #<id> #<cause id>
//! event target=<target> level=<LEVEL> parent=<#id|none> {<field>=<value>, ...}
//! ```
//!
//! Fields appear in written order; `field::Empty` fields are left out. Numbers and `bool` print with
//! `Display`, `str` and `String` with `Debug` (quoted), `?`/`field::debug` values with `Debug` and
//! `%`/`field::display` values with `Display`. An event's message is the field `message`. While a
//! thread formats a record's fields, nothing else records on it: a `Debug` that creates spans or
//! events, or calls an instrumented function, runs but is not recorded there (recording it could
//! format the same value again, without end).
//!
//! ```
//! use vesper::Level;
//!
//! let (_, lines) = vesper::capture(Level::DEBUG, || {
//!     let span = vesper::span!(Level::INFO, "load", path = "a.txt", attempt = 2);
//!     let _entered = span.enter();
//!     vesper::debug!(bytes = 10, "read {} bytes", 10);
//! });
//! assert_eq!(lines[0], format!("new #1 load target={} level=INFO parent=none {{path=\"a.txt\", attempt=2}}", module_path!()));
//! assert_eq!(lines[2], format!("event target={} level=DEBUG parent=#1 {{bytes=10, message=read 10 bytes}}", module_path!()));
//! ```

// The README's example runs as a doctest too.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeExample;

// The macros' tests write paths as `#[instrument]` does, from `::vesper`.
#[cfg(test)]
extern crate self as vesper;

mod collect;
pub mod field;
mod instrument;
mod level;
mod macros;
mod record;
mod span;
pub mod testing;

pub use collect::capture;
pub use field::Value;
pub use instrument::{Instrument, Instrumented};
pub use level::Level;
pub use span::{AsId, Entered, Id, Span};

/// Printing records to standard error.
pub mod console {
    use crate::Level;

    /// Prints every record up to `max_level`, from every thread, to standard error for the rest of
    /// the process, indented by the depth of the spans entered. Only the first call has an effect; a
    /// running [`capture`](crate::capture) still takes the records of its own thread.
    pub fn init(max_level: Level) {
        crate::collect::init_console(max_level);
    }
}

/// What the macros expand to; not a public interface.
#[doc(hidden)]
pub mod __private {
    pub use crate::collect::{level_enabled, Fields};
    pub use crate::record::*;
    pub use crate::span::{new_event, new_event_static, new_span, new_span_static, Parent};
    /// The variants `#[instrument(err)]` matches on, by a path that no item of the user's crate
    /// named `Ok` or `Err` can shadow, in every edition.
    pub use core::result::Result::{Err, Ok};

    /// The disabled span, the value of a `span!` whose level is not enabled; a constant of a module
    /// rather than of `Span`, for the reason of [`level`]'s.
    pub const NO_SPAN: crate::Span = crate::Span::none();

    // The levels as `#[instrument]` writes them (`::vesper::Level::INFO`), each as a constant and a
    // check of its own, from one list.
    macro_rules! each_level {
        ($($l:ident)*) => {
            /// The levels, for the macros to pass on: a constant of a module is found by name
            /// resolution alone, where an associated constant is looked up again by the type
            /// checker at every use.
            #[allow(non_snake_case)]
            pub mod level {
                use crate::Level;
                $(pub const $l: Level = Level::$l;)*
            }

            /// `level_enabled` of each level, without an argument: the check the macros write for
            /// a level spelt `::vesper::Level::INFO`, about half the compiler's work of the call
            /// with the constant.
            #[allow(non_snake_case)]
            pub mod enabled {
                $(
                    #[inline]
                    pub fn $l() -> bool {
                        crate::collect::level_enabled(super::level::$l)
                    }
                )*
            }
        };
    }
    each_level!(ERROR WARN INFO DEBUG TRACE);

    /// Runs the body of an instrumented function that reports its value. Taking `impl FnOnce`
    /// makes the compiler infer the closure as `FnOnce`, so a body that moves its captures or
    /// returns a borrow reached through a captured `&mut` compiles as it does in the function
    /// itself; the closure borrows or moves each place exactly as the body uses it.
    #[inline(always)]
    pub fn call_once<R>(body: impl FnOnce() -> R) -> R {
        body()
    }

    /// The value of the type-inference prelude of an instrumented function: it gives the body's
    /// `return`s and `?`s the function's return type, and never runs (it stands in `if false`).
    /// An ordinary function to the compiler, so the prelude is no unreachable code.
    #[inline(always)]
    pub fn fake_return<T>() -> T {
        unreachable!("the type-inference prelude of #[instrument] never runs")
    }
}
