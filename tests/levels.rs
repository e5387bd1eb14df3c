//! The core's table of levels (`src/attr/levels.def`) against the framework's `Level`: the
//! constant each row is emitted as must exist and print its name, and the framework's rank that
//! the row states must be the one `vesper` gives the level. The two numberings run opposite
//! (`level = 1` is TRACE, vesper's rank 1 is ERROR); the table states both, and this keeps them
//! true.
use std::collections::hash_map::DefaultHasher;
use std::hash::{Hash, Hasher};

use vesper::Level;

struct Row {
    kind: String,
    name: String,
    constant: String,
    number: u8,
    rank: u8,
}

fn rows() -> Vec<Row> {
    include_str!("../src/attr/levels.def")
        .lines()
        .filter_map(|line| line.strip_prefix("VI_LEVEL("))
        .map(|row| {
            let cols: Vec<&str> = row
                .trim_end_matches(')')
                .split(',')
                .map(str::trim)
                .collect();
            assert_eq!(cols.len(), 5, "VI_LEVEL({row}");
            Row {
                kind: cols[0].to_string(),
                name: cols[1].trim_matches('"').to_string(),
                constant: cols[2].to_string(),
                number: cols[3].parse().expect("a number"),
                rank: cols[4].parse().expect("a rank"),
            }
        })
        .collect()
}

fn framework_level(constant: &str) -> Level {
    match constant {
        "TRACE" => Level::TRACE,
        "DEBUG" => Level::DEBUG,
        "INFO" => Level::INFO,
        "WARN" => Level::WARN,
        "ERROR" => Level::ERROR,
        _ => panic!("levels.def names `{constant}`, which vesper::Level lacks"),
    }
}

// `Level` is a `u8` rank with a derived `Hash`, which writes the rank alone.
fn rank_of(level: Level) -> u64 {
    let mut h = DefaultHasher::new();
    level.hash(&mut h);
    h.finish()
}

fn hash_u8(v: u8) -> u64 {
    let mut h = DefaultHasher::new();
    v.hash(&mut h);
    h.finish()
}

#[test]
fn the_levels_table_agrees_with_the_framework() {
    let rows = rows();
    assert_eq!(rows.len(), 5, "five fixed levels");
    for (i, row) in rows.iter().enumerate() {
        let level = framework_level(&row.constant);
        assert_eq!(
            level.as_str(),
            row.constant,
            "{}: the constant prints its name",
            row.kind
        );
        assert_eq!(
            row.name,
            row.constant.to_ascii_lowercase(),
            "{}: its argument name",
            row.kind
        );
        assert_eq!(
            usize::from(row.number),
            i + 1,
            "{}: `level = N` is row N",
            row.kind
        );
        assert_eq!(
            row.number + row.rank,
            6,
            "{}: the two numberings run opposite",
            row.kind
        );
        assert_eq!(
            rank_of(level),
            hash_u8(row.rank),
            "{}: vesper's rank",
            row.kind
        );
        for other in &rows[..i] {
            // More verbose rows come first; vesper orders the more verbose level higher.
            assert!(
                framework_level(&other.constant) > level,
                "{} > {}",
                other.kind,
                row.kind
            );
        }
    }
}
