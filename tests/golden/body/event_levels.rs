#[instrument(level = "debug", err(Debug), ret(Display))]
fn f() -> Result<u8, E> {
    Ok(1)
}
