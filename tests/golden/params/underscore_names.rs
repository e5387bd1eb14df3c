// A field whose value uses an `_name` parameter gets the statement that creates the span an
// allowance of clippy's `used_underscore_binding`; without such a field, nothing changes.
#[instrument]
fn sync(a: u8, _cx: u8, _: u8) {}

#[instrument]
async fn asynchronous(r#_b: u8) {}

#[instrument(skip(_cx))]
fn skipped(a: u8, _cx: u8) {}

#[instrument(skip_all)]
fn all_skipped(_cx: u8) {}

#[instrument(fields(_cx))]
fn replaced(_cx: u8) {}

impl Foo {
    // The custom field's `self` becomes the inner function's `_self`.
    #[instrument(skip(self), fields(n = self.0))]
    fn foo(&self) -> Pin<Box<dyn Future<Output = ()> + '_>> {
        async fn inner(_self: &Foo) {}
        Box::pin(inner(self))
    }
}
