//! With `ret` and `err` the body may return what borrows from its parameters: references into
//! `&mut self` (getters, `get_mut`, `entry(..).or_insert(..)`, iterators over `&mut`), into a `&mut`
//! parameter, or a parameter itself moved out; `return` and `?` keep working there.

use std::collections::HashMap;
use std::fmt;

use vesper_e2e::{capture_all, of_kind};
use vesper_instrument::instrument;

#[derive(Debug)]
struct Missing;

impl fmt::Display for Missing {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("missing")
    }
}

#[derive(Debug)]
struct Store {
    v: Vec<u32>,
    m: HashMap<String, u32>,
}

impl Store {
    #[instrument(skip(self), ret)]
    fn first_mut(&mut self) -> Option<&mut u32> {
        self.v.first_mut()
    }

    #[instrument(skip(self), err)]
    fn get_mut(&mut self, k: &str) -> Result<&mut u32, Missing> {
        self.m.get_mut(k).ok_or(Missing)
    }

    #[instrument(skip(self), ret, err)]
    fn get_mut_ret_err(&mut self, k: &str) -> Result<&mut u32, Missing> {
        self.m.get_mut(k).ok_or(Missing)
    }

    #[instrument(skip(self), ret)]
    fn entry(&mut self, k: &str) -> &mut u32 {
        self.m.entry(k.to_string()).or_insert(0)
    }

    #[instrument(skip(self), ret)]
    fn iter_mut(&mut self) -> std::slice::IterMut<'_, u32> {
        self.v.iter_mut()
    }

    #[instrument(skip(self), err)]
    fn iter_mut_checked(&mut self) -> Result<impl Iterator<Item = &mut u32> + '_, Missing> {
        if self.v.is_empty() {
            return Err(Missing);
        }
        Ok(self.v.iter_mut())
    }

    // `self` is recorded too: the span borrows it before the body does.
    #[instrument(ret, err)]
    fn bump(&mut self, k: &str) -> Result<&mut u32, Missing> {
        if k.is_empty() {
            return Err(Missing);
        }
        let v = self.m.get_mut(k).ok_or(Missing)?;
        *v += 1;
        Ok(v)
    }
}

#[instrument(ret)]
fn pick(a: &mut Vec<u8>) -> &mut u8 {
    &mut a[0]
}

#[instrument(ret)]
fn take(v: Vec<u8>) -> Vec<u8> {
    v
}

#[instrument(err)]
fn take_ok(v: Vec<u8>) -> Result<Vec<u8>, Missing> {
    Ok(v)
}

#[instrument(ret, err)]
fn push(mut v: Vec<u8>) -> Result<Vec<u8>, Missing> {
    v.push(1);
    Ok(v)
}

// `mut` parameters that the body reassigns with a borrow of their own old value.
#[instrument(ret)]
fn fill(mut buf: &mut [u8]) -> usize {
    let mut n = 0;
    while !buf.is_empty() {
        buf[0] = n as u8;
        buf = &mut buf[1..];
        n += 1;
    }
    n
}

#[instrument(err)]
fn skip_header<'a>(mut rest: &'a mut [u8], len: usize) -> Result<&'a mut [u8], Missing> {
    if rest.len() < len {
        return Err(Missing);
    }
    rest = &mut rest[len..];
    Ok(rest)
}

#[instrument(ret, err)]
fn first_word(mut s: &mut [u8]) -> Result<&mut [u8], Missing> {
    let end = s.iter().position(|&b| b == b' ').ok_or(Missing)?;
    s = &mut s[..end];
    Ok(s)
}

// Changed through a borrow of the variable itself, not by an assignment: `Write for &mut [u8]`
// advances the slice, `mem::replace` swaps it.
#[instrument(skip_all, err)]
fn put<'a>(mut out: &'a mut [u8], v: u16) -> std::io::Result<&'a mut [u8]> {
    std::io::Write::write_all(&mut out, &v.to_le_bytes())?;
    Ok(out)
}

#[instrument(skip_all, ret)]
fn swap_in<'a>(mut buf: &'a mut [u8], other: &'a mut [u8]) -> &'a mut [u8] {
    let old = std::mem::replace(&mut buf, other);
    old[0] = 2;
    buf
}

// A `&mut` parameter matched in place (`if let`, `while let`), which the closure would borrow, then
// returned or reborrowed for the reference's lifetime.
#[instrument(skip_all, ret)]
fn filled(slot: &mut Option<u32>) -> &mut u32 {
    if let None = slot {
        *slot = Some(0);
    }
    match slot {
        Some(v) => v,
        None => unreachable!(),
    }
}

#[instrument(skip_all, err)]
fn present(slot: &mut Option<u32>) -> Result<&mut Option<u32>, Missing> {
    while let None = slot {
        return Err(Missing);
    }
    Ok(slot)
}

#[instrument(skip_all, ret)]
fn first_of<'a>(_first: &'a mut Option<u32>, second: &mut Option<u32>) -> Option<&'a mut u32> {
    if let Some(v) = second {
        *v += 1;
    }
    if let Some(_) = _first {}
    _first.as_mut()
}

// An owned `mut` parameter reassigned whole is dropped where the function drops its parameters:
// after the return value is recorded, and after the parameters declared behind it.
#[derive(Debug)]
struct Loud(&'static str);

impl Drop for Loud {
    fn drop(&mut self) {
        vesper::info!(dropped = self.0);
    }
}

#[instrument(ret)]
fn replace(mut first: Loud, second: Loud) -> usize {
    first = Loud("new first");
    first.0.len() + second.0.len()
}

const T: &str = "target=bodies_borrows";

#[test]
fn references_into_mut_self_leave_the_body() {
    let mut s = Store {
        v: vec![1, 2],
        m: HashMap::from([("k".to_string(), 5)]),
    };
    let (_, lines) = capture_all(|| {
        *s.first_mut().unwrap() += 10;
        *s.get_mut("k").unwrap() += 1;
        assert!(s.get_mut("x").is_err());
        *s.get_mut_ret_err("k").unwrap() += 1;
        *s.entry("new") += 3;
        for x in s.iter_mut() {
            *x *= 2;
        }
        for x in s.iter_mut_checked().unwrap() {
            *x += 1;
        }
    });
    assert_eq!(s.v, [23, 5]);
    assert_eq!((s.m["k"], s.m["new"]), (7, 3));
    assert_eq!(
        of_kind(&lines, "event"),
        [
            format!("event {T} level=INFO parent=#1 {{return=Some(1)}}"),
            format!("event {T} level=ERROR parent=#3 {{error=missing}}"),
            format!("event {T} level=INFO parent=#4 {{return=6}}"),
            format!("event {T} level=INFO parent=#5 {{return=0}}"),
            format!("event {T} level=INFO parent=#6 {{return=IterMut([11, 2])}}"),
        ]
    );
}

#[test]
fn return_question_mark_and_moved_parameters() {
    let mut s = Store {
        v: vec![],
        m: HashMap::from([("k".to_string(), 1)]),
    };
    let mut bytes = vec![4, 5];
    let (_, lines) = capture_all(|| {
        assert!(s.bump("").is_err());
        assert!(s.bump("x").is_err());
        *s.bump("k").unwrap() *= 10;
        assert!(s.iter_mut_checked().is_err());
        *pick(&mut bytes) = 9;
        assert_eq!(take(vec![1]), [1]);
        assert_eq!(take_ok(vec![2]).unwrap(), [2]);
        assert_eq!(push(vec![3]).unwrap(), [3, 1]);
    });
    assert_eq!(s.m["k"], 20);
    assert_eq!(bytes, [9, 5]);
    let store = |k: u32| format!("self=Store {{ v: [], m: {{\"k\": {k}}} }}");
    assert_eq!(
        of_kind(&lines, "new")[..3],
        [
            format!(
                "new #1 bump {T} level=INFO parent=none {{{}, k=\"\"}}",
                store(1)
            ),
            format!(
                "new #2 bump {T} level=INFO parent=none {{{}, k=\"x\"}}",
                store(1)
            ),
            format!(
                "new #3 bump {T} level=INFO parent=none {{{}, k=\"k\"}}",
                store(1)
            ),
        ]
    );
    assert_eq!(
        of_kind(&lines, "event"),
        [
            format!("event {T} level=ERROR parent=#1 {{error=missing}}"),
            format!("event {T} level=ERROR parent=#2 {{error=missing}}"),
            format!("event {T} level=INFO parent=#3 {{return=2}}"),
            format!("event {T} level=ERROR parent=#4 {{error=missing}}"),
            format!("event {T} level=INFO parent=#5 {{return=4}}"),
            format!("event {T} level=INFO parent=#6 {{return=[1]}}"),
            format!("event {T} level=INFO parent=#8 {{return=[3, 1]}}"),
        ]
    );
}

#[test]
fn mut_parameters_reassigned_from_their_own_borrows() {
    let mut buf = [9; 3];
    let mut text = *b"ab cd";
    let (_, lines) = capture_all(|| {
        assert_eq!(fill(&mut buf), 3);
        skip_header(&mut text, 3).unwrap()[0] = b'X';
        assert!(skip_header(&mut text, 9).is_err());
        first_word(&mut text).unwrap()[0] = b'Y';
        assert!(first_word(&mut [b'z']).is_err());
    });
    assert_eq!(buf, [0, 1, 2]);
    assert_eq!(&text, b"Yb Xd");
    let mut wide = [0u8; 3];
    assert_eq!(put(&mut wide, 0x0201).unwrap(), [0]);
    let mut other = [7u8; 1];
    assert_eq!(swap_in(&mut wide, &mut other), [7]);
    assert_eq!(wide, [2, 2, 0]);
    assert_eq!(
        of_kind(&lines, "event"),
        [
            format!("event {T} level=INFO parent=#1 {{return=3}}"),
            format!("event {T} level=ERROR parent=#3 {{error=missing}}"),
            format!("event {T} level=INFO parent=#4 {{return=[97, 98]}}"),
            format!("event {T} level=ERROR parent=#5 {{error=missing}}"),
        ]
    );
}

#[test]
fn mut_reference_parameters_matched_in_place_are_returned() {
    let mut slot = None;
    let mut other = Some(1);
    let (_, lines) = capture_all(|| {
        *filled(&mut slot) += 5;
        assert!(present(&mut None).is_err());
        *present(&mut slot).unwrap() = Some(7);
        *first_of(&mut slot, &mut other).unwrap() += 1;
    });
    assert_eq!((slot, other), (Some(8), Some(2)));
    assert_eq!(
        of_kind(&lines, "event"),
        [
            format!("event {T} level=INFO parent=#1 {{return=0}}"),
            format!("event {T} level=ERROR parent=#2 {{error=missing}}"),
            format!("event {T} level=INFO parent=#4 {{return=Some(7)}}"),
        ]
    );
}

#[test]
fn owned_mut_parameters_reassigned_whole_drop_with_the_function_s_parameters() {
    let (_, lines) = capture_all(|| {
        assert_eq!(replace(Loud("first"), Loud("second")), 15);
    });
    assert_eq!(
        of_kind(&lines, "event"),
        [
            format!("event {T} level=INFO parent=#1 {{dropped=\"first\"}}"),
            format!("event {T} level=INFO parent=#1 {{return=15}}"),
            format!("event {T} level=INFO parent=none {{dropped=\"second\"}}"),
            format!("event {T} level=INFO parent=none {{dropped=\"new first\"}}"),
        ]
    );
}
