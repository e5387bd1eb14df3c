#[instrument(parent = &ctx.span, skip(ctx))]
async fn f(ctx: &Context) {}
