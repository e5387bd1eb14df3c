#[instrument(err, ret)]
fn f() -> Result<u8, E> {
    Ok(1)
}
