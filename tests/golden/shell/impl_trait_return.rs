// Of an `impl Trait` return type, nothing is known that a prelude could tell the body: there is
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
