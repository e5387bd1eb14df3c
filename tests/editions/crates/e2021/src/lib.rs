//! Edition 2021 code: `gen` is still a name, C strings and raw lifetimes exist, prefixes on
//! literals are reserved (so a word and a literal keep a space), and `#` glued to a string is two
//! tokens still.

use std::ffi::CStr;

/// `gen` as a function, a field, a variable, a lifetime and a label.
pub fn gen(seed: u32) -> u32 {
    seed.rotate_left(5) ^ 0x9e37_79b9
}

pub struct Generator<'gen> {
    pub gen: u32,
    pub table: &'gen [u32],
}

impl<'gen> Generator<'gen> {
    pub fn step(&mut self) -> u32 {
        let gen = gen(self.gen);
        self.gen = gen;
        'gen: for (i, t) in self.table.iter().enumerate() {
            if *t == gen {
                self.gen = i as u32;
                break 'gen;
            }
        }
        self.gen
    }
}

/// A let chain is 2024's; here nested `if let`s say the same.
pub fn both(a: Option<u8>, b: Option<u8>) -> Option<u16> {
    if let Some(a) = a {
        if let Some(b) = b {
            return Some(u16::from(a) + u16::from(b));
        }
    }
    None
}

/// C strings, and a raw lifetime named after a keyword.
pub const NAME: &CStr = c"editions";
pub const RAW: &CStr = cr"no \escapes";

pub struct Slot<'r#fn> {
    pub value: &'r#fn str,
}

pub fn pick<'r#fn>(slot: &Slot<'r#fn>) -> &'r#fn str {
    slot.value
}

/// Tokens the lexer reads by edition: `k #x` and `m "x"` must keep their space; `#"x"#` is three
/// tokens until 2024.
macro_rules! count_tokens {
    () => { 0usize };
    ($head:tt $($tail:tt)*) => { 1usize + count_tokens!($($tail)*) };
}

pub const SPACED: usize = count_tokens!(k #x m "x");
pub const GUARDED: usize = count_tokens!(#"x"# ###);
const _: () = assert!(SPACED == 5 && GUARDED == 6);

/// Disjoint closure captures and the 2021 prelude.
pub struct Point {
    pub x: Vec<u8>,
    pub y: Vec<u8>,
}

pub fn lengths(p: &mut Point) -> (usize, usize) {
    let mut grow_x = || p.x.push(1);
    let y_len = p.y.len();
    grow_x();
    (p.x.len(), y_len)
}

pub fn small(n: i64) -> Option<u8> {
    u8::try_from(n).ok()
}

pub fn pairs() -> Vec<(u8, char)> {
    [1u8, 2, 3].into_iter().zip(['a', 'b', 'c']).collect()
}
