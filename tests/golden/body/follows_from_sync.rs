#[instrument(follows_from = causes)]
fn f(causes: Vec<Id>) {}
