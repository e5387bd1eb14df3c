//! The generated code leaves the user's lint levels alone: a crate that forbids lints still compiles
//! without warnings, a body's own warnings are still reported, and a denied or forbidden clippy lint
//! stays an error in the body. Builds (or runs clippy on) the binaries of `fixtures/lint-levels` and
//! reads the compiler's messages.

use std::path::Path;
use std::process::{Command, Output};

/// `cargo <command>` (`build` or `clippy`) on the binary `bin`, with messages one a line.
fn cargo(command: &str, bin: &str) -> Output {
    let here = Path::new(env!("CARGO_MANIFEST_DIR"));
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    Command::new(cargo)
        .args([
            command,
            "--offline",
            "--message-format=short",
            "--bin",
            bin,
            "--manifest-path",
        ])
        .arg(here.join("fixtures/lint-levels/Cargo.toml"))
        .arg("--target-dir")
        .arg(here.join("target/tests/lint-levels-fixture"))
        .output()
        .expect("run cargo")
}

/// The compiler's `file:line:col: warning|error: message` lines about the fixture's own sources.
fn messages(out: &Output) -> Vec<String> {
    String::from_utf8_lossy(&out.stderr)
        .lines()
        .filter(|l| l.starts_with("src/"))
        .map(String::from)
        .collect()
}

/// The build succeeded and said nothing about the fixture's sources.
fn assert_clean(out: &Output) {
    assert!(
        out.status.success() && messages(out).is_empty(),
        "{}",
        String::from_utf8_lossy(&out.stderr)
    );
}

#[test]
fn forbidden_lints_stay_forbidden() {
    assert_clean(&cargo("build", "forbidden"));
}

#[test]
fn a_body_keeps_its_own_warnings() {
    let out = cargo("build", "own_warnings");
    assert!(
        out.status.success(),
        "{}",
        String::from_utf8_lossy(&out.stderr)
    );
    let never_read = |(line, col): (u32, u32)| {
        format!(
            "src/bin/own_warnings.rs:{line}:{col}: warning: value assigned to `x` is never read"
        )
    };
    let at = [(7, 17), (15, 17), (22, 17), (29, 17)];
    let mut expected = at.map(never_read).to_vec();
    expected.push(
        "src/bin/own_warnings.rs:36:23: warning: unused variable: `unused`: help: if this is \
         intentional, prefix it with an underscore: `_unused`"
            .into(),
    );
    expected.push(
        "src/bin/own_warnings.rs:36:40: warning: variable does not need to be mutable".into(),
    );
    let mut actual = messages(&out);
    let place =
        |m: &String| -> Vec<u32> { m.split(':').skip(1).take(2).flat_map(str::parse).collect() };
    actual.sort_by_key(place);
    assert_eq!(actual, expected);
}

#[test]
#[ignore = "known: an async fn whose last use of a `mut` binding assigns gets \
            `allow(unused_assignments)`"]
fn an_owned_guard_keeps_its_warnings_and_levels() {
    let out = cargo("build", "owned_guard");
    assert!(
        !out.status.success(),
        "`x` is never read, and `unused` is forbidden"
    );
    assert_eq!(
        messages(&out),
        ["src/bin/owned_guard.rs:21:21: error: value assigned to `x` is never read"],
        "{}",
        String::from_utf8_lossy(&out.stderr)
    );
}

#[test]
fn denied_and_forbidden_clippy_lints_stay_errors() {
    let out = cargo("clippy", "clippy_levels");
    let hidden = |line: u32, col: u32| {
        format!(
            "src/bin/clippy_levels.rs:{line}:{col}: error: this is an `else {{..}}` but the formatting \
             might hide it"
        )
    };
    assert!(!out.status.success());
    assert_eq!(
        messages(&out),
        [hidden(13, 6), hidden(29, 10)],
        "{}",
        String::from_utf8_lossy(&out.stderr)
    );
}

#[test]
#[ignore = "known: with `ret` or `err`, clippy reports a large `Err` on the closure the body runs in, \
            also in a trait impl"]
fn a_trait_impl_with_a_large_err_gets_no_report() {
    assert_clean(&cargo("clippy", "large_err"));
}
