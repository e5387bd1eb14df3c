//! `#[instrument]` for the `vesper` diagnostics framework.
//!
//! This crate is a thin shim: the attribute's logic lives in a C++ core (built by `build.rs`) that is
//! reached through one C function. The shim encodes the compiler's two token streams into one byte
//! buffer, calls the core, and decodes the token stream it answers with.
//!
//! # Wire format
//!
//! All integers are little-endian `u32` unless said otherwise. A span handle is a `u32`; 0 is
//! `Span::call_site()`.
//!
//! Input (shim to core): the header `"VIN1"`, version 1, flags (0; bits 0 and 1 are test hooks of the
//! core, set only through `VESPER_INSTRUMENT_TEST_FAIL`), the byte length of the argument records,
//! the byte length of the item records, then the records of the arguments and those of the item.
//! A record, in pre-order:
//!
//! | tag | kind    | layout after the `u8` tag                                            |
//! |-----|---------|----------------------------------------------------------------------|
//! | 0   | group   | `u8` delimiter (0 `()`, 1 `{}`, 2 `[]`, 3 none), `u32` content bytes |
//! | 1   | ident   | `u8` raw, `u32` len, the text as printed (`r#` included when raw)    |
//! | 2   | punct   | `u8` spacing (0 alone, 1 joint), `u8` the ASCII character            |
//! | 3   | literal | `u32` len, the literal's source text                                 |
//!
//! Spans are not sent. The shim keeps every token tree it visits, arguments first, in a table; the
//! i-th one (0-based) has the handle `((i + 1) << 2) | v`, with v = 0 for its `span()`, 1 for a
//! group's `span_open()` and 2 for its `span_close()`.
//!
//! Output (core to shim), in the one buffer the core asks for through the `alloc` callback: the
//! header `"VOUT"`, version 1, status (0 ok, 1 internal error); for an error a `u32` length and the
//! UTF-8 message; when ok the records of one token stream:
//!
//! | tag | kind      | layout after the `u8` tag                                       |
//! |-----|-----------|-----------------------------------------------------------------|
//! | 0   | group     | `u8` delimiter, `u32` span, `u32` content bytes                 |
//! | 1   | ident     | `u8` raw, `u32` span, `u32` len, the name without `r#`          |
//! | 2   | punct     | `u8` spacing, `u8` character, `u32` span                        |
//! | 3   | literal   | `u32` span, `u32` len, source text (parsed with `Literal::from_str`) |
//! | 4   | string    | `u32` span, `u32` len, the value (built with `Literal::string`) |
//! | 5   | reference | `u32` index of an input token: that very token tree, re-emitted |
//! | 6   | respan    | `u32` index of an input group, `u32` span: that group, given the span |
//!
//! A respan keeps a group's content in the compiler's own stream: only there do the invisible
//! groups of `$e:expr` fragments keep their grouping (rebuilt, `v * $e` with `$e = 1 + 2` would
//! read `v * 1 + 2`; a fragment sent back by reference into a rebuilt group is flattened too).
//! Where no such stream holds a fragment, the core writes it as a parenthesis group instead.
//!
//! Every buffer is validated: lengths within their enclosing record, known tags and values, span
//! handles and references inside the table, every byte read. A malformed buffer is an internal error
//! with a message.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ffi::c_void;
use std::str::FromStr;

#[doc = include_str!("instrument_doc.md")]
#[proc_macro_attribute]
pub fn instrument(args: TokenStream, item: TokenStream) -> TokenStream {
    match expand(args, item) {
        Ok(tokens) => tokens,
        Err(message) => panic!("{message}"),
    }
}

fn expand(args: TokenStream, item: TokenStream) -> Result<TokenStream, String> {
    let mut table = Vec::new();
    let input = wire::encode_input(args, item, &mut table)?;
    let output = ffi::call(&input)?;
    let body = wire::parse_output(&output)?;
    let mut builder = Builder::new(&table);
    wire::decode_stream(body, table.len(), &mut builder)?;
    Ok(builder.finish())
}

/// The C ABI of the core.
mod ffi {
    use super::c_void;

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
            (0 | 1, 1) => {
                let header = out
                    .bytes
                    .get(8..12)
                    .map(|b| u32::from_le_bytes(b.try_into().unwrap()));
                if header == Some(status) || header.is_none() {
                    Ok(out.bytes)
                } else {
                    Err(format!(
                        "internal error: the core returned status {status} but wrote {header:?}"
                    ))
                }
            }
            _ => Err(format!(
                "internal error: the core returned status {status} after {} output buffer requests",
                out.calls
            )),
        }
    }
}

/// Encoding of the input and validating decoding of the output. The decoder drives a [`wire::Sink`],
/// so that its validation can be tested without the compiler's token types.
mod wire {
    use super::*;

    pub const INPUT_MAGIC: &[u8; 4] = b"VIN1";
    pub const OUTPUT_MAGIC: &[u8; 4] = b"VOUT";
    pub const VERSION: u32 = 1;
    /// Input tokens are numbered so that every span handle fits in a `u32`.
    pub const MAX_INPUT_TOKENS: usize = (1 << 30) - 1;

    fn put_u32(out: &mut Vec<u8>, v: u32) {
        out.extend_from_slice(&v.to_le_bytes());
    }

    /// Appends `Display` output to the buffer without an intermediate `String`.
    struct ByteWriter<'a>(&'a mut Vec<u8>);
    impl std::fmt::Write for ByteWriter<'_> {
        fn write_str(&mut self, s: &str) -> std::fmt::Result {
            self.0.extend_from_slice(s.as_bytes());
            Ok(())
        }
    }

    /// The core's test hooks, for the end-to-end test of the failure path only:
    /// `VESPER_INSTRUMENT_TEST_FAIL=invariant` (or `alloc`) makes the core fail inside as a broken
    /// internal invariant (or an exhausted heap) would. Unset, as always outside that test, it is 0.
    fn test_hook_flags() -> u32 {
        match std::env::var_os("VESPER_INSTRUMENT_TEST_FAIL") {
            Some(v) if v == "invariant" => 1,
            Some(v) if v == "alloc" => 2,
            _ => 0,
        }
    }

    /// Encodes both streams, pushing every token tree visited (in pre-order) onto `table`.
    pub fn encode_input(
        args: TokenStream,
        item: TokenStream,
        table: &mut Vec<TokenTree>,
    ) -> Result<Vec<u8>, String> {
        let mut out = Vec::with_capacity(4096);
        out.extend_from_slice(INPUT_MAGIC);
        put_u32(&mut out, VERSION);
        put_u32(&mut out, test_hook_flags());
        put_u32(&mut out, 0);
        put_u32(&mut out, 0);
        let start = out.len();
        encode_stream(args, &mut out, table)?;
        let n_args = out.len() - start;
        encode_stream(item, &mut out, table)?;
        let n_item = out.len() - start - n_args;
        let too_large = |_| "internal error: input too large".to_string();
        out[12..16].copy_from_slice(&u32::try_from(n_args).map_err(too_large)?.to_le_bytes());
        out[16..20].copy_from_slice(&u32::try_from(n_item).map_err(too_large)?.to_le_bytes());
        if table.len() > MAX_INPUT_TOKENS {
            return Err("internal error: too many tokens".into());
        }
        Ok(out)
    }

    // Writes the length of what follows the `u32` field at `field` into that field.
    fn patch_len_at(out: &mut [u8], field: usize) -> Result<(), String> {
        let len = out.len() - field - 4;
        if len > u32::MAX as usize {
            return Err("internal error: input too large".into());
        }
        out[field] = len as u8;
        out[field + 1] = (len >> 8) as u8;
        out[field + 2] = (len >> 16) as u8;
        out[field + 3] = (len >> 24) as u8;
        Ok(())
    }

    // Each record is written with as few calls as possible (a header in one `extend_from_slice`,
    // lengths patched by index): this runs for every input token, and cargo builds proc macros
    // unoptimised by default, where every call counts.
    fn encode_stream(
        stream: TokenStream,
        out: &mut Vec<u8>,
        table: &mut Vec<TokenTree>,
    ) -> Result<(), String> {
        use std::fmt::Write;
        // Open groups: the iterator of the enclosing stream and where this group's length goes.
        let mut open: Vec<(proc_macro::token_stream::IntoIter, usize)> = Vec::new();
        let mut iter = stream.into_iter();
        loop {
            let Some(tree) = iter.next() else {
                match open.pop() {
                    Some((parent, field)) => {
                        patch_len_at(out, field)?;
                        iter = parent;
                        continue;
                    }
                    None => return Ok(()),
                }
            };
            match &tree {
                TokenTree::Group(g) => {
                    let delim = match g.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    let field = out.len() + 2;
                    out.extend_from_slice(&[0, delim, 0, 0, 0, 0]);
                    let inner = g.stream().into_iter();
                    open.push((std::mem::replace(&mut iter, inner), field));
                }
                TokenTree::Ident(i) => {
                    let field = out.len() + 2;
                    out.extend_from_slice(&[1, 0, 0, 0, 0, 0]);
                    let _ = write!(ByteWriter(out), "{i}");
                    patch_len_at(out, field)?;
                    let text = field + 4;
                    if out.len() > text + 1 && out[text] == b'r' && out[text + 1] == b'#' {
                        out[field - 1] = 1;
                    }
                }
                TokenTree::Punct(p) => {
                    let joint = match p.spacing() {
                        Spacing::Alone => 0,
                        _ => 1,
                    };
                    out.extend_from_slice(&[2, joint, p.as_char() as u8]);
                }
                TokenTree::Literal(l) => {
                    let field = out.len() + 1;
                    out.extend_from_slice(&[3, 0, 0, 0, 0]);
                    let _ = write!(ByteWriter(out), "{l}");
                    patch_len_at(out, field)?;
                }
            }
            table.push(tree);
        }
    }

    /// What the decoder of the output stream produces, record by record. Span handles and
    /// reference indices reaching a sink are already checked against the table.
    pub trait Sink {
        fn open_group(&mut self, delim: Delimiter, span: u32);
        fn close_group(&mut self);
        fn ident(&mut self, name: &str, raw: bool, span: u32) -> Result<(), String>;
        fn punct(&mut self, ch: char, joint: bool, span: u32);
        fn literal(&mut self, text: &str, span: u32) -> Result<(), String>;
        fn string(&mut self, value: &str, span: u32);
        fn reference(&mut self, index: u32);
        fn respan(&mut self, index: u32, span: u32) -> Result<(), String>;
    }

    fn malformed(what: &str, at: usize) -> String {
        format!("internal error: malformed output from the core: {what} at byte {at}")
    }

    /// Checks the output header; returns the token records of a successful expansion, or the
    /// core's message as the error.
    pub fn parse_output(buf: &[u8]) -> Result<&[u8], String> {
        if buf.len() < 12 {
            return Err(malformed("truncated header", 0));
        }
        if &buf[0..4] != OUTPUT_MAGIC {
            return Err(malformed("bad magic", 0));
        }
        if read_u32(buf, 4) != VERSION {
            return Err(malformed("unsupported version", 4));
        }
        match read_u32(buf, 8) {
            0 => Ok(&buf[12..]),
            1 => {
                if buf.len() < 16 {
                    return Err(malformed("truncated error message", 12));
                }
                let len = read_u32(buf, 12) as usize;
                if buf.len() - 16 != len {
                    return Err(malformed(
                        "error message length does not match the buffer",
                        12,
                    ));
                }
                Err(String::from_utf8_lossy(&buf[16..]).into_owned())
            }
            _ => Err(malformed("unknown status", 8)),
        }
    }

    fn read_u32(buf: &[u8], at: usize) -> u32 {
        u32::from_le_bytes(buf[at..at + 4].try_into().unwrap())
    }

    // The characters `Punct::new` accepts, as one `match` (no call per character).
    #[rustfmt::skip]
    fn is_punct_char(c: u8) -> bool {
        matches!(
            c,
            b'=' | b'<' | b'>' | b'!' | b'~' | b'+' | b'-' | b'*' | b'/' | b'%' | b'^' | b'&' | b'|'
                | b'@' | b'.' | b',' | b';' | b':' | b'#' | b'$' | b'?' | b'\''
        )
    }

    // Names `Ident::new_raw` refuses.
    fn raw_forbidden(name: &str) -> bool {
        matches!(name, "_" | "self" | "super" | "crate" | "Self")
    }

    /// Identifier text as `Ident::new` accepts it, checked exactly for ASCII names. A name with
    /// other characters passes here and is checked by the sink, which can ask the host.
    // Comparisons rather than `contains` or `is_ascii_*`: in the unoptimised build each of those
    // is a call, for every byte of every identifier.
    #[allow(clippy::manual_range_contains, clippy::manual_is_ascii_check)]
    pub fn plausible_ident(name: &str) -> bool {
        // Indexing rather than iterator adapters: this runs for every identifier, and cargo builds
        // proc macros unoptimised by default, where every adapter is a call.
        let b = name.as_bytes();
        let n = b.len();
        if n == 0 || (b[0] >= b'0' && b[0] <= b'9') {
            return false;
        }
        let mut i = 0;
        while i < n {
            let c = b[i];
            let ok = c >= 0x80
                || c == b'_'
                || (c >= b'a' && c <= b'z')
                || (c >= b'A' && c <= b'Z')
                || (c >= b'0' && c <= b'9');
            if !ok {
                return false;
            }
            i += 1;
        }
        true
    }

    /// Decodes the token records of a successful expansion into `sink`.
    ///
    /// Every field of a record is read and checked before the sink sees the record; the first
    /// failed read or check of a record is the error. (Reads report failure in the reader rather
    /// than through `Result`: this runs for every output token, and cargo builds proc macros
    /// unoptimised by default, where each `?` is a call.)
    pub fn decode_stream(body: &[u8], table_len: usize, sink: &mut dyn Sink) -> Result<(), String> {
        let base = 12; // offsets in messages count from the start of the buffer
        let mut r = Reader {
            buf: body,
            pos: 0,
            limit: body.len(),
            base,
            failed: false,
            error: String::new(),
        };
        // The end offsets of the open groups; the innermost last.
        let mut ends: Vec<usize> = Vec::new();
        let mut end = body.len();
        loop {
            while r.pos == end && !ends.is_empty() {
                ends.pop();
                sink.close_group();
                end = match ends.last() {
                    Some(&e) => e,
                    None => body.len(),
                };
            }
            if r.pos == body.len() {
                return Ok(());
            }
            r.limit = end;
            let at = base + r.pos;
            match r.u8() {
                0 => {
                    let delim = match r.u8() {
                        0 => Delimiter::Parenthesis,
                        1 => Delimiter::Brace,
                        2 => Delimiter::Bracket,
                        3 => Delimiter::None,
                        _ => r.fail("bad delimiter", at + 1, Delimiter::None),
                    };
                    let span = r.span(table_len);
                    let len = r.u32() as usize;
                    if !r.failed && len > r.limit - r.pos {
                        r.fail("group content runs past its end", at + 6, ());
                    }
                    if r.failed {
                        return Err(r.error);
                    }
                    sink.open_group(delim, span);
                    end = r.pos + len;
                    ends.push(end);
                }
                1 => {
                    let raw = match r.u8() {
                        0 => false,
                        1 => true,
                        _ => r.fail("bad raw flag", at + 1, false),
                    };
                    let span = r.span(table_len);
                    let name = r.text();
                    if r.failed {
                        return Err(r.error);
                    }
                    if !plausible_ident(name) || (raw && raw_forbidden(name)) {
                        return Err(malformed(&format!("invalid identifier `{name}`"), at));
                    }
                    if let Err(e) = sink.ident(name, raw, span) {
                        return Err(malformed(&e, at));
                    }
                }
                2 => {
                    let joint = match r.u8() {
                        0 => false,
                        1 => true,
                        _ => r.fail("bad spacing", at + 1, false),
                    };
                    let ch = r.u8();
                    if !r.failed && !is_punct_char(ch) {
                        r.fail("bad punctuation character", at + 2, ());
                    }
                    let span = r.span(table_len);
                    if r.failed {
                        return Err(r.error);
                    }
                    sink.punct(ch as char, joint, span);
                }
                3 => {
                    let span = r.span(table_len);
                    let text = r.text();
                    if !r.failed && text.is_empty() {
                        r.fail("empty literal", at, ());
                    }
                    if r.failed {
                        return Err(r.error);
                    }
                    if let Err(e) = sink.literal(text, span) {
                        return Err(malformed(&e, at));
                    }
                }
                4 => {
                    let span = r.span(table_len);
                    let text = r.text();
                    if r.failed {
                        return Err(r.error);
                    }
                    sink.string(text, span);
                }
                5 => {
                    let index = r.u32();
                    if !r.failed && index as usize >= table_len {
                        r.fail("reference out of range", at + 1, ());
                    }
                    if r.failed {
                        return Err(r.error);
                    }
                    sink.reference(index);
                }
                6 => {
                    let index = r.u32();
                    if !r.failed && index as usize >= table_len {
                        r.fail("reference out of range", at + 1, ());
                    }
                    let span = r.span(table_len);
                    if r.failed {
                        return Err(r.error);
                    }
                    if let Err(e) = sink.respan(index, span) {
                        return Err(malformed(&e, at));
                    }
                }
                _ if r.failed => return Err(r.error),
                _ => return Err(malformed("unknown token tag", at)),
            }
        }
    }

    /// Reads the fields of records in place. A read or check that fails records its message (the
    /// first one of a record counts), and reads after it return zeros.
    struct Reader<'a> {
        buf: &'a [u8],
        pos: usize,
        limit: usize,
        base: usize,
        failed: bool,
        error: String,
    }

    impl<'a> Reader<'a> {
        // Records a failure at byte `at` unless one is recorded already; returns `value`, so that
        // a failed check can stand where a value is expected.
        fn fail<T>(&mut self, what: &str, at: usize, value: T) -> T {
            if !self.failed {
                self.failed = true;
                self.error = malformed(what, at);
            }
            value
        }
        fn short(&mut self) {
            let what = if self.limit < self.buf.len() {
                "record runs past the end of its group"
            } else {
                "truncated record"
            };
            self.fail(what, self.base + self.pos, ());
        }
        fn u8(&mut self) -> u8 {
            let p = self.pos;
            if p < self.limit {
                self.pos = p + 1;
                return self.buf[p];
            }
            self.short();
            0
        }
        fn u32(&mut self) -> u32 {
            let (b, p) = (self.buf, self.pos);
            if self.limit - p >= 4 {
                self.pos = p + 4;
                return b[p] as u32
                    | (b[p + 1] as u32) << 8
                    | (b[p + 2] as u32) << 16
                    | (b[p + 3] as u32) << 24;
            }
            self.short();
            0
        }
        fn text(&mut self) -> &'a str {
            let at = self.base + self.pos;
            let len = self.u32() as usize;
            if self.failed {
                return "";
            }
            if self.limit - self.pos < len {
                self.short();
                return "";
            }
            let bytes = &self.buf[self.pos..self.pos + len];
            self.pos += len;
            match std::str::from_utf8(bytes) {
                Ok(text) => text,
                Err(_) => self.fail("text is not UTF-8", at, ""),
            }
        }
        // A span handle: 0, or an input token and which of its spans (v = 3 names none).
        fn span(&mut self, table_len: usize) -> u32 {
            let at = self.base + self.pos;
            let h = self.u32();
            if !self.failed
                && h != 0
                && (((h >> 2) as usize).wrapping_sub(1) >= table_len || h & 3 == 3)
            {
                self.fail("span handle out of range", at, ());
            }
            h
        }
    }
}

/// Builds the compiler's token trees from the decoded output.
struct Builder<'a> {
    table: &'a [TokenTree],
    // Enclosing groups: delimiter, span and the trees collected so far outside this group.
    open: Vec<(Delimiter, u32, Vec<TokenTree>)>,
    trees: Vec<TokenTree>,
}

impl<'a> Builder<'a> {
    fn new(table: &'a [TokenTree]) -> Self {
        Builder {
            table,
            open: Vec::new(),
            trees: Vec::new(),
        }
    }

    // Handles are validated by the decoder before they get here.
    fn span(&self, h: u32) -> Span {
        if h == 0 {
            return Span::call_site();
        }
        match &self.table[(h >> 2) as usize - 1] {
            TokenTree::Group(g) => match h & 3 {
                1 => g.span_open(),
                2 => g.span_close(),
                _ => g.span(),
            },
            other => other.span(),
        }
    }

    fn finish(self) -> TokenStream {
        self.trees.into_iter().collect()
    }
}

impl wire::Sink for Builder<'_> {
    fn open_group(&mut self, delim: Delimiter, span: u32) {
        let outer = std::mem::take(&mut self.trees);
        self.open.push((delim, span, outer));
    }

    fn close_group(&mut self) {
        let (delim, span, outer) = self.open.pop().expect("the decoder balances groups");
        let content = std::mem::replace(&mut self.trees, outer);
        let mut g = Group::new(delim, content.into_iter().collect());
        g.set_span(self.span(span));
        self.trees.push(TokenTree::Group(g));
    }

    fn ident(&mut self, name: &str, raw: bool, span: u32) -> Result<(), String> {
        // `Ident::new` panics on a name that is no identifier; ASCII names are checked exactly by
        // the decoder, other ones here by the host's own lexer.
        if !name.is_ascii() {
            let text = if raw {
                format!("r#{name}")
            } else {
                name.to_string()
            };
            let lexed = TokenStream::from_str(&text)
                .ok()
                .map(|s| s.into_iter().collect::<Vec<_>>());
            match lexed.as_deref() {
                Some([TokenTree::Ident(i)]) if i.to_string() == text => {}
                _ => return Err(format!("invalid identifier `{name}`")),
            }
        }
        let span = self.span(span);
        let ident = if raw {
            Ident::new_raw(name, span)
        } else {
            Ident::new(name, span)
        };
        self.trees.push(TokenTree::Ident(ident));
        Ok(())
    }

    fn punct(&mut self, ch: char, joint: bool, span: u32) {
        let mut p = Punct::new(
            ch,
            if joint {
                Spacing::Joint
            } else {
                Spacing::Alone
            },
        );
        p.set_span(self.span(span));
        self.trees.push(TokenTree::Punct(p));
    }

    fn literal(&mut self, text: &str, span: u32) -> Result<(), String> {
        let mut lit =
            Literal::from_str(text).map_err(|_| format!("literal `{text}` does not lex"))?;
        lit.set_span(self.span(span));
        self.trees.push(TokenTree::Literal(lit));
        Ok(())
    }

    fn string(&mut self, value: &str, span: u32) {
        let mut lit = Literal::string(value);
        lit.set_span(self.span(span));
        self.trees.push(TokenTree::Literal(lit));
    }

    fn reference(&mut self, index: u32) {
        self.trees.push(self.table[index as usize].clone());
    }

    fn respan(&mut self, index: u32, span: u32) -> Result<(), String> {
        let TokenTree::Group(g) = &self.table[index as usize] else {
            return Err(format!("respan of input token {index}, which is no group"));
        };
        let mut g = g.clone();
        g.set_span(self.span(span));
        self.trees.push(TokenTree::Group(g));
        Ok(())
    }
}

#[cfg(test)]
mod tests {
    //! The decoder's validation and the ABI, without the compiler's token types (they only work
    //! inside a macro invocation): a sink that prints what it receives.
    use super::wire::{decode_stream, parse_output, Sink};
    use super::*;

    #[derive(Default)]
    struct Printer(String);

    impl Printer {
        fn word(&mut self, w: String) {
            if !self.0.is_empty() {
                self.0.push(' ');
            }
            self.0.push_str(&w);
        }
    }

    impl Sink for Printer {
        fn open_group(&mut self, delim: Delimiter, span: u32) {
            self.word(format!("{delim:?}@{span}("));
        }
        fn close_group(&mut self) {
            self.word(")".into());
        }
        fn ident(&mut self, name: &str, raw: bool, span: u32) -> Result<(), String> {
            self.word(format!("{}{name}@{span}", if raw { "r#" } else { "" }));
            Ok(())
        }
        fn punct(&mut self, ch: char, joint: bool, span: u32) {
            self.word(format!("{ch}{}@{span}", if joint { "~" } else { "" }));
        }
        fn literal(&mut self, text: &str, span: u32) -> Result<(), String> {
            self.word(format!("L:{text}@{span}"));
            Ok(())
        }
        fn string(&mut self, value: &str, span: u32) {
            self.word(format!("S:{value}@{span}"));
        }
        fn reference(&mut self, index: u32) {
            self.word(format!("ref:{index}"));
        }
        fn respan(&mut self, index: u32, span: u32) -> Result<(), String> {
            self.word(format!("respan:{index}@{span}"));
            Ok(())
        }
    }

    fn u32le(v: u32) -> [u8; 4] {
        v.to_le_bytes()
    }

    // Record builders of the output format.
    fn group(delim: u8, span: u32, content: &[u8]) -> Vec<u8> {
        [
            &[0, delim][..],
            &u32le(span),
            &u32le(content.len() as u32),
            content,
        ]
        .concat()
    }
    fn ident(raw: u8, span: u32, name: &str) -> Vec<u8> {
        [
            &[1, raw][..],
            &u32le(span),
            &u32le(name.len() as u32),
            name.as_bytes(),
        ]
        .concat()
    }
    fn punct(joint: u8, ch: u8, span: u32) -> Vec<u8> {
        [&[2, joint, ch][..], &u32le(span)].concat()
    }
    fn text(tag: u8, span: u32, text: &[u8]) -> Vec<u8> {
        [&[tag][..], &u32le(span), &u32le(text.len() as u32), text].concat()
    }
    fn reference(index: u32) -> Vec<u8> {
        [&[5][..], &u32le(index)].concat()
    }
    fn ok(records: &[Vec<u8>]) -> Vec<u8> {
        [&b"VOUT"[..], &u32le(1), &u32le(0), &records.concat()].concat()
    }

    // Decodes against a table of `table_len` input tokens.
    fn decode(buf: &[u8], table_len: usize) -> Result<String, String> {
        let body = parse_output(buf)?;
        let mut p = Printer::default();
        decode_stream(body, table_len, &mut p)?;
        Ok(p.0)
    }

    #[test]
    fn decodes_every_record_kind() {
        let inner = [ident(0, 0, "x"), punct(1, b'-', 4), punct(0, b'>', 0)].concat();
        let buf = ok(&[
            ident(1, 5, "type"),
            group(3, 0, &group(0, 6, &inner)),
            group(1, 8, &[]),
            text(3, 0, b"1u8"),
            text(4, 9, "é \"q\"".as_bytes()),
            reference(2),
            group(2, 0, &reference(0)),
            [&[6][..], &u32le(1), &u32le(9)].concat(),
        ]);
        assert_eq!(
            decode(&buf, 3).unwrap(),
            "r#type@5 None@0( Parenthesis@6( x@0 -~@4 >@0 ) ) Brace@8( ) L:1u8@0 \
             S:é \"q\"@9 ref:2 Bracket@0( ref:0 ) respan:1@9"
        );
        assert_eq!(decode(&ok(&[]), 0).unwrap(), "");
    }

    #[test]
    fn refuses_malformed_output() {
        let header =
            |version: u32, status: u32| [&b"VOUT"[..], &u32le(version), &u32le(status)].concat();
        let cases: Vec<(&str, Vec<u8>, &str)> = vec![
            ("empty", vec![], "truncated header at byte 0"),
            (
                "bad magic",
                [&b"VIN1"[..], &u32le(1), &u32le(0)].concat(),
                "bad magic",
            ),
            ("version", header(2, 0), "unsupported version at byte 4"),
            ("status", header(1, 7), "unknown status at byte 8"),
            (
                "message cut",
                [header(1, 1), u32le(5).to_vec(), b"abc".to_vec()].concat(),
                "error message length",
            ),
            (
                "unknown tag",
                ok(&[vec![7]]),
                "unknown token tag at byte 12",
            ),
            (
                "bad delimiter",
                ok(&[group(4, 0, &[])]),
                "bad delimiter at byte 13",
            ),
            (
                "group past the end",
                ok(&[[&[0, 0][..], &u32le(0), &u32le(1)].concat()]),
                "group content runs past",
            ),
            (
                "record past its group",
                ok(&[group(0, 0, &[2, 0]), punct(0, b'+', 0)]),
                "record runs past the end of its group",
            ),
            ("truncated record", ok(&[vec![1, 0, 0]]), "truncated record"),
            ("raw flag", ok(&[ident(2, 0, "a")]), "bad raw flag"),
            (
                "span index",
                ok(&[ident(0, 3 << 2, "a")]),
                "span handle out of range at byte 14",
            ),
            (
                "span variant",
                ok(&[ident(0, (1 << 2) | 3, "a")]),
                "span handle out of range",
            ),
            (
                "reference",
                ok(&[reference(2)]),
                "reference out of range at byte 13",
            ),
            (
                "respan index",
                ok(&[[&[6][..], &u32le(2), &u32le(0)].concat()]),
                "reference out of range",
            ),
            (
                "respan span",
                ok(&[[&[6][..], &u32le(0), &u32le(9 << 2)].concat()]),
                "span handle out of range",
            ),
            ("not UTF-8", ok(&[text(3, 0, b"\xff")]), "text is not UTF-8"),
            ("empty ident", ok(&[ident(0, 0, "")]), "invalid identifier"),
            (
                "digit first",
                ok(&[ident(0, 0, "1a")]),
                "invalid identifier",
            ),
            (
                "prefix kept",
                ok(&[ident(1, 0, "r#a")]),
                "invalid identifier",
            ),
            (
                "raw keyword",
                ok(&[ident(1, 0, "self")]),
                "invalid identifier `self`",
            ),
            (
                "punct char",
                ok(&[punct(0, b'a', 0)]),
                "bad punctuation character at byte 14",
            ),
            ("spacing", ok(&[punct(2, b'+', 0)]), "bad spacing"),
            ("empty literal", ok(&[text(3, 0, b"")]), "empty literal"),
        ];
        for (name, buf, expected) in cases {
            let err = decode(&buf, 2).expect_err(name);
            assert!(
                err.starts_with("internal error: malformed output from the core: "),
                "{name}: {err}"
            );
            assert!(err.contains(expected), "{name}: {err}");
        }
        // An error status carries the core's message, and nothing else is read.
        let failed = [header(1, 1), u32le(4).to_vec(), b"boom".to_vec()].concat();
        assert_eq!(decode(&failed, 0), Err("boom".to_string()));
    }

    // An input buffer for the core with one item token (an identifier) and the given flags.
    fn input(flags: u32) -> Vec<u8> {
        let item = [&[1u8, 0][..], &u32le(1), b"f"].concat();
        [
            &b"VIN1"[..],
            &u32le(1),
            &u32le(flags),
            &u32le(0),
            &u32le(item.len() as u32),
            &item,
        ]
        .concat()
    }

    #[test]
    fn the_core_answers_through_the_abi() {
        let out = ffi::call(&input(0)).unwrap();
        assert!(decode(&out, 1).is_ok(), "{:?}", decode(&out, 1));
        let failures = [
            (1, "internal error: invariant violated (test hook)"),
            (2, "internal error: out of memory"),
            (
                4,
                "internal error: malformed input: unknown flags at byte 8",
            ),
        ];
        for (flags, message) in failures {
            let out = ffi::call(&input(flags)).unwrap();
            assert_eq!(decode(&out, 1), Err(message.to_string()));
        }
        let out = ffi::call(b"VIN1").unwrap();
        assert_eq!(
            decode(&out, 0),
            Err("internal error: malformed input: truncated header at byte 0".into())
        );
    }
}
