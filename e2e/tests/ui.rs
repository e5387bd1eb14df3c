//! Compiler diagnostics and compile-only checks: every `ui/pass/*.rs` must compile and run, every
//! `ui/fail/*.rs` must fail to compile with exactly the output in the `.stderr` file beside it.

#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.pass("ui/pass/*.rs");
    t.compile_fail("ui/fail/*.rs");
}
