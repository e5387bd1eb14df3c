// In the inner-`async fn` wrapper shape the inner function cannot name `Self`, so a field's `Self`
// becomes the impl's type wherever it stands in a type: behind `&`, in arrays, tuples, fn pointers
// and closure parameters, as well as at the start of a path.
use std::future::Future;
use std::pin::Pin;

use vesper_instrument::instrument;

#[derive(Debug)]
struct Conf(u32);

type BoxFuture<'a, T> = Pin<Box<dyn Future<Output = T> + Send + 'a>>;

impl Conf {
    #[instrument(fields(
        a = std::any::type_name::<&Self>(),
        b = std::mem::size_of::<[Self; 2]>(),
        c = std::mem::size_of::<(Self, u32)>(),
        d = std::any::type_name::<fn(Self) -> Self>(),
        e = (|s: &Self| s.0)(self),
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
    let (conf, t) = (std::any::type_name::<Conf>(), module_path!());
    assert_eq!(
        lines[0],
        format!(
            "new #1 boxed target={t} level=INFO parent=none {{self=Conf(3), a=\"&{conf}\", b=8, c=8, \
             d=\"fn({conf}) -> {conf}\", e=3}}"
        )
    );
}
