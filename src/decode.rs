//! Validating decoding of the core's output buffer. The decoder drives a [`Sink`], so that its
//! validation can be tested without the compiler's token types (the token builder is the sink of
//! a real call).

use crate::format::*;
use proc_macro::Delimiter;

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
    if buf.len() < OUTPUT_HEADER_SIZE {
        return Err(malformed("truncated header", 0));
    }
    if &buf[0..4] != OUTPUT_MAGIC {
        return Err(malformed("bad magic", 0));
    }
    if read_u32(buf, VERSION_AT) != VERSION {
        return Err(malformed("unsupported version", VERSION_AT));
    }
    match read_u32(buf, STATUS_AT) {
        STATUS_OK => Ok(&buf[OUTPUT_HEADER_SIZE..]),
        STATUS_INTERNAL_ERROR => {
            let message = MESSAGE_LEN_AT + 4;
            if buf.len() < message {
                return Err(malformed("truncated error message", MESSAGE_LEN_AT));
            }
            if buf.len() - message != read_u32(buf, MESSAGE_LEN_AT) as usize {
                return Err(malformed(
                    "error message length does not match the buffer",
                    MESSAGE_LEN_AT,
                ));
            }
            Err(String::from_utf8_lossy(&buf[message..]).into_owned())
        }
        _ => Err(malformed("unknown status", STATUS_AT)),
    }
}

/// The status an output buffer's header states, if it holds a header.
pub fn written_status(buf: &[u8]) -> Option<u32> {
    (buf.len() >= OUTPUT_HEADER_SIZE).then(|| read_u32(buf, STATUS_AT))
}

// The characters `Punct::new` accepts, as one `match` (no call per character); they are the core's
// punctuation characters (punct.def), which a test below compares.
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
    let base = OUTPUT_HEADER_SIZE; // offsets in messages count from the start of the buffer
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
            TAG_GROUP => {
                let delim = match r.u8() {
                    DELIM_PAREN => Delimiter::Parenthesis,
                    DELIM_BRACE => Delimiter::Brace,
                    DELIM_BRACKET => Delimiter::Bracket,
                    DELIM_NONE => Delimiter::None,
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
            TAG_IDENT => {
                let raw = match r.u8() {
                    0 => false,
                    RAW => true,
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
            TAG_PUNCT => {
                let joint = match r.u8() {
                    0 => false,
                    JOINT => true,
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
            TAG_LITERAL => {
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
            TAG_STRING => {
                let span = r.span(table_len);
                let text = r.text();
                if r.failed {
                    return Err(r.error);
                }
                sink.string(text, span);
            }
            TAG_REFERENCE => {
                let index = r.u32();
                if !r.failed && index as usize >= table_len {
                    r.fail("reference out of range", at + 1, ());
                }
                if r.failed {
                    return Err(r.error);
                }
                sink.reference(index);
            }
            TAG_RESPAN => {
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
    fn span(&mut self, table_len: usize) -> u32 {
        let at = self.base + self.pos;
        let h = self.u32();
        if !self.failed && !valid_span(h, table_len) {
            self.fail("span handle out of range", at, ());
        }
        h
    }
}

#[cfg(test)]
pub mod tests {
    //! The decoder against the shared output fixtures, without the compiler's token types (they
    //! only work inside a macro invocation): a sink that prints the records in the fixtures'
    //! notation, as the core's tests print them.
    use super::*;
    use crate::fixtures;

    #[derive(Default)]
    struct Printer {
        out: String,
        open: Vec<Delimiter>,
    }

    impl Printer {
        fn word(&mut self, w: &str) {
            if !self.out.is_empty() {
                self.out.push(' ');
            }
            self.out.push_str(w);
        }
    }

    fn span_text(h: u32) -> String {
        match span_target(h) {
            None => "@cs".into(),
            Some((i, SPAN_OPEN)) => format!("@{i}o"),
            Some((i, SPAN_CLOSE)) => format!("@{i}c"),
            Some((i, SPAN_CALL_SITE_AT)) => format!("@{i}a"),
            Some((i, _)) => format!("@{i}"),
        }
    }

    impl Sink for Printer {
        fn open_group(&mut self, delim: Delimiter, span: u32) {
            let open = match delim {
                Delimiter::Parenthesis => "(",
                Delimiter::Brace => "{",
                Delimiter::Bracket => "[",
                Delimiter::None => "«",
            };
            self.word(&format!("{open}{}", span_text(span)));
            self.open.push(delim);
        }
        fn close_group(&mut self) {
            let close = match self.open.pop().unwrap() {
                Delimiter::Parenthesis => ")",
                Delimiter::Brace => "}",
                Delimiter::Bracket => "]",
                Delimiter::None => "»",
            };
            self.word(close);
        }
        fn ident(&mut self, name: &str, raw: bool, span: u32) -> Result<(), String> {
            let raw = if raw { "r#" } else { "" };
            self.word(&format!("{raw}{name}{}", span_text(span)));
            Ok(())
        }
        fn punct(&mut self, ch: char, joint: bool, span: u32) {
            let joint = if joint { "~" } else { "" };
            self.word(&format!("{ch}{joint}{}", span_text(span)));
        }
        fn literal(&mut self, text: &str, span: u32) -> Result<(), String> {
            self.word(&format!("L:{text}{}", span_text(span)));
            Ok(())
        }
        fn string(&mut self, value: &str, span: u32) {
            self.word(&format!("S:{value}{}", span_text(span)));
        }
        fn reference(&mut self, index: u32) {
            self.word(&format!("ref:{index}"));
        }
        fn respan(&mut self, index: u32, span: u32) -> Result<(), String> {
            self.word(&format!("respan:{index}{}", span_text(span)));
            Ok(())
        }
    }

    /// Reads an output buffer as the fixtures state answers: the records, "error: " and the core's
    /// message, or "bad: " and what is malformed.
    pub fn answer(buf: &[u8], table_len: usize) -> String {
        let mut p = Printer::default();
        match parse_output(buf).and_then(|body| decode_stream(body, table_len, &mut p)) {
            Ok(()) => p.out,
            Err(e) => match e.strip_prefix("internal error: malformed output from the core: ") {
                Some(what) => format!("bad: {what}"),
                None => format!("error: {e}"),
            },
        }
    }

    #[test]
    fn decodes_the_output_fixtures() {
        for f in fixtures::outputs() {
            assert_eq!(answer(&f.bytes, f.table_len), f.answer, "{}", f.name);
        }
    }

    // The characters `Punct::new` accepts are the core's punctuation characters.
    #[test]
    fn punctuation_is_the_cores() {
        let table = include_str!("platform/token/punct.def");
        let listed: Vec<u8> = table
            .lines()
            .filter_map(|l| l.trim().strip_prefix("VI_PUNCT('"))
            .map(|rest| match rest.as_bytes() {
                [b'\\', c, ..] => *c,
                [c, ..] => *c,
                [] => unreachable!(),
            })
            .collect();
        for c in 0..=255u8 {
            assert_eq!(is_punct_char(c), listed.contains(&c), "{:?}", c as char);
        }
    }
}
