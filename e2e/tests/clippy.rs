//! The generated code is free of compiler and clippy warnings: `cargo clippy` with warnings denied, on
//! a fixture crate that uses every body form, field form and event form under clippy's default lints,
//! and on one that asks for `clippy::pedantic` (checked once more with the attribute swapped for a
//! no-op, so that the fixture's own code is known to be clean).

use std::path::Path;
use std::process::Command;

/// `cargo clippy -- -D warnings` on the fixture crate `name`, with extra cargo arguments.
fn clippy(name: &str, cargo_args: &[&str]) -> Result<(), String> {
    let here = Path::new(env!("CARGO_MANIFEST_DIR"));
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let out = Command::new(cargo)
        .args(["clippy", "--offline", "--quiet", "--manifest-path"])
        .arg(here.join("fixtures").join(name).join("Cargo.toml"))
        .arg("--target-dir")
        .arg(here.join("target/tests").join(format!("{name}-fixture")))
        .args(cargo_args)
        .args(["--", "-D", "warnings"])
        .output()
        .expect("run cargo clippy");
    if out.status.success() {
        Ok(())
    } else {
        Err(String::from_utf8_lossy(&out.stderr).into_owned())
    }
}

#[test]
fn generated_code_passes_clippy_with_warnings_denied() {
    if let Err(e) = clippy("clippy", &[]) {
        panic!("clippy reports problems in the generated code:\n{e}");
    }
}

#[test]
fn generated_code_passes_clippy_pedantic() {
    if let Err(e) = clippy("clippy-pedantic", &[]) {
        panic!("clippy::pedantic reports problems in the generated code:\n{e}");
    }
}

#[test]
fn pedantic_fixture_is_clean_without_the_attribute() {
    if let Err(e) = clippy("clippy-pedantic", &["--features", "bare"]) {
        panic!("the fixture's own code has clippy::pedantic warnings; fix them there:\n{e}");
    }
}

/// `cargo clippy --fix` edits an instrumented function as it edits the same function without the
/// attribute: edition 2024's `unsafe_op_in_unsafe_fn` wraps the body of an `unsafe fn` in an
/// `unsafe` block, whose suggestion is placed by the body's braces (which the attribute gives the
/// call site's hygiene under clippy, at the user's braces' place).
#[test]
fn clippy_fix_edits_an_instrumented_body_in_place() {
    let here = Path::new(env!("CARGO_MANIFEST_DIR"));
    let root = here.parent().expect("the repository");
    let dir = here.join("target/tests/clippy-fix");
    let _ = std::fs::remove_dir_all(&dir);
    std::fs::create_dir_all(dir.join("src")).expect("create the crate");
    let manifest = format!(
        "[package]\nname = \"vesper-clippy-fix\"\nversion = \"0.0.0\"\nedition = \"2024\"\n\
         publish = false\n\n[workspace]\n\n[dependencies]\n\
         vesper-instrument = {{ path = {:?} }}\nvesper = {{ path = {:?} }}\n",
        root,
        root.join("vesper")
    );
    std::fs::write(dir.join("Cargo.toml"), manifest).expect("write the manifest");
    let function = |name: &str| {
        format!("/// # Safety\n/// `p` is valid.\npub unsafe fn {name}(p: *const u8) -> u8 {{\n    *p\n}}\n")
    };
    let source = format!(
        "{}\n#[vesper_instrument::instrument(skip_all)]\n{}",
        function("plain"),
        function("instrumented")
    );
    std::fs::write(dir.join("src/lib.rs"), &source).expect("write the source");
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let out = Command::new(cargo)
        .args([
            "clippy",
            "--fix",
            "--allow-no-vcs",
            "--offline",
            "--quiet",
            "--lib",
        ])
        .current_dir(&dir)
        .output()
        .expect("run cargo clippy --fix");
    let fixed = std::fs::read_to_string(dir.join("src/lib.rs")).expect("read the fixed source");
    let stderr = String::from_utf8_lossy(&out.stderr);
    assert!(
        out.status.success() && fixed != source,
        "no fix applied:\n{stderr}"
    );
    // From the signature to the blank line or the end that follows the function.
    let body = |name: &str| {
        let at = fixed.find(&format!("fn {name}(")).expect("the function");
        let end = fixed[at..].find("\n\n").map_or(fixed.len(), |e| e + at);
        fixed[at..end].trim_end().replace(name, "")
    };
    assert!(
        body("plain").contains("unsafe"),
        "the plain body is not fixed:\n{fixed}"
    );
    assert_eq!(body("instrumented"), body("plain"), "{fixed}\n{stderr}");
}
