//! Field values: what a span or an event can record, and how each value is printed.
//!
//! Numbers, `bool` and the `NonZero*` types print with `Display`; `str` and `String` with `Debug`
//! (quoted). Anything else is recorded through [`debug`] or [`display`] (`?` and `%` in the macros).

use std::fmt;
use std::num::{
    NonZeroI128, NonZeroI16, NonZeroI32, NonZeroI64, NonZeroI8, NonZeroIsize, NonZeroU128,
    NonZeroU16, NonZeroU32, NonZeroU64, NonZeroU8, NonZeroUsize, Wrapping,
};

/// A value that can be recorded as a field.
pub trait Value {
    /// Writes the value as a record shows it.
    fn fmt_value(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result;

    /// True for [`Empty`]: the field is declared but holds nothing yet, so records leave it out.
    #[doc(hidden)]
    fn is_empty_field(&self) -> bool {
        false
    }
}

/// Records a value with its `Debug` form.
#[derive(Clone, Copy)]
pub struct DebugValue<T>(T);

/// Records a value with its `Display` form.
#[derive(Clone, Copy)]
pub struct DisplayValue<T>(T);

/// A field declared without a value; [`Span::record`](crate::Span::record) can fill it in later.
#[derive(Clone, Copy, Debug)]
pub struct Empty;

/// Wraps `value` so that it is recorded with its `Debug` form.
pub fn debug<T: fmt::Debug>(value: T) -> DebugValue<T> {
    DebugValue(value)
}

/// Wraps `value` so that it is recorded with its `Display` form.
pub fn display<T: fmt::Display>(value: T) -> DisplayValue<T> {
    DisplayValue(value)
}

impl<T: fmt::Debug> Value for DebugValue<T> {
    fn fmt_value(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Debug::fmt(&self.0, f)
    }
}

impl<T: fmt::Display> Value for DisplayValue<T> {
    fn fmt_value(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(&self.0, f)
    }
}

impl<T: fmt::Debug> fmt::Debug for DebugValue<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Debug::fmt(&self.0, f)
    }
}

impl<T: fmt::Display> fmt::Display for DisplayValue<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(&self.0, f)
    }
}

impl Value for Empty {
    fn fmt_value(&self, _: &mut fmt::Formatter<'_>) -> fmt::Result {
        Ok(())
    }

    fn is_empty_field(&self) -> bool {
        true
    }
}

macro_rules! display_values {
    ($($t:ty),* $(,)?) => {
        $(impl Value for $t {
            fn fmt_value(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                fmt::Display::fmt(self, f)
            }
        })*
    };
}

display_values!(
    bool,
    u8,
    i8,
    u16,
    i16,
    u32,
    i32,
    u64,
    i64,
    u128,
    i128,
    usize,
    isize,
    f32,
    f64,
    NonZeroU8,
    NonZeroI8,
    NonZeroU16,
    NonZeroI16,
    NonZeroU32,
    NonZeroI32,
    NonZeroU64,
    NonZeroI64,
    NonZeroU128,
    NonZeroI128,
    NonZeroUsize,
    NonZeroIsize,
);

impl Value for str {
    fn fmt_value(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Debug::fmt(self, f)
    }
}

impl Value for String {
    fn fmt_value(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Debug::fmt(self.as_str(), f)
    }
}

/// A wrapping number records as the number it holds.
impl<T: Value> Value for Wrapping<T> {
    fn fmt_value(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.0.fmt_value(f)
    }
}

impl<T: Value + ?Sized> Value for &T {
    fn fmt_value(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        (**self).fmt_value(f)
    }

    fn is_empty_field(&self) -> bool {
        (**self).is_empty_field()
    }
}

impl<T: Value + ?Sized> Value for &mut T {
    fn fmt_value(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        (**self).fmt_value(f)
    }

    fn is_empty_field(&self) -> bool {
        (**self).is_empty_field()
    }
}

/// Adapts a `dyn Value` to `Display`, for writing records.
pub(crate) struct Shown<'a>(pub(crate) &'a dyn Value);

impl fmt::Display for Shown<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.0.fmt_value(f)
    }
}
