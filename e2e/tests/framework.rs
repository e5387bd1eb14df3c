//! The `vesper` framework on its own: every macro form that generated code writes, the record format,
//! span lifecycles, parents, levels, and futures. Macro calls are written exactly as the attribute
//! writes them.

use std::cell::Cell;
use std::num::{NonZeroU32, Wrapping};

use vesper::{Instrument, Level, Span};
use vesper_e2e::{assert_lines, capture_all, of_kind};

#[derive(Debug)]
struct Point {
    x: i32,
}

impl Point {
    fn span(&self) -> Span {
        ::vesper::span!(target: "m", ::vesper::Level::INFO, "method", self = ::vesper::field::debug(&self), ?self.x, %self.x,)
    }
}

#[test]
fn field_forms_and_value_formatting() {
    const NAME: &str = "from.const";
    const TARGET: &str = "const_target";
    let a = 7u8;
    let b = vec![1, 2];
    let s = String::from("str\"ing");
    let e = "shown";
    let x = Some(3);
    let mut owned = String::from("m");
    let m = &mut owned;
    let (_, lines) = capture_all(|| {
        let _spans = [
            ::vesper::span!(target: module_path!(), ::vesper::Level::DEBUG, "add", a = a, b = ::vesper::field::debug(&b),),
            ::vesper::span!(target: "t", ::vesper::Level::INFO, "by_value",
                s = s, r = &s, l = "lit", n = -3i64, big = u128::MAX, f = 1.5, whole = 2.0f32, t = true,
                nz = NonZeroU32::new(4).unwrap(), w = Wrapping(9u8), us = &&5usize, m = m),
            ::vesper::span!(target: "t", ::vesper::Level::INFO, "sigils", d = ?s, p = %e, ?x, %e, ?b,),
            ::vesper::span!(target: "t", ::vesper::Level::INFO, "names",
                a.b.c = 1, { NAME } = 5, { "braced" } = ?x, return = ?x, error = %e, type = "kw", r#type = 2),
            ::vesper::span!(target: "t", ::vesper::Level::INFO, "empty", gone = ::vesper::field::Empty, kept = a, later = ::vesper::field::Empty),
            ::vesper::span!(target: "t", ::vesper::Level::INFO, "no_fields",),
            ::vesper::span!(target: "t", ::vesper::Level::INFO, "computed", sum = a as u32 + 1, len = b.len(), v = ?b.iter().rev().collect::<Vec<_>>()),
            ::vesper::span!(::vesper::Level::INFO, "default_target"),
            ::vesper::span!(target: TARGET, ::vesper::Level::INFO, NAME,),
            Point { x: 4 }.span(),
        ];
    });
    assert_lines(
        &of_kind(&lines, "new")
            .into_iter()
            .map(String::from)
            .collect::<Vec<_>>(),
        &[
            "new #1 add target=framework level=DEBUG parent=none {a=7, b=[1, 2]}",
            r#"new #2 by_value target=t level=INFO parent=none {s="str\"ing", r="str\"ing", l="lit", n=-3, big=340282366920938463463374607431768211455, f=1.5, whole=2, t=true, nz=4, w=9, us=5, m="m"}"#,
            r#"new #3 sigils target=t level=INFO parent=none {d="str\"ing", p=shown, x=Some(3), e=shown, b=[1, 2]}"#,
            r#"new #4 names target=t level=INFO parent=none {a.b.c=1, from.const=5, braced=Some(3), return=Some(3), error=shown, type="kw", type=2}"#,
            "new #5 empty target=t level=INFO parent=none {kept=7}",
            "new #6 no_fields target=t level=INFO parent=none {}",
            "new #7 computed target=t level=INFO parent=none {sum=8, len=2, v=[2, 1]}",
            "new #8 default_target target=framework level=INFO parent=none {}",
            "new #9 from.const target=const_target level=INFO parent=none {}",
            "new #10 method target=m level=INFO parent=none {self=Point { x: 4 }, self.x=4, self.x=4}",
        ],
    );
    // Nothing above was moved into the spans.
    assert_eq!(
        (a, b.len(), s.len(), x, m.as_str()),
        (7, 2, 7, Some(3), "m")
    );
}

#[test]
fn span_lifecycle_parents_and_ids() {
    let (_, lines) = capture_all(|| {
        let root = ::vesper::span!(target: "t", ::vesper::Level::INFO, "root",);
        let clone = root.clone();
        {
            let _g = root.enter();
            let child = ::vesper::span!(target: "t", ::vesper::Level::INFO, "child",);
            let orphan =
                ::vesper::span!(target: "t", parent: None, ::vesper::Level::INFO, "orphan",);
            child.in_scope(|| {
                ::vesper::event!(target: "t", ::vesper::Level::WARN, inside = true);
                assert_eq!(Span::current().id(), child.id());
                ::vesper::span!(target: "t", parent: &root, ::vesper::Level::INFO, "by_ref",);
                ::vesper::span!(target: "t", parent: orphan.id(), ::vesper::Level::INFO, "by_id",);
                ::vesper::span!(target: "t", parent: Span::none(), ::vesper::Level::INFO, "by_none",);
                ::vesper::event!(target: "t", parent: None, ::vesper::Level::INFO, rootless = 1);
            });
        }
        drop(root);
        ::vesper::event!(target: "t", ::vesper::Level::INFO, after = 1);
        clone
            .record("late", 42)
            .record("skipped", ::vesper::field::Empty);
        drop(clone);
    });
    assert_lines(
        &lines,
        &[
            "new #1 root target=t level=INFO parent=none {}",
            "enter #1",
            "new #2 child target=t level=INFO parent=#1 {}",
            "new #3 orphan target=t level=INFO parent=none {}",
            "enter #2",
            "event target=t level=WARN parent=#2 {inside=true}",
            "new #4 by_ref target=t level=INFO parent=#1 {}",
            "close #4",
            "new #5 by_id target=t level=INFO parent=#3 {}",
            "close #5",
            "new #6 by_none target=t level=INFO parent=none {}",
            "close #6",
            "event target=t level=INFO parent=none {rootless=1}",
            "exit #2",
            "close #3",
            "close #2",
            "exit #1",
            "event target=t level=INFO parent=none {after=1}",
            "record #1 {late=42}",
            "close #1",
        ],
    );
    // Ids count from #1 again in the next capture.
    let (_, again) =
        capture_all(|| drop(::vesper::span!(target: "t", ::vesper::Level::INFO, "again",)));
    assert_lines(
        &again,
        &[
            "new #1 again target=t level=INFO parent=none {}",
            "close #1",
        ],
    );
}

#[test]
fn follows_from_accepts_every_cause_form() {
    let (_, lines) = capture_all(|| {
        let a = ::vesper::span!(target: "t", ::vesper::Level::INFO, "a",);
        let b = ::vesper::span!(target: "t", ::vesper::Level::INFO, "b",);
        let span = ::vesper::span!(target: "t", ::vesper::Level::INFO, "s",);
        // The loops below are the statement the attribute writes for `follows_from = <expr>`.
        for cause in [&a, &b] {
            span.follows_from(cause);
        }
        for cause in [a.id(), None, b.id()] {
            span.follows_from(cause);
        }
        for cause in &[a.id().unwrap(), b.id().unwrap()] {
            span.follows_from(cause);
        }
        for cause in [b.clone(), Span::none()] {
            span.follows_from(cause);
        }
        Span::none().follows_from(&a);
    });
    assert_eq!(
        of_kind(&lines, "follows"),
        [
            "follows #3 #1",
            "follows #3 #2",
            "follows #3 #1",
            "follows #3 #2",
            "follows #3 #1",
            "follows #3 #2",
            "follows #3 #2",
        ]
    );
}

#[test]
fn levels_filter_and_skip_evaluation() {
    assert!(
        Level::ERROR < Level::WARN
            && Level::WARN < Level::INFO
            && Level::INFO < Level::DEBUG
            && Level::DEBUG < Level::TRACE
    );
    let names: Vec<String> = [
        Level::TRACE,
        Level::DEBUG,
        Level::INFO,
        Level::WARN,
        Level::ERROR,
    ]
    .iter()
    .map(|l| l.to_string())
    .collect();
    assert_eq!(names, ["TRACE", "DEBUG", "INFO", "WARN", "ERROR"]);

    // Without a collector nothing is enabled.
    assert!(!::vesper::level_enabled!(::vesper::Level::ERROR));
    assert!(::vesper::span!(::vesper::Level::ERROR, "off").is_disabled());

    let evaluated = Cell::new(0);
    let count = || {
        evaluated.set(evaluated.get() + 1);
        1
    };
    let (enabled, lines) = vesper::capture(Level::INFO, || {
        let quiet = ::vesper::span!(target: "t", ::vesper::Level::DEBUG, "quiet", n = count());
        let loud = ::vesper::span!(target: "t", ::vesper::Level::WARN, "loud", n = count());
        ::vesper::event!(target: "t", ::vesper::Level::TRACE, n = count());
        ::vesper::event!(target: "t", ::vesper::Level::INFO, n = count());
        quiet.follows_from(&loud);
        let _g = quiet.enter();
        assert!(quiet.is_disabled() && quiet.id().is_none() && !loud.is_disabled());
        [Level::ERROR, Level::INFO, Level::DEBUG].map(|l| ::vesper::level_enabled!(l))
    });
    assert_eq!(enabled, [true, true, false]);
    assert_eq!(
        evaluated.get(),
        2,
        "fields of disabled spans and events are not evaluated"
    );
    assert_lines(
        &lines,
        &[
            "new #1 loud target=t level=WARN parent=none {n=1}",
            "event target=t level=INFO parent=none {n=1}",
            "close #1",
        ],
    );
    // The second test of the attribute's gate is always the `else` block.
    let gate = |l: Level| {
        ::vesper::level_enabled!(l) || ::vesper::if_log_enabled!(l, { true } else { false })
    };
    assert_eq!(
        vesper::capture(Level::WARN, || [gate(Level::WARN), gate(Level::INFO)]).0,
        [true, false]
    );
}

#[test]
fn events_with_messages_and_shorthands() {
    let e = std::io::Error::other("disk full");
    let x = vec![1u8];
    let count = 3;
    let (_, lines) = capture_all(|| {
        ::vesper::event!(target: module_path!(), ::vesper::Level::ERROR, error = %e);
        ::vesper::event!(target: module_path!(), ::vesper::Level::ERROR, error = ?e);
        ::vesper::event!(target: module_path!(), ::vesper::Level::INFO, return = ?x);
        ::vesper::event!(target: module_path!(), ::vesper::Level::INFO, return = %count);
        ::vesper::event!(Level::INFO, "plain");
        ::vesper::event!(Level::INFO, "format {} and {count}", 1);
        vesper::trace!("t");
        vesper::debug!(n = 1, "with {}", "fields");
        vesper::info!(target: "custom", ?x);
        vesper::warn!(parent: None, w = 1,);
        vesper::error!(target: "custom", parent: None, "both {}", 2,);
        vesper::info!();
    });
    assert_lines(
        &lines,
        &[
            "event target=framework level=ERROR parent=none {error=disk full}",
            r#"event target=framework level=ERROR parent=none {error=Custom { kind: Other, error: "disk full" }}"#,
            "event target=framework level=INFO parent=none {return=[1]}",
            "event target=framework level=INFO parent=none {return=3}",
            "event target=framework level=INFO parent=none {message=plain}",
            "event target=framework level=INFO parent=none {message=format 1 and 3}",
            "event target=framework level=TRACE parent=none {message=t}",
            "event target=framework level=DEBUG parent=none {n=1, message=with fields}",
            "event target=custom level=INFO parent=none {x=[1]}",
            "event target=framework level=WARN parent=none {w=1}",
            "event target=custom level=ERROR parent=none {message=both 2}",
            "event target=framework level=INFO parent=none {}",
        ],
    );
}

/// A future that is pending once before it completes, so it is polled twice.
struct YieldOnce(bool);

impl std::future::Future for YieldOnce {
    type Output = ();
    fn poll(
        mut self: std::pin::Pin<&mut Self>,
        cx: &mut std::task::Context<'_>,
    ) -> std::task::Poll<()> {
        if std::mem::replace(&mut self.0, true) {
            std::task::Poll::Ready(())
        } else {
            cx.waker().wake_by_ref();
            std::task::Poll::Pending
        }
    }
}

#[test]
fn instrumented_futures_enter_the_span_on_every_poll() {
    let (out, lines) = capture_all(|| {
        let span = ::vesper::span!(target: "t", ::vesper::Level::INFO, "fut",);
        let fut = async {
            ::vesper::event!(target: "t", ::vesper::Level::INFO, step = 1);
            YieldOnce(false).await;
            let inner = async { ::vesper::event!(target: "t", ::vesper::Level::INFO, step = 2) };
            inner.in_current_span().await;
            5
        };
        vesper::testing::block_on(::vesper::Instrument::instrument(fut, span))
    });
    assert_eq!(out, 5);
    assert_lines(
        &lines,
        &[
            "new #1 fut target=t level=INFO parent=none {}",
            "enter #1",
            "event target=t level=INFO parent=#1 {step=1}",
            "exit #1",
            "enter #1",
            "enter #1",
            "event target=t level=INFO parent=#1 {step=2}",
            "exit #1",
            "exit #1",
            "close #1",
        ],
    );
}

// ---- The attribute's body templates, written out by hand for one function each.

fn sync_both_events(a: u8, b: Vec<u8>) -> Result<u8, String> {
    #[allow(clippy::suspicious_else_formatting)]
    {
        let __vesper_attr_span;
        let __vesper_attr_guard;
        if ::vesper::level_enabled!(::vesper::Level::DEBUG)
            || ::vesper::if_log_enabled!(::vesper::Level::DEBUG, { true } else { false })
        {
            __vesper_attr_span = ::vesper::span!(target: module_path!(), ::vesper::Level::DEBUG, "add", a = a, b = ::vesper::field::debug(&b),);
            for cause in [Span::current(), Span::none()] {
                __vesper_attr_span.follows_from(cause);
            }
            __vesper_attr_guard = __vesper_attr_span.enter();
        }
        #[allow(clippy::redundant_closure_call)]
        match (move || {
            if a == 0 {
                Err(format!("bad {b:?}"))
            } else {
                Ok(a)
            }
        })() {
            #[allow(clippy::unit_arg)]
            Ok(x) => {
                ::vesper::event!(target: module_path!(), ::vesper::Level::DEBUG, return = ?x);
                Ok(x)
            }
            Err(e) => {
                ::vesper::event!(target: module_path!(), ::vesper::Level::ERROR, error = %e);
                Err(e)
            }
        }
    }
}

async fn async_both_events(n: u32) -> Result<u32, String> {
    let __vesper_attr_span =
        ::vesper::span!(target: "t", parent: None, ::vesper::Level::INFO, "work", n = n,);
    let __vesper_instrument_future = async move {
        let __match_scrutinee = async move {
            YieldOnce(false).await;
            if n > 1 {
                Ok(n * 2)
            } else {
                Err(String::from("small"))
            }
        }
        .await;
        match __match_scrutinee {
            #[allow(clippy::unit_arg)]
            Ok(x) => {
                ::vesper::event!(target: "t", ::vesper::Level::INFO, return = %x);
                Ok(x)
            }
            Err(e) => {
                ::vesper::event!(target: "t", ::vesper::Level::ERROR, error = ?e);
                Err(e)
            }
        }
    };
    if !__vesper_attr_span.is_disabled() {
        ::vesper::Instrument::instrument(__vesper_instrument_future, __vesper_attr_span).await
    } else {
        __vesper_instrument_future.await
    }
}

#[test]
fn generated_sync_form_records_span_and_events() {
    let (out, lines) = capture_all(|| (sync_both_events(3, vec![1]), sync_both_events(0, vec![2])));
    assert_eq!(out, (Ok(3), Err("bad [2]".to_string())));
    assert_lines(
        &lines,
        &[
            "new #1 add target=framework level=DEBUG parent=none {a=3, b=[1]}",
            "enter #1",
            "event target=framework level=DEBUG parent=#1 {return=3}",
            "exit #1",
            "close #1",
            "new #2 add target=framework level=DEBUG parent=none {a=0, b=[2]}",
            "enter #2",
            "event target=framework level=ERROR parent=#2 {error=bad [2]}",
            "exit #2",
            "close #2",
        ],
    );
    // Below the span's level only the error event is recorded.
    let (_, lines) = vesper::capture(Level::WARN, || sync_both_events(0, vec![]));
    assert_lines(
        &lines,
        &["event target=framework level=ERROR parent=none {error=bad []}"],
    );
}

#[test]
fn generated_async_form_records_span_and_events() {
    fn assert_send<T: Send>(t: T) -> T {
        t
    }
    let (out, lines) = capture_all(|| {
        let outer = ::vesper::span!(target: "t", ::vesper::Level::INFO, "outer",);
        let _g = outer.enter();
        vesper::testing::block_on(async {
            (
                assert_send(async_both_events(2)).await,
                async_both_events(1).await,
            )
        })
    });
    assert_eq!(out, (Ok(4), Err("small".to_string())));
    assert_lines(
        &lines,
        &[
            "new #1 outer target=t level=INFO parent=none {}",
            "enter #1",
            "new #2 work target=t level=INFO parent=none {n=2}",
            "enter #2",
            "exit #2",
            "enter #2",
            "event target=t level=INFO parent=#2 {return=4}",
            "exit #2",
            "close #2",
            "new #3 work target=t level=INFO parent=none {n=1}",
            "enter #3",
            "exit #3",
            "enter #3",
            r#"event target=t level=ERROR parent=#3 {error="small"}"#,
            "exit #3",
            "close #3",
            "exit #1",
            "close #1",
        ],
    );
    // A disabled span: the future runs bare.
    let (out, lines) = vesper::capture(Level::ERROR, || {
        vesper::testing::block_on(async_both_events(5))
    });
    assert_eq!((out, lines.len()), (Ok(10), 0));
}
