// starts with a byte order mark
fn f() {}
