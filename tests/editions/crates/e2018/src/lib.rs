//! Edition 2018 code: `async`, `await`, `dyn` and `try` are keywords; `gen` is a name; C strings
//! and raw lifetimes do not exist, so `c"x"` is a word and a string and `'r#a` is `'r`, `#`, `a`;
//! a word glued to a literal is two tokens.

use std::fmt::Display;

pub async fn double(x: u32) -> u32 {
    x * 2
}

pub async fn quadruple(x: u32) -> u32 {
    double(double(x).await).await
}

pub fn describe(items: &[Box<dyn Display>]) -> String {
    items.iter().map(|i| i.to_string()).collect::<Vec<_>>().join(", ")
}

/// `try` is reserved: a name needs the raw form. `gen` is an ordinary name.
pub fn r#try(s: &str) -> Result<i32, std::num::ParseIntError> {
    s.parse()
}

pub fn gen(n: usize) -> Vec<usize> {
    let gen = (0..n).collect();
    gen
}

pub struct Gen<'gen> {
    pub buf: &'gen mut Vec<u8>,
}

/// The tokens of a macro call: each pair is one word and one literal, and the lifetime `'r`
/// before `#` and `a` makes three trees.
macro_rules! word_and_literal {
    ($($w:ident $l:literal)*) => {
        &[$((stringify!($w), $l)),*]
    };
}

pub const PAIRS: &[(&str, &str)] = word_and_literal!(c"x" z"y" rb"z" match"w");

macro_rules! count_tokens {
    () => { 0usize };
    ($head:tt $($tail:tt)*) => { 1usize + count_tokens!($($tail)*) };
}

pub const RAW_LIFETIME: usize = count_tokens!('r#a);
pub const PREFIXED: usize = count_tokens!(k#x f'c' #"g"#);
const _: () = assert!(RAW_LIFETIME == 3 && PREFIXED == 8);

/// A let chain is 2024's; `&&` between two conditions without `let` is fine.
pub fn ready(a: Option<u8>, flag: bool) -> bool {
    if let Some(x) = a {
        flag && x > 0
    } else {
        false
    }
}
