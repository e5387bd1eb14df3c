//! `#[instrument]` on the methods of `#[async_trait]` traits and impls. The wrapper macro turns each
//! `async fn` into a method returning `Pin<Box<dyn Future>>` whose body is `Box::pin(async move { .. })`;
//! the span must belong to that future: created when it first runs, entered on every poll, recording
//! the method's parameters and `self`, and the parent of the events inside the body.

use std::fmt;
use std::sync::Arc;

use async_trait::async_trait;
use vesper::testing::block_on;
use vesper_e2e::{assert_lines, capture_all, yield_now};
use vesper_instrument::instrument;

#[derive(Debug)]
struct Store {
    name: &'static str,
    hits: u32,
}

#[async_trait]
trait Service: fmt::Debug + Sync {
    async fn get(&self, key: u32) -> u32;
    async fn bump(&mut self, by: u32);
    async fn shared(self: Arc<Self>, n: u8) -> u8;
    async fn checked(&self, fail: bool) -> Result<u32, String>;
    async fn named(&self) -> usize;

    #[instrument(level = "debug", fields(kind = "default"))]
    async fn provided(&self, n: u64) -> u64 {
        vesper::info!("provided");
        n * 2
    }
}

#[async_trait]
impl Service for Store {
    #[instrument]
    async fn get(&self, key: u32) -> u32 {
        vesper::info!("before");
        yield_now().await;
        vesper::info!("after");
        key + self.hits
    }

    #[instrument(skip(self), fields(before = self.hits))]
    async fn bump(&mut self, by: u32) {
        yield_now().await;
        self.hits += by;
        vesper::info!(hits = self.hits);
    }

    #[instrument]
    async fn shared(self: Arc<Self>, n: u8) -> u8 {
        yield_now().await;
        n + self.hits as u8
    }

    #[instrument(err, ret)]
    async fn checked(&self, fail: bool) -> Result<u32, String> {
        yield_now().await;
        if fail {
            Err(format!("{} failed", self.name))
        } else {
            Ok(self.hits)
        }
    }

    #[instrument(skip_all, fields(name = self.name, ty = std::any::type_name::<Self>()))]
    async fn named(&self) -> usize {
        self.name.len()
    }
}

// Generic methods make a trait unusable as an object, so they live in a trait of their own.
#[async_trait]
trait Render {
    async fn show<T: fmt::Debug + Send + Sync>(&self, value: T, label: &str) -> String;
}

#[async_trait]
impl Render for Store {
    #[instrument(skip(self))]
    async fn show<T: fmt::Debug + Send + Sync>(&self, value: T, label: &str) -> String {
        format!("{label}: {value:?}")
    }
}

fn store() -> Store {
    Store { name: "s", hits: 2 }
}

#[test]
fn span_is_entered_on_every_poll_and_parents_the_events() {
    let s = store();
    let fut = s.get(1);
    // Building the boxed future runs nothing: the span belongs to the future.
    let (out, lines) = capture_all(|| block_on(fut));
    assert_eq!(out, 3);
    assert_lines(
        &lines,
        &[
            r#"new #1 get target=async_trait_methods level=INFO parent=none {self=Store { name: "s", hits: 2 }, key=1}"#,
            "enter #1",
            "event target=async_trait_methods level=INFO parent=#1 {message=before}",
            "exit #1",
            "enter #1",
            "event target=async_trait_methods level=INFO parent=#1 {message=after}",
            "exit #1",
            "close #1",
        ],
    );
}

#[test]
fn mutable_receiver_with_skip_and_a_custom_field_on_self() {
    let mut s = store();
    let (_, lines) = capture_all(|| block_on(s.bump(5)));
    assert_eq!(s.hits, 7);
    assert_lines(
        &lines,
        &[
            "new #1 bump target=async_trait_methods level=INFO parent=none {by=5, before=2}",
            "enter #1",
            "exit #1",
            "enter #1",
            "event target=async_trait_methods level=INFO parent=#1 {hits=7}",
            "exit #1",
            "close #1",
        ],
    );
}

#[test]
fn arc_receiver() {
    let s = Arc::new(store());
    let (out, lines) = capture_all(|| block_on(s.clone().shared(4)));
    assert_eq!(out, 6);
    assert_eq!(
        lines[0],
        r#"new #1 shared target=async_trait_methods level=INFO parent=none {self=Store { name: "s", hits: 2 }, n=4}"#
    );
    assert_eq!(lines.iter().filter(|l| *l == "enter #1").count(), 2);
}

#[test]
fn generic_method_records_its_type_parameter_by_debug() {
    let s = store();
    let (out, lines) = capture_all(|| block_on(s.show(vec![Some(1)], "v")));
    assert_eq!(out, "v: [Some(1)]");
    assert_lines(
        &lines,
        &[
            r#"new #1 show target=async_trait_methods level=INFO parent=none {value=[Some(1)], label="v"}"#,
            "enter #1",
            "exit #1",
            "close #1",
        ],
    );
}

#[test]
fn err_and_ret_events_inside_the_span() {
    let s = store();
    let (out, lines) = capture_all(|| block_on(s.checked(false)));
    assert_eq!(out, Ok(2));
    assert_eq!(
        lines[4],
        "event target=async_trait_methods level=INFO parent=#1 {return=2}"
    );
    let (out, lines) = capture_all(|| block_on(s.checked(true)));
    assert_eq!(out, Err("s failed".to_string()));
    assert_lines(
        &lines,
        &[
            "new #1 checked target=async_trait_methods level=INFO parent=none {self=Store { name: \"s\", hits: 2 }, fail=true}",
            "enter #1",
            "exit #1",
            "enter #1",
            "event target=async_trait_methods level=ERROR parent=#1 {error=s failed}",
            "exit #1",
            "close #1",
        ],
    );
}

#[test]
fn custom_fields_use_self_and_self_type() {
    let s = store();
    let (out, lines) = capture_all(|| block_on(s.named()));
    assert_eq!(out, 1);
    assert_eq!(
        lines[0],
        r#"new #1 named target=async_trait_methods level=INFO parent=none {name="s", ty="async_trait_methods::Store"}"#
    );
}

#[test]
fn provided_trait_method() {
    let s = store();
    let (out, lines) = capture_all(|| block_on(s.provided(21)));
    assert_eq!(out, 42);
    assert_lines(
        &lines,
        &[
            r#"new #1 provided target=async_trait_methods level=DEBUG parent=none {self=Store { name: "s", hits: 2 }, n=21, kind="default"}"#,
            "enter #1",
            "event target=async_trait_methods level=INFO parent=#1 {message=provided}",
            "exit #1",
            "close #1",
        ],
    );
}

#[test]
fn used_through_a_trait_object() {
    let s: Box<dyn Service + Send> = Box::new(store());
    let (out, lines) = capture_all(|| block_on(s.get(0)));
    assert_eq!(out, 2);
    assert_eq!(
        lines
            .iter()
            .filter(|l| l.starts_with("event") && l.contains("parent=#1"))
            .count(),
        2
    );
}
