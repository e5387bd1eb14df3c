//! The byte fixtures of the wire format, shared with the core's tests, read from
//! `src/platform/bridge/wire_fixtures.inc`. That file is a list of C macro calls; this reads the
//! subset of C it uses: `//` comments, names, numbers, and adjacent string literals with `\"` and
//! `\\` escapes, which join into one.

pub enum Fixture {
    Input {
        name: String,
        args: String,
        item: String,
        bytes: Vec<u8>,
    },
    Output {
        name: String,
        table_len: usize,
        bytes: Vec<u8>,
        expected: String,
    },
}

pub fn all() -> Vec<Fixture> {
    let text = include_str!("platform/bridge/wire_fixtures.inc");
    let mut fixtures = Vec::new();
    let mut rest = text;
    while let Some(at) = rest.find("\nVI_WIRE_") {
        rest = &rest[at + "\nVI_WIRE_".len()..];
        let open = rest.find('(').expect("a macro call");
        let kind = &rest[..open];
        let (args, after) = arguments(&rest[open + 1..]);
        rest = after;
        let arg = |i: usize| args[i].clone();
        fixtures.push(match kind {
            "INPUT" => Fixture::Input {
                name: arg(0),
                args: arg(1),
                item: arg(2),
                bytes: unhex(&args[3]),
            },
            "OUTPUT" => Fixture::Output {
                name: arg(0),
                table_len: args[1].parse().expect("a table length"),
                expected: arg(2),
                bytes: unhex(&args[3]),
            },
            other => panic!("unknown fixture kind {other}"),
        });
    }
    fixtures
}

// The arguments of a call up to its closing parenthesis, and the text after it.
fn arguments(mut s: &str) -> (Vec<String>, &str) {
    let mut args = vec![String::new()];
    loop {
        let c = s.chars().next().expect("a closed call");
        if s.starts_with("//") {
            s = &s[s.find('\n').unwrap_or(s.len())..];
            continue;
        }
        s = &s[c.len_utf8()..];
        match c {
            ')' => return (args, s),
            ',' => args.push(String::new()),
            '"' => loop {
                let c = s.chars().next().expect("a closed string");
                s = &s[c.len_utf8()..];
                match c {
                    '"' => break,
                    '\\' => {
                        let e = s.chars().next().unwrap();
                        assert!(e == '"' || e == '\\', "escape \\{e}");
                        args.last_mut().unwrap().push(e);
                        s = &s[1..];
                    }
                    _ => args.last_mut().unwrap().push(c),
                }
            },
            c if c.is_whitespace() => {}
            c => args.last_mut().unwrap().push(c),
        }
    }
}

fn unhex(s: &str) -> Vec<u8> {
    let digits: Vec<u8> = s.bytes().filter(|b| !b.is_ascii_whitespace()).collect();
    assert!(digits.len() % 2 == 0, "odd hex: {s}");
    digits
        .chunks(2)
        .map(|d| u8::from_str_radix(std::str::from_utf8(d).unwrap(), 16).expect("hex"))
        .collect()
}

/// Bytes as the fixtures write them, for readable mismatches.
pub fn hex(bytes: &[u8]) -> String {
    bytes.iter().map(|b| format!("{b:02x}")).collect()
}
