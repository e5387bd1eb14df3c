#[instrument(ret)]
fn tilde() -> ~const Trait + Send {
    loop {}
}
