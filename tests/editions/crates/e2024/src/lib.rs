//! Edition 2024 code: what the edition changed in the lexer and the parser (`gen` reserved, let
//! chains, guarded strings reserved), and the forms recent compilers added beside it.

use std::collections::HashMap;
use std::ffi::CStr;
use std::fmt::Debug;

/// `gen` is a keyword now; a name needs the raw form.
pub fn r#gen(seed: u64) -> u64 {
    seed.wrapping_mul(6364136223846793005).wrapping_add(1442695040888963407)
}

pub struct Rng {
    pub r#gen: u64,
}

impl Rng {
    pub fn next(&mut self) -> u64 {
        self.r#gen = r#gen(self.r#gen);
        self.r#gen >> 33
    }
}

/// Let chains, in `if` and `while`, with `else if` and patterns that bind.
pub fn first_even_pair(map: &HashMap<String, Vec<i64>>, key: &str) -> Option<(i64, i64)> {
    if let Some(values) = map.get(key)
        && let [a, b, ..] = values.as_slice()
        && a % 2 == 0
        && let Some(sum) = a.checked_add(*b)
    {
        Some((*a, sum))
    } else if let Some(values) = map.get("default") && !values.is_empty() {
        Some((values[0], values[0]))
    } else {
        None
    }
}

pub fn drain_until_zero(stack: &mut Vec<i32>) -> i32 {
    let mut total = 0;
    while let Some(top) = stack.pop()
        && top != 0
    {
        total += top;
    }
    total
}

/// C strings and raw C strings.
pub const GREETING: &CStr = c"hello, world";
pub const PATTERN: &CStr = cr#"a "quoted" \d+ pattern"#;

pub fn greeting_len() -> usize {
    GREETING.to_bytes().len() + PATTERN.count_bytes()
}

/// Raw lifetimes: a keyword as a lifetime name.
pub struct Window<'r#gen> {
    pub data: &'r#gen [u8],
}

impl<'r#gen> Window<'r#gen> {
    pub fn split(&self, at: usize) -> (&'r#gen [u8], &'r#gen [u8]) {
        self.data.split_at(at.min(self.data.len()))
    }
}

// `unsafe extern` blocks, `safe` items in them, and unsafe attributes.
unsafe extern "C" {
    pub safe fn abs(x: i32) -> i32;
    pub unsafe fn strlen(s: *const std::ffi::c_char) -> usize;
}

#[unsafe(no_mangle)]
pub extern "C" fn editions_e2024_answer() -> i32 {
    abs(-42)
}

pub fn c_len(s: &CStr) -> usize {
    // SAFETY: `s` ends in a NUL.
    unsafe { strlen(s.as_ptr()) }
}

/// Precise capturing, `impl Trait` in traits, async functions in traits, async closures.
pub fn evens<'a>(xs: &'a [u32], min: u32) -> impl Iterator<Item = u32> + use<'a> {
    xs.iter().copied().filter(move |x| x % 2 == 0 && *x >= min)
}

#[allow(async_fn_in_trait)]
pub trait Source {
    fn items(&self) -> impl Iterator<Item = u8>;
    async fn fetch(&self, key: u8) -> Option<u8>;
}

pub struct Bytes(pub Vec<u8>);

impl Source for Bytes {
    fn items(&self) -> impl Iterator<Item = u8> {
        self.0.iter().copied()
    }
    async fn fetch(&self, key: u8) -> Option<u8> {
        self.0.iter().copied().find(|b| *b == key)
    }
}

pub async fn fetch_all(src: &impl Source, keys: &[u8]) -> Vec<u8> {
    let fetch = async |k: u8| src.fetch(k).await.unwrap_or(0);
    let mut out = Vec::new();
    for k in keys {
        out.push(fetch(*k).await);
    }
    out
}

/// Raw borrows, inline const, labeled blocks, let-else, exclusive range patterns.
pub fn field_addr(pair: &mut (u8, u16)) -> (*const u8, *mut u16) {
    (&raw const pair.0, &raw mut pair.1)
}

pub fn classify(n: u32) -> &'static str {
    const LIMIT: u32 = const { 1 << 10 };
    let kind = 'found: {
        if n == 0 {
            break 'found "zero";
        }
        match n {
            1..10 => "small",
            10..LIMIT => "medium",
            _ => "large",
        }
    };
    kind
}

pub fn parse_pair(s: &str) -> Option<(i32, i32)> {
    let Some((a, b)) = s.split_once(',') else {
        return None;
    };
    let (Ok(a), Ok(b)) = (a.trim().parse(), b.trim().parse()) else {
        return None;
    };
    Some((a, b))
}

/// Associated type bounds and trait upcasting.
pub fn sum_all<I: IntoIterator<Item: Into<i64> + Copy>>(items: I) -> i64 {
    items.into_iter().map(Into::into).sum()
}

pub trait Named: Debug {
    fn name(&self) -> String;
}

pub fn as_debug(x: &dyn Named) -> &dyn Debug {
    x
}

/// Guarded strings are reserved, so tokens that look like one keep a space.
macro_rules! count_tokens {
    () => { 0usize };
    ($head:tt $($tail:tt)*) => { 1usize + count_tokens!($($tail)*) };
}

pub const SPACED: usize = count_tokens!(# "x" # # #);
const _: () = assert!(SPACED == 5);
pub const EXPR_2021: usize = {
    macro_rules! old_expr {
        ($e:expr_2021) => {
            $e
        };
    }
    old_expr!(3)
};
