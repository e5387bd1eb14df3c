#[instrument]
fn f() -> Vec<impl Clone> {
    vec![1]
}
