#[instrument(err)]
async fn f() -> Result<u8, E> {
    Ok(1)
}
