//! `#[instrument]` for the `vesper` diagnostics framework.
//!
//! This crate is a thin shim: the attribute's logic lives in a C++ core (built by `build.rs`) that is
//! reached through one C function. The shim encodes the compiler's two token streams into one byte
//! buffer, calls the core, and decodes the token stream it answers with. Its modules mirror the
//! core's side of the bridge (`src/platform/bridge/`): `format` holds the numbers of the wire
//! format (`wire.def`), `encode` writes the input, `ffi` makes the call, `decode` checks and
//! reads the output, and `tokens` builds the compiler's token trees from it.
//!
//! # Wire format
//!
//! All integers are little-endian `u32` unless said otherwise; the numbers named here are in
//! `src/platform/bridge/wire.def`. A span handle is a `u32`; `SPAN_CALL_SITE` is
//! `Span::call_site()`.
//!
//! Input (shim to core): the header `INPUT_MAGIC`, `VERSION`, flags (`FLAG_CALL_SITE_BODY` under
//! clippy's driver; `FLAG_FAIL_INVARIANT` and `FLAG_FAIL_ALLOC` are test hooks of the core, set only
//! through `VESPER_INSTRUMENT_TEST_FAIL`),
//! the byte length of the argument records, the byte length of the item records, then the records
//! of the arguments and those of the item. A record, in pre-order:
//!
//! | tag     | layout after the `u8` tag                                                 |
//! |---------|---------------------------------------------------------------------------|
//! | group   | `u8` delimiter (`DELIM_PAREN`, ...), `u32` content bytes                  |
//! | ident   | `u8` raw (0 or `RAW`), `u32` len, the text as printed (`r#` included when raw) |
//! | punct   | `u8` spacing (0 alone, `JOINT`), `u8` the ASCII character                 |
//! | literal | `u32` len, the literal's source text                                      |
//!
//! Spans are not sent. The shim keeps every token tree it visits, arguments first, in a table; the
//! i-th one (0-based) has the handle `((i + 1) << SPAN_INDEX_SHIFT) | part`, with the part
//! `SPAN_WHOLE` for its `span()`, `SPAN_OPEN` for a group's `span_open()` and `SPAN_CLOSE` for its
//! `span_close()`.
//!
//! Output (core to shim), in the one buffer the core asks for through the `alloc` callback: the
//! header `OUTPUT_MAGIC`, `VERSION`, status (`STATUS_OK`, or `STATUS_INTERNAL_ERROR`); for an
//! error a `u32` length and the UTF-8 message; when ok the records of one token stream:
//!
//! | tag       | layout after the `u8` tag                                             |
//! |-----------|-----------------------------------------------------------------------|
//! | group     | `u8` delimiter, `u32` span, `u32` content bytes                       |
//! | ident     | `u8` raw, `u32` span, `u32` len, the name without `r#`                |
//! | punct     | `u8` spacing, `u8` character, `u32` span                              |
//! | literal   | `u32` span, `u32` len, source text (parsed with `Literal::from_str`)  |
//! | string    | `u32` span, `u32` len, the value (built with `Literal::string`)       |
//! | reference | `u32` index of an input token: that very token tree, re-emitted       |
//! | respan    | `u32` index of an input group, `u32` span: that group, given the span |
//!
//! A respan keeps a group's content in the compiler's own stream: only there do the invisible
//! groups of `$e:expr` fragments keep their grouping (rebuilt, `v * $e` with `$e = 1 + 2` would
//! read `v * 1 + 2`; a fragment sent back by reference into a rebuilt group is flattened too).
//! Where no such stream holds a fragment, the core writes it as a parenthesis group instead.
//!
//! Every buffer is validated: lengths within their enclosing record, known tags and values, span
//! handles and references inside the table, every byte read. A malformed buffer is an internal error
//! with a message. Byte fixtures of both buffers (`src/platform/bridge/wire_fixtures.inc`) are
//! decoded and compared by the tests of both sides.

extern crate proc_macro;

mod decode;
mod encode;
mod ffi;
#[cfg(test)]
mod fixtures;
mod format;
mod tokens;

use proc_macro::TokenStream;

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
    let input = encode::encode_input(args, item, &mut table)?;
    let output = ffi::call(&input)?;
    let body = decode::parse_output(&output)?;
    let mut builder = tokens::Builder::new(&table);
    decode::decode_stream(body, table.len(), &mut builder)?;
    Ok(builder.finish())
}
