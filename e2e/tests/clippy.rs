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
