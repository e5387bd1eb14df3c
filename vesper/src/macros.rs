//! The macros: `span!`, `event!` and its level shorthands, `level_enabled!`, `if_log_enabled!`.
//!
//! Fields are read by `__fields!`: the common lists in one arm, the others by a muncher. A call site
//! checks the level and makes one plain function call, so an expansion stays small.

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

// The level is checked here and the collector looked up inside the callee, so that a call site
// holds one branch and one call, and no collector handle to drop.
#[doc(hidden)]
#[macro_export]
macro_rules! __span {
    ($target:expr, $parent:expr, $level:expr, $name:expr, [$($fields:tt)*]) => {{
        let level: $crate::Level = $level;
        if $crate::__private::level_enabled(level) {
            $crate::Span::__new(level, $target, $name, $parent, $crate::__fields!($($fields)*))
        } else {
            $crate::Span::none()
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
        if $crate::__private::level_enabled(level) {
            $crate::__private::event(level, $target, $parent, $crate::__fields!($($fields)*));
        }
    }};
}

/// The fields of a span or an event, as a [`Fields`](crate::__private::Fields) value.
///
/// The common lists take one arm and no recursion: none, all `name = value` (dotted names too, which
/// covers everything `#[instrument]` writes), a single `name = ?value` or `name = %value`, and a
/// message alone. Their names are one `stringify!` of the whole list, split when a record is written;
/// their values are coerced to `&dyn Value` by the callee's parameter type. Any other list goes to
/// the muncher, `__fields_munch!`.
///
/// `$v:expr` cannot start at `?` or `%`, so a list with a sigil fails the first arm without a parse
/// error and is tried against the next.
#[doc(hidden)]
#[macro_export]
macro_rules! __fields {
    ($(,)?) => {
        $crate::__private::Fields::NONE
    };
    ($($first:ident $(. $rest:ident)* = $v:expr),+ $(,)?) => {
        $crate::__private::Fields::listed(::core::stringify!($($first $(. $rest)*),+), &[$(&$v),+])
    };
    ($first:ident $(. $rest:ident)* = ? $v:expr $(,)?) => {
        $crate::__private::Fields::listed(::core::stringify!($first $(. $rest)*), &[&$crate::field::debug(&$v)])
    };
    ($first:ident $(. $rest:ident)* = % $v:expr $(,)?) => {
        $crate::__private::Fields::listed(::core::stringify!($first $(. $rest)*), &[&$crate::field::display(&$v)])
    };
    ($fmt:literal $(, $($args:tt)*)?) => {
        $crate::__private::Fields::listed("message", &[&$crate::field::display(::core::format_args!($fmt $(, $($args)*)?))])
    };
    ($($fields:tt)+) => {
        $crate::__fields_munch!([] [] $($fields)+)
    };
}

/// The field muncher: `[names so far] [values so far] rest...`. Value arms with a sigil come before
/// the plain one, because `$v:expr` cannot start at `?` or `%` and a failed expression parse is not
/// retried.
#[doc(hidden)]
#[macro_export]
macro_rules! __fields_munch {
    ([$($n:tt)*] [$($v:tt)*]) => {
        $crate::__private::Fields::each(&[$($n)*], &[$($v)*])
    };
    ([$($n:tt)*] [$($v:tt)*] $fmt:literal $(, $($args:tt)*)?) => {
        $crate::__private::Fields::each(&[$($n)* "message"], &[$($v)* &$crate::field::display(::core::format_args!($fmt $(, $($args)*)?))])
    };
    ([$($n:tt)*] [$($v:tt)*] ? $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__fields_munch!([$($n)* ::core::stringify!($first $(. $rest)*),] [$($v)* &$crate::field::debug(&$first $(. $rest)*),] $($($tail)*)?)
    };
    ([$($n:tt)*] [$($v:tt)*] % $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__fields_munch!([$($n)* ::core::stringify!($first $(. $rest)*),] [$($v)* &$crate::field::display(&$first $(. $rest)*),] $($($tail)*)?)
    };
    ([$($n:tt)*] [$($v:tt)*] { $name:expr } = ? $e:expr $(, $($tail:tt)*)?) => {
        $crate::__fields_munch!([$($n)* $name,] [$($v)* &$crate::field::debug(&$e),] $($($tail)*)?)
    };
    ([$($n:tt)*] [$($v:tt)*] { $name:expr } = % $e:expr $(, $($tail:tt)*)?) => {
        $crate::__fields_munch!([$($n)* $name,] [$($v)* &$crate::field::display(&$e),] $($($tail)*)?)
    };
    ([$($n:tt)*] [$($v:tt)*] { $name:expr } = $e:expr $(, $($tail:tt)*)?) => {
        $crate::__fields_munch!([$($n)* $name,] [$($v)* &$e,] $($($tail)*)?)
    };
    ([$($n:tt)*] [$($v:tt)*] $first:ident $(. $rest:ident)* = ? $e:expr $(, $($tail:tt)*)?) => {
        $crate::__fields_munch!([$($n)* ::core::stringify!($first $(. $rest)*),] [$($v)* &$crate::field::debug(&$e),] $($($tail)*)?)
    };
    ([$($n:tt)*] [$($v:tt)*] $first:ident $(. $rest:ident)* = % $e:expr $(, $($tail:tt)*)?) => {
        $crate::__fields_munch!([$($n)* ::core::stringify!($first $(. $rest)*),] [$($v)* &$crate::field::display(&$e),] $($($tail)*)?)
    };
    ([$($n:tt)*] [$($v:tt)*] $first:ident $(. $rest:ident)* = $e:expr $(, $($tail:tt)*)?) => {
        $crate::__fields_munch!([$($n)* ::core::stringify!($first $(. $rest)*),] [$($v)* &$e,] $($($tail)*)?)
    };
    ([$($n:tt)*] [$($v:tt)*] $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__fields_munch!([$($n)* ::core::stringify!($first $(. $rest)*),] [$($v)* &$first $(. $rest)*,] $($($tail)*)?)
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
