#[instrument(skip(self), fields(id = %self.id, n = 1), ret)]
fn fmt(&self, f: &mut fmt::Formatter<'_>) -> async fmt::Result {
    f.finish()
}
