// With an event the body runs as a closure, which owns each `mut` reference the body assigns whole
// (`buf`), so that a borrow of its old value may outlive the closure's borrow. Not `n`, a value
// that would then be dropped inside the closure, nor `unused`, which the body only changes through,
// nor a `#[cfg]` parameter, which may be gone.
#[instrument(ret)]
fn fill(mut buf: &mut [u8], mut n: u8, mut unused: Vec<u8>, #[cfg(test)] mut off: u8) -> u8 {
    unused.push(n);
    while !buf.is_empty() {
        buf[0] = n;
        buf = &mut buf[1..];
        n += 1;
    }
    let buf = 0;
    n + buf
}
