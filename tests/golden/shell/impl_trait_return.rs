// Of an `impl Trait` return type (or a type macro, which may write one), nothing is known that a prelude could tell the body: there is
// none (from edition 2024 on, `fake_return::<_>()` would be a diverging call when the body only
// diverges). With `ret`, the `let` of the value allows clippy's diverging sub-expressions.
#[instrument]
fn f() -> impl Iterator<Item = u32> {
    0..3
}

#[instrument(ret)]
fn later() -> impl std::fmt::Debug {
    todo!()
}

// A type that a macro writes may be an `impl Trait`: taken for one.
#[instrument(ret)]
fn written() -> shown!() {
    5
}
