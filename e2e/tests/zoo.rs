//! A zoo of real-world function shapes under `#[instrument]`, from fixtures/zoo: each one compiles,
//! returns what the function it was written as returns, and records the span its call should record.
//! The same crate passes `cargo clippy` with warnings denied.

use std::path::Path;
use std::pin::Pin;
use std::process::Command;
use std::rc::Rc;
use std::sync::Arc;

use vesper::testing::block_on;
use vesper_e2e::{assert_lines, capture_all, of_kind};

#[path = "../fixtures/zoo/src/lib.rs"]
mod shapes;

use shapes::*;

#[test]
fn zoo_passes_clippy_with_warnings_denied() {
    let here = Path::new(env!("CARGO_MANIFEST_DIR"));
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let out = Command::new(cargo)
        .args(["clippy", "--offline", "--quiet", "--manifest-path"])
        .arg(here.join("fixtures/zoo/Cargo.toml"))
        .arg("--target-dir")
        .arg(here.join("target/tests/zoo-fixture"))
        .args(["--", "-D", "warnings"])
        .output()
        .expect("run cargo clippy");
    assert!(
        out.status.success(),
        "the zoo does not pass clippy:\n{}",
        String::from_utf8_lossy(&out.stderr)
    );
}

/// The `new` and `event` lines of one capture, in order.
fn spans_and_events(lines: &[String]) -> Vec<String> {
    lines
        .iter()
        .filter(|l| l.starts_with("new ") || l.starts_with("event "))
        .cloned()
        .collect()
}

/// Runs `body` and checks the `new` and `event` lines it records.
#[track_caller]
fn records<R, S: AsRef<str>>(body: impl FnOnce() -> R, expected: &[S]) -> R {
    let (r, lines) = capture_all(body);
    assert_lines(&spans_and_events(&lines), expected);
    r
}

const T: &str = "zoo::shapes";

fn line(kind_id_name: &str, rest: &str) -> String {
    format!("{kind_id_name} target={T} {rest}")
}

#[test]
fn generics_lifetimes_and_const_generics() {
    let r = records(
        || {
            (
                largest(&[3, 9, 2]),
                sum_where([1u8, 2, 3]),
                longest("abc", "de"),
                first_word("hello world"),
                elided("  pad  "),
            )
        },
        &[
            &line("new #1 largest", "level=INFO parent=none {items=[3, 9, 2]}"),
            &line("event", "level=INFO parent=#1 {return=9}"),
            &line("new #2 sum_where", "level=INFO parent=none {}"),
            &line("event", "level=INFO parent=#2 {return=6}"),
            &line(
                "new #3 longest",
                "level=INFO parent=none {a=\"abc\", b=\"de\"}",
            ),
            &line("event", "level=INFO parent=#3 {return=\"abc\"}"),
            &line(
                "new #4 first_word",
                "level=INFO parent=none {x=\"hello world\"}",
            ),
            &line("event", "level=INFO parent=#4 {return=\"hello\"}"),
            &line("new #5 elided", "level=INFO parent=none {x=\"  pad  \"}"),
            &line("event", "level=INFO parent=#5 {return=\"pad\"}"),
        ],
    );
    assert_eq!(r, (9, 6, "abc", "hello", "pad"));

    let (r, lines) = capture_all(|| {
        (
            array_len([1, 2]),
            zeros::<3>(),
            mixed_generics(&[1u8, 2, 3][..], [0u8; 2]).1,
            higher_ranked(|s| s.trim(), " ab "),
        )
    });
    assert_eq!(r, (4, [0, 0, 0], 5, 2));
    assert_eq!(
        of_kind(&lines, "new"),
        [
            line("new #1 array_len", "level=INFO parent=none {values=[1, 2]}"),
            line("new #2 zeros", "level=INFO parent=none {}"),
            line(
                "new #3 mixed_generics",
                "level=INFO parent=none {x=[1, 2, 3], pad=[0, 0]}"
            ),
            line(
                "new #4 higher_ranked",
                "level=INFO parent=none {s=\" ab \"}"
            ),
        ]
    );
}

#[test]
fn impl_trait_in_argument_and_return_position() {
    let (r, lines) = capture_all(|| {
        let iter: Vec<u8> = impl_iter(3).collect();
        let chars: String = impl_iter_borrowed("abc").collect();
        let fut = impl_future(4);
        let borrowed = impl_future_borrowed("abcd");
        let f = impl_fn(3);
        let g = boxed_impl_fn(1);
        (
            impl_arg(vec![1, 2]),
            iter,
            chars,
            block_on(fut),
            block_on(borrowed),
            f(2),
            g(2),
            impl_display(2).to_string(),
            format!("{:?}", nested_impl(0)),
            dyn_arg(&1u8, Box::new("b")),
        )
    });
    assert_eq!(
        r,
        (
            3,
            vec![0, 2, 4],
            "cba".into(),
            5,
            4,
            6,
            3,
            "6".into(),
            "None".into(),
            "1/b".into()
        )
    );
    assert_eq!(
        of_kind(&lines, "new"),
        [
            line("new #1 impl_iter", "level=INFO parent=none {n=3}"),
            line("new #2 impl_iter_borrowed", "level=INFO parent=none {}"),
            line("new #3 impl_fn", "level=INFO parent=none {k=3}"),
            line("new #4 boxed_impl_fn", "level=INFO parent=none {k=1}"),
            line("new #5 impl_arg", "level=INFO parent=none {values=[1, 2]}"),
            // A body ending in an async block: its span begins when the future is first polled.
            line("new #6 impl_future", "level=INFO parent=none {n=4}"),
            line(
                "new #7 impl_future_borrowed",
                "level=INFO parent=none {s=\"abcd\"}"
            ),
            line("new #8 impl_display", "level=INFO parent=none {n=2}"),
            line("new #9 nested_impl", "level=INFO parent=none {n=0}"),
            line("new #10 dyn_arg", "level=INFO parent=none {v=1}"),
        ]
    );
    assert_eq!(
        of_kind(&lines, "event"),
        [
            line("event", "level=INFO parent=#5 {return=3}"),
            line("event", "level=INFO parent=#8 {return=6}"),
            line("event", "level=INFO parent=#9 {return=None}"),
            line("event", "level=INFO parent=#10 {return=\"1/b\"}"),
        ]
    );
}

#[test]
fn methods_self_and_receivers() {
    let (r, lines) = capture_all(|| {
        let mut c = Counter::new(1);
        c.bump(2);
        let pinned = {
            let mut p = Counter::new(0);
            Pin::new(&mut p).pinned()
        };
        (
            c.get(),
            Counter::with_default(),
            c.clone().into_bumped(),
            Box::new(c.clone()).boxed(),
            pinned,
            Arc::new(c.clone()).shared(),
            Rc::new(Counter::new(5)).counted().count,
            c.typed_ref(&c),
            c.clone().merge(Counter::new(10)),
            Counter::make_pair(),
            c.checked(1),
            c.checked(9),
        )
    });
    assert_eq!(
        r,
        (
            3,
            Counter { count: 1 },
            Counter { count: 4 },
            3,
            10,
            4,
            5,
            true,
            Counter { count: 13 },
            (Counter { count: 1 }, Counter { count: 2 }),
            Err(ZooError("over")),
            Ok(Counter { count: 3 }),
        )
    );
    let c3 = "self=Counter { count: 3 }";
    assert_eq!(
        of_kind(&lines, "new"),
        [
            line("new #1 new", "level=INFO parent=none {count=1}"),
            line(
                "new #2 bump",
                "level=INFO parent=none {self=Counter { count: 1 }, by=2}"
            ),
            line("new #3 new", "level=INFO parent=none {count=0}"),
            line(
                "new #4 pinned",
                "level=INFO parent=none {self=Counter { count: 0 }}"
            ),
            line("new #5 get", &format!("level=INFO parent=none {{{c3}}}")),
            line("new #6 with_default", "level=INFO parent=none {}"),
            line(
                "new #7 into_bumped",
                &format!("level=INFO parent=none {{{c3}}}")
            ),
            line("new #8 boxed", &format!("level=INFO parent=none {{{c3}}}")),
            line("new #9 shared", &format!("level=INFO parent=none {{{c3}}}")),
            line("new #10 new", "level=INFO parent=none {count=5}"),
            line(
                "new #11 counted",
                "level=INFO parent=none {self=Counter { count: 5 }}"
            ),
            line(
                "new #12 typed_ref",
                &format!("level=INFO parent=none {{{c3}, other=Counter {{ count: 3 }}}}")
            ),
            line("new #13 new", "level=INFO parent=none {count=10}"),
            line(
                "new #14 merge",
                &format!("level=INFO parent=none {{{c3}, other=Counter {{ count: 10 }}}}")
            ),
            line("new #15 make_pair", "level=INFO parent=none {}"),
            line("new #16 new", "level=INFO parent=#15 {count=1}"),
            line(
                "new #17 checked",
                &format!("level=INFO parent=none {{{c3}, limit=1}}")
            ),
            line(
                "new #18 checked",
                &format!("level=INFO parent=none {{{c3}, limit=9}}")
            ),
        ]
    );
    let events = of_kind(&lines, "event");
    assert_eq!(events.len(), 16);
    assert_eq!(
        events[1],
        line(
            "event",
            "level=INFO parent=#3 {return=Counter { count: 0 }}"
        )
    );
    assert_eq!(events[2], line("event", "level=INFO parent=#4 {return=10}"));
    assert_eq!(
        events[15],
        line("event", "level=ERROR parent=#17 {error=zoo error: over}")
    );
}

#[test]
fn generic_impls_and_trait_default_methods() {
    let (r, lines) = capture_all(|| {
        let w = Wrapper::new(2u8);
        let mut v = Wrapper { inner: vec![1u8] };
        (
            w.get(),
            w.clone().map(|x| x * 10).inner,
            v.push_default(),
            Square.describe(),
            Square.doubled(),
            Square::build(),
            Square.same(),
            block_on(Square.sides_later()),
            Square.greet(),
            Square.to_string(),
            Wrapper::<String>::from(7u8).inner,
        )
    });
    assert_eq!(
        r,
        (
            2,
            20,
            2,
            "4 sides".into(),
            8,
            Square,
            Square,
            4,
            "hello square".into(),
            "[]".into(),
            "7".into()
        )
    );
    assert_eq!(
        of_kind(&lines, "new"),
        [
            line("new #1 new", "level=INFO parent=none {inner=2}"),
            line(
                "new #2 get",
                "level=INFO parent=none {self=Wrapper { inner: 2 }}"
            ),
            line(
                "new #3 map",
                "level=INFO parent=none {self=Wrapper { inner: 2 }}"
            ),
            line("new #4 push_default", "level=INFO parent=none {}"),
            line("new #5 describe", "level=INFO parent=none {self=Square}"),
            line("new #6 sides", "level=INFO parent=#5 {self=Square}"),
            line("new #7 doubled", "level=INFO parent=none {}"),
            line("new #8 sides", "level=INFO parent=#7 {self=Square}"),
            line("new #9 build", "level=INFO parent=none {}"),
            line("new #10 same", "level=INFO parent=none {self=Square}"),
            line(
                "new #11 sides_later",
                "level=INFO parent=none {self=Square}"
            ),
            line("new #12 sides", "level=INFO parent=#11 {self=Square}"),
            line("new #13 greet", "level=INFO parent=none {name=\"square\"}"),
            line("new #14 fmt", "level=INFO parent=none {self=Square}"),
            line("new #15 from", "level=INFO parent=none {value=7}"),
        ]
    );
}

#[test]
fn unsafe_and_extern_functions() {
    let byte = 42u8;
    let r = records(
        || unsafe {
            (
                read_byte(&byte),
                read_byte_unsafe_block(&byte),
                c_add(2, 3),
                c_unsafe(1),
                c_unit(),
            )
        },
        &[
            &line(
                "new #1 read_byte",
                &format!("level=INFO parent=none {{p={:?}}}", &byte as *const u8),
            ),
            &line("event", "level=INFO parent=#1 {return=42}"),
            &line(
                "new #2 read_byte_unsafe_block",
                &format!("level=INFO parent=none {{p={:?}}}", &byte as *const u8),
            ),
            &line("new #3 c_add", "level=INFO parent=none {a=2, b=3}"),
            &line("event", "level=INFO parent=#3 {return=5}"),
            &line("new #4 c_unsafe", "level=INFO parent=none {a=1}"),
            &line("event", "level=INFO parent=#4 {return=2}"),
            &line("new #5 c_unit", "level=INFO parent=none {}"),
        ],
    );
    assert_eq!(r, (42, 42, 5, 2, ()));
}

#[test]
fn async_functions() {
    let byte = 7u8;
    let mut n = 1u8;
    let mut c = Counter::new(5);
    let r = records(
        || {
            block_on(async {
                (
                    (
                        async_ref("abc").await,
                        async_borrowed("", "t").await,
                        async_impl_arg("four").await,
                        async_result("2").await,
                        async_result("x").await.is_err(),
                        async_boxed_error("0").await.map_err(|e| e.to_string()),
                        async_early(9).await,
                    ),
                    (
                        async_unit(&mut n).await,
                        async_unit_ret().await,
                        format!("{:?}", async_impl_ret(3).await),
                        async_generic(&"g").await,
                        unsafe { async_unsafe(&byte).await },
                        Counter::async_new(2).await,
                        c.async_take(2).await,
                        c.async_take(9).await,
                    ),
                )
            })
        },
        &[
            &line("new #1 async_ref", "level=INFO parent=none {s=\"abc\"}"),
            &line("event", "level=INFO parent=#1 {return=3}"),
            &line(
                "new #2 async_borrowed",
                "level=INFO parent=none {s=\"\", t=\"t\"}",
            ),
            &line("event", "level=INFO parent=#2 {return=\"t\"}"),
            &line(
                "new #3 async_impl_arg",
                "level=INFO parent=none {v=\"four\"}",
            ),
            &line("event", "level=INFO parent=#3 {return=4}"),
            &line("new #4 async_result", "level=INFO parent=none {s=\"2\"}"),
            &line("event", "level=INFO parent=#4 {return=4}"),
            &line("new #5 async_result", "level=INFO parent=none {s=\"x\"}"),
            &line(
                "event",
                "level=ERROR parent=#5 {error=invalid digit found in string}",
            ),
            &line(
                "new #6 async_boxed_error",
                "level=INFO parent=none {s=\"0\"}",
            ),
            &line("event", "level=ERROR parent=#6 {error=zoo error: zero}"),
            &line("new #7 async_early", "level=INFO parent=none {n=9}"),
            &line("event", "level=INFO parent=#7 {return=5}"),
            &line("new #8 async_unit", "level=INFO parent=none {n=1}"),
            &line("new #9 async_unit_ret", "level=INFO parent=none {}"),
            &line("event", "level=INFO parent=#9 {return=()}"),
            &line("new #10 async_impl_ret", "level=INFO parent=none {n=3}"),
            &line("event", "level=INFO parent=#10 {return=3}"),
            &line("new #11 async_generic", "level=INFO parent=none {x=\"g\"}"),
            &line("event", "level=INFO parent=#11 {return=\"g\"}"),
            &line(
                "new #12 async_unsafe",
                &format!("level=INFO parent=none {{p={:?}}}", &byte as *const u8),
            ),
            &line("event", "level=INFO parent=#12 {return=7}"),
            &line("new #13 async_new", "level=INFO parent=none {count=2}"),
            &line(
                "event",
                "level=INFO parent=#13 {return=Counter { count: 2 }}",
            ),
            &line(
                "new #14 async_take",
                "level=INFO parent=none {self=Counter { count: 5 }, n=2}",
            ),
            &line("event", "level=INFO parent=#14 {return=3}"),
            &line(
                "new #15 async_take",
                "level=INFO parent=none {self=Counter { count: 3 }, n=9}",
            ),
            &line(
                "event",
                "level=ERROR parent=#15 {error=zoo error: underflow}",
            ),
        ],
    );
    assert_eq!(n, 2);
    assert_eq!(
        r,
        (
            (
                3,
                "t",
                4,
                Ok(4),
                true,
                Err("zoo error: zero".to_string()),
                5
            ),
            (
                (),
                (),
                "3".to_string(),
                "g",
                7,
                Counter { count: 2 },
                Ok(3),
                Err(ZooError("underflow")),
            ),
        )
    );
}

#[test]
fn early_returns_closures_nested_functions_and_items() {
    let mut v = vec![1u8];
    let r = records(
        || {
            (
                (
                    early(0),
                    early(3),
                    early_result(0),
                    early_result(1),
                    early_result(2),
                ),
                (
                    return_in_closure(vec![3, -4, -5]),
                    nested_fn(2),
                    items_in_body(1),
                    loop_value(3),
                    labeled(5),
                    let_else("x"),
                    moves_param(vec![0]),
                    mut_ref_param(&mut v),
                ),
            )
        },
        &[
            &line("new #1 early", "level=INFO parent=none {n=0}"),
            &line("event", "level=INFO parent=#1 {return=100}"),
            &line("new #2 early", "level=INFO parent=none {n=3}"),
            &line("event", "level=INFO parent=#2 {return=3}"),
            &line("new #3 early_result", "level=INFO parent=none {n=0}"),
            &line("event", "level=ERROR parent=#3 {error=zoo error: zero}"),
            &line("new #4 early_result", "level=INFO parent=none {n=1}"),
            &line("event", "level=INFO parent=#4 {return=1}"),
            &line("new #5 early_result", "level=INFO parent=none {n=2}"),
            &line("event", "level=INFO parent=#5 {return=4}"),
            &line(
                "new #6 return_in_closure",
                "level=INFO parent=none {values=[3, -4, -5]}",
            ),
            &line("event", "level=INFO parent=#6 {return=-4}"),
            &line("new #7 nested_fn", "level=INFO parent=none {n=2}"),
            &line("new #8 instrumented_helper", "level=INFO parent=#7 {m=6}"),
            &line("event", "level=INFO parent=#8 {return=7}"),
            &line("event", "level=INFO parent=#7 {return=7}"),
            &line("new #9 items_in_body", "level=INFO parent=none {n=1}"),
            &line("event", "level=INFO parent=#9 {return=7}"),
            &line("new #10 loop_value", "level=INFO parent=none {limit=3}"),
            &line("event", "level=INFO parent=#10 {return=30}"),
            &line("new #11 labeled", "level=INFO parent=none {n=5}"),
            &line("event", "level=INFO parent=#11 {return=6}"),
            &line("new #12 let_else", "level=INFO parent=none {s=\"x\"}"),
            &line("event", "level=INFO parent=#12 {return=0}"),
            &line("new #13 moves_param", "level=INFO parent=none {v=[0]}"),
            &line("new #14 mut_ref_param", "level=INFO parent=none {v=[1]}"),
            &line("event", "level=INFO parent=#14 {return=2}"),
        ],
    );
    assert_eq!(r.0, (100, 3, Err(ZooError("zero")), Ok(1), Ok(4)));
    assert_eq!(r.1, (-4, 7, 7, 30, 6, 0, vec![0, 1], 2));
    assert_eq!(v, [1, 9]);
}

#[test]
fn recursion_nests_spans() {
    let r = records(
        || fact(3),
        &[
            &line("new #1 fact", "level=INFO parent=none {n=3}"),
            &line("new #2 fact", "level=INFO parent=#1 {n=2}"),
            &line("new #3 fact", "level=INFO parent=#2 {n=1}"),
            &line("event", "level=INFO parent=#3 {return=1}"),
            &line("event", "level=INFO parent=#2 {return=2}"),
            &line("event", "level=INFO parent=#1 {return=6}"),
        ],
    );
    assert_eq!(r, 6);
}

#[test]
fn a_diverging_function_leaves_and_closes_its_span() {
    let (caught, lines) = capture_all(|| {
        let hook = std::panic::take_hook();
        std::panic::set_hook(Box::new(|_| {}));
        let caught = std::panic::catch_unwind(|| diverges(3));
        std::panic::set_hook(hook);
        caught.map_err(|e| e.downcast_ref::<String>().cloned())
    });
    assert_eq!(caught.unwrap_err().as_deref(), Some("diverged with 3"));
    assert_lines(
        &lines,
        &[
            &line("new #1 diverges", "level=INFO parent=none {code=3}"),
            "enter #1",
            "exit #1",
            "close #1",
        ],
    );
}

#[test]
fn error_and_return_value_events() {
    let mut n = 0u8;
    let r = records(
        || {
            (
                boxed_error("x").map_err(|e| e.to_string()),
                boxed_error("0").map_err(|e| e.to_string()),
                boxed_error("1").is_ok(),
                io_result(false).is_err(),
                io_result(true).unwrap(),
                explicit_unit(&mut n),
                explicit_unit_ret(&mut n),
                ret_display(0),
                ret_display_result(0),
                ret_display_result(4),
                question_on_option_to_result(None),
                option_question(Some(1)),
            )
        },
        &[
            &line("new #1 boxed_error", "level=INFO parent=none {s=\"x\"}"),
            &line(
                "event",
                "level=ERROR parent=#1 {error=invalid digit found in string}",
            ),
            &line("new #2 boxed_error", "level=INFO parent=none {s=\"0\"}"),
            &line("event", "level=ERROR parent=#2 {error=zoo error: zero}"),
            &line("new #3 boxed_error", "level=INFO parent=none {s=\"1\"}"),
            &line("new #4 io_result", "level=INFO parent=none {ok=false}"),
            &line("event", "level=ERROR parent=#4 {error=nope}"),
            &line("new #5 io_result", "level=INFO parent=none {ok=true}"),
            &line("event", "level=INFO parent=#5 {return=7}"),
            &line("new #6 explicit_unit", "level=INFO parent=none {n=0}"),
            &line("new #7 explicit_unit_ret", "level=INFO parent=none {n=1}"),
            &line("event", "level=INFO parent=#7 {return=()}"),
            &line("new #8 ret_display", "level=INFO parent=none {n=0}"),
            &line("event", "level=INFO parent=#8 {return=zoo error: zero}"),
            &line("new #9 ret_display_result", "level=INFO parent=none {n=0}"),
            &line("event", "level=ERROR parent=#9 {error=ZooError(\"zero\")}"),
            &line("new #10 ret_display_result", "level=INFO parent=none {n=4}"),
            &line("event", "level=INFO parent=#10 {return=4}"),
            &line(
                "new #11 question_on_option_to_result",
                "level=INFO parent=none {v=None}",
            ),
            &line("event", "level=ERROR parent=#11 {error=zoo error: none}"),
            &line(
                "new #12 option_question",
                "level=INFO parent=none {v=Some(1)}",
            ),
            &line("event", "level=INFO parent=#12 {return=Some(2)}"),
        ],
    );
    assert_eq!(r.0, Err("invalid digit found in string".to_string()));
    assert_eq!(r.1, Err("zoo error: zero".to_string()));
    assert!(r.2 && r.3);
    assert_eq!((r.4, r.5, r.6), (7, (), ()));
    assert_eq!(n, 2);
    assert_eq!(
        (r.7, r.8, r.9),
        (ZooError("zero"), Err(ZooError("zero")), Ok(4))
    );
    assert_eq!((r.10, r.11), (Err(ZooError("none")), Some(2)));
}

#[test]
#[allow(deprecated)]
fn attributes_on_and_in_the_function() {
    let (r, lines) = capture_all(|| {
        (
            doc_inline(1),
            must_use_ret(1),
            must_use_message(1),
            cfg_kept(1),
            cfg_after(1),
            cfg_attr_inline(1),
            allowed_lint([1, 2, 3]),
            inner_allow(4),
            block_on(inner_allow_async(5)),
            deprecated_fn(),
            param_attributes(1, 2),
        )
    });
    assert_eq!(r, (1, 2, 3, 1, 1, 1, 6, 4, 5, 1, 2));
    assert_eq!(
        of_kind(&lines, "new"),
        [
            line("new #1 doc_inline", "level=INFO parent=none {n=1}"),
            line("new #2 must_use_ret", "level=INFO parent=none {n=1}"),
            line("new #3 must_use_message", "level=INFO parent=none {n=1}"),
            line("new #4 cfg_kept", "level=INFO parent=none {n=1}"),
            line("new #5 cfg_after", "level=INFO parent=none {n=1}"),
            line("new #6 cfg_attr_inline", "level=INFO parent=none {n=1}"),
            line(
                "new #7 allowed_lint",
                "level=INFO parent=none {v=[1, 2, 3]}"
            ),
            line("new #8 inner_allow", "level=INFO parent=none {n=4}"),
            line("new #9 inner_allow_async", "level=INFO parent=none {n=5}"),
            line("new #10 deprecated_fn", "level=INFO parent=none {}"),
            line(
                "new #11 param_attributes",
                "level=INFO parent=none {unused=1, kept=2}"
            ),
        ]
    );
}

#[test]
fn track_caller_still_reports_the_caller() {
    let here = line!();
    let (r, _) = capture_all(|| tracked());
    assert_eq!(r, here + 1);
}

// With `ret` or `err` the body runs in a closure, and a closure does not inherit `#[track_caller]`
// (marking it is unstable), so `Location::caller()` in the body names the closure's call.
#[test]
#[ignore = "known: `#[track_caller]` is lost in the closure of the `ret`/`err` body forms"]
fn track_caller_with_ret_still_reports_the_caller() {
    let here = line!();
    let (r, _) = capture_all(|| tracked_ret());
    assert_eq!(r, here + 1);
}

#[test]
fn parameters_that_are_patterns() {
    let r = records(
        || {
            (
                tuple_param((1, 2)),
                struct_param(Point { x: 2, y: 3 }),
                struct_param_renamed(Point { x: 4, y: 0 }),
                ref_param(&5),
                mut_param(6),
                mut_param_no_ret(6),
                tuple_struct_param(Pair(1, 2), 3, [4, 5]),
                nested_patterns(&(1, "ab".into()), Pair(3, 4)),
                binding_at(Pair(1, 2)),
                block_on(async_patterns((1, 2), Point { x: 3, y: 4 }, 0)),
            )
        },
        &[
            &line("new #1 tuple_param", "level=INFO parent=none {a=1, b=2}"),
            &line("event", "level=INFO parent=#1 {return=3}"),
            &line("new #2 struct_param", "level=INFO parent=none {x=2, y=3}"),
            &line("event", "level=INFO parent=#2 {return=6}"),
            &line(
                "new #3 struct_param_renamed",
                "level=INFO parent=none {px=4}",
            ),
            &line("event", "level=INFO parent=#3 {return=4}"),
            &line("new #4 ref_param", "level=INFO parent=none {x=5}"),
            &line("event", "level=INFO parent=#4 {return=5}"),
            &line("new #5 mut_param", "level=INFO parent=none {x=6}"),
            &line("event", "level=INFO parent=#5 {return=7}"),
            &line("new #6 mut_param_no_ret", "level=INFO parent=none {x=6}"),
            &line(
                "new #7 tuple_struct_param",
                "level=INFO parent=none {a=1, b=2}",
            ),
            &line("event", "level=INFO parent=#7 {return=12}"),
            &line(
                "new #8 nested_patterns",
                "level=INFO parent=none {a=1, b=\"ab\", first=3}",
            ),
            &line("event", "level=INFO parent=#8 {return=6}"),
            &line(
                "new #9 binding_at",
                "level=INFO parent=none {whole=Pair(1, 2)}",
            ),
            &line("event", "level=INFO parent=#9 {return=3}"),
            &line(
                "new #10 async_patterns",
                "level=INFO parent=none {a=1, b=2, x=3, y=4, n=0}",
            ),
            &line("event", "level=INFO parent=#10 {return=11}"),
        ],
    );
    assert_eq!(r, (3, 6, 4, 5, 7, 7, 12, 6, 3, 11));
}

#[test]
fn raw_identifiers_and_names_the_expansion_uses() {
    let cause = vec![vesper::span!(vesper::Level::INFO, "cause")];
    let r = records(
        || (r#match(1, "ab"), shadowing_names(1, 2, 3), follows(cause)),
        &[
            &line(
                "new #1 r#match",
                "level=INFO parent=none {type=1, in=\"ab\"}",
            ),
            &line("event", "level=INFO parent=#1 {return=3}"),
            &line(
                "new #2 shadowing_names",
                "level=INFO parent=none {x=1, e=2, cause=3}",
            ),
            &line("event", "level=INFO parent=#2 {return=6}"),
            &line("new #3 follows", "level=INFO parent=none {}"),
        ],
    );
    assert_eq!(r, (3, Ok(6), 1));
}

#[test]
fn functions_in_modules_and_from_macros() {
    let r = records(
        || {
            (
                outer::through(1),
                calls_crate_visible(1),
                from_macro(2),
                from_macro_str("abc"),
                from_macro_opt(Some(1)),
                field_from_macro(1),
                field_call_from_macro(2),
                level_from_macro(),
                level_str_from_macro(),
                block_on(async_from_macro(9)),
            )
        },
        &[
            &line("new #1 through", "level=INFO parent=none {n=1}")
                .replace(T, "zoo::shapes::outer"),
            &line("new #2 super_visible", "level=INFO parent=#1 {n=1}")
                .replace(T, "zoo::shapes::outer::inner"),
            &line("new #3 crate_visible", "level=INFO parent=#2 {n=1}")
                .replace(T, "zoo::shapes::outer::inner"),
            &line("event", "level=INFO parent=#3 {return=2}")
                .replace(T, "zoo::shapes::outer::inner"),
            &line("event", "level=INFO parent=#2 {return=3}")
                .replace(T, "zoo::shapes::outer::inner"),
            &line("new #4 path_visible", "level=INFO parent=#1 {n=1}")
                .replace(T, "zoo::shapes::outer::inner"),
            &line("event", "level=INFO parent=#4 {return=4}")
                .replace(T, "zoo::shapes::outer::inner"),
            &line("event", "level=INFO parent=#1 {return=7}").replace(T, "zoo::shapes::outer"),
            &line("new #5 calls_crate_visible", "level=INFO parent=none {n=1}"),
            &line("new #6 crate_visible", "level=INFO parent=#5 {n=1}")
                .replace(T, "zoo::shapes::outer::inner"),
            &line("event", "level=INFO parent=#6 {return=2}")
                .replace(T, "zoo::shapes::outer::inner"),
            &line("event", "level=INFO parent=#5 {return=2}"),
            &line("new #7 from_macro", "level=INFO parent=none {n=2}"),
            &line("event", "level=INFO parent=#7 {return=4}"),
            &line(
                "new #8 from_macro_str",
                "level=INFO parent=none {s=\"abc\"}",
            ),
            &line("event", "level=INFO parent=#8 {return=3}"),
            &line(
                "new #9 from_macro_opt",
                "level=INFO parent=none {v=Some(1)}",
            ),
            &line("event", "level=INFO parent=#9 {return=Some(2)}"),
            &line(
                "new #10 field_from_macro",
                "level=INFO parent=none {n=1, extra=42}",
            ),
            &line(
                "new #11 field_call_from_macro",
                "level=INFO parent=none {n=2, text=3}",
            ),
            &line("new #12 level_from_macro", "level=DEBUG parent=none {}"),
            &line("event", "level=DEBUG parent=#12 {return=1}"),
            &line("new #13 level_str_from_macro", "level=WARN parent=none {}"),
            &line("event", "level=WARN parent=#13 {return=1}"),
            &line("new #14 async_from_macro", "level=INFO parent=none {v=9}"),
            &line("event", "level=INFO parent=#14 {return=9}"),
        ],
    );
    assert_eq!(r, (7, 2, 4, 3, Some(2), 1, 2, 1, 1, 9));
}

#[test]
fn custom_fields_and_levels() {
    let (r, lines) = capture_all(|| {
        (
            field_methods(&[1, 2], "ab"),
            field_exprs(1, 2, Point { x: 3, y: 4 }),
            block_on(async_record_later(5)),
            level_path(),
            level_full_path(true),
            custom_everything(1),
        )
    });
    assert_eq!(r, (2, 3, 5, 2, Err(ZooError("fail")), 1));
    assert_lines(
        &lines,
        &[
            line("new #1 field_methods", "level=INFO parent=none {len=2, upper=AB, label=\"ab\"}"),
            "enter #1".into(),
            "record #1 {later=4}".into(),
            "exit #1".into(),
            "close #1".into(),
            line(
                "new #2 field_exprs",
                "level=INFO parent=none {a=1, b=2, p=Point { x: 3, y: 4 }, sum=3, point.x=3, shown=3, debugged=Point { x: 3, y: 4 }}",
            ),
            "enter #2".into(),
            "exit #2".into(),
            "close #2".into(),
            line("new #3 async_record_later", "level=INFO parent=none {n=5}"),
            "enter #3".into(),
            "record #3 {later=5}".into(),
            "exit #3".into(),
            "close #3".into(),
            line("new #4 level_path", "level=DEBUG parent=none {}"),
            "enter #4".into(),
            line("event", "level=DEBUG parent=#4 {return=2}"),
            "exit #4".into(),
            "close #4".into(),
            line("new #5 level_full_path", "level=WARN parent=none {fail=true}"),
            "enter #5".into(),
            line("event", "level=INFO parent=#5 {error=zoo error: fail}"),
            "exit #5".into(),
            "close #5".into(),
            "new #6 custom name target=zoo::custom level=TRACE parent=none {n=1}".into(),
            "enter #6".into(),
            "event target=zoo::custom level=WARN parent=#6 {return=1}".into(),
            "exit #6".into(),
            "close #6".into(),
        ],
    );
}

#[test]
fn user_written_wrappers_and_block_bodies() {
    let r = records(
        || {
            let fut = returns_boxed_future(2);
            (
                block_on(fut),
                returns_closure_call(1),
                block_like_body(3),
                unsafe_block_body(&[8]),
                match_body(0),
                match_body(1),
                match_body(2),
            )
        },
        &[
            &line(
                "new #1 returns_boxed_future",
                "level=INFO parent=none {n=2}",
            ),
            &line(
                "new #2 returns_closure_call",
                "level=INFO parent=none {n=1}",
            ),
            &line("event", "level=INFO parent=#2 {return=2}"),
            &line("new #3 block_like_body", "level=INFO parent=none {n=3}"),
            &line("event", "level=INFO parent=#3 {return=3}"),
            &line("new #4 unsafe_block_body", "level=INFO parent=none {v=[8]}"),
            &line("event", "level=INFO parent=#4 {return=8}"),
            &line("new #5 match_body", "level=INFO parent=none {n=0}"),
            &line("event", "level=INFO parent=#5 {return=\"zero\"}"),
            &line("new #6 match_body", "level=INFO parent=none {n=1}"),
            &line("event", "level=INFO parent=#6 {return=\"one\"}"),
            &line("new #7 match_body", "level=INFO parent=none {n=2}"),
            &line("event", "level=INFO parent=#7 {return=\"many\"}"),
        ],
    );
    assert_eq!(r, (8, 2, 3, 8, "zero", "one", "many"));

    let r = records(
        || {
            block_on(async {
                (
                    impl_future_uncaptured("abc").await,
                    impl_future_after_move(vec![1, 2]).await,
                )
            })
        },
        &[
            &line("new #1 impl_future_uncaptured", "level=INFO parent=none {}"),
            &line("new #2 impl_future_after_move", "level=INFO parent=none {}"),
        ],
    );
    assert_eq!(r, (3, 2));
}

#[test]
fn a_receiver_written_by_a_macro() {
    let r = records(
        || Pair(1, 2).add_first(3),
        &[
            &line(
                "new #1 add_first",
                "level=INFO parent=none {self=Pair(1, 2), other=3}",
            ),
            &line("event", "level=INFO parent=#1 {return=4}"),
        ],
    );
    assert_eq!(r, 4);
}
