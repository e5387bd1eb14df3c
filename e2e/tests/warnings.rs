//! Unrecognised attribute arguments compile, each with a deprecation warning at its token whose note
//! is the parse message. Builds `fixtures/warnings` with `cargo build --message-format=json` and reads
//! the compiler's own diagnostics (trybuild's pass cases ignore warnings).

use std::path::Path;
use std::process::Command;

use vesper_e2e::json;

const NOTE: &str = "found unrecognized input, expected one of: `name`, string literal, `target`, \
                    `parent`, `follows_from`, `level`, `skip`, `skip_all`, `fields`, `err`, `ret`, `,`";

#[test]
fn each_unrecognised_token_warns_at_its_place() {
    let here = Path::new(env!("CARGO_MANIFEST_DIR"));
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let out = Command::new(cargo)
        .args([
            "build",
            "--offline",
            "--message-format=json",
            "--manifest-path",
        ])
        .arg(here.join("fixtures/warnings/Cargo.toml"))
        .arg("--target-dir")
        .arg(here.join("target/tests/warnings-fixture"))
        .output()
        .expect("run cargo");
    let stdout = String::from_utf8_lossy(&out.stdout);
    assert!(
        out.status.success(),
        "the fixture must compile\n{}\n{stdout}",
        String::from_utf8_lossy(&out.stderr)
    );

    let mut warnings = Vec::new();
    for line in stdout.lines() {
        let msg = json::parse(line);
        if msg.get("reason").and_then(json::Value::str) != Some("compiler-message") {
            continue;
        }
        let m = msg.get("message").expect("message");
        if m.get("level").and_then(json::Value::str) != Some("warning") {
            continue;
        }
        let text = m
            .get("message")
            .and_then(json::Value::str)
            .unwrap_or_default();
        let code = m
            .get("code")
            .and_then(|c| c.get("code"))
            .and_then(json::Value::str);
        let span = m
            .get("spans")
            .and_then(json::Value::items)
            .and_then(|s| {
                s.iter()
                    .find(|s| s.get("is_primary") == Some(&json::Value::Bool(true)))
            })
            .expect("a primary span");
        let num = |k: &str| span.get(k).and_then(json::Value::num).unwrap_or(0.0) as u32;
        warnings.push((
            code.map(String::from),
            num("line_start"),
            num("column_start"),
            text.to_string(),
        ));
    }

    let expected: &[(u32, u32, &str)] = &[
        (3, 14, "one"),   // #[instrument(foo)]
        (6, 14, "three"), // #[instrument(foo = 1)]: `foo`, `=` and `1`
        (6, 18, "three"),
        (6, 20, "three"),
        (9, 14, "group"), // #[instrument(bar(x), ...)]: `bar` and the parenthesis
        (9, 17, "group"),
        (13, 14, "allowed"), // still warned under #[allow(deprecated)]
        (23, 14, "_"),       // #[instrument(qux)] on an impl block: once, beside the block
    ];
    let actual: Vec<(u32, u32)> = warnings.iter().map(|w| (w.1, w.2)).collect();
    let wanted: Vec<(u32, u32)> = expected.iter().map(|e| (e.0, e.1)).collect();
    assert_eq!(actual, wanted, "warnings: {warnings:#?}");
    for ((code, line, col, text), (_, _, func)) in warnings.iter().zip(expected) {
        assert_eq!(code.as_deref(), Some("deprecated"), "{line}:{col}");
        assert_eq!(
            text,
            &format!("use of deprecated constant `{func}::VESPER_INSTRUMENT_WARNING`: {NOTE}"),
            "{line}:{col}"
        );
    }
}
