//! `#[instrument(...)]` written the common way: the item is parsed as a function with `syn` and
//! printed back with `quote`, unchanged. It is the floor under the cost of an attribute built on a
//! general-purpose syntax library.

extern crate proc_macro;

use proc_macro::TokenStream;
use quote::quote;
use syn::{parse_macro_input, ItemFn};

#[proc_macro_attribute]
pub fn instrument(_args: TokenStream, item: TokenStream) -> TokenStream {
    let function = parse_macro_input!(item as ItemFn);
    quote!(#function).into()
}
