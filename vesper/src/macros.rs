//! The macros: `span!`, `event!` and its level shorthands, `level_enabled!`, `if_log_enabled!`.
//!
//! Fields are read by one muncher, `__fields!`, that turns each field into a `(name, &dyn Value)` pair
//! and emits the slice once all are read. The span and event bodies are plain function calls, so an
//! expansion stays small.

/// Creates a span.
///
/// `span!([target: T,] [parent: P,] LEVEL, NAME [, fields...] [,])`, where the target and name are
/// `&str` expressions (default target: `module_path!()`), the parent anything [`AsId`](crate::AsId)
/// accepts (`None` for a root span; without it, the current span), and each field one of
/// `a = v`, `a = ?v`, `a = %v`, `?a`, `%a`, `a`, `a.b.c = v`, `{ NAME } = v` and
/// `a = vesper::field::Empty`. Field names may be keywords (`self`, `type`, `return`).
///
/// The fields are evaluated only when the level is enabled; otherwise the span is disabled.
#[macro_export]
macro_rules! span {
    (target: $target:expr, parent: $parent:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span!($target, $crate::__private::Parent::explicit(&$parent), $level, $name, [$($($fields)*)?])
    };
    (target: $target:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span!($target, $crate::__private::Parent::Current, $level, $name, [$($($fields)*)?])
    };
    (parent: $parent:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span!(::core::module_path!(), $crate::__private::Parent::explicit(&$parent), $level, $name, [$($($fields)*)?])
    };
    ($level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span!(::core::module_path!(), $crate::__private::Parent::Current, $level, $name, [$($($fields)*)?])
    };
}

#[doc(hidden)]
#[macro_export]
macro_rules! __span {
    ($target:expr, $parent:expr, $level:expr, $name:expr, [$($fields:tt)*]) => {{
        let level: $crate::Level = $level;
        match $crate::__private::collector(level) {
            ::core::option::Option::Some(collector) => $crate::Span::__new(
                collector, level, $target, $name, $parent, $crate::__fields!([] $($fields)*),
            ),
            ::core::option::Option::None => $crate::Span::none(),
        }
    }};
}

/// Records an event.
///
/// `event!([target: T,] [parent: P,] LEVEL [, fields...] [, "format", args...])`: the fields as in
/// [`span!`], then optionally a message, recorded as the field `message` with `Display`.
#[macro_export]
macro_rules! event {
    (target: $target:expr, parent: $parent:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__event!($target, $crate::__private::Parent::explicit(&$parent), $level, [$($($fields)*)?])
    };
    (target: $target:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__event!($target, $crate::__private::Parent::Current, $level, [$($($fields)*)?])
    };
    (parent: $parent:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__event!(::core::module_path!(), $crate::__private::Parent::explicit(&$parent), $level, [$($($fields)*)?])
    };
    ($level:expr $(, $($fields:tt)*)?) => {
        $crate::__event!(::core::module_path!(), $crate::__private::Parent::Current, $level, [$($($fields)*)?])
    };
}

#[doc(hidden)]
#[macro_export]
macro_rules! __event {
    ($target:expr, $parent:expr, $level:expr, [$($fields:tt)*]) => {{
        let level: $crate::Level = $level;
        if let ::core::option::Option::Some(collector) = $crate::__private::collector(level) {
            $crate::__private::event(collector, level, $target, $parent, $crate::__fields!([] $($fields)*));
        }
    }};
}

/// The field muncher: `[pairs so far] rest...`. Value arms with a sigil come before the plain one,
/// because `$v:expr` cannot start at `?` or `%` and a failed expression parse is not retried.
#[doc(hidden)]
#[macro_export]
macro_rules! __fields {
    ([$($out:tt)*]) => {
        &[$($out)*]
    };
    ([$($out:tt)*] $fmt:literal $(, $($args:tt)*)?) => {
        &[$($out)* ("message", &$crate::field::display(::core::format_args!($fmt $(, $($args)*)?)) as &dyn $crate::Value)]
    };
    ([$($out:tt)*] ? $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__fields!([$($out)* (::core::concat!(::core::stringify!($first) $(, ".", ::core::stringify!($rest))*), &$crate::field::debug(&$first $(. $rest)*) as &dyn $crate::Value),] $($($tail)*)?)
    };
    ([$($out:tt)*] % $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__fields!([$($out)* (::core::concat!(::core::stringify!($first) $(, ".", ::core::stringify!($rest))*), &$crate::field::display(&$first $(. $rest)*) as &dyn $crate::Value),] $($($tail)*)?)
    };
    ([$($out:tt)*] { $name:expr } = ? $v:expr $(, $($tail:tt)*)?) => {
        $crate::__fields!([$($out)* ($name, &$crate::field::debug(&$v) as &dyn $crate::Value),] $($($tail)*)?)
    };
    ([$($out:tt)*] { $name:expr } = % $v:expr $(, $($tail:tt)*)?) => {
        $crate::__fields!([$($out)* ($name, &$crate::field::display(&$v) as &dyn $crate::Value),] $($($tail)*)?)
    };
    ([$($out:tt)*] { $name:expr } = $v:expr $(, $($tail:tt)*)?) => {
        $crate::__fields!([$($out)* ($name, &$v as &dyn $crate::Value),] $($($tail)*)?)
    };
    ([$($out:tt)*] $first:ident $(. $rest:ident)* = ? $v:expr $(, $($tail:tt)*)?) => {
        $crate::__fields!([$($out)* (::core::concat!(::core::stringify!($first) $(, ".", ::core::stringify!($rest))*), &$crate::field::debug(&$v) as &dyn $crate::Value),] $($($tail)*)?)
    };
    ([$($out:tt)*] $first:ident $(. $rest:ident)* = % $v:expr $(, $($tail:tt)*)?) => {
        $crate::__fields!([$($out)* (::core::concat!(::core::stringify!($first) $(, ".", ::core::stringify!($rest))*), &$crate::field::display(&$v) as &dyn $crate::Value),] $($($tail)*)?)
    };
    ([$($out:tt)*] $first:ident $(. $rest:ident)* = $v:expr $(, $($tail:tt)*)?) => {
        $crate::__fields!([$($out)* (::core::concat!(::core::stringify!($first) $(, ".", ::core::stringify!($rest))*), &$v as &dyn $crate::Value),] $($($tail)*)?)
    };
    ([$($out:tt)*] $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__fields!([$($out)* (::core::concat!(::core::stringify!($first) $(, ".", ::core::stringify!($rest))*), &$first $(. $rest)* as &dyn $crate::Value),] $($($tail)*)?)
    };
}

/// Whether a span or event at this level would be recorded on this thread.
#[macro_export]
macro_rules! level_enabled {
    ($level:expr $(,)?) => {
        $crate::__private::level_enabled($level)
    };
}

/// `if_log_enabled!(LEVEL, { a } else { b })`: `vesper` has no separate log output, so this is always
/// the `else` block.
#[macro_export]
macro_rules! if_log_enabled {
    ($level:expr, { $($then:tt)* } else { $($else:tt)* }) => {
        { $($else)* }
    };
    ({ $($then:tt)* } else { $($else:tt)* }) => {
        { $($else)* }
    };
}

#[doc(hidden)]
#[macro_export]
macro_rules! __shorthand {
    ($level:expr; target: $target:expr, parent: $parent:expr $(, $($rest:tt)*)?) => {
        $crate::event!(target: $target, parent: $parent, $level $(, $($rest)*)?)
    };
    ($level:expr; target: $target:expr $(, $($rest:tt)*)?) => {
        $crate::event!(target: $target, $level $(, $($rest)*)?)
    };
    ($level:expr; parent: $parent:expr $(, $($rest:tt)*)?) => {
        $crate::event!(parent: $parent, $level $(, $($rest)*)?)
    };
    ($level:expr; $($rest:tt)*) => {
        $crate::event!($level, $($rest)*)
    };
}

/// `trace!(...)`: [`event!`] at `TRACE`.
#[macro_export]
macro_rules! trace {
    ($($t:tt)*) => { $crate::__shorthand!($crate::Level::TRACE; $($t)*) };
}

/// `debug!(...)`: [`event!`] at `DEBUG`.
#[macro_export]
macro_rules! debug {
    ($($t:tt)*) => { $crate::__shorthand!($crate::Level::DEBUG; $($t)*) };
}

/// `info!(...)`: [`event!`] at `INFO`.
#[macro_export]
macro_rules! info {
    ($($t:tt)*) => { $crate::__shorthand!($crate::Level::INFO; $($t)*) };
}

/// `warn!(...)`: [`event!`] at `WARN`.
#[macro_export]
macro_rules! warn {
    ($($t:tt)*) => { $crate::__shorthand!($crate::Level::WARN; $($t)*) };
}

/// `error!(...)`: [`event!`] at `ERROR`.
#[macro_export]
macro_rules! error {
    ($($t:tt)*) => { $crate::__shorthand!($crate::Level::ERROR; $($t)*) };
}
