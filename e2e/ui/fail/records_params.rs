// A parameter that cannot be recorded is reported once, at the parameter, saying what to do.
use vesper_instrument::instrument;

struct NoDbg;

// Not the standard `String`: a type of that name is recorded by value.
struct String;

#[instrument]
fn no_debug(a: u8, b: &str, x: NoDbg, c: u8) {}

#[instrument]
fn by_value(s: String) {}

struct Service;

impl Service {
    #[instrument]
    fn method(&self) {}
}

// Written by a declarative macro: the parameter is the macro caller's token.
macro_rules! traced {
    ($name:ident($arg:ident: $ty:ty)) => {
        #[instrument]
        fn $name($arg: $ty) {}
    };
}
traced!(from_macro(y: NoDbg));

fn main() {}
