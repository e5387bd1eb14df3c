//! Unrecognised attribute arguments compile, each with a deprecation warning at its token whose note
//! is the parse message. Builds `fixtures/warnings` with `cargo build --message-format=json` and reads
//! the compiler's own diagnostics (trybuild's pass cases ignore warnings).

use vesper_e2e::json;

const NOTE: &str = "found unrecognized input, expected one of: `name`, string literal, `target`, \
                    `parent`, `follows_from`, `level`, `skip`, `skip_all`, `fields`, `err`, `ret`, `,`";

#[test]
fn each_unrecognised_token_warns_at_its_place() {
    let (built, stderr, diagnostics) = json::build_fixture("warnings", &[]);
    assert!(built, "the fixture must compile\n{stderr}");
    let warnings: Vec<_> = diagnostics
        .iter()
        .filter(|d| d.level == "warning")
        .map(|d| {
            let span = d.primary.as_ref().expect("a primary span");
            (
                d.code.clone(),
                span.line_start,
                span.column_start,
                d.message.clone(),
            )
        })
        .collect();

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
