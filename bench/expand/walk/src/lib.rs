//! `#[instrument(...)]` that changes nothing: it visits every token tree of the arguments and of the
//! item through the `proc_macro` interface, descending into groups, and builds a new stream of the
//! same tokens (each group rebuilt with its delimiter and span). It is the floor under the cost of any
//! attribute that looks at its input.

extern crate proc_macro;

use proc_macro::{Group, TokenStream, TokenTree};

fn rebuild(stream: TokenStream) -> TokenStream {
    stream
        .into_iter()
        .map(|tree| match tree {
            TokenTree::Group(g) => {
                let mut copy = Group::new(g.delimiter(), rebuild(g.stream()));
                copy.set_span(g.span());
                TokenTree::Group(copy)
            }
            leaf => leaf,
        })
        .collect()
}

#[proc_macro_attribute]
pub fn instrument(args: TokenStream, item: TokenStream) -> TokenStream {
    // The arguments are read like the item, and dropped.
    let _ = rebuild(args);
    rebuild(item)
}
