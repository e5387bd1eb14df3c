//! The C ABI of the core: its one function, and the call that hands it the input buffer and takes
//! back the one output buffer it asks for.

use crate::decode::written_status;
use crate::format::{STATUS_INTERNAL_ERROR, STATUS_OK};
use std::ffi::c_void;

extern "C" {
    fn vesper_instrument_expand(
        input: *const u8,
        input_len: usize,
        ctx: *mut c_void,
        alloc: extern "C" fn(*mut c_void, usize) -> *mut u8,
    ) -> u32;
}

struct OutputBuffer {
    bytes: Vec<u8>,
    calls: u32,
}

// Hands the core its one output buffer. Must not unwind: it is called from C++.
extern "C" fn alloc_output(ctx: *mut c_void, len: usize) -> *mut u8 {
    // SAFETY: `ctx` is the `OutputBuffer` that `call` passes, alive for the whole call.
    let out = unsafe { &mut *(ctx as *mut OutputBuffer) };
    out.calls += 1;
    if out.calls > 1 || out.bytes.try_reserve_exact(len).is_err() {
        return std::ptr::null_mut();
    }
    // Zeroed in one call: `resize` is a loop per byte in the unoptimised builds that cargo
    // makes of proc macros by default.
    // SAFETY: the capacity is at least `len`, and every byte is initialised before `set_len`.
    unsafe {
        std::ptr::write_bytes(out.bytes.as_mut_ptr(), 0, len);
        out.bytes.set_len(len);
    }
    out.bytes.as_mut_ptr()
}

/// Runs the core on an input buffer and returns its output buffer, whose header states whether
/// it holds tokens or an error message.
pub fn call(input: &[u8]) -> Result<Vec<u8>, String> {
    let mut out = OutputBuffer {
        bytes: Vec::new(),
        calls: 0,
    };
    // SAFETY: `input` is valid for its length for the whole call, and `alloc_output` only
    // touches `out`, which outlives the call. The core never unwinds.
    let status = unsafe {
        vesper_instrument_expand(
            input.as_ptr(),
            input.len(),
            &mut out as *mut OutputBuffer as *mut c_void,
            alloc_output,
        )
    };
    match (status, out.calls) {
        (STATUS_OK | STATUS_INTERNAL_ERROR, 1) => match written_status(&out.bytes) {
            Some(written) if written != status => Err(format!(
                "internal error: the core returned status {status} but wrote {written}"
            )),
            _ => Ok(out.bytes),
        },
        _ => Err(format!(
            "internal error: the core returned status {status} after {} output buffer requests",
            out.calls
        )),
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::decode::tests::answer;
    use crate::encode::Encoder;
    use crate::format::{FLAG_CALL_SITE_BODY, FLAG_FAIL_ALLOC, FLAG_FAIL_INVARIANT};

    // An input buffer with one item token (an identifier) and the given flags.
    fn input(flags: u32) -> Vec<u8> {
        let mut e = Encoder::new(flags);
        e.end_args();
        e.ident("f").unwrap();
        e.finish().unwrap()
    }

    #[test]
    fn the_core_answers_through_the_abi() {
        let out = answer(&call(&input(0)).unwrap(), 1);
        assert!(
            !out.starts_with("bad: ") && !out.starts_with("error: "),
            "{out}"
        );
        let failures = [
            (
                FLAG_FAIL_INVARIANT,
                "internal error: invariant violated (test hook)",
            ),
            (FLAG_FAIL_ALLOC, "internal error: out of memory"),
            (
                FLAG_CALL_SITE_BODY << 1,
                "internal error: malformed input: unknown flags at byte 8",
            ),
        ];
        for (flags, message) in failures {
            let out = call(&input(flags)).unwrap();
            assert_eq!(answer(&out, 1), format!("error: {message}"));
        }
        let out = call(b"VIN1").unwrap();
        assert_eq!(
            answer(&out, 0),
            "error: internal error: malformed input: truncated header at byte 0"
        );
    }
}
