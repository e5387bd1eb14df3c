#[instrument(follows_from = [a.id(), b.id()], skip_all)]
async fn f(a: &Span, b: &Span) {}
