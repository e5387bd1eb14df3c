//! The type names the core records by value (its list in `src/expand/params.h`) are the types for
//! which the framework implements `Value`: a name on the core's list without an impl would turn
//! an instrumented function that compiles into one that does not.
use std::num::*;

use vesper::Value;

fn is_value<T: Value + ?Sized>() {}

// Every name, as a type the framework must take by value (`Wrapping` with a by-value content).
macro_rules! names {
    ($($name:ident $(<$arg:ty>)?),* $(,)?) => {{
        $(is_value::<$name $(<$arg>)?>();)*
        [$(stringify!($name)),*]
    }};
}

#[test]
fn the_by_value_names_are_the_framework_s_value_types() {
    let checked = names!(
        bool,
        str,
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
        f32,
        f64,
        usize,
        isize,
        String,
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
        Wrapping<u8>,
    );
    let header = include_str!("../src/expand/params.h");
    let start = header
        .find("BY_VALUE_TYPE_NAMES = {")
        .expect("the list in params.h");
    let end = start + header[start..].find("};").expect("the end of the list");
    let core: Vec<&str> = header[start..end].split('"').skip(1).step_by(2).collect();
    assert_eq!(
        core, checked,
        "src/expand/params.h and this list must name the same types"
    );
}
