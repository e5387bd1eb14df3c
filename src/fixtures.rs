//! The byte fixtures of the wire format, shared with the core's tests, read from
//! `src/platform/bridge/wire_fixtures.inc`. That file is a list of C macro calls; this reads the
//! subset of C it uses: `//` comments, names, numbers, and adjacent string literals with `\"` and
//! `\\` escapes, which join into one.

pub struct InputFixture {
    pub name: String,
    pub args: String,
    pub item: String,
    pub bytes: Vec<u8>,
}

pub struct OutputFixture {
    pub name: String,
    pub table_len: usize,
    pub answer: String,
    pub bytes: Vec<u8>,
}

pub fn inputs() -> Vec<InputFixture> {
    calls("INPUT")
        .into_iter()
        .map(|a| InputFixture {
            name: a[0].clone(),
            args: a[1].clone(),
            item: a[2].clone(),
            bytes: unhex(&a[3]),
        })
        .collect()
}

pub fn outputs() -> Vec<OutputFixture> {
    calls("OUTPUT")
        .into_iter()
        .map(|a| OutputFixture {
            name: a[0].clone(),
            table_len: a[1].parse().expect("a table length"),
            answer: a[2].clone(),
            bytes: unhex(&a[3]),
        })
        .collect()
}

// The arguments of every `VI_WIRE_<kind>(...)` call.
fn calls(kind: &str) -> Vec<Vec<String>> {
    let lead = format!("\nVI_WIRE_{kind}(");
    let mut rest = include_str!("platform/bridge/wire_fixtures.inc");
    let mut found = Vec::new();
    while let Some(at) = rest.find(&lead) {
        let (args, after) = arguments(&rest[at + lead.len()..]);
        found.push(args);
        rest = after;
    }
    assert!(!found.is_empty(), "no {kind} fixtures");
    found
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
