//! Building the compiler's token trees from the decoded output: the sink of a real call.

use crate::decode::Sink;
use crate::format::{span_target, SPAN_CALL_SITE_AT, SPAN_CLOSE, SPAN_OPEN};
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::str::FromStr;

/// Builds the compiler's token trees from the decoded output.
pub struct Builder<'a> {
    table: &'a [TokenTree],
    // Enclosing groups: delimiter, span and the trees collected so far outside this group.
    open: Vec<(Delimiter, u32, Vec<TokenTree>)>,
    trees: Vec<TokenTree>,
}

impl<'a> Builder<'a> {
    pub fn new(table: &'a [TokenTree]) -> Self {
        Builder {
            table,
            open: Vec::new(),
            trees: Vec::new(),
        }
    }

    // Handles are validated by the decoder before they get here.
    fn span(&self, h: u32) -> Span {
        let Some((index, part)) = span_target(h) else {
            return Span::call_site();
        };
        let tree = &self.table[index];
        match (tree, part) {
            (_, SPAN_CALL_SITE_AT) => Span::call_site().located_at(tree.span()),
            (TokenTree::Group(g), SPAN_OPEN) => g.span_open(),
            (TokenTree::Group(g), SPAN_CLOSE) => g.span_close(),
            _ => tree.span(),
        }
    }

    pub fn finish(self) -> TokenStream {
        self.trees.into_iter().collect()
    }
}

impl Sink for Builder<'_> {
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
