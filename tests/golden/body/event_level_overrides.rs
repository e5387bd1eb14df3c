#[instrument(level = "debug", target = "t", err(level = "info", Display), ret(level = 5, Debug))]
async fn f() -> Result<u8, E> {
    Ok(1)
}
