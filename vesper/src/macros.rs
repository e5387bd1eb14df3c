//! The macros: `span!`, `event!` and its level shorthands, `level_enabled!`, `if_log_enabled!`.
//!
//! Fields are read by `__fields!`: the common lists in one arm, the others by a muncher; the forms
//! `#[instrument]` writes have arms of their own in `span!` and `event!`. A call site checks the
//! level and makes one plain function call, so an expansion stays small.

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
    // The level is checked at the call site and the collector looked up inside the callee, so that
    // a call site holds one branch and one call, and no collector handle to drop. Every form but an
    // explicit parent comes to one of the arms before `__span_in!`'s.
    //
    // What `#[instrument]` writes exactly: a literal name and target (or `module_path!()`) and a
    // level spelt `::vesper::Level::INFO`, for the entry points that take static strings; with no
    // fields or with `name = value` fields (all it writes), straight to the call, without the step
    // through `__fields!`. The level is checked by `enabled::INFO()` and passed as `level::INFO`,
    // which the compiler resolves by name alone; any other level path takes the arms below.
    (target: module_path!(), :: vesper :: Level :: $l:ident, $name:literal $(,)?) => {
        if $crate::__private::enabled::$l() {
            $crate::__private::new_span_static::f0($crate::__private::level::$l, module_path!(), $name)
        } else {
            $crate::__private::NO_SPAN
        }
    };
    (target: module_path!(), :: vesper :: Level :: $l:ident, $name:literal, $($first:ident $(. $rest:ident)* = $v:expr),+ $(,)?) => {
        if $crate::__private::enabled::$l() {
            $crate::__private::new_span_static::array(
                $crate::__private::level::$l, module_path!(), $name, ::core::stringify!($($first $(. $rest)*),+), [$(&$v),+],
            )
        } else {
            $crate::__private::NO_SPAN
        }
    };
    (target: module_path!(), :: vesper :: Level :: $l:ident, $name:literal $(, $($fields:tt)*)?) => {
        if $crate::__private::enabled::$l() {
            $crate::__fields!(new_span_static [$crate::__private::level::$l, module_path!(), $name] $($($fields)*)?)
        } else {
            $crate::__private::NO_SPAN
        }
    };
    (target: $t:literal, :: vesper :: Level :: $l:ident, $name:literal $(, $($fields:tt)*)?) => {
        if $crate::__private::enabled::$l() {
            $crate::__fields!(new_span_static [$crate::__private::level::$l, $t, $name] $($($fields)*)?)
        } else {
            $crate::__private::NO_SPAN
        }
    };
    // A level written as a path (`::vesper::Level::INFO`, `Level::DEBUG`, `level`) is read twice
    // rather than bound: no block and `let` for the compiler to check. Its segments are matched as
    // identifiers, which a fragment passed on from another macro fails without an error.
    (target: $target:expr, :: $l:ident $(:: $ls:ident)*, $name:expr $(, $($fields:tt)*)?) => {
        if $crate::__private::level_enabled(:: $l $(:: $ls)*) {
            $crate::__fields!(new_span [:: $l $(:: $ls)*, $target, $name] $($($fields)*)?)
        } else {
            $crate::__private::NO_SPAN
        }
    };
    (target: $target:expr, $l:ident $(:: $ls:ident)*, $name:expr $(, $($fields:tt)*)?) => {
        if $crate::__private::level_enabled($l $(:: $ls)*) {
            $crate::__fields!(new_span [$l $(:: $ls)*, $target, $name] $($($fields)*)?)
        } else {
            $crate::__private::NO_SPAN
        }
    };
    (target: $target:expr, parent: $parent:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span_in!($target, $parent, $level, $name, [$($($fields)*)?])
    };
    (target: $target:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {{
        let __vesper_level: $crate::Level = $level;
        if $crate::__private::level_enabled(__vesper_level) {
            $crate::__fields!(new_span [__vesper_level, $target, $name] $($($fields)*)?)
        } else {
            $crate::__private::NO_SPAN
        }
    }};
    (parent: $parent:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span_in!(::core::module_path!(), $parent, $level, $name, [$($($fields)*)?])
    };
    ($level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::span!(target: ::core::module_path!(), $level, $name $(, $($fields)*)?)
    };
}

/// A span with an explicit parent; its fields go through the muncher, whatever they are.
#[doc(hidden)]
#[macro_export]
macro_rules! __span_in {
    ($target:expr, $parent:expr, $level:expr, $name:expr, [$($fields:tt)*]) => {{
        let __vesper_level: $crate::Level = $level;
        if $crate::__private::level_enabled(__vesper_level) {
            $crate::__private::new_span::in_parent(
                __vesper_level, $target, $name, $crate::__private::Parent::explicit(&$parent), $crate::__fields_munch!([] [] $($fields)*),
            )
        } else {
            $crate::__private::NO_SPAN
        }
    }};
}

/// Records an event.
///
/// `event!([target: T,] [parent: P,] LEVEL [, fields...] [, "format", args...])`: the fields as in
/// [`span!`], then optionally a message, recorded as the field `message` with `Display`.
#[macro_export]
macro_rules! event {
    // As in `span!`: what `#[instrument]` writes exactly (its level spelt `::vesper::Level::X`, its
    // `name = value` fields straight to the call), then a level path, then any level; every form but
    // an explicit parent comes to one of these.
    (target: module_path!(), :: vesper :: Level :: $l:ident, $($first:ident $(. $rest:ident)* = $v:expr),+ $(,)?) => {
        if $crate::__private::enabled::$l() {
            $crate::__private::new_event_static::array(
                $crate::__private::level::$l, module_path!(), ::core::stringify!($($first $(. $rest)*),+), [$(&$v),+],
            );
        }
    };
    (target: module_path!(), :: vesper :: Level :: $l:ident $(, $($fields:tt)*)?) => {
        if $crate::__private::enabled::$l() {
            $crate::__fields!(new_event_static [$crate::__private::level::$l, module_path!()] $($($fields)*)?);
        }
    };
    (target: $t:literal, :: vesper :: Level :: $l:ident $(, $($fields:tt)*)?) => {
        if $crate::__private::enabled::$l() {
            $crate::__fields!(new_event_static [$crate::__private::level::$l, $t] $($($fields)*)?);
        }
    };
    (target: $target:expr, :: $l:ident $(:: $ls:ident)* $(, $($fields:tt)*)?) => {
        if $crate::__private::level_enabled(:: $l $(:: $ls)*) {
            $crate::__fields!(new_event [:: $l $(:: $ls)*, $target] $($($fields)*)?);
        }
    };
    (target: $target:expr, $l:ident $(:: $ls:ident)* $(, $($fields:tt)*)?) => {
        if $crate::__private::level_enabled($l $(:: $ls)*) {
            $crate::__fields!(new_event [$l $(:: $ls)*, $target] $($($fields)*)?);
        }
    };
    (target: $target:expr, parent: $parent:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__event_in!($target, $parent, $level, [$($($fields)*)?])
    };
    (target: $target:expr, $level:expr $(, $($fields:tt)*)?) => {{
        let __vesper_level: $crate::Level = $level;
        if $crate::__private::level_enabled(__vesper_level) {
            $crate::__fields!(new_event [__vesper_level, $target] $($($fields)*)?);
        }
    }};
    (parent: $parent:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__event_in!(::core::module_path!(), $parent, $level, [$($($fields)*)?])
    };
    ($level:expr $(, $($fields:tt)*)?) => {
        $crate::event!(target: ::core::module_path!(), $level $(, $($fields)*)?)
    };
}

/// An event with an explicit parent; its fields go through the muncher, whatever they are.
#[doc(hidden)]
#[macro_export]
macro_rules! __event_in {
    ($target:expr, $parent:expr, $level:expr, [$($fields:tt)*]) => {{
        let __vesper_level: $crate::Level = $level;
        if $crate::__private::level_enabled(__vesper_level) {
            $crate::__private::new_event::in_parent(
                __vesper_level, $target, $crate::__private::Parent::explicit(&$parent), $crate::__fields_munch!([] [] $($fields)*),
            );
        }
    }};
}

/// `__fields!(new_span|new_event [arguments] fields...)`: the call of `__private::new_span` or
/// `__private::new_event` that records the fields.
///
/// The common lists take one arm and no recursion: any number of `name = value` (dotted names too,
/// which covers everything `#[instrument]` writes), a single `name = ?value` or `name = %value`, and
/// a message alone. Their names are one `stringify!` of the whole list, split when a record is
/// written, and their values an array, coerced to `&dyn Value` by the callee's parameter type. Any
/// other list goes to the muncher. The values are borrowed here, in `__fields!`, which the
/// compiler's note on a value that is no `Value` names.
///
/// `$v:expr` cannot start at `?` or `%`, so a list with a sigil fails the first arms without a parse
/// error and is tried against the next.
#[doc(hidden)]
#[macro_export]
macro_rules! __fields {
    ($m:ident [$($a:tt)*] $(,)?) => {
        $crate::__private::$m::f0($($a)*)
    };
    ($m:ident [$($a:tt)*] $($first:ident $(. $rest:ident)* = $v:expr),+ $(,)?) => {
        $crate::__private::$m::array($($a)*, ::core::stringify!($($first $(. $rest)*),+), [$(&$v),+])
    };
    ($m:ident [$($a:tt)*] $first:ident $(. $rest:ident)* = ? $v:expr $(,)?) => {
        $crate::__private::$m::array($($a)*, ::core::stringify!($first $(. $rest)*), [&$crate::field::debug(&$v)])
    };
    ($m:ident [$($a:tt)*] $first:ident $(. $rest:ident)* = % $v:expr $(,)?) => {
        $crate::__private::$m::array($($a)*, ::core::stringify!($first $(. $rest)*), [&$crate::field::display(&$v)])
    };
    ($m:ident [$($a:tt)*] $fmt:literal $(, $($args:tt)*)?) => {
        $crate::__private::$m::array($($a)*, "message", [&$crate::field::display(::core::format_args!($fmt $(, $($args)*)?))])
    };
    ($m:ident [$($a:tt)*] $($fields:tt)+) => {
        $crate::__private::$m::with($($a)*, $crate::__fields_munch!([] [] $($fields)+))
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
    // A level as `#[instrument]` writes it: the check of that level, with no argument. Any other
    // path passes on as tokens rather than as a parsed expression.
    (:: vesper :: Level :: $l:ident) => {
        $crate::__private::enabled::$l()
    };
    (:: $l:ident $(:: $ls:ident)*) => {
        $crate::__private::level_enabled(:: $l $(:: $ls)*)
    };
    ($level:expr $(,)?) => {
        $crate::__private::level_enabled($level)
    };
}

/// `if_log_enabled!(LEVEL, { a } else { b })`: `vesper` has no separate log output, so this is always
/// the `else` block.
#[macro_export]
macro_rules! if_log_enabled {
    // What `#[instrument]` writes: a plain `false`, no block for the compiler to check.
    ($level:expr, { true } else { false }) => {
        false
    };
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

#[cfg(test)]
mod tests {
    use crate::{capture, Level, Span};

    // The arms are chosen by how the level, target and name are written; each must reach the same
    // record, and a level passed on from another macro must not be read as a path.
    macro_rules! passed_on {
        ($level:expr, $target:expr) => {
            (
                crate::span!(target: $target, $level, "passed"),
                crate::event!(target: $target, $level, n = 1),
                crate::span!($level, "passed_default"),
            )
        };
    }

    #[test]
    fn every_way_of_writing_the_level_target_and_name_records_the_same() {
        let level = Level::INFO;
        let target = String::from("t");
        let name = "n";
        let (_, lines) = capture(Level::TRACE, || {
            let spans: Vec<Span> = vec![
                crate::span!(target: "t", ::vesper::Level::INFO, "n", a = 1),
                crate::span!(target: "t", Level::INFO, "n", a = 1),
                crate::span!(target: "t", level, "n", a = 1),
                crate::span!(target: "t", level.min(Level::TRACE), "n", a = 1),
                crate::span!(target: &target, ::vesper::Level::INFO, name, a = 1),
                crate::span!(target: target.as_str(), if true { level } else { Level::ERROR }, name, a = 1),
            ];
            let (s, (), d) = passed_on!(level, "t");
            drop((spans, s, d));
        });
        let new: Vec<&str> = lines
            .iter()
            .filter(|l| l.starts_with("new "))
            .map(|l| l.as_str())
            .collect();
        let same = |id| format!("new #{id} n target=t level=INFO parent=none {{a=1}}");
        assert_eq!(
            new[..6],
            (1..=6).map(same).collect::<Vec<_>>(),
            "{lines:#?}"
        );
        assert_eq!(new[6], "new #7 passed target=t level=INFO parent=none {}");
        assert_eq!(
            new[7],
            "new #8 passed_default target=vesper::macros::tests level=INFO parent=none {}"
        );
        assert!(
            lines.contains(&"event target=t level=INFO parent=none {n=1}".to_string()),
            "{lines:#?}"
        );
    }

    // The macros' own bindings must not meet the caller's items: a constant named like one would
    // turn the binding into a pattern.
    #[allow(non_upper_case_globals)]
    mod caller_items {
        use crate::{capture, Level, Span};
        #[allow(dead_code)]
        const level: Level = Level::ERROR;

        #[test]
        fn a_constant_named_like_a_binding_of_the_macros_changes_nothing() {
            let (l, parent) = (Level::WARN, Span::none());
            let (_, lines) = capture(Level::TRACE, || {
                let _a = crate::span!(target: "t", l, "a", n = 1);
                let _b = crate::span!(target: "t", parent: &parent, l, "b");
                crate::event!(target: "t", l, n = 1);
                crate::event!(target: "t", parent: &parent, l, n = 2);
            });
            assert_eq!(
                lines,
                [
                    "new #1 a target=t level=WARN parent=none {n=1}",
                    "new #2 b target=t level=WARN parent=none {}",
                    "event target=t level=WARN parent=none {n=1}",
                    "event target=t level=WARN parent=none {n=2}",
                    "close #2",
                    "close #1",
                ]
            );
        }
    }

    // The attribute's spelling of each level has a check and a constant of its own: each must be
    // the level it names, in the check and in the record.
    #[test]
    fn each_level_as_the_attribute_writes_it_is_checked_and_recorded_as_itself() {
        let a = 1;
        let (_, lines) = capture(Level::INFO, || {
            let enabled = [
                ::vesper::level_enabled!(::vesper::Level::ERROR),
                ::vesper::level_enabled!(::vesper::Level::WARN),
                ::vesper::level_enabled!(::vesper::Level::INFO),
                ::vesper::level_enabled!(::vesper::Level::DEBUG),
                ::vesper::level_enabled!(::vesper::Level::TRACE),
            ];
            assert_eq!(enabled, [true, true, true, false, false]);
            let _spans = [
                ::vesper::span!(target: module_path!(), ::vesper::Level::ERROR, "e"),
                ::vesper::span!(target: module_path!(), ::vesper::Level::WARN, "w", a = 1),
                ::vesper::span!(target: "t", ::vesper::Level::INFO, "i", ?a),
                ::vesper::span!(target: module_path!(), ::vesper::Level::DEBUG, "d"),
                ::vesper::span!(target: "t", ::vesper::Level::TRACE, "t", a = 1),
            ];
            ::vesper::event!(target: module_path!(), ::vesper::Level::ERROR, a = 1);
            ::vesper::event!(target: "t", ::vesper::Level::WARN);
            ::vesper::event!(target: module_path!(), ::vesper::Level::INFO, "m");
            ::vesper::event!(target: module_path!(), ::vesper::Level::DEBUG, a = 1);
            ::vesper::event!(target: "t", ::vesper::Level::TRACE, a = 1);
        });
        let levels: Vec<&str> = lines
            .iter()
            .filter_map(|l| l.split(' ').find(|w| w.starts_with("level=")))
            .collect();
        assert_eq!(
            levels,
            [
                "level=ERROR",
                "level=WARN",
                "level=INFO",
                "level=ERROR",
                "level=WARN",
                "level=INFO"
            ],
            "{lines:#?}"
        );
    }

    #[test]
    fn names_of_long_dotted_and_keyword_field_lists_keep_their_values() {
        struct P {
            q: u8,
        }
        let p = P { q: 7 };
        let (_, lines) = capture(Level::TRACE, || {
            let _a = crate::span!(target: "t", Level::INFO, "n",
                a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, i = 9, j = 10);
            let _b = crate::span!(target: "t", Level::INFO, "n", p.q = p.q, r#type = "x", self = 1, x.y.z = ?p.q);
            let _c = crate::span!(target: "t", Level::INFO, "n", { "braced" } = 1, ?p.q, last = %2);
        });
        let fields: Vec<&str> = lines
            .iter()
            .filter(|l| l.starts_with("new "))
            .map(|l| &l[l.find('{').unwrap()..])
            .collect();
        assert_eq!(
            fields,
            [
                "{a=1, b=2, c=3, d=4, e=5, f=6, g=7, h=8, i=9, j=10}",
                "{p.q=7, type=\"x\", self=1, x.y.z=7}",
                "{braced=1, p.q=7, last=2}",
            ]
        );
    }

    // The attribute's own forms have arms of their own: every kind of value it writes, a value of
    // the caller's that stays the caller's, and a long list.
    #[test]
    fn the_attributes_field_lists_record_every_value_and_move_nothing_of_the_callers() {
        let (a, s, r) = (1u64, String::from("s"), Ok::<u8, String>(3));
        let (_, lines) = capture(Level::TRACE, || {
            let _tuple = ::vesper::span!(target: module_path!(), ::vesper::Level::INFO, "t",
                a = ::vesper::__private::value_param(&a), s = ::vesper::__private::debug_param(&s),
                e = ::vesper::field::Empty, d.x = ::vesper::__private::display_field(&(a + 1)),
                r = ::vesper::__private::debug_return().record(&r),);
            let _mixed = ::vesper::span!(target: module_path!(), ::vesper::Level::INFO, "m",
                a = ::vesper::__private::value_param(&a), s = s, n = 2,);
            let _long = ::vesper::span!(target: module_path!(), ::vesper::Level::INFO, "l",
                f0 = ::vesper::__private::value_field(&(0)), f1 = ::vesper::__private::value_field(&(1)),
                f2 = ::vesper::__private::value_field(&(2)), f3 = ::vesper::__private::value_field(&(3)),
                f4 = ::vesper::__private::value_field(&(4)), f5 = ::vesper::__private::value_field(&(5)),
                f6 = ::vesper::__private::value_field(&(6)), f7 = ::vesper::__private::value_field(&(7)),
                f8 = ::vesper::__private::value_field(&(8)), f9 = ::vesper::__private::value_field(&(9)),
                f10 = ::vesper::__private::value_field(&(10)), f11 = ::vesper::__private::value_field(&(11)),
                f12 = ::vesper::__private::value_field(&(12)), f13 = ::vesper::__private::value_field(&(13)),
                f14 = ::vesper::__private::value_field(&(14)), f15 = ::vesper::__private::value_field(&(15)),
                f16 = ::vesper::__private::value_field(&(16)), f17 = ::vesper::__private::value_field(&(17)),
                f18 = ::vesper::__private::value_field(&(18)), f19 = ::vesper::__private::value_field(&(19)),
                f20 = ::vesper::__private::value_field(&(20)), f21 = ::vesper::__private::value_field(&(21)),
                f22 = ::vesper::__private::value_field(&(22)), f23 = ::vesper::__private::value_field(&(23)),
                f24 = ::vesper::__private::value_field(&(24)), f25 = ::vesper::__private::value_field(&(25)),
                f26 = ::vesper::__private::value_field(&(26)), f27 = ::vesper::__private::value_field(&(27)),
                f28 = ::vesper::__private::value_field(&(28)), f29 = ::vesper::__private::value_field(&(29)),
                f30 = ::vesper::__private::value_field(&(30)), f31 = ::vesper::__private::value_field(&(31)),
                f32 = ::vesper::__private::value_field(&(32)), f33 = ::vesper::__private::value_field(&(33)),);
            ::vesper::event!(target: module_path!(), ::vesper::Level::INFO,
                return = ::vesper::__private::debug_return().record(&r));
            ::vesper::event!(target: module_path!(), ::vesper::Level::WARN, s = s, e = ::vesper::field::Empty);
        });
        // Still the caller's.
        drop((a, s, r));
        let fields: Vec<&str> = lines
            .iter()
            .filter_map(|l| Some(&l[l.find('{')?..]))
            .collect();
        let long: Vec<String> = (0..34).map(|i| format!("f{i}={i}")).collect();
        assert_eq!(
            fields,
            [
                "{a=1, s=\"s\", d.x=2, r=Ok(3)}".to_string(),
                "{a=1, s=\"s\", n=2}".to_string(),
                format!("{{{}}}", long.join(", ")),
                "{return=Ok(3)}".to_string(),
                "{s=\"s\"}".to_string(),
            ]
        );
    }

    #[test]
    fn a_guard_outlives_the_handle_it_entered() {
        let (_, lines) = capture(Level::TRACE, || {
            let span = crate::span!(target: "t", Level::INFO, "n");
            let entered = span.enter();
            drop(span);
            crate::event!(target: "t", Level::INFO, inside = true);
            drop(entered);
        });
        assert_eq!(
            lines,
            [
                "new #1 n target=t level=INFO parent=none {}",
                "enter #1",
                "event target=t level=INFO parent=#1 {inside=true}",
                "exit #1",
                "close #1",
            ]
        );
    }
}
