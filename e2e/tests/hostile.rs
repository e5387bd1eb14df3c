//! Hostile input through the real compiler, and the core's failure path. Each test writes a crate
//! under `target/tests/hostile/` and checks it with cargo: extreme input expands cleanly (or into
//! ordinary compile errors), and a failure inside the core is one clear error at the attribute while
//! the compiler goes on to report the rest of the crate.

use std::fmt::Write;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

/// Writes the crate `name` with `source` as its `lib.rs` and runs `cargo check` on it with the given
/// environment. The file is written anew each time, so cargo never reuses an earlier result.
fn check(name: &str, source: &str, env: &[(&str, &str)]) -> (Output, String) {
    let e2e = Path::new(env!("CARGO_MANIFEST_DIR"));
    let root = e2e.parent().expect("the repository");
    let dir: PathBuf = e2e.join("target/tests/hostile").join(name);
    std::fs::create_dir_all(dir.join("src")).expect("create the crate");
    let manifest = format!(
        "[package]\nname = \"{name}\"\nversion = \"0.0.0\"\nedition = \"2021\"\npublish = false\n\n\
         [workspace]\n\n[dependencies]\nvesper-instrument = {{ path = {root:?} }}\n\
         vesper = {{ path = {vesper:?} }}\n",
        root = root.display().to_string(),
        vesper = root.join("vesper").display().to_string(),
    );
    std::fs::write(dir.join("Cargo.toml"), manifest).expect("write Cargo.toml");
    std::fs::write(dir.join("src/lib.rs"), source).expect("write lib.rs");
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let mut cmd = Command::new(cargo);
    cmd.args(["check", "--offline", "--quiet", "--manifest-path"])
        .arg(dir.join("Cargo.toml"))
        .arg("--target-dir")
        .arg(e2e.join("target/tests/hostile-target"))
        .env("CARGO_TERM_COLOR", "never")
        .env_remove("VESPER_INSTRUMENT_TEST_FAIL");
    for (k, v) in env {
        cmd.env(k, v);
    }
    let out = cmd.output().expect("run cargo");
    let stderr = String::from_utf8_lossy(&out.stderr).into_owned();
    (out, stderr)
}

/// What must never show: the compiler crashing, or our macro panicking on its own.
fn assert_no_crash(stderr: &str) {
    for bad in [
        "overflowed its stack",
        "internal compiler error",
        "SIGSEGV",
        "SIGABRT",
    ] {
        assert!(!stderr.contains(bad), "{bad}:\n{}", tail(stderr));
    }
}

fn tail(s: &str) -> &str {
    &s[s.len().saturating_sub(4000)..]
}

fn count(s: &str, what: &str) -> usize {
    s.matches(what).count()
}

/// The compiler's diagnostics in its human-readable output: kind (`error`, `warning`), message and
/// the line of the primary span in `src/lib.rs` (0 for those without one, e.g. cargo's summary).
fn diagnostics(stderr: &str) -> Vec<(String, String, u32)> {
    let mut out: Vec<(String, String, u32)> = Vec::new();
    for line in stderr.lines() {
        for kind in ["error", "warning"] {
            if let Some(rest) = line.strip_prefix(kind) {
                if rest.starts_with(": ") || rest.starts_with('[') {
                    let message = rest.splitn(2, ": ").nth(1).unwrap_or_default();
                    out.push((kind.to_string(), message.to_string(), 0));
                }
            }
        }
        if let (Some(at), Some(last)) = (
            line.trim_start().strip_prefix("--> src/lib.rs:"),
            out.last_mut(),
        ) {
            if last.2 == 0 {
                last.2 = at
                    .split(':')
                    .next()
                    .and_then(|l| l.parse().ok())
                    .unwrap_or(0);
            }
        }
    }
    out
}

const MACRO: &str = "macro_rules! m { ($($t:tt)*) => { 0u8 } }\n";

fn nested(open: &str, close: &str, depth: usize) -> String {
    open.repeat(depth) + &close.repeat(depth)
}

#[test]
fn extreme_input_expands() {
    let mut src =
        String::from("#![recursion_limit = \"4096\"]\nuse vesper_instrument::instrument;\n");
    src += MACRO;
    // Ten thousand nested groups in a body: too deep for the parser, instrumented with the body
    // kept as tokens. (The compiler's own parser overflows its stack on much less outside a macro.)
    for (name, open, close) in [
        ("parens", "(", ")"),
        ("braces", "{", "}"),
        ("brackets", "[", "]"),
    ] {
        let groups = nested(open, close, 10_000);
        writeln!(src, "#[instrument]\npub fn {name}() -> u8 {{ m!{groups} }}").unwrap();
    }
    // A body of a million tokens.
    let body = "x += 1; ".repeat(200_000);
    writeln!(
        src,
        "#[instrument(ret)]\npub fn million(mut x: u64) -> u64 {{ {body} x }}"
    )
    .unwrap();
    // Very long identifiers and literals.
    let id = format!("a{}", "b".repeat(100_000));
    let text = "x".repeat(1 << 20);
    writeln!(
        src,
        "#[instrument(fields({id} = 1))]\npub fn {id}({id}: u8) -> u8 {{ {id} }}"
    )
    .unwrap();
    writeln!(
        src,
        "#[instrument(name = \"{text}\", ret)]\npub fn text() -> &'static str {{ \"{text}\" }}"
    )
    .unwrap();
    // Thousands of arguments.
    let fields: Vec<String> = (0..1000).map(|i| format!("f{i} = {i}")).collect();
    let skips: Vec<String> = (0..3000).map(|i| format!("_p{i}")).collect();
    let params: Vec<String> = (0..3000).map(|i| format!("_p{i}: u8")).collect();
    let unknown: Vec<String> = (0..3000).map(|i| format!("foo{i}")).collect();
    writeln!(
        src,
        "#[instrument(fields({}))]\npub fn many_fields() {{}}",
        fields.join(", ")
    )
    .unwrap();
    writeln!(
        src,
        "#[instrument(skip({}))]\npub fn many_skips({}) {{}}",
        skips.join(", "),
        params.join(", ")
    )
    .unwrap();
    writeln!(
        src,
        "#[instrument({})]\npub fn many_unknown() {{}}",
        unknown.join(", ")
    )
    .unwrap();

    let (out, stderr) = check("extreme", &src, &[]);
    assert_no_crash(&stderr);
    assert!(out.status.success(), "{}", tail(&stderr));
    // Every unrecognised argument is its own warning, on its line; nothing else warns.
    let warnings: Vec<_> = diagnostics(&stderr)
        .into_iter()
        .filter(|d| d.2 != 0)
        .collect();
    assert_eq!(warnings.len(), 3000, "{}", tail(&stderr));
    let unknown_line = src.lines().position(|l| l.contains("foo0")).unwrap() as u32 + 1;
    for (kind, message, line) in &warnings {
        assert_eq!(
            (kind.as_str(), *line),
            ("warning", unknown_line),
            "{message}"
        );
        assert!(
            message.starts_with("use of deprecated constant"),
            "{message}"
        );
    }
}

#[test]
fn hundred_thousand_nested_groups_expand_given_the_stack_the_compiler_needs() {
    // At this depth the compiler's own lexer needs more stack than its default 8 MiB.
    let groups = nested("(", ")", 100_000);
    let src = format!("use vesper_instrument::instrument;\n{MACRO}#[instrument]\npub fn f() -> u8 {{ m!{groups} }}\n");
    let (out, stderr) = check("deeper", &src, &[("RUST_MIN_STACK", "1073741824")]);
    assert_no_crash(&stderr);
    assert!(out.status.success(), "{}", tail(&stderr));
}

#[test]
fn malformed_arguments_are_ordinary_errors_at_their_place() {
    // Each argument list, and what the compiler reports on the line of its attribute.
    let cases = [
        ("level", "error"),
        ("level = ", "error"),
        ("level = \"nope\"", "error"),
        ("skip(1)", "error"),
        ("skip(a, a)", "error"),
        ("fields(a = )", "error"),
        ("fields(a b)", "error"),
        ("err(level = 1, level = 2)", "error"),
        ("name = 1", "error"),
        ("level = 1, level = 2", "error"),
        ("=", "warning"),
        ("foo(bar)", "warning warning"),
        (",,", ""),
        ("ret, ret", ""),
    ];
    let mut src = String::from("use vesper_instrument::instrument;\n");
    for (i, (args, _)) in cases.iter().enumerate() {
        writeln!(
            src,
            "#[instrument({args})]\npub fn f{i}(a: u8) -> Result<u8, ()> {{ Ok(a) }}"
        )
        .unwrap();
    }
    let (out, stderr) = check("malformed", &src, &[]);
    assert_no_crash(&stderr);
    assert!(!out.status.success());
    assert_eq!(count(&stderr, "panicked"), 0, "{}", tail(&stderr));
    let found = diagnostics(&stderr);
    for (i, (args, expected)) in cases.iter().enumerate() {
        let line = 2 + 2 * i as u32;
        let kinds: Vec<&str> = found
            .iter()
            .filter(|d| d.2 == line)
            .map(|d| d.0.as_str())
            .collect();
        let wanted: Vec<&str> = expected.split_whitespace().collect();
        assert_eq!(kinds, wanted, "`{args}` (line {line}):\n{stderr}");
    }
}

#[test]
fn a_failure_inside_the_core_is_an_error_at_the_attribute_and_the_compiler_goes_on() {
    let src = "use vesper_instrument::instrument;

#[instrument]
pub fn first(a: u8) -> u8 {
    a
}

#[instrument(level = \"debug\")]
pub fn second() {}

pub fn unrelated() -> u8 {
    \"not a number\"
}
";
    for (hook, message) in [
        (
            "invariant",
            "internal error: invariant violated (test hook)",
        ),
        ("alloc", "internal error: out of memory"),
    ] {
        let (out, stderr) = check(
            &format!("failing-{hook}"),
            src,
            &[("VESPER_INSTRUMENT_TEST_FAIL", hook)],
        );
        assert_no_crash(&stderr);
        assert_eq!(out.status.code(), Some(101), "{stderr}");
        for line in [3, 8] {
            let at = format!("error: custom attribute panicked\n --> src/lib.rs:{line}:1\n");
            assert!(
                stderr.contains(&at),
                "{hook}: no error at line {line}:\n{stderr}"
            );
        }
        assert_eq!(
            count(&stderr, &format!("= help: message: {message}\n")),
            2,
            "{stderr}"
        );
        // The compiler went on past both failed expansions to the rest of the crate.
        assert!(
            stderr.contains("error[E0308]: mismatched types\n  --> src/lib.rs:12:5"),
            "{stderr}"
        );
    }
    // Without the hook the same crate fails only on its own error.
    let (_, stderr) = check("failing-none", src, &[]);
    assert_eq!(count(&stderr, "custom attribute panicked"), 0, "{stderr}");
    assert!(stderr.contains("error[E0308]"), "{stderr}");
}

// A `no_std` crate boxes its futures through `alloc`: the instrumented future is boxed by the path
// the function wrote, which resolves there, where `::std` would not.
#[test]
fn a_no_std_wrapper_keeps_its_boxing_path() {
    let src = "#![no_std]
extern crate alloc;

use alloc::boxed::Box;
use core::future::Future;
use core::pin::Pin;

#[vesper_instrument::instrument]
pub fn boxed(x: u32) -> Pin<Box<dyn Future<Output = u32>>> {
    Box::pin(async move { x })
}
";
    let (out, stderr) = check("no-std-boxed", src, &[]);
    assert!(out.status.success(), "{stderr}");
}
