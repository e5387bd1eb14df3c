// The future that runs an `async fn`'s body takes over each parameter that may have a drop with a
// `let` of its own, in order, so that they are dropped after the body's locals, the last first:
// `conn`, `buf` (whose `let` is the mutable binding), `_permit` (the use is the attribute's) and
// `extra` and `quiet` with their attributes. Not the number, the reference, the function pointer,
// the pattern, the binding with a subpattern, nor the parameter whose `expect` the `let` would
// leave unmet.
#[instrument(skip_all)]
async fn serve(
    conn: Conn,
    mut buf: Vec<u8>,
    n: u32,
    name: &str,
    f: fn(),
    (a, b): (A, B),
    whole @ Wrapper(_): Wrapper,
    #[cfg(test)] extra: Extra,
    #[allow(unused_variables)] quiet: Quiet,
    #[expect(unused_variables)] expected: Expected,
    _permit: Permit,
) {
    buf.push(n as u8);
    conn.send(&buf, name, f, a, b, whole).await;
}

// A parameter that the body never names but the span records (`request_id`) is taken over under a
// name of the attribute's own: the span's use of it stays its only one, with no "unused variable".
#[instrument]
async fn logged(request_id: String, body: Vec<u8>) {
    consume(body).await;
}
