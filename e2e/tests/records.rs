//! A value that the generated code cannot record is reported once, at the user's token that asks for
//! it, in every edition. The cases are the ui cases `ui/fail/records_*.rs`, whose `.stderr` files the
//! ui driver checks in edition 2021; `fixtures/records` builds each of them once more as a binary in
//! edition 2021 and in 2024 with `cargo build --message-format=json`, and here each edition's errors
//! must be those of the `.stderr` file: the same messages, whose primary spans are in the case's own
//! file at the same place, each covering one token of the user's.

use std::collections::BTreeMap;
use std::path::Path;
use std::process::Command;

use vesper_e2e::json;

const CASES: &[&str] = &[
    "records_params",
    "records_return",
    "records_error",
    "records_fields",
];
const EDITIONS: &[&str] = &["2021", "2024"];

/// One error: its message, and where its primary span starts (line, column) and how wide it is.
type Error = (String, u32, u32, u32);

/// The errors of a `.stderr` file: each `error[..]: message`, the ` --> file:line:col` under it,
/// and the width of the first run of `^` after that.
fn expected(stderr: &str) -> Vec<Error> {
    let mut out = Vec::new();
    let mut lines = stderr.lines();
    while let Some(line) = lines.next() {
        let Some(rest) = line.strip_prefix("error[") else {
            continue;
        };
        let message = rest
            .split_once("]: ")
            .expect("error[CODE]: message")
            .1
            .to_string();
        let at = lines
            .next()
            .and_then(|l| l.trim().strip_prefix("--> "))
            .expect("a location");
        let mut parts = at.rsplitn(3, ':');
        let col: u32 = parts.next().unwrap().parse().unwrap();
        let line_no: u32 = parts.next().unwrap().parse().unwrap();
        let carets = lines.find(|l| l.contains('^')).expect("a primary label");
        let width = carets
            .trim_start_matches(|c| c != '^')
            .chars()
            .take_while(|&c| c == '^')
            .count();
        out.push((message, line_no, col, width as u32));
    }
    out.sort();
    out
}

#[test]
fn each_error_is_reported_once_at_the_users_token_in_every_edition() {
    let here = Path::new(env!("CARGO_MANIFEST_DIR"));
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let out = Command::new(cargo)
        .args([
            "build",
            "--offline",
            "--keep-going",
            "--message-format=json",
            "--bins",
        ])
        .arg("--manifest-path")
        .arg(here.join("fixtures/records/Cargo.toml"))
        .arg("--target-dir")
        .arg(here.join("target/tests/records-fixture"))
        .output()
        .expect("run cargo");
    assert!(!out.status.success(), "every case must fail to compile");

    // The errors of each binary (`<case>_<edition>`).
    let mut actual: BTreeMap<String, Vec<Error>> = BTreeMap::new();
    for line in String::from_utf8_lossy(&out.stdout).lines() {
        let msg = json::parse(line);
        if msg.get("reason").and_then(json::Value::str) != Some("compiler-message") {
            continue;
        }
        let bin = msg
            .get("target")
            .and_then(|t| t.get("name"))
            .and_then(json::Value::str)
            .unwrap();
        let m = msg.get("message").expect("message");
        let spans = m
            .get("spans")
            .and_then(json::Value::items)
            .unwrap_or_default();
        if m.get("level").and_then(json::Value::str) != Some("error") || spans.is_empty() {
            continue;
        }
        let text = m
            .get("message")
            .and_then(json::Value::str)
            .unwrap()
            .to_string();
        let primary = spans
            .iter()
            .find(|s| s.get("is_primary") == Some(&json::Value::Bool(true)))
            .expect("a primary span");
        let num = |k: &str| primary.get(k).and_then(json::Value::num).unwrap() as u32;
        let file = primary.get("file_name").and_then(json::Value::str).unwrap();
        let case = bin.rsplit_once('_').unwrap().0;
        assert!(
            file.ends_with(&format!("ui/fail/{case}.rs")),
            "{bin}: `{text}` is reported in {file}, not in the user's file"
        );
        assert_eq!(
            num("line_start"),
            num("line_end"),
            "{bin}: `{text}` spans lines"
        );
        let source = primary.get("text").and_then(json::Value::items).unwrap();
        let source = source[0].get("text").and_then(json::Value::str).unwrap();
        let token: String = source
            .chars()
            .skip(num("column_start") as usize - 1)
            .collect();
        let token: String = token
            .chars()
            .take((num("column_end") - num("column_start")) as usize)
            .collect();
        assert!(
            !token.is_empty() && token.chars().all(|c| c.is_alphanumeric() || c == '_'),
            "{bin}: `{text}` points at `{token}`, not at one token of the user's"
        );
        actual.entry(bin.to_string()).or_default().push((
            text,
            num("line_start"),
            num("column_start"),
            num("column_end") - num("column_start"),
        ));
    }

    for case in CASES {
        let stderr = std::fs::read_to_string(here.join(format!("ui/fail/{case}.stderr")))
            .unwrap_or_else(|e| panic!("ui/fail/{case}.stderr: {e}"));
        let wanted = expected(&stderr);
        assert!(!wanted.is_empty(), "ui/fail/{case}.stderr has no error");
        for edition in EDITIONS {
            let mut got = actual
                .remove(&format!("{case}_{edition}"))
                .unwrap_or_default();
            got.sort();
            assert_eq!(got, wanted, "{case} in edition {edition}");
        }
    }
    assert!(
        actual.is_empty(),
        "binaries without a case: {:?}",
        actual.keys()
    );
}
