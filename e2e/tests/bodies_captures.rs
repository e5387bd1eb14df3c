//! The body of an instrumented function works on the parameters themselves, not on copies: a method
//! taking `mut self` of a type with `Drop` that changes a `Copy` field must leave the change for `drop`
//! to see, in every body form. (A `move` closure or `async move` block naming only `self.active`
//! would capture a copy of the field and change that.) And an `async fn`'s parameters are dropped as
//! the plain function drops them: after its locals, the last one first, whether or not the body
//! named them.

use std::cell::{Cell, RefCell};
use std::fmt;

use vesper::testing::block_on;
use vesper_e2e::{capture_all, of_kind};
use vesper_instrument::instrument;

thread_local! {
    /// What the last `Sentinel` dropped on this thread saw in `active`.
    static SEEN: Cell<Option<bool>> = const { Cell::new(None) };
}

#[derive(Debug)]
struct Sentinel {
    active: bool,
}

impl Drop for Sentinel {
    fn drop(&mut self) {
        SEEN.with(|s| s.set(Some(self.active)));
    }
}

#[derive(Debug)]
struct Failed;

impl fmt::Display for Failed {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("failed")
    }
}

impl Sentinel {
    #[instrument]
    fn cancel(mut self) {
        self.active = false;
    }

    #[instrument(ret)]
    fn cancel_ret(mut self) {
        self.active = false;
    }

    #[instrument(err)]
    fn cancel_err(mut self) -> Result<(), Failed> {
        self.active = false;
        Ok(())
    }

    #[instrument(ret, err)]
    fn cancel_ret_err(mut self) -> Result<(), Failed> {
        self.active = false;
        Ok(())
    }

    #[instrument]
    async fn cancel_async(mut self) {
        self.active = false;
    }

    #[instrument(ret)]
    async fn cancel_async_ret(mut self) {
        self.active = false;
    }

    #[instrument(err)]
    async fn cancel_async_err(mut self) -> Result<(), Failed> {
        self.active = false;
        Ok(())
    }

    #[instrument(ret, err)]
    async fn cancel_async_ret_err(mut self) -> Result<(), Failed> {
        self.active = false;
        Ok(())
    }
}

#[instrument(ret)]
fn cancel_param(mut s: Sentinel, n: u8) -> u8 {
    s.active = false;
    n
}

#[instrument(ret, err)]
async fn cancel_param_async(n: u8, mut s: Sentinel) -> Result<u8, Failed> {
    s.active = false;
    Ok(n)
}

#[test]
fn drop_sees_what_the_body_changed() {
    let cases: &[(&str, fn(Sentinel))] = &[
        ("plain", |s| s.cancel()),
        ("ret", |s| s.cancel_ret()),
        ("err", |s| s.cancel_err().unwrap()),
        ("ret, err", |s| s.cancel_ret_err().unwrap()),
        ("async", |s| block_on(s.cancel_async())),
        ("async ret", |s| block_on(s.cancel_async_ret())),
        ("async err", |s| block_on(s.cancel_async_err()).unwrap()),
        ("async ret, err", |s| {
            block_on(s.cancel_async_ret_err()).unwrap()
        }),
        ("parameter, ret", |s| assert_eq!(cancel_param(s, 1), 1)),
        ("async parameter, ret, err", |s| {
            assert_eq!(block_on(cancel_param_async(1, s)).unwrap(), 1);
        }),
    ];
    let mut unchanged = Vec::new();
    for (name, call) in cases {
        SEEN.with(|s| s.set(None));
        let (_, lines) = capture_all(|| call(Sentinel { active: true }));
        if SEEN.with(Cell::get) != Some(false) {
            unchanged.push(*name);
        }
        // The span recorded the parameter as it came in.
        assert!(
            of_kind(&lines, "new")[0].contains("Sentinel { active: true }"),
            "{name}: {lines:#?}"
        );
    }
    assert_eq!(
        unchanged, [""; 0],
        "drop saw `active` as it was before the body changed it"
    );
}

thread_local! {
    /// The names of the `Noisy` values dropped on this thread, in order.
    static DROPPED: RefCell<Vec<&'static str>> = const { RefCell::new(Vec::new()) };
}

#[derive(Debug)]
struct Noisy(&'static str);

impl Drop for Noisy {
    fn drop(&mut self) {
        DROPPED.with(|d| d.borrow_mut().push(self.0));
    }
}

// Each body moves `first` on one path only, never names `_held`, and changes `third`: whatever the
// future running it captured, the parameters must go after `local`, the last first.
macro_rules! holder_body {
    ($first:ident, $third:ident, $moves:ident) => {{
        let _local = Noisy("local");
        $third.0 = "third, changed";
        if $moves {
            drop($first);
        }
        Ok(1)
    }};
}

fn holds_plain(first: Noisy, _held: Noisy, mut third: Noisy, moves: bool) -> Result<u8, Failed> {
    holder_body!(first, third, moves)
}

async fn holds_async_plain(a: Noisy, _held: Noisy, mut c: Noisy, m: bool) -> Result<u8, Failed> {
    holder_body!(a, c, m)
}

#[instrument]
fn holds(first: Noisy, _held: Noisy, mut third: Noisy, moves: bool) -> Result<u8, Failed> {
    holder_body!(first, third, moves)
}

#[instrument(skip_all)]
async fn holds_async(a: Noisy, _held: Noisy, mut c: Noisy, m: bool) -> Result<u8, Failed> {
    holder_body!(a, c, m)
}

#[instrument(ret, err)]
async fn holds_async_ret_err(a: Noisy, _held: Noisy, mut c: Noisy, m: bool) -> Result<u8, Failed> {
    holder_body!(a, c, m)
}

#[test]
fn parameters_are_dropped_in_the_functions_order() {
    type Holder = fn(Noisy, Noisy, Noisy, bool) -> Result<u8, Failed>;
    let cases: &[(&str, Holder)] = &[
        ("async, no attribute", |a, b, c, m| {
            block_on(holds_async_plain(a, b, c, m))
        }),
        ("plain", holds),
        ("async", |a, b, c, m| block_on(holds_async(a, b, c, m))),
        ("async ret, err", |a, b, c, m| {
            block_on(holds_async_ret_err(a, b, c, m))
        }),
    ];
    let order = |holder: Holder, moves: bool| {
        DROPPED.with(|d| d.borrow_mut().clear());
        capture_all(|| {
            holder(Noisy("first"), Noisy("held"), Noisy("third"), moves).unwrap();
        });
        DROPPED.with(|d| d.take())
    };
    for moves in [false, true] {
        let expected = order(holds_plain, moves);
        assert_eq!(expected.last(), Some(&if moves { "held" } else { "first" }));
        for (name, holder) in cases {
            assert_eq!(
                order(*holder, moves),
                expected,
                "{name}, first moved: {moves}"
            );
        }
    }
}
