#[instrument(err, ret)]
async fn f() -> Result<u8, E> {
    Ok(1)
}
