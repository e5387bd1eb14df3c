#[instrument(err)]
fn f(s: &str) -> Result<u8, ParseIntError> {
    let n = s.parse()?;
    Ok(n)
}
