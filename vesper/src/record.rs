//! What the code of `#[instrument]` records its values through. Each kind of value it records has a
//! trait of its own, implemented for every type that can be recorded that way, whose
//! `on_unimplemented` message names the argument of the attribute that asked for it and says what
//! to do; a helper with that bound takes each value. The compiler reports an unmet bound at the
//! helper's argument, or, for a helper without one, at its call: the attribute gives those tokens
//! the span of the user's token that asked for the value (the parameter, the field's value, `ret`,
//! `err`). What a helper returns is a [`Value`] whatever it holds, so no second error comes from
//! the span or event macro.

use crate::field::Value;
use std::fmt;
use std::marker::PhantomData;
use std::mem::ManuallyDrop;

/// The bound of [`debug_param`]; a parameter is recorded as a `dyn RecordParam`, one `Value` for
/// all types.
#[diagnostic::on_unimplemented(
    message = "`{Self}` cannot be recorded as a span field: derive or implement `Debug`, or leave the parameter out with `skip(...)`",
    label = "this parameter is recorded with `Debug`"
)]
pub trait RecordParam {
    #[doc(hidden)]
    fn __write(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result;
}

impl<T: fmt::Debug + ?Sized> RecordParam for T {
    fn __write(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Debug::fmt(self, f)
    }
}

impl Value for dyn RecordParam + '_ {
    fn fmt_value(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.__write(f)
    }
}

/// A parameter recorded with `Debug`.
pub fn debug_param<T: RecordParam>(value: &T) -> &dyn RecordParam {
    value
}

/// The bound of [`value_param`].
#[diagnostic::on_unimplemented(
    message = "`{Self}` cannot be recorded as a span field: a parameter whose type is named like a number, `bool`, `str`, `String` or `Wrapping` is recorded by value, with `vesper::Value`: implement `vesper::Value`, record the parameter with `?` in `fields(...)`, or leave it out with `skip(...)`",
    label = "this parameter is recorded by value, because of its type's name"
)]
pub trait RecordParamByValue: Value {}

impl<T: Value + ?Sized> RecordParamByValue for T {}

/// A parameter recorded by value, for the name of its type.
pub fn value_param<T: RecordParamByValue>(value: &T) -> &dyn Value {
    value
}

/// The bound of [`value_field`].
#[diagnostic::on_unimplemented(
    message = "`{Self}` cannot be recorded as a span field: implement `vesper::Value`, or write `?` before the value to record it with `Debug` (`%` with `Display`)",
    label = "a field's value without `?` or `%` must implement `vesper::Value`"
)]
pub trait RecordField: Value {}

impl<T: Value + ?Sized> RecordField for T {}

/// A custom field's value without a sigil, recorded through its own `Value` (so an
/// [`Empty`](crate::field::Empty) value stays empty).
pub fn value_field<T: RecordField>(value: &T) -> &dyn Value {
    value
}

/// A value borrowed for one record, with the function that writes it; for the values that may be
/// unsized (a field's value after `?` or `%`) or whose helper takes no argument (`ret`, `err`).
pub struct Recorded<'a, T: ?Sized> {
    value: &'a T,
    write: fn(&T, &mut fmt::Formatter<'_>) -> fmt::Result,
}

impl<T: ?Sized> Value for Recorded<'_, T> {
    fn fmt_value(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        (self.write)(self.value, f)
    }
}

/// Records values of type `T` one way; made by the helpers of `ret` and `err`, which hold the bound
/// and take no argument, since the value they record is a binding of the generated code, whose span
/// is not the user's.
pub struct Recorder<T: ?Sized> {
    write: fn(&T, &mut fmt::Formatter<'_>) -> fmt::Result,
}

impl<T: ?Sized> Recorder<T> {
    /// The value, borrowed for one record.
    pub fn record(self, value: &T) -> Recorded<'_, T> {
        Recorded {
            value,
            write: self.write,
        }
    }
}

// A trait for each of the other kinds of value, implemented for every type that has `$Fmt`; the
// helpers are written out below, so that the compiler's note on a bound shows the helper alone.
macro_rules! recorders {
    ($(
        $(#[$attr:meta])*
        $Trait:ident via $Fmt:path, $write:path;
    )*) => {$(
        $(#[$attr])*
        pub trait $Trait {
            #[doc(hidden)]
            fn __write(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result;
        }

        impl<T: $Fmt + ?Sized> $Trait for T {
            fn __write(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                $write(self, f)
            }
        }
    )*};
}

recorders! {
    #[diagnostic::on_unimplemented(
        message = "`{Self}` cannot be recorded as the return value: derive or implement `Debug`, or remove `ret`",
        label = "`ret` records the return value with `Debug`"
    )]
    RecordReturn via fmt::Debug, fmt::Debug::fmt;

    #[diagnostic::on_unimplemented(
        message = "`{Self}` cannot be recorded as the return value with `ret(Display)`: implement `Display`, or write `ret` to record it with `Debug`",
        label = "`ret(Display)` records the return value with `Display`"
    )]
    RecordReturnDisplay via fmt::Display, fmt::Display::fmt;

    #[diagnostic::on_unimplemented(
        message = "`{Self}` cannot be recorded as the error: implement `Display`, or write `err(Debug)` to record it with `Debug`",
        label = "`err` records the error with `Display`"
    )]
    RecordError via fmt::Display, fmt::Display::fmt;

    #[diagnostic::on_unimplemented(
        message = "`{Self}` cannot be recorded as the error with `err(Debug)`: derive or implement `Debug`, or write `err` to record it with `Display`",
        label = "`err(Debug)` records the error with `Debug`"
    )]
    RecordErrorDebug via fmt::Debug, fmt::Debug::fmt;

    #[diagnostic::on_unimplemented(
        message = "`{Self}` cannot be recorded with `?`: derive or implement `Debug`",
        label = "`?` records the field's value with `Debug`"
    )]
    RecordFieldDebug via fmt::Debug, fmt::Debug::fmt;

    #[diagnostic::on_unimplemented(
        message = "`{Self}` cannot be recorded with `%`: implement `Display`, or write `?` to record it with `Debug`",
        label = "`%` records the field's value with `Display`"
    )]
    RecordFieldDisplay via fmt::Display, fmt::Display::fmt;
}

/// A custom field's value after `?`.
pub fn debug_field<T: RecordFieldDebug + ?Sized>(value: &T) -> Recorded<'_, T> {
    Recorded {
        value,
        write: <T as RecordFieldDebug>::__write,
    }
}

/// A custom field's value after `%`.
pub fn display_field<T: RecordFieldDisplay + ?Sized>(value: &T) -> Recorded<'_, T> {
    Recorded {
        value,
        write: <T as RecordFieldDisplay>::__write,
    }
}

/// The return value, for `ret`.
pub fn debug_return<T: RecordReturn + ?Sized>() -> Recorder<T> {
    Recorder {
        write: <T as RecordReturn>::__write,
    }
}

/// The return value, for `ret(Display)`.
pub fn display_return<T: RecordReturnDisplay + ?Sized>() -> Recorder<T> {
    Recorder {
        write: <T as RecordReturnDisplay>::__write,
    }
}

/// The error, for `err`.
pub fn display_error<T: RecordError + ?Sized>() -> Recorder<T> {
    Recorder {
        write: <T as RecordError>::__write,
    }
}

/// The error, for `err(Debug)`.
pub fn debug_error<T: RecordErrorDebug + ?Sized>() -> Recorder<T> {
    Recorder {
        write: <T as RecordErrorDebug>::__write,
    }
}

/// The result of a body instrumented with `err`: only `Result` has it (the trait is sealed).
#[diagnostic::on_unimplemented(
    message = "`#[instrument(err)]` needs a function that returns a `Result`, but it returns `{Self}`: return a `Result`, or remove `err`",
    label = "`err` records the error of a `Result`"
)]
pub trait ErrResult: sealed::Sealed {
    /// The `Ok` type.
    type Ok;
    /// The `Err` type.
    type Err;
}

impl<T, E> ErrResult for Result<T, E> {
    type Ok = T;
    type Err = E;
}

mod sealed {
    pub trait Sealed {}

    impl<T, E> Sealed for Result<T, E> {}
}

/// Takes the body's value to the `match` on `Ok` and `Err` and the `match`'s value back. Its methods
/// have no bound of their own and the value comes back as the body's type, so a body that is no
/// `Result` is reported once, by [`err_result`].
///
/// `R` is `Result<T, E>` itself: [`err_result`] is the only way to make one, and `Result` the only
/// type with [`ErrResult`]. So the methods hand the value over as it is, with no call through a
/// function pointer, which an optimised build resolves too late to keep the function's parameters
/// in registers.
pub struct Results<R, T, E>(PhantomData<Conversions<R, T, E>>);

/// What `Results` stands for: the two conversions, which also keep it invariant in `R`, `T`, `E`.
type Conversions<R, T, E> = (fn(R) -> Result<T, E>, fn(Result<T, E>) -> R);

impl<R, T, E> Clone for Results<R, T, E> {
    fn clone(&self) -> Self {
        *self
    }
}

impl<R, T, E> Copy for Results<R, T, E> {}

impl<R, T, E> Results<R, T, E> {
    #[inline(always)]
    pub fn of(self, result: R) -> Result<T, E> {
        // SAFETY: `R` is `Result<T, E>` (see the type's documentation).
        unsafe { same_type(result) }
    }

    #[inline(always)]
    pub fn back(self, result: Result<T, E>) -> R {
        // SAFETY: as in `of`.
        unsafe { same_type(result) }
    }
}

/// Moves `value` into a `B`.
///
/// # Safety
/// `A` and `B` must be the same type.
#[inline(always)]
unsafe fn same_type<A, B>(value: A) -> B {
    debug_assert_eq!(std::mem::size_of::<A>(), std::mem::size_of::<B>());
    let value = ManuallyDrop::new(value);
    // SAFETY: the caller's; `value` is never dropped, so the `B` read is its only owner.
    unsafe { std::ptr::read(&*value as *const A as *const B) }
}

/// The body's value, for `err`.
#[inline(always)]
pub fn err_result<R: ErrResult>() -> Results<R, R::Ok, R::Err> {
    Results(PhantomData)
}
