//! A value that the generated code cannot record is reported once, at the user's token that asks for
//! it, in every edition. The cases are the ui cases `ui/fail/records_*.rs`, whose `.stderr` files the
//! ui driver checks in edition 2021; `fixtures/records` builds each of them once more as a binary in
//! edition 2021 and in 2024 with `cargo build --message-format=json`, and here each edition's errors
//! must be those of the `.stderr` file: the same messages, whose primary spans are in the case's own
//! file at the same place, each covering one token of the user's.

use std::collections::BTreeMap;
use std::path::Path;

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
    let (built, _, diagnostics) = json::build_fixture("records", &["--keep-going", "--bins"]);
    assert!(!built, "every case must fail to compile");

    // The errors of each binary (`<case>_<edition>`).
    let mut actual: BTreeMap<String, Vec<Error>> = BTreeMap::new();
    for d in &diagnostics {
        let Some(primary) = d.primary.as_ref().filter(|_| d.level == "error") else {
            continue;
        };
        let (bin, text, file) = (&d.target, d.message.clone(), &primary.file);
        let case = bin.rsplit_once('_').unwrap().0;
        assert!(
            file.ends_with(&format!("ui/fail/{case}.rs")),
            "{bin}: `{text}` is reported in {file}, not in the user's file"
        );
        assert_eq!(
            primary.line_start, primary.line_end,
            "{bin}: `{text}` spans lines"
        );
        let token: String = primary
            .text
            .chars()
            .skip(primary.column_start as usize - 1)
            .collect();
        let token: String = token
            .chars()
            .take((primary.column_end - primary.column_start) as usize)
            .collect();
        assert!(
            !token.is_empty() && token.chars().all(|c| c.is_alphanumeric() || c == '_'),
            "{bin}: `{text}` points at `{token}`, not at one token of the user's"
        );
        actual.entry(bin.to_string()).or_default().push((
            text,
            primary.line_start,
            primary.column_start,
            primary.column_end - primary.column_start,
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
