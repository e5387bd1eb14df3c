#[instrument(skip(r#type), fields(r#in = r#match))]
fn r#fn(r#type: u8, r#match: u8) {}
