#[instrument(name = "load", target = "app::io", level = Level::WARN)]
fn f() {}
