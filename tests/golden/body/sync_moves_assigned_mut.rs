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

// Each other `&mut` parameter the body names is bound again in the closure (`slot`, which an
// `if let` would otherwise make the closure borrow, and `_rest`), not `unnamed`.
#[instrument(skip_all, err)]
fn take<'a>(slot: &'a mut Option<u8>, _rest: &mut [u8], unnamed: &mut u8) -> Result<&'a mut Option<u8>, E> {
    if let None = slot {
        _rest[0] = 1;
    }
    Ok(slot)
}
