#[instrument]
unsafe extern "C" fn f(x: i32, args: ...) {}
