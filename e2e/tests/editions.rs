//! The attribute in every edition. The crates of editions 2015 and 2024 are fixtures of their own
//! (`fixtures/edition2015`, `fixtures/edition2024`), checked with clippy's default lints (warnings
//! denied) and run here; their `main` checks the records and panics on a mismatch. This crate is 2021: its cases rely on 2021's scoping rules, which
//! the generated blocks must not replace with another edition's.

use std::cell::RefCell;
use std::path::Path;
use std::process::{Command, Output};

use vesper::testing::block_on;
use vesper_e2e::{capture_all, of_kind};
use vesper_instrument::instrument;

/// `cargo <command>` on the binary `bin` of the fixture crate `name`, with `tail` after `--`.
fn cargo(command: &str, name: &str, bin: &str, tail: &[&str]) -> Output {
    let here = Path::new(env!("CARGO_MANIFEST_DIR"));
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let mut cmd = Command::new(cargo);
    cmd.args([
        command,
        "--offline",
        "--quiet",
        "--bin",
        bin,
        "--manifest-path",
    ])
    .arg(here.join("fixtures").join(name).join("Cargo.toml"))
    .arg("--target-dir")
    .arg(here.join("target/tests").join(format!("{name}-fixture")));
    if !tail.is_empty() {
        cmd.arg("--").args(tail);
    }
    cmd.output().expect("run cargo")
}

/// Runs a binary of a fixture and returns its output; fails with the compiler's messages if it does
/// not build or if clippy (default lints) warns, and with the fixture's panic if one of its checks fails.
fn run_fixture(name: &str, bin: &str) -> String {
    let out = cargo("clippy", name, bin, &["-D", "warnings"]);
    assert!(
        out.status.success(),
        "clippy on fixtures/{name} ({bin}) failed\n{}",
        String::from_utf8_lossy(&out.stderr)
    );
    let out = cargo("run", name, bin, &[]);
    let stdout = String::from_utf8_lossy(&out.stdout).into_owned();
    assert!(
        out.status.success(),
        "fixtures/{name} ({bin}) failed\n{}\n{stdout}",
        String::from_utf8_lossy(&out.stderr)
    );
    stdout
}

#[test]
fn edition_2015() {
    let out = run_fixture("edition2015", "vesper-edition2015-fixture");
    assert_eq!(out, "edition 2015: all cases passed\n");
}

#[test]
fn edition_2015_syntax_of_its_own() {
    let out = run_fixture("edition2015", "old_syntax");
    assert_eq!(out, "edition 2015: old syntax passed\n");
}

// The attribute's errors name `compile_error!` by a path that resolves in every edition; in 2015,
// `::core` at a span of the user's tokens would mean a module `core` at the crate root.
#[test]
fn edition_2015_argument_errors_keep_their_message() {
    let out = cargo("build", "edition2015", "bad_arguments", &[]);
    let stderr = String::from_utf8_lossy(&out.stderr);
    assert!(!out.status.success(), "must not compile");
    assert!(
        stderr.contains("error: unexpected end of input, expected expression")
            && !stderr.contains("cannot find"),
        "{stderr}"
    );
}

#[test]
fn edition_2024() {
    let out = run_fixture("edition2024", "vesper-edition2024-fixture");
    assert_eq!(out, "edition 2024: all cases passed\n");
}

// In 2021 the temporary `RefCell::new(123)` of the tail lives until after `x`, which borrows from it;
// in 2024 it would be dropped first, and this would not compile.
#[instrument]
fn tail_outlives_locals() -> bool {
    let mut x = None;
    x.replace(RefCell::new(123).borrow()).is_some()
}

#[instrument(ret)]
fn tail_outlives_locals_ret() -> bool {
    let mut x = None;
    x.replace(RefCell::new(123).borrow()).is_some()
}

#[instrument(ret, err)]
fn tail_outlives_locals_ret_err() -> Result<bool, String> {
    let mut x = None;
    Ok(x.replace(RefCell::new(123).borrow()).is_some())
}

#[instrument(ret)]
async fn tail_outlives_locals_async() -> bool {
    let mut x = None;
    x.replace(RefCell::new(123).borrow()).is_some()
}

thread_local! {
    static DROPS: RefCell<Vec<&'static str>> = const { RefCell::new(Vec::new()) };
}

struct Loud(&'static str);

impl Drop for Loud {
    fn drop(&mut self) {
        DROPS.with(|d| d.borrow_mut().push(self.0));
    }
}

impl Loud {
    fn id(&self) -> usize {
        self.0.len()
    }
}

#[instrument]
fn drop_order() -> usize {
    let _local = Loud("local");
    Loud("temporary").id()
}

#[instrument(ret, err)]
fn drop_order_ret_err() -> Result<usize, String> {
    let _local = Loud("local");
    Ok(Loud("temporary").id())
}

#[instrument(ret)]
async fn drop_order_async() -> usize {
    let _local = Loud("local");
    Loud("temporary").id()
}

#[test]
fn edition_2021_tail_temporaries_outlive_the_locals() {
    let (out, lines) = capture_all(|| {
        [
            tail_outlives_locals(),
            tail_outlives_locals_ret(),
            tail_outlives_locals_ret_err().expect("returns Ok"),
            block_on(tail_outlives_locals_async()),
        ]
    });
    assert_eq!(out, [false; 4]);
    assert_eq!(
        of_kind(&lines, "event"),
        [
            "event target=editions level=INFO parent=#2 {return=false}",
            "event target=editions level=INFO parent=#3 {return=false}",
            "event target=editions level=INFO parent=#4 {return=false}",
        ]
    );

    let cases: &[(&str, fn())] = &[
        ("plain", || assert_eq!(drop_order(), 9)),
        ("ret, err", || assert_eq!(drop_order_ret_err(), Ok(9))),
        ("async ret", || assert_eq!(block_on(drop_order_async()), 9)),
    ];
    for (name, call) in cases {
        DROPS.with(|d| d.borrow_mut().clear());
        capture_all(call);
        assert_eq!(
            DROPS.with(|d| d.borrow().clone()),
            ["local", "temporary"],
            "{name}"
        );
    }
}
