#[instrument(skip(nope), err)]
async fn f(a: u8) -> Result<(), E> {
    Ok(())
}
