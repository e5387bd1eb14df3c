//! The generated code is free of compiler and clippy warnings: `cargo clippy` with its default lints
//! and warnings denied, on a fixture crate that uses every body form, field form and event form.

use std::path::Path;
use std::process::Command;

#[test]
fn generated_code_passes_clippy_with_warnings_denied() {
    let here = Path::new(env!("CARGO_MANIFEST_DIR"));
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let out = Command::new(cargo)
        .args(["clippy", "--offline", "--quiet", "--manifest-path"])
        .arg(here.join("fixtures/clippy/Cargo.toml"))
        .arg("--target-dir")
        .arg(here.join("target/tests/clippy-fixture"))
        .args(["--", "-D", "warnings"])
        .output()
        .expect("run cargo clippy");
    assert!(
        out.status.success(),
        "clippy reports problems in the generated code:\n{}",
        String::from_utf8_lossy(&out.stderr)
    );
}
