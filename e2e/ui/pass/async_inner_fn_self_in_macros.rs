// In the inner-`async fn` wrapper shape, `self` and `Self` in a field's macro call (`format!`, `vec!`)
// mean the receiver and the impl's type, as they do in the rest of the field and in the method.
use std::future::Future;
use std::pin::Pin;

use vesper_instrument::instrument;

#[derive(Debug)]
struct Conf(u32);

impl Conf {
    const CONST: u32 = 5;
}

type BoxFuture<'a, T> = Pin<Box<dyn Future<Output = T> + Send + 'a>>;

impl Conf {
    #[instrument(fields(
        a = format!("{:?}", self.0),
        b = vec![self.0, 1].len(),
        c = format!("{}", Self::CONST),
        d = %format_args!("{}-{:?}", self.0, self),
    ))]
    fn boxed(&self) -> BoxFuture<'_, u32> {
        #[allow(clippy::used_underscore_binding)]
        async fn __boxed(_self: &Conf) -> u32 {
            _self.0
        }
        Box::pin(__boxed(self))
    }
}

fn main() {
    let (out, lines) = vesper::capture(vesper::Level::INFO, || vesper::testing::block_on(Conf(3).boxed()));
    assert_eq!(out, 3);
    assert_eq!(
        lines[0],
        format!(
            "new #1 boxed target={} level=INFO parent=none {{self=Conf(3), a=\"3\", b=2, c=\"5\", d=3-Conf(3)}}",
            module_path!()
        )
    );
}
