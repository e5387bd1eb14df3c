// The span forms of generated code compile in a crate of their own, with `vesper` reached only
// through absolute paths.
fn main() {
    let a = 1u8;
    let span = ::vesper::span!(target: module_path!(), parent: None, ::vesper::Level::DEBUG, "f", a = a, ?a, c = ::vesper::field::Empty,);
    let _guard = span.enter();
}
