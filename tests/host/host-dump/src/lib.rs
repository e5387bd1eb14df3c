//! `host_dump::dump!("in.rs", "out.tokens")` lexes the text of `in.rs` with the compiler's own
//! tokenizer (`TokenStream::from_str`) and writes its token trees to `out.tokens` in the listing
//! format of `vesper-expand tokens` (see cli/tokens.cc), with every position `0:0`: tokens made by
//! `from_str` carry no source position. The invocation expands to nothing.
//!
//! The file is read as the compiler reads a source file: a byte order mark and a CRLF line end are
//! dropped, and so is a first line that is a shebang.
//!
//! `out.tokens.pending` exists while a file is being lexed: the compiler ends the whole compilation
//! on a file it cannot lex, and the marker tells the driver which file that was.

extern crate proc_macro;

use proc_macro::{Delimiter, Spacing, TokenStream, TokenTree};
use std::fmt::Write;
use std::str::FromStr;

#[proc_macro]
pub fn dump(input: TokenStream) -> TokenStream {
    let paths: Vec<String> = input
        .into_iter()
        .filter_map(|t| match t {
            TokenTree::Literal(l) => Some(unquote(&l.to_string())),
            _ => None,
        })
        .collect();
    let [source, out] = &paths[..] else {
        panic!("usage: dump!(\"in.rs\", \"out.tokens\")")
    };
    let text = std::fs::read_to_string(source).unwrap_or_else(|e| panic!("{source}: {e}"));
    let pending = format!("{out}.pending");
    std::fs::write(&pending, "").unwrap();
    let listing = match TokenStream::from_str(&as_compiled(&text)) {
        Ok(stream) => {
            let mut s = String::new();
            list(stream, 0, &mut s);
            s
        }
        Err(e) => format!("error: {e}\n"),
    };
    std::fs::write(out, listing).unwrap();
    std::fs::remove_file(&pending).unwrap();
    TokenStream::new()
}

// The driver writes plain paths; only `\\` and `\"` need undoing.
fn unquote(lit: &str) -> String {
    lit.trim_matches('"')
        .replace("\\\"", "\"")
        .replace("\\\\", "\\")
}

fn as_compiled(text: &str) -> String {
    let mut t = text
        .strip_prefix('\u{feff}')
        .unwrap_or(text)
        .replace("\r\n", "\n");
    // A shebang is a first line starting with `#!` that does not open an inner attribute.
    if let Some(rest) = t.strip_prefix("#!") {
        if !rest.trim_start().starts_with('[') {
            let end = t.find('\n').unwrap_or(t.len());
            t.replace_range(..end, "");
        }
    }
    t
}

fn list(stream: TokenStream, depth: usize, out: &mut String) {
    let indent = "  ".repeat(depth);
    for tree in stream {
        match tree {
            TokenTree::Group(g) => {
                let (open, close) = match g.delimiter() {
                    Delimiter::Parenthesis => ("(", ")"),
                    Delimiter::Brace => ("{", "}"),
                    Delimiter::Bracket => ("[", "]"),
                    Delimiter::None => ("none", "none"),
                };
                let _ = writeln!(out, "{indent}open - 0:0 {open}");
                list(g.stream(), depth + 1, out);
                let _ = writeln!(out, "{indent}close - 0:0 {close}");
            }
            TokenTree::Ident(i) => {
                let _ = writeln!(out, "{indent}ident - 0:0 {}", escape(&i.to_string()));
            }
            TokenTree::Punct(p) => {
                let spacing = if p.spacing() == Spacing::Joint {
                    "joint"
                } else {
                    "alone"
                };
                let _ = writeln!(out, "{indent}punct {spacing} 0:0 {}", p.as_char());
            }
            TokenTree::Literal(l) => {
                let _ = writeln!(out, "{indent}lit - 0:0 {}", escape(&l.to_string()));
            }
        }
    }
}

// The listing's escapes: `\`, line feed, carriage return, tab, other ASCII control characters.
fn escape(text: &str) -> String {
    let mut s = String::with_capacity(text.len());
    for c in text.chars() {
        match c {
            '\\' => s.push_str("\\\\"),
            '\n' => s.push_str("\\n"),
            '\r' => s.push_str("\\r"),
            '\t' => s.push_str("\\t"),
            c if (c as u32) < 0x20 || c as u32 == 0x7f => {
                let _ = write!(s, "\\u{{{:x}}}", c as u32);
            }
            c => s.push(c),
        }
    }
    s
}
