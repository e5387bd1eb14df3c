//! `#[instrument]` on methods written the way older boxed-future macros wrote them: the body the user
//! wrote moves into an inner `async fn` whose receiver is the parameter `_self`, and the method returns
//! `Box::pin(inner(self, ..))`. The inner function is what gets instrumented, under the method's name;
//! `self` and `Self` in custom fields mean the receiver and its type, as in the method the user wrote.

use std::fmt;
use std::future::Future;
use std::pin::Pin;

use vesper::testing::block_on;
use vesper_e2e::{assert_lines, capture_all, yield_now};
use vesper_instrument::instrument;

#[derive(Debug)]
struct Counter(usize);

type BoxFuture<'a, T> = Pin<Box<dyn Future<Output = T> + Send + 'a>>;

trait Count {
    fn add<'life0, 'async_trait>(&'life0 self, v: usize) -> BoxFuture<'async_trait, usize>
    where
        'life0: 'async_trait,
        Self: 'async_trait;
    fn reset<'life0, 'async_trait>(&'life0 mut self) -> BoxFuture<'async_trait, ()>
    where
        'life0: 'async_trait,
        Self: 'async_trait;
    fn take(self) -> BoxFuture<'static, Result<usize, String>>;
}

impl Count for Counter {
    #[instrument(fields(value = self.0, tmp = std::any::type_name::<Self>()))]
    fn add<'life0, 'async_trait>(&'life0 self, v: usize) -> BoxFuture<'async_trait, usize>
    where
        'life0: 'async_trait,
        Self: 'async_trait,
    {
        #[allow(clippy::used_underscore_binding)]
        async fn __add(_self: &Counter, v: usize) -> usize {
            vesper::info!("inside");
            yield_now().await;
            _self.0 + v
        }
        Box::pin(__add(self, v))
    }

    #[instrument(skip(self), fields(was = self.0))]
    fn reset<'life0, 'async_trait>(&'life0 mut self) -> BoxFuture<'async_trait, ()>
    where
        'life0: 'async_trait,
        Self: 'async_trait,
    {
        #[allow(clippy::used_underscore_binding)]
        async fn __reset(_self: &mut Counter) {
            _self.0 = 0;
        }
        Box::pin(__reset(self))
    }

    #[instrument(err, ret)]
    fn take(self) -> BoxFuture<'static, Result<usize, String>> {
        async fn __take(_self: Counter) -> Result<usize, String> {
            yield_now().await;
            if _self.0 == 0 {
                Err("empty".to_string())
            } else {
                Ok(_self.0)
            }
        }
        Box::pin(__take(self))
    }
}

#[derive(Debug)]
struct Wrapper<T>(T);

impl<T: fmt::Debug + Send + Sync + 'static> Wrapper<T> {
    // The inner function declares the generics itself, as such macros did; `Self` becomes `Wrapper<T>`.
    #[instrument(fields(ty = std::any::type_name::<Self>(), inner = ?self.0))]
    fn get<'a>(&'a self) -> BoxFuture<'a, String> {
        async fn __get<T: fmt::Debug + Send + Sync + 'static>(_self: &Wrapper<T>) -> String {
            format!("{:?}", _self.0)
        }
        Box::pin(__get::<T>(self))
    }
}

#[test]
fn self_and_self_type_in_fields_are_renamed_and_the_span_is_entered_on_every_poll() {
    let c = Counter(3);
    let (out, lines) = capture_all(|| block_on(c.add(4)));
    assert_eq!(out, 7);
    assert_lines(
        &lines,
        &[
            "new #1 add target=async_inner_fn level=INFO parent=none {self=Counter(3), v=4, value=3, tmp=\"async_inner_fn::Counter\"}",
            "enter #1",
            "event target=async_inner_fn level=INFO parent=#1 {message=inside}",
            "exit #1",
            "enter #1",
            "exit #1",
            "close #1",
        ],
    );
}

#[test]
fn skip_self_matches_the_renamed_receiver() {
    let mut c = Counter(5);
    let (_, lines) = capture_all(|| block_on(c.reset()));
    assert_eq!(c.0, 0);
    assert_eq!(
        lines[0],
        "new #1 reset target=async_inner_fn level=INFO parent=none {was=5}"
    );
}

#[test]
fn receiver_by_value_with_err_and_ret() {
    let (out, lines) = capture_all(|| block_on(Counter(2).take()));
    assert_eq!(out, Ok(2));
    assert_lines(
        &lines,
        &[
            "new #1 take target=async_inner_fn level=INFO parent=none {self=Counter(2)}",
            "enter #1",
            "exit #1",
            "enter #1",
            "event target=async_inner_fn level=INFO parent=#1 {return=2}",
            "exit #1",
            "close #1",
        ],
    );
    let (out, lines) = capture_all(|| block_on(Counter(0).take()));
    assert_eq!(out, Err("empty".to_string()));
    assert_eq!(
        lines[4],
        "event target=async_inner_fn level=ERROR parent=#1 {error=empty}"
    );
}

#[test]
fn generic_self_type() {
    let w = Wrapper(vec![1u8]);
    let (out, lines) = capture_all(|| block_on(w.get()));
    assert_eq!(out, "[1]");
    assert_eq!(
        lines[0],
        "new #1 get target=async_inner_fn level=INFO parent=none {self=Wrapper([1]), ty=\"async_inner_fn::Wrapper<alloc::vec::Vec<u8>>\", inner=[1]}"
    );
}
