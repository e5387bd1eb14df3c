//! Coverage of instrumented functions. `fixtures/coverage` holds pairs of functions with the same
//! body, one plain and one instrumented; compiled with `-C instrument-coverage`, the code regions
//! that the compiler maps inside each body (its MIR, `--emit=mir`, lists them) must be the same for
//! both, line for line and column for column. Coverage maps a body's code only where it comes from
//! the source inside the body's braces, so this checks where the generated code puts the user's
//! braces, in every body form: the function's own, a closure's (`ret`, `err`) and an `async`
//! block's.

use std::collections::BTreeSet;
use std::fs;
use std::path::Path;
use std::process::Command;

/// A region: first line, first column, last line, last column.
type Region = (usize, usize, usize, usize);

/// The code regions the compiler maps in `src/lib.rs`, in every function and closure.
fn coverage_regions(mir: &str) -> Vec<Region> {
    mir.lines()
        .filter_map(|l| {
            let (_, at) = l
                .trim()
                .strip_prefix("coverage Code")?
                .split_once("=> src/lib.rs:")?;
            // `6:1: 6:33 (#0);`
            let at = at
                .split_once(" (")
                .map_or(at, |(a, _)| a)
                .replace(": ", ":");
            let n: Vec<usize> = at
                .split(':')
                .map(|p| p.parse().expect("a line or column"))
                .collect();
            Some((n[0], n[1], n[2], n[3]))
        })
        .collect()
}

/// The lines (1-based) of `fn NAME(`'s signature and of its body's closing brace.
fn function_lines(source: &str, name: &str) -> (usize, usize) {
    let lines: Vec<&str> = source.lines().collect();
    let head = format!("fn {name}(");
    let start = lines
        .iter()
        .position(|l| l.contains(&head))
        .unwrap_or_else(|| panic!("no `{head}` in the fixture"));
    let mut depth = 0i32;
    for (i, l) in lines.iter().enumerate().skip(start) {
        for c in l.chars() {
            match c {
                '{' => depth += 1,
                '}' => {
                    depth -= 1;
                    if depth == 0 {
                        return (start + 1, i + 1);
                    }
                }
                _ => {}
            }
        }
    }
    panic!("`{head}` has no closing brace");
}

/// The regions strictly inside the body of `name`, with lines counted from its signature's.
fn body_regions(regions: &[Region], source: &str, name: &str) -> BTreeSet<Region> {
    let (first, last) = function_lines(source, name);
    regions
        .iter()
        .filter(|r| r.0 > first && r.2 < last)
        .map(|&(l1, c1, l2, c2)| (l1 - first, c1, l2 - first, c2))
        .collect()
}

#[test]
fn instrumented_bodies_are_covered_as_plain_ones() {
    let here = Path::new(env!("CARGO_MANIFEST_DIR"));
    let fixture = here.join("fixtures/coverage");
    let target = here.join("target/tests/coverage-fixture");
    let mir = target.join("lib.mir");
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let out = Command::new(cargo)
        .args(["rustc", "--offline", "--quiet", "--lib", "--manifest-path"])
        .arg(fixture.join("Cargo.toml"))
        .arg("--target-dir")
        .arg(&target)
        .args(["--", "-C", "instrument-coverage"])
        .arg(format!("--emit=mir={}", mir.display()))
        .output()
        .expect("run cargo");
    assert!(
        out.status.success(),
        "the coverage fixture does not build\n{}",
        String::from_utf8_lossy(&out.stderr)
    );
    let source = fs::read_to_string(fixture.join("src/lib.rs")).expect("read the fixture");
    let regions = coverage_regions(&fs::read_to_string(&mir).expect("read the MIR"));

    let mut failures = Vec::new();
    for name in ["sync", "ret", "err", "future", "future_err", "method"] {
        let plain = body_regions(&regions, &source, &format!("plain_{name}"));
        let instrumented = body_regions(&regions, &source, name);
        assert!(plain.len() >= 3, "plain_{name}: too few regions, {plain:?}");
        if plain != instrumented {
            failures.push(format!(
                "{name}: plain {plain:?}\n{:width$}instrumented {instrumented:?}",
                "",
                width = name.len() + 2
            ));
        }
    }
    assert!(failures.is_empty(), "{}", failures.join("\n"));
}
