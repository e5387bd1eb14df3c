#[instrument(skip(self))]
fn clone(&self) -> Self {
    r#self
}
