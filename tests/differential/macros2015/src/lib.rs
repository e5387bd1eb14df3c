//! Functions that this crate's own `macro_rules!` write, in the shapes real crates' macros give
//! them: one impl per type (`$t:ty`), `$(#[$meta])*` and `$vis` before `fn`, names from `$name`,
//! receivers written `&$self`, bodies passed as `$body:block`, repetitions, `$crate` paths, and
//! exported macros that the integration tests and doc tests call from crates of their own.
#![allow(dead_code)]

use std::fmt;

/// A number type that `impl_number!` gives its methods.
pub trait Number: Copy {
    fn twice(self) -> Self;
    fn describe(&self) -> String;
    /// Written with a function nested in the method.
    fn is_zero(&self) -> bool;
}

macro_rules! impl_number {
    ($($(#[$meta:meta])* $t:ty),*) => {$(
        impl Number for $t {
            $(#[$meta])*
            #[inline]
            fn twice(self) -> Self {
                self * 2
            }
            $(#[$meta])*
            fn describe(&self) -> String {
                format!("{}: {}", stringify!($t), self)
            }
            fn is_zero(&self) -> bool {
                fn zero() -> $t {
                    0
                }
                *self == zero()
            }
        }
    )*};
}

impl_number!(u8, #[allow(clippy::cast_possible_truncation)] u32, #[doc = "Signed."] i64);

/// Fields and their getters: `$vis fn $field(&self)`, each with its own attributes.
macro_rules! getters {
    ($name:ident { $($(#[$m:meta])* $vis:vis $field:ident: $t:ty),* $(,)* }) => {
        #[derive(Debug, Default)]
        pub struct $name {
            $($field: $t),*
        }

        impl $name {
            $(
                $(#[$m])*
                $vis fn $field(&self) -> &$t {
                    &self.$field
                }
            )*
        }
    };
}

getters!(Config {
    /// The name.
    pub name: String,
    #[inline]
    pub(crate) retries: u32,
    verbose: bool,
});

/// A counter whose methods `by_receiver!` writes with the receiver the call names.
#[derive(Debug, Default)]
pub struct Counter {
    count: u32,
}

macro_rules! by_receiver {
    ($($name:ident(&$self:ident) -> $t:ty $body:block)*) => {
        $(pub fn $name(&$self) -> $t $body)*
    };
}

impl Counter {
    by_receiver! {
        doubled(&self) -> u32 { self.count * 2 }
        label(&self) -> String { format!("count {}", self.count) }
    }

    pub fn bump(&mut self) -> &mut Self {
        self.count += 1;
        self
    }
}

/// A whole function as its call writes it: visibility, parameters, return type and `$body:block`.
macro_rules! function {
    ($(#[$m:meta])* $vis:vis fn $name:ident($($arg:ident: $t:ty),*) -> $ret:ty $body:block) => {
        $(#[$m])*
        $vis fn $name($($arg: $t),*) -> $ret $body
    };
}

function!(pub fn add(a: u32, b: u32) -> u32 { a + b });
function!(
    /// Returns early from inside the block that the call passes.
    pub fn first_or_zero(x: Option<u8>) -> u8 {
        match x {
            Some(v) => v,
            None => return 0,
        }
    }
);
function!(pub(crate) fn unit(_x: u8) -> () {});

/// A table of constants, one function each, and a lookup written by the same repetition.
macro_rules! table {
    ($($name:ident = $v:expr;)*) => {
        $(pub fn $name() -> u8 { $v })*

        pub fn lookup(name: &str) -> Option<u8> {
            match name {
                $(stringify!($name) => Some($name()),)*
                _ => None,
            }
        }
    };
}

table! {
    one = 1;
    two = 2;
}

/// Functions with generics and a where clause, an `unsafe fn`, a trait with a provided method.
macro_rules! generic {
    ($t:ident) => {
        pub fn largest<$t: PartialOrd + Copy>(items: &[$t]) -> Option<$t>
        where
            $t: fmt::Debug,
        {
            let mut best = *items.first()?;
            for &item in items {
                if item > best {
                    best = item;
                }
            }
            Some(best)
        }

        /// # Safety
        /// `p` points at a valid value.
        pub unsafe fn read<$t: Copy>(p: *const $t) -> $t {
            *p
        }

        pub trait Shape {
            fn sides(&self) -> u32;
            fn describe(&self) -> String {
                format!("{} sides", self.sides())
            }
        }

        pub const fn not_instrumented() -> u8 {
            3
        }

        pub type Callback = fn(u32) -> u32;
    };
}

generic!(T);

/// A value that `wrapped!` builds through `$crate`.
#[derive(Debug, PartialEq)]
pub struct Wrapper(pub u32);

impl fmt::Display for Wrapper {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(f, "<{}>", self.0)
    }
}

/// Writes a function returning a constant of its type.
///
/// ```
/// #[macro_use]
/// extern crate vesper_diff_macros2015;
///
/// constant!(
///     /// The answer.
///     pub fn answer() -> u32 = 42
/// );
///
/// fn main() {
///     assert_eq!(answer(), 42);
/// }
/// ```
#[macro_export]
macro_rules! constant {
    ($(#[$m:meta])* $vis:vis fn $name:ident() -> $t:ty = $e:expr) => {
        $(#[$m])*
        $vis fn $name() -> $t {
            $e
        }
    };
}

/// Writes a function returning a `Wrapper`, named through `$crate`.
///
/// ```
/// #[macro_use]
/// extern crate vesper_diff_macros2015;
///
/// wrapped!(seven, 7);
///
/// fn main() {
///     assert_eq!(seven().0, 7);
/// }
/// ```
#[macro_export]
macro_rules! wrapped {
    ($name:ident, $v:expr) => {
        pub fn $name() -> $crate::Wrapper {
            $crate::Wrapper($v)
        }
    };
}

constant!(pub fn limit() -> usize = 16);
wrapped!(wrapped_here, 5);

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn numbers() {
        assert_eq!(3u8.twice(), 6);
        assert_eq!(4u32.twice(), 8);
        assert_eq!((-5i64).twice(), -10);
        assert_eq!(7u32.describe(), "u32: 7");
        assert!(0u8.is_zero() && !1i64.is_zero());
    }

    #[test]
    fn getters() {
        let c = Config { name: "x".to_string(), retries: 3, verbose: true };
        assert_eq!((c.name().as_str(), *c.retries(), *c.verbose()), ("x", 3, true));
    }

    #[test]
    fn receivers() {
        let mut c = Counter::default();
        c.bump().bump();
        assert_eq!((c.doubled(), c.label()), (4, "count 2".to_string()));
    }

    #[test]
    fn functions() {
        assert_eq!(add(2, 3), 5);
        assert_eq!((first_or_zero(Some(9)), first_or_zero(None)), (9, 0));
        unit(1);
        assert_eq!((one(), two(), lookup("two"), lookup("three")), (1, 2, Some(2), None));
    }

    #[test]
    fn generics() {
        struct Square;
        impl Shape for Square {
            fn sides(&self) -> u32 {
                4
            }
        }
        assert_eq!(largest(&[3, 9, 2]), Some(9));
        assert_eq!(largest::<u8>(&[]), None);
        assert_eq!(unsafe { read(&5u16) }, 5);
        assert_eq!(Square.describe(), "4 sides");
        assert_eq!(not_instrumented(), 3);
        let double: Callback = |x| x * 2;
        assert_eq!(double(4), 8);
    }

    #[test]
    fn exported() {
        assert_eq!(limit(), 16);
        assert_eq!(wrapped_here(), Wrapper(5));
        assert_eq!(wrapped_here().to_string(), "<5>");
    }
}
