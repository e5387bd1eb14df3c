//! The function shell through the real compiler: signatures re-emitted as written, the span name taken
//! from the function's identifier, and functions that never return.

use std::panic;

use vesper_e2e::{assert_lines, capture_all};
use vesper_instrument::instrument;

#[instrument(level = "debug")]
pub fn add(a: u8, b: Vec<u8>) -> u8 {
    a + b.len() as u8
}

#[instrument]
fn never(code: u8) -> ! {
    if code > 0 {
        #[allow(unreachable_code)]
        return panic!("code {code}");
    }
    panic!("zero")
}

#[instrument]
fn r#type(r#in: u8) -> u8 {
    r#in
}

#[instrument]
fn inner_attributes() -> u8 {
    #![allow(unused_variables)]
    let unused = 1;
    2
}

#[instrument(skip(x))]
fn odd_signature<'a, T>(x: &'a T, (a, b): (u8, u8)) -> impl Iterator<Item = u8> + 'a
where
    T: Copy,
{
    let _ = x;
    [a, b].into_iter()
}

#[test]
fn worked_example() {
    let (r, lines) = capture_all(|| add(1, vec![2, 3]));
    assert_eq!(r, 3);
    assert_lines(
        &lines,
        &[
            "new #1 add target=front level=DEBUG parent=none {a=1, b=[2, 3]}",
            "enter #1",
            "exit #1",
            "close #1",
        ],
    );
}

#[test]
fn function_returning_never_keeps_its_span_while_it_unwinds() {
    for code in [0, 1] {
        let (r, lines) = capture_all(|| panic::catch_unwind(|| never(code)));
        assert!(r.is_err());
        assert_lines(
            &lines,
            &[
                format!("new #1 never target=front level=INFO parent=none {{code={code}}}"),
                "enter #1".into(),
                "exit #1".into(),
                "close #1".into(),
            ],
        );
    }
}

#[test]
fn names_and_signatures_as_written() {
    let (r, lines) = capture_all(|| {
        (r#type(4), inner_attributes(), odd_signature(&1u8, (5, 6)).sum::<u8>())
    });
    assert_eq!(r, (4, 2, 11));
    assert_lines(
        &lines,
        &[
            "new #1 r#type target=front level=INFO parent=none {in=4}",
            "enter #1",
            "exit #1",
            "close #1",
            "new #2 inner_attributes target=front level=INFO parent=none {}",
            "enter #2",
            "exit #2",
            "close #2",
            "new #3 odd_signature target=front level=INFO parent=none {a=5, b=6}",
            "enter #3",
            "exit #3",
            "close #3",
        ],
    );
}
