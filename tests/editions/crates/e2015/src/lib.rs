//! Edition 2015 code: `async`, `await`, `dyn` and `try` are names, trait methods may leave out
//! parameter patterns, and paths start at the crate root. Words glued to literals and to `#` are
//! separate tokens, as in 2018.

pub mod net {
    pub struct Conn {
        pub async: bool,
        pub dyn: u8,
    }

    pub fn await(c: &Conn) -> bool {
        c.async
    }

    pub fn try(n: u8) -> Option<u8> {
        n.checked_add(1)
    }
}

pub trait Handler {
    fn handle(&self, u8, &str) -> bool;
    fn name(&self) -> &'static str {
        "handler"
    }
}

pub struct Echo;

impl Handler for Echo {
    fn handle(&self, code: u8, text: &str) -> bool {
        code as usize == text.len()
    }
}

pub fn run() -> bool {
    let async = ::net::Conn { async: true, dyn: 3 };
    let dyn = ::net::await(&async);
    let gen = ::net::try(async.dyn);
    dyn && gen.is_some() && Echo.handle(1, "x")
}

pub fn trait_object(h: &Box<Handler>) -> &'static str {
    h.name()
}

pub fn in_range(n: u8) -> bool {
    match n {
        0...9 => true,
        _ => false,
    }
}

macro_rules! count_tokens {
    () => { 0usize };
    ($head:tt $($tail:tt)*) => { 1usize + count_tokens!($($tail)*) };
}

pub const PREFIXED: usize = count_tokens!(k#x c"y" 'r#a);
const _: () = assert!(PREFIXED == 8);
