//! Instrumented synchronous functions through the real compiler: the span each call creates (name,
//! target, level, parent, fields), when it is entered and left, and the events of `ret` and `err`.

use std::cell::Cell;
use std::fmt;
use std::panic;

use vesper::{Level, Span};
use vesper_e2e::{assert_lines, capture_all, of_kind};
use vesper_instrument::instrument;

#[derive(Debug)]
struct Point {
    x: i32,
    y: i32,
}

#[instrument]
fn plain(a: u8, b: Vec<u8>, s: &str, owned: String, c: char) -> usize {
    vesper::info!("inside");
    a as usize + b.len() + s.len() + owned.len() + c.len_utf8()
}

#[test]
fn span_records_parameters_and_is_entered_around_the_body() {
    let (r, lines) = capture_all(|| plain(1, vec![2, 3], "s", "o".to_string(), 'c'));
    assert_eq!(r, 6);
    assert_lines(
        &lines,
        &[
            "new #1 plain target=bodies level=INFO parent=none {a=1, b=[2, 3], s=\"s\", owned=\"o\", c='c'}",
            "enter #1",
            "event target=bodies level=INFO parent=#1 {message=inside}",
            "exit #1",
            "close #1",
        ],
    );
}

#[instrument(name = "renamed", target = "custom::target", level = "debug")]
fn named() {}

const SPAN_NAME: &str = "from_const";
const TARGET: &str = "const_target";

#[instrument(name = SPAN_NAME, target = TARGET, level = Level::WARN)]
fn named_by_constants() {}

#[instrument("positional", level = 1)]
fn positional() {}

#[test]
fn name_target_and_level_arguments() {
    let (_, lines) = capture_all(|| {
        named();
        named_by_constants();
        positional();
    });
    assert_eq!(
        of_kind(&lines, "new"),
        [
            "new #1 renamed target=custom::target level=DEBUG parent=none {}",
            "new #2 from_const target=const_target level=WARN parent=none {}",
            "new #3 positional target=bodies level=TRACE parent=none {}",
        ]
    );
}

mod nested {
    use super::*;

    #[instrument]
    pub fn child() {}

    #[instrument(parent = None)]
    pub fn root() {}

    #[instrument(parent = parent, skip(parent))]
    pub fn explicit(parent: &Span) {}

    #[instrument]
    pub fn outer(other: &Span) {
        child();
        root();
        explicit(other);
    }
}

#[test]
fn parents_contextual_none_and_explicit() {
    let (_, lines) = capture_all(|| {
        let other = vesper::span!(Level::INFO, "other");
        nested::outer(&other);
    });
    let news = of_kind(&lines, "new");
    assert_eq!(
        news,
        [
            "new #1 other target=bodies level=INFO parent=none {}",
            "new #2 outer target=bodies::nested level=INFO parent=none {other=Span(#1)}",
            "new #3 child target=bodies::nested level=INFO parent=#2 {}",
            "new #4 root target=bodies::nested level=INFO parent=none {}",
            "new #5 explicit target=bodies::nested level=INFO parent=#1 {}",
        ]
    );
}

struct Holder {
    id: u32,
}

impl fmt::Debug for Holder {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "Holder#{}", self.id)
    }
}

impl Holder {
    #[instrument]
    fn by_ref(&self, n: u8) -> u32 {
        self.id + u32::from(n)
    }

    #[instrument(skip(self))]
    fn skipped(&mut self) {
        self.id += 1;
    }

    #[instrument(fields(id = self.id))]
    fn boxed(self: Box<Self>) -> u32 {
        self.id
    }
}

#[test]
fn receivers_are_recorded_as_self() {
    let (_, lines) = capture_all(|| {
        let mut h = Holder { id: 7 };
        h.by_ref(1);
        h.skipped();
        Box::new(h).boxed();
    });
    assert_eq!(
        of_kind(&lines, "new"),
        [
            "new #1 by_ref target=bodies level=INFO parent=none {self=Holder#7, n=1}",
            "new #2 skipped target=bodies level=INFO parent=none {}",
            "new #3 boxed target=bodies level=INFO parent=none {self=Holder#8, id=8}",
        ]
    );
}

#[instrument]
fn patterns((a, b): (u8, u8), &c: &u32, Point { x, y: other }: Point, _: u8, mut n: usize) -> i32 {
    n += 1;
    i32::from(a) + i32::from(b) + c as i32 + x + other + n as i32
}

#[test]
fn destructured_parameters_give_one_field_each() {
    let (_, lines) = capture_all(|| patterns((1, 2), &3, Point { x: 4, y: 5 }, 6, 7));
    assert_eq!(
        of_kind(&lines, "new"),
        ["new #1 patterns target=bodies level=INFO parent=none {a=1, b=2, c=3, x=4, other=5, n=7}"]
    );
}

const FIELD_NAME: &str = "braced";

#[instrument(skip(hidden), fields(
    hidden.len = hidden.len(),
    shown = %Shown(a),
    ?a,
    %b,
    debug_value = ?hidden,
    { FIELD_NAME } = 5,
    later,
    never,
    c = c + 100,
))]
fn custom_fields(a: u8, b: u8, c: u8, d: u8, hidden: Vec<u8>) {
    Span::current().record("later", 42u8);
}

struct Shown(u8);

impl fmt::Display for Shown {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "<{}>", self.0)
    }
}

#[test]
fn custom_fields_in_every_form() {
    let (_, lines) = capture_all(|| custom_fields(1, 2, 3, 4, vec![9, 9]));
    // A custom field named like a parameter replaces it: `?a` and `%b` record the variables themselves,
    // `c = ...` a new value. `later` and `never` are empty until recorded.
    assert_lines(
        &lines,
        &[
            "new #1 custom_fields target=bodies level=INFO parent=none {d=4, hidden.len=2, shown=<1>, a=1, b=2, debug_value=[9, 9], braced=5, c=103}",
            "enter #1",
            "record #1 {later=42}",
            "exit #1",
            "close #1",
        ],
    );
}

#[instrument(skip_all, fields(k = 1))]
fn skip_all(a: u8, b: NotDebug) {
    let _ = (a, b);
}

struct NotDebug;

#[test]
fn skip_all_keeps_custom_fields() {
    let (_, lines) = capture_all(|| skip_all(1, NotDebug));
    assert_eq!(
        of_kind(&lines, "new"),
        ["new #1 skip_all target=bodies level=INFO parent=none {k=1}"]
    );
}

#[instrument(follows_from = causes, skip(causes))]
fn linked(causes: Vec<Span>) {}

#[test]
fn follows_from_links_each_cause() {
    let (_, lines) = capture_all(|| {
        let a = vesper::span!(Level::INFO, "a");
        let b = vesper::span!(Level::INFO, "b");
        linked(vec![a, b]);
    });
    assert_lines(
        &lines,
        &[
            "new #1 a target=bodies level=INFO parent=none {}",
            "new #2 b target=bodies level=INFO parent=none {}",
            "new #3 linked target=bodies level=INFO parent=none {}",
            // Each cause is consumed by the loop, so it closes right after its link.
            "follows #3 #1",
            "close #1",
            "follows #3 #2",
            "close #2",
            "enter #3",
            "exit #3",
            "close #3",
        ],
    );
}

#[instrument(ret)]
fn ret_default(x: u8) -> u8 {
    if x == 0 {
        return 100;
    }
    x * 2
}

#[instrument(ret(Display, level = "warn"))]
fn ret_display(s: &str) -> String {
    format!("<{s}>")
}

#[instrument(level = "debug", ret)]
fn ret_follows_span_level() -> Option<u8> {
    Some(1)
}

#[test]
fn ret_event_records_the_returned_value() {
    let (_, lines) = capture_all(|| {
        ret_default(0);
        ret_default(2);
        ret_display("a");
        ret_follows_span_level();
    });
    assert_eq!(
        of_kind(&lines, "event"),
        [
            // The early `return` is seen too.
            "event target=bodies level=INFO parent=#1 {return=100}",
            "event target=bodies level=INFO parent=#2 {return=4}",
            "event target=bodies level=WARN parent=#3 {return=<a>}",
            "event target=bodies level=DEBUG parent=#4 {return=Some(1)}",
        ]
    );
}

#[derive(Debug)]
struct Failure(&'static str);

impl fmt::Display for Failure {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "failed: {}", self.0)
    }
}

impl From<std::num::ParseIntError> for Failure {
    fn from(_: std::num::ParseIntError) -> Self {
        Failure("parse")
    }
}

#[instrument(err)]
fn err_display(s: &str) -> Result<u8, Failure> {
    let n: u8 = s.parse()?;
    Ok(n)
}

#[instrument(err(Debug, level = "info"), level = "trace")]
fn err_debug() -> Result<(), Failure> {
    Err(Failure("debug"))
}

#[instrument(err, ret(level = "debug"), target = "events")]
fn err_and_ret(ok: bool) -> Result<u8, Failure> {
    if ok {
        Ok(1)
    } else {
        Err(Failure("both"))
    }
}

#[test]
fn err_event_records_the_error() {
    let (_, lines) = capture_all(|| {
        assert!(err_display("12").is_ok());
        assert!(err_display("x").is_err()); // through `?`
        assert!(err_debug().is_err());
        assert!(err_and_ret(true).is_ok());
        assert!(err_and_ret(false).is_err());
    });
    assert_eq!(
        of_kind(&lines, "event"),
        [
            "event target=bodies level=ERROR parent=#2 {error=failed: parse}",
            "event target=bodies level=INFO parent=#3 {error=Failure(\"debug\")}",
            "event target=events level=DEBUG parent=#4 {return=1}",
            "event target=events level=ERROR parent=#5 {error=failed: both}",
        ]
    );
}

// Names the attribute's code must not pick up from where the function is: the crate's own `Ok`, the
// glob-imported variants of its own enum, and constants and statics named like a binding. Each
// function compiles without the attribute.
mod shadowing {
    use vesper_instrument::instrument;

    pub mod function {
        use super::instrument;

        #[allow(non_snake_case, dead_code)]
        pub fn Ok<T>(t: T) -> Result<T, String> {
            Result::Ok(t)
        }

        #[instrument(err)]
        pub fn parse(s: &str) -> Result<u8, String> {
            s.parse().map_err(|_| String::from("bad"))
        }
    }

    pub mod variants {
        use super::instrument;

        #[allow(dead_code)]
        pub enum Outcome {
            Ok(u8),
            Err(String),
        }
        #[allow(unused_imports)]
        use Outcome::*;

        #[instrument(err, ret)]
        pub fn parse(s: &str) -> Result<u8, String> {
            s.parse().map_err(|_| String::from("bad"))
        }

        #[instrument(err)]
        pub async fn parse_async(s: &str) -> Result<u8, String> {
            s.parse().map_err(|_| String::from("bad"))
        }
    }

    #[allow(non_upper_case_globals)]
    pub mod bindings {
        use super::instrument;

        const x: u8 = 7;
        static e: u8 = 8;
        const cause: u8 = 9;

        #[instrument(ret)]
        pub fn ret() -> u8 {
            x
        }

        #[instrument(err, ret)]
        pub fn both(ok: bool) -> Result<u8, u8> {
            if ok {
                Ok(x)
            } else {
                Err(e)
            }
        }

        #[instrument(ret)]
        pub async fn ret_async() -> u8 {
            e
        }

        #[instrument(follows_from = causes, skip(causes))]
        pub fn linked(causes: Vec<vesper::Span>) -> u8 {
            cause
        }
    }
}

#[test]
fn the_generated_code_names_nothing_the_crate_can_shadow() {
    use shadowing::*;
    use vesper::testing::block_on;
    let (_, lines) = capture_all(|| {
        assert_eq!(function::parse("x"), Err("bad".into()));
        assert_eq!(variants::parse("3"), Ok(3));
        assert_eq!(block_on(variants::parse_async("y")), Err("bad".into()));
        assert_eq!(bindings::ret(), 7);
        assert_eq!(bindings::both(true), Ok(7));
        assert_eq!(bindings::both(false), Err(8));
        assert_eq!(block_on(bindings::ret_async()), 8);
        assert_eq!(
            bindings::linked(vec![vesper::span!(Level::INFO, "cause")]),
            9
        );
    });
    assert_eq!(
        of_kind(&lines, "event"),
        [
            "event target=bodies::shadowing::function level=ERROR parent=#1 {error=bad}",
            "event target=bodies::shadowing::variants level=INFO parent=#2 {return=3}",
            "event target=bodies::shadowing::variants level=ERROR parent=#3 {error=bad}",
            "event target=bodies::shadowing::bindings level=INFO parent=#4 {return=7}",
            "event target=bodies::shadowing::bindings level=INFO parent=#5 {return=7}",
            "event target=bodies::shadowing::bindings level=ERROR parent=#6 {error=8}",
            "event target=bodies::shadowing::bindings level=INFO parent=#7 {return=8}",
        ]
    );
    assert_eq!(of_kind(&lines, "follows"), ["follows #9 #8"]);
}

#[instrument]
fn panics(x: u8) {
    if x > 0 {
        panic!("boom");
    }
}

#[test]
fn a_panic_leaves_the_span() {
    let (_, lines) = capture_all(|| {
        let hook = panic::take_hook();
        panic::set_hook(Box::new(|_| {}));
        let caught = panic::catch_unwind(|| panics(1));
        panic::set_hook(hook);
        assert!(caught.is_err());
        // The span was exited while unwinding: a new span has no parent.
        plain(0, vec![], "", String::new(), 'x');
    });
    assert_eq!(
        lines[..4],
        [
            "new #1 panics target=bodies level=INFO parent=none {x=1}",
            "enter #1",
            "exit #1",
            "close #1"
        ]
    );
    assert!(
        lines[4].starts_with("new #2 plain target=bodies level=INFO parent=none"),
        "{}",
        lines[4]
    );
}

thread_local! {
    static EVALUATED: Cell<u32> = const { Cell::new(0) };
}

fn count_evaluation() -> u32 {
    EVALUATED.with(|c| c.set(c.get() + 1));
    1
}

#[instrument(level = "debug", fields(cost = count_evaluation()), ret)]
fn debug_only(x: u8) -> u8 {
    x + 1
}

#[test]
fn a_disabled_level_creates_no_span_and_evaluates_no_field() {
    let (r, lines) = vesper::capture(Level::INFO, || debug_only(1));
    assert_eq!(r, 2);
    assert_lines::<&str>(&lines, &[]);
    assert_eq!(EVALUATED.with(Cell::get), 0);

    let (_, lines) = vesper::capture(Level::DEBUG, || debug_only(1));
    assert_eq!(
        of_kind(&lines, "new"),
        ["new #1 debug_only target=bodies level=DEBUG parent=none {x=1, cost=1}"]
    );
    assert_eq!(EVALUATED.with(Cell::get), 1);
}

/// A `Debug` that calls an instrumented method of its own type.
struct Pool {
    items: Vec<u8>,
}

impl Pool {
    #[instrument(ret)]
    fn len(&self) -> usize {
        self.items.len()
    }
}

impl fmt::Debug for Pool {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        vesper::info!("formatting");
        write!(f, "Pool({})", self.len())
    }
}

#[test]
fn a_debug_that_calls_an_instrumented_method_is_not_recorded_inside_a_record() {
    let pool = Pool { items: vec![1, 2] };
    let (n, lines) = capture_all(|| pool.len());
    assert_eq!(n, 2);
    // The parameter's `Debug` runs the method again while the span's fields are formatted: that
    // call records nothing (recording it would format `self` again, without end), and the records
    // after the fields are the method's own.
    assert_lines(
        &lines,
        &[
            "new #1 len target=bodies level=INFO parent=none {self=Pool(2)}",
            "enter #1",
            "event target=bodies level=INFO parent=#1 {return=2}",
            "exit #1",
            "close #1",
        ],
    );
    // Outside a record, the same `Debug` records as any code does.
    let (text, lines) = capture_all(|| format!("{pool:?}"));
    assert_eq!(text, "Pool(2)");
    assert_eq!(of_kind(&lines, "new").len(), 1, "{lines:?}");
    assert_eq!(of_kind(&lines, "event").len(), 2, "{lines:?}");
}
