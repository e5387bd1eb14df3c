//! Custom fields of methods whose body is an async wrapper, written as in the method: `self::item`
//! is the module's item, `Self::CONST`, `Self::new()` and `Self { .. }` the impl's type. Through the
//! real `#[async_trait]` (a `Box::pin(async move { .. })` body) and by hand in the older shape, where
//! the body moves into an inner `async fn` whose receiver is `_self` and which cannot name `Self`.

use std::fmt;
use std::future::Future;
use std::pin::Pin;

use async_trait::async_trait;
use vesper::testing::block_on;
use vesper_e2e::{capture_all, of_kind};
use vesper_instrument::instrument;

type BoxFuture<'a, T> = Pin<Box<dyn Future<Output = T> + Send + 'a>>;

fn helper() -> u32 {
    11
}

#[derive(Debug)]
struct Conf {
    x: u32,
}

impl Conf {
    const CONST: u32 = 3;

    fn new() -> Self {
        Conf { x: 4 }
    }
}

trait Boxed {
    fn boxed<'a>(&'a self, n: u32) -> BoxFuture<'a, u32>;
}

impl Boxed for Conf {
    #[instrument(fields(a = self::helper(), b = Self::CONST, c = Self::new().x, d = Self { x: 5 }.x, e = self.x))]
    fn boxed<'a>(&'a self, n: u32) -> BoxFuture<'a, u32> {
        #[allow(clippy::used_underscore_binding)]
        async fn __boxed(_self: &Conf, n: u32) -> u32 {
            _self.x + n
        }
        Box::pin(__boxed(self, n))
    }
}

#[async_trait]
trait Traited {
    async fn traited(&self, n: u32) -> u32;
}

#[async_trait]
impl Traited for Conf {
    #[instrument(fields(a = self::helper(), b = Self::CONST, c = Self::new().x, d = Self { x: 5 }.x, e = self.x))]
    async fn traited(&self, n: u32) -> u32 {
        self.x + n
    }
}

#[derive(Debug)]
struct Generic<T> {
    x: u32,
    value: Option<T>,
}

impl<T> Generic<T> {
    const CONST: u32 = 6;

    fn new() -> Self {
        Generic { x: 7, value: None }
    }
}

impl<T: fmt::Debug + Send + Sync + 'static> Generic<T> {
    // `Self` is `Generic<T>` here, which an expression must spell `Generic::<T>`.
    #[instrument(skip(self), fields(b = Self::CONST, c = Self::new().x, d = Self { x: 8, value: None }.x))]
    fn generic<'a>(&'a self) -> BoxFuture<'a, bool> {
        async fn __generic<T: fmt::Debug + Send + Sync + 'static>(_self: &Generic<T>) -> bool {
            _self.value.is_some()
        }
        Box::pin(__generic::<T>(self))
    }
}

#[test]
fn self_paths_in_fields_mean_the_module_and_the_impl_type() {
    let c = Conf { x: 1 };
    let g = Generic {
        x: 0,
        value: Some('g'),
    };
    let (out, lines) = capture_all(|| {
        (
            block_on(c.boxed(2)),
            block_on(c.traited(2)),
            block_on(g.generic()),
        )
    });
    assert_eq!(out, (3, 3, true));
    let fields = "self=Conf { x: 1 }, n=2, a=11, b=3, c=4, d=5, e=1";
    assert_eq!(
        of_kind(&lines, "new"),
        [
            format!("new #1 boxed target=async_wrapper_fields level=INFO parent=none {{{fields}}}"),
            format!(
                "new #2 traited target=async_wrapper_fields level=INFO parent=none {{{fields}}}"
            ),
            "new #3 generic target=async_wrapper_fields level=INFO parent=none {b=6, c=7, d=8}"
                .to_string(),
        ]
    );
}
