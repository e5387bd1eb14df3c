// A field recorded by value needs a type that `vesper::Value` covers; others go through `?` or `%`.
struct Opaque;

fn main() {
    let o = Opaque;
    let _span = ::vesper::span!(target: "t", ::vesper::Level::INFO, "f", o = o,);
}
