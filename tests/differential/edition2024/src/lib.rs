//! Edition-2024 code for the differential check: the language changes of 2024 (tail-expression and
//! `if let` temporaries, `use<..>` bounds and the new capture rules of `impl Trait`, `unsafe extern`,
//! `unsafe(..)` attributes, `&raw`, let chains, async closures) and the body shapes that a rewrite of
//! the body can change: borrows returned from `&mut self`, values moved out of `self` by a guard,
//! `Copy` fields of `self` mutated before a drop that observes them.
//!
//! The check puts `#[instrument]` on every function here and runs the tests below again: each one
//! pins the behaviour the plain function has.

use std::cell::{Cell, RefCell};
use std::collections::BTreeMap;
use std::fmt;
use std::future::Future;
use std::pin::pin;
use std::sync::atomic::{AtomicU32, Ordering};
use std::task::{Context, Poll, Waker};

/// Runs a future that never waits on anything outside itself.
pub fn block_on<F: Future>(fut: F) -> F::Output {
    let mut fut = pin!(fut);
    let mut cx = Context::from_waker(Waker::noop());
    loop {
        if let Poll::Ready(v) = fut.as_mut().poll(&mut cx) {
            return v;
        }
    }
}

// ---- temporaries ----------------------------------------------------------------------------

/// The tail expression's temporary (the `Ref`) borrows a local: only 2024 drops it before the local.
pub fn tail_borrow_len() -> usize {
    let cell = RefCell::new(vec![1, 2, 3]);
    cell.borrow().len()
}

/// The same in a method, with the temporary in a nested block's tail.
#[derive(Debug, Default)]
pub struct Store {
    items: RefCell<Vec<String>>,
    counts: BTreeMap<String, u32>,
    hits: u32,
}

impl Store {
    pub fn new() -> Self {
        Store::default()
    }

    pub fn first_len(&self) -> usize {
        let copy = RefCell::new(self.items.borrow().clone());
        {
            copy.borrow().first().map_or(0, String::len)
        }
    }

    /// `if let`'s scrutinee temporary is dropped before `else` in 2024: the `else` arm can borrow
    /// the cell mutably (in 2021 this panics with "already borrowed").
    pub fn push_if_absent(&self, item: &str) -> bool {
        if let Some(_found) = self.items.borrow().iter().find(|s| *s == item) {
            false
        } else {
            self.items.borrow_mut().push(item.to_string());
            true
        }
    }

    /// A borrow returned out of `&mut self`.
    pub fn count_mut(&mut self, key: &str) -> &mut u32 {
        self.counts.entry(key.to_string()).or_insert(0)
    }

    /// A reborrow of a field, returned through a match on `&mut self`.
    pub fn hits_mut(&mut self) -> &mut u32 {
        match self {
            Store { hits, .. } => hits,
        }
    }

    pub fn items_mut(&mut self) -> &mut Vec<String> {
        self.items.get_mut()
    }

    /// An `impl Trait` that captures the lifetime of `&self` (implicit in 2024).
    pub fn lens(&self) -> impl Iterator<Item = usize> {
        self.counts.keys().map(String::len)
    }

    /// A precise `use<..>` bound: the iterator captures nothing of `self`.
    pub fn counter(&self, upto: u32) -> impl Iterator<Item = u32> + use<> {
        0..upto
    }

    pub fn keys_with<'a>(&'a self, prefix: &'a str) -> impl Iterator<Item = &'a str> + use<'a> {
        self.counts.keys().map(String::as_str).filter(move |k| k.starts_with(prefix))
    }
}

// ---- guards and `self` moved or mutated before a drop -----------------------------------------

static LAST_DROP: AtomicU32 = AtomicU32::new(0);

/// Records its `hits` when dropped.
#[derive(Debug)]
pub struct Tally {
    pub hits: u32,
    pub step: u32,
}

impl Drop for Tally {
    fn drop(&mut self) {
        LAST_DROP.store(self.hits, Ordering::SeqCst);
    }
}

impl Tally {
    pub fn new(step: u32) -> Self {
        Tally { hits: 0, step }
    }

    /// Mutates a `Copy` field of `self` and lets `self` drop at the end: the drop sees the change.
    pub fn finish(mut self) {
        self.hits += self.step;
    }

    pub fn finish_with(mut self, extra: u32) -> u32 {
        self.hits += extra;
        self.hits * 2
    }

    pub async fn finish_later(mut self, extra: u32) {
        self.hits += extra;
        ready(()).await;
        self.hits += 1;
    }

    pub fn bump(&mut self) -> &mut u32 {
        self.hits += self.step;
        &mut self.hits
    }
}

/// A guard that restores a `Cell` when it goes out of scope.
pub struct Restore<'a> {
    cell: &'a Cell<u32>,
    old: u32,
}

impl Drop for Restore<'_> {
    fn drop(&mut self) {
        self.cell.set(self.old);
    }
}

pub fn with_value(cell: &Cell<u32>, v: u32) -> u32 {
    let _guard = Restore { cell, old: cell.replace(v) };
    cell.get() + 1
}

// ---- newer syntax -------------------------------------------------------------------------------

/// Let chains.
pub fn both_small(a: Option<u32>, b: Option<u32>) -> Option<u32> {
    if let Some(x) = a
        && let Some(y) = b
        && x < 10
        && y < 10
    {
        Some(x + y)
    } else {
        None
    }
}

/// `&raw const` and `&raw mut`, and an `unsafe fn` whose unsafe operations sit in `unsafe {}`
/// (`unsafe_op_in_unsafe_fn` warns by default in 2024). `Clone` and `PartialOrd` written by hand in
/// the canonical form clippy asks for.
#[derive(Debug, Default, Copy, PartialEq, Eq)]
#[repr(C)]
pub struct Pair {
    pub a: u32,
    pub b: u32,
}

impl Clone for Pair {
    fn clone(&self) -> Self {
        *self
    }
}

impl Ord for Pair {
    fn cmp(&self, other: &Self) -> std::cmp::Ordering {
        (self.a, self.b).cmp(&(other.a, other.b))
    }
}

impl PartialOrd for Pair {
    fn partial_cmp(&self, other: &Self) -> Option<std::cmp::Ordering> {
        Some(self.cmp(other))
    }
}

impl Pair {
    pub fn swap_raw(&mut self) {
        let pa = &raw mut self.a;
        let pb = &raw mut self.b;
        // SAFETY: two distinct fields of one live value.
        unsafe { std::ptr::swap(pa, pb) }
    }

    pub fn sum_raw(&self) -> u32 {
        let pa = &raw const self.a;
        // SAFETY: `pa` points at a live field.
        unsafe { read_u32(pa) + self.b }
    }
}

/// # Safety
/// `p` must point at a readable `u32`.
pub unsafe fn read_u32(p: *const u32) -> u32 {
    unsafe { p.read() }
}

#[unsafe(no_mangle)]
pub extern "C" fn vesper_diff_2024_add(a: u32, b: u32) -> u32 {
    a.wrapping_add(b)
}

unsafe extern "C" {
    pub safe fn abs(x: i32) -> i32;
}

pub fn distance(a: i32, b: i32) -> i32 {
    abs(a - b)
}

/// Async closures.
pub async fn apply_twice(v: u32) -> u32 {
    let add = async |x: u32| x + v;
    let once = add(v).await;
    add(once).await
}

pub async fn collect_async(words: &[&str]) -> Vec<String> {
    let mut out = Vec::new();
    let mut push = async |w: &str| out.push(w.to_uppercase());
    for w in words {
        push(w).await;
    }
    out
}

fn ready<T>(v: T) -> impl Future<Output = T> {
    std::future::ready(v)
}

/// An `async fn` whose tail borrows a local through a temporary.
pub async fn async_tail_len(n: usize) -> usize {
    let cell = RefCell::new(vec![0u8; n]);
    ready(()).await;
    cell.borrow().len()
}

/// A trait with default methods, one async (native async fn in traits).
pub trait Shape {
    fn area(&self) -> u32;
    fn double(&self) -> u32 {
        self.area() * 2
    }
    fn area_later(&self) -> impl Future<Output = u32> {
        let a = self.area();
        async move { a }
    }
    async fn area_async(&self) -> u32 {
        self.area()
    }
}

impl Shape for Pair {
    fn area(&self) -> u32 {
        self.a * self.b
    }
}

pub struct Label(pub String);

impl fmt::Display for Label {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "<{}>", self.0)
    }
}

pub fn nested(v: u32) -> u32 {
    fn inner(v: u32) -> u32 {
        v * 3
    }
    inner(v) + 1
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn temporaries_of_tail_and_if_let_drop_early() {
        assert_eq!(tail_borrow_len(), 3);
        let store = Store::new();
        assert!(store.push_if_absent("ab"));
        assert!(!store.push_if_absent("ab"));
        assert!(store.push_if_absent("cde"));
        assert_eq!(store.first_len(), 2);
        assert_eq!(block_on(async_tail_len(4)), 4);
    }

    #[test]
    fn borrows_returned_from_mut_self() {
        let mut store = Store::new();
        *store.count_mut("a") += 2;
        *store.count_mut("a") += 3;
        *store.count_mut("bb") += 1;
        *store.hits_mut() += 7;
        store.items_mut().push("x".into());
        assert_eq!(store.counts["a"], 5);
        assert_eq!(store.hits, 7);
        assert_eq!(store.items.borrow().len(), 1);
        assert_eq!(store.lens().collect::<Vec<_>>(), [1, 2]);
        assert_eq!(store.keys_with("b").collect::<Vec<_>>(), ["bb"]);
        let it = store.counter(3);
        drop(store);
        assert_eq!(it.sum::<u32>(), 3);
    }

    #[test]
    fn drop_sees_fields_mutated_before_it() {
        Tally::new(4).finish();
        assert_eq!(LAST_DROP.load(Ordering::SeqCst), 4);
        assert_eq!(Tally::new(1).finish_with(5), 10);
        assert_eq!(LAST_DROP.load(Ordering::SeqCst), 5);
        block_on(Tally::new(1).finish_later(6));
        assert_eq!(LAST_DROP.load(Ordering::SeqCst), 7);
        let mut t = Tally::new(2);
        *t.bump() += 1;
        assert_eq!(t.hits, 3);
        drop(t);
        assert_eq!(LAST_DROP.load(Ordering::SeqCst), 3);

        let cell = Cell::new(1);
        assert_eq!(with_value(&cell, 9), 10);
        assert_eq!(cell.get(), 1);
    }

    #[test]
    #[allow(clippy::clone_on_copy)] // the hand-written `clone` is under test
    fn newer_syntax_behaves() {
        assert_eq!(both_small(Some(2), Some(3)), Some(5));
        assert_eq!(both_small(Some(20), Some(3)), None);
        assert_eq!(both_small(None, Some(3)), None);
        let mut p = Pair { a: 2, b: 5 };
        p.swap_raw();
        assert_eq!((p.a, p.b), (5, 2));
        assert_eq!(p.sum_raw(), 7);
        assert_eq!(vesper_diff_2024_add(u32::MAX, 2), 1);
        assert_eq!(distance(3, -4), 7);
        assert_eq!(block_on(apply_twice(2)), 6);
        assert_eq!(block_on(collect_async(&["a", "b"])), ["A", "B"]);
        assert_eq!((p.area(), p.double()), (10, 20));
        assert_eq!(block_on(p.area_later()) + block_on(p.area_async()), 20);
        assert_eq!(Label("x".into()).to_string(), "<x>");
        assert_eq!(nested(2), 7);
        let q = p.clone();
        assert!(q == p && Pair { a: 5, b: 3 } > p);
    }
}
