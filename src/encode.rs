//! Encoding of the compiler's two token streams into the input buffer, and the table of the token
//! trees visited, which gives every input token its span handle.

use crate::format::*;
use proc_macro::{Delimiter, Spacing, TokenStream, TokenTree};
use std::fmt::Display;

/// Encodes both streams, pushing every token tree visited (in pre-order) onto `table`.
pub fn encode_input(
    args: TokenStream,
    item: TokenStream,
    table: &mut Vec<TokenTree>,
) -> Result<Vec<u8>, String> {
    let mut e = Encoder::new(test_hook_flags() | host_flags());
    encode_stream(args, &mut e, table)?;
    e.end_args();
    encode_stream(item, &mut e, table)?;
    let out = e.finish()?;
    if table.len() > MAX_INPUT_TOKENS {
        return Err("internal error: too many tokens".into());
    }
    Ok(out)
}

/// The core's test hooks, for the end-to-end test of the failure path only:
/// `VESPER_INSTRUMENT_TEST_FAIL=invariant` (or `alloc`) makes the core fail inside as a broken
/// internal invariant (or an exhausted heap) would. Unset, as always outside that test, it is 0.
fn test_hook_flags() -> u32 {
    match std::env::var_os("VESPER_INSTRUMENT_TEST_FAIL") {
        Some(v) if v == "invariant" => FLAG_FAIL_INVARIANT,
        Some(v) if v == "alloc" => FLAG_FAIL_ALLOC,
        _ => 0,
    }
}

/// `FLAG_CALL_SITE_BODY` when the compiler running the attribute is clippy's driver. Clippy checks
/// a function body whose braces come from the source as the user's own code, and some of its
/// lints would then take the attribute's code for the user's (a non-canonical `clone`, a closure's
/// effects unseen by `must_use_candidate`); it leaves a body at the call site alone, as any macro's.
/// Every other compiler gets the user's braces, which coverage instrumentation, debug information
/// and the documentation's source links need.
fn host_flags() -> u32 {
    static FLAGS: std::sync::OnceLock<u32> = std::sync::OnceLock::new();
    *FLAGS.get_or_init(|| {
        let driver = std::env::args_os().next();
        let stem = driver
            .as_deref()
            .map(std::path::Path::new)
            .and_then(|p| p.file_stem());
        if stem.is_some_and(|s| s == "clippy-driver") {
            FLAG_CALL_SITE_BODY
        } else {
            0
        }
    })
}

fn encode_stream(
    stream: TokenStream,
    e: &mut Encoder,
    table: &mut Vec<TokenTree>,
) -> Result<(), String> {
    // Open groups: the iterator of the enclosing stream and where this group's length goes.
    let mut open: Vec<(proc_macro::token_stream::IntoIter, usize)> = Vec::new();
    let mut iter = stream.into_iter();
    loop {
        let Some(tree) = iter.next() else {
            match open.pop() {
                Some((parent, field)) => {
                    e.close_group(field)?;
                    iter = parent;
                    continue;
                }
                None => return Ok(()),
            }
        };
        match &tree {
            TokenTree::Group(g) => {
                let field = e.open_group(match g.delimiter() {
                    Delimiter::Parenthesis => DELIM_PAREN,
                    Delimiter::Brace => DELIM_BRACE,
                    Delimiter::Bracket => DELIM_BRACKET,
                    Delimiter::None => DELIM_NONE,
                });
                let inner = g.stream().into_iter();
                open.push((std::mem::replace(&mut iter, inner), field));
            }
            TokenTree::Ident(i) => e.ident(i)?,
            TokenTree::Punct(p) => e.punct(p.as_char(), !matches!(p.spacing(), Spacing::Alone)),
            TokenTree::Literal(l) => e.literal(l)?,
        }
        table.push(tree);
    }
}

/// An input buffer being written: the header, the argument records, the item records.
///
/// Each record is written with as few calls as possible (a header in one `extend_from_slice`,
/// lengths patched by index): this runs for every input token, and cargo builds proc macros
/// unoptimised by default, where every call counts.
pub struct Encoder {
    out: Vec<u8>,
    args_end: usize,
}

impl Encoder {
    pub fn new(flags: u32) -> Self {
        let mut out = Vec::with_capacity(4096);
        out.extend_from_slice(INPUT_MAGIC);
        out.extend_from_slice(&VERSION.to_le_bytes());
        out.extend_from_slice(&flags.to_le_bytes());
        out.extend_from_slice(&[0; INPUT_HEADER_SIZE - FLAGS_AT - 4]);
        Encoder {
            out,
            args_end: INPUT_HEADER_SIZE,
        }
    }

    /// Writes a group's record; its content follows, then `close_group` with the returned field.
    pub fn open_group(&mut self, delim: u8) -> usize {
        let field = self.out.len() + 2;
        self.out.extend_from_slice(&[TAG_GROUP, delim, 0, 0, 0, 0]);
        field
    }

    pub fn close_group(&mut self, field: usize) -> Result<(), String> {
        patch_len_at(&mut self.out, field)
    }

    /// An identifier as the host prints it: `r#` marks it raw.
    pub fn ident(&mut self, text: impl Display) -> Result<(), String> {
        let field = self.out.len() + 2;
        self.out.extend_from_slice(&[TAG_IDENT, 0, 0, 0, 0, 0]);
        self.write(text);
        patch_len_at(&mut self.out, field)?;
        let (out, text) = (&mut self.out, field + 4);
        if out.len() > text + 1 && out[text] == b'r' && out[text + 1] == b'#' {
            out[field - 1] = RAW;
        }
        Ok(())
    }

    pub fn punct(&mut self, ch: char, joint: bool) {
        let spacing = if joint { JOINT } else { 0 };
        self.out.extend_from_slice(&[TAG_PUNCT, spacing, ch as u8]);
    }

    pub fn literal(&mut self, text: impl Display) -> Result<(), String> {
        let field = self.out.len() + 1;
        self.out.extend_from_slice(&[TAG_LITERAL, 0, 0, 0, 0]);
        self.write(text);
        patch_len_at(&mut self.out, field)
    }

    /// Ends the argument records; the item's follow.
    pub fn end_args(&mut self) {
        self.args_end = self.out.len();
    }

    pub fn finish(mut self) -> Result<Vec<u8>, String> {
        let too_large = |_| "internal error: input too large".to_string();
        let n_args = u32::try_from(self.args_end - INPUT_HEADER_SIZE).map_err(too_large)?;
        let n_item = u32::try_from(self.out.len() - self.args_end).map_err(too_large)?;
        self.out[ARGS_LEN_AT..ARGS_LEN_AT + 4].copy_from_slice(&n_args.to_le_bytes());
        self.out[ITEM_LEN_AT..ITEM_LEN_AT + 4].copy_from_slice(&n_item.to_le_bytes());
        Ok(self.out)
    }

    // `Display` output straight into the buffer, without an intermediate `String`.
    fn write(&mut self, text: impl Display) {
        use std::fmt::Write;
        struct ByteWriter<'a>(&'a mut Vec<u8>);
        impl Write for ByteWriter<'_> {
            fn write_str(&mut self, s: &str) -> std::fmt::Result {
                self.0.extend_from_slice(s.as_bytes());
                Ok(())
            }
        }
        let _ = write!(ByteWriter(&mut self.out), "{text}");
    }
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

#[cfg(test)]
pub mod tests {
    //! The encoder against the shared input fixtures. The compiler's token types only work inside
    //! a macro invocation, so the tokens come from the fixtures' notation instead.
    use super::*;
    use crate::fixtures;

    /// Encodes a stream in the notation of the fixtures (see wire_fixtures.inc).
    pub fn encode_notation(e: &mut Encoder, text: &str) {
        let mut open = Vec::new();
        for w in text.split_whitespace() {
            let delim = match w {
                "(" => Some(DELIM_PAREN),
                "{" => Some(DELIM_BRACE),
                "[" => Some(DELIM_BRACKET),
                "«" => Some(DELIM_NONE),
                _ => None,
            };
            let first = w.as_bytes()[0];
            if let Some(d) = delim {
                open.push(e.open_group(d));
            } else if matches!(w, ")" | "}" | "]" | "»") {
                e.close_group(open.pop().expect("balanced")).unwrap();
            } else if let Some(lit) = w.strip_prefix("L:") {
                e.literal(lit).unwrap();
            } else if first >= 0x80 || first == b'_' || first.is_ascii_alphabetic() {
                e.ident(w).unwrap();
            } else {
                e.punct(first as char, w.len() == 2 && w.ends_with('~'));
            }
        }
        assert!(open.is_empty(), "unbalanced: {text}");
    }

    #[test]
    fn encodes_the_input_fixtures() {
        for f in fixtures::inputs() {
            let mut e = Encoder::new(0);
            encode_notation(&mut e, &f.args);
            e.end_args();
            encode_notation(&mut e, &f.item);
            let bytes = e.finish().unwrap();
            assert_eq!(fixtures::hex(&bytes), fixtures::hex(&f.bytes), "{}", f.name);
        }
    }

    #[test]
    fn record_sizes_are_the_wire_tables() {
        // The fixed part of each input record: a token with empty text.
        for (kind, name, args) in crate::format::tests::wire_rows() {
            if kind != "TAG" || args[1] == "0" {
                continue;
            }
            let mut e = Encoder::new(0);
            match name.as_str() {
                "Group" => {
                    let field = e.open_group(DELIM_PAREN);
                    e.close_group(field).unwrap();
                }
                "Ident" => e.ident("").unwrap(),
                "Punct" => e.punct('+', false),
                "Literal" => e.literal("").unwrap(),
                other => panic!("an input record the encoder does not write: {other}"),
            }
            let size = e.finish().unwrap().len() - INPUT_HEADER_SIZE;
            assert_eq!(size.to_string(), args[1], "{name}");
        }
    }
}
