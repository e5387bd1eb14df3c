//! Just enough JSON to read cargo's messages (`--message-format=json`).

#[derive(Debug, PartialEq)]
pub enum Value {
    Null,
    Bool(bool),
    Num(f64),
    Str(String),
    List(Vec<Value>),
    Object(Vec<(String, Value)>),
}

impl Value {
    pub fn get(&self, key: &str) -> Option<&Value> {
        match self {
            Value::Object(fields) => fields.iter().find(|(k, _)| k == key).map(|(_, v)| v),
            _ => None,
        }
    }
    pub fn str(&self) -> Option<&str> {
        match self {
            Value::Str(s) => Some(s),
            _ => None,
        }
    }
    pub fn num(&self) -> Option<f64> {
        match self {
            Value::Num(n) => Some(*n),
            _ => None,
        }
    }
    pub fn items(&self) -> Option<&[Value]> {
        match self {
            Value::List(v) => Some(v),
            _ => None,
        }
    }
}

pub fn parse(text: &str) -> Value {
    let mut p = Parser {
        s: text.as_bytes(),
        i: 0,
    };
    p.value()
}

struct Parser<'a> {
    s: &'a [u8],
    i: usize,
}

impl Parser<'_> {
    fn ws(&mut self) {
        while self.i < self.s.len() && self.s[self.i].is_ascii_whitespace() {
            self.i += 1;
        }
    }
    fn eat(&mut self, c: u8) -> bool {
        self.ws();
        let hit = self.s.get(self.i) == Some(&c);
        if hit {
            self.i += 1;
        }
        hit
    }
    fn value(&mut self) -> Value {
        self.ws();
        match self.s.get(self.i) {
            Some(b'{') => {
                self.i += 1;
                let mut fields = Vec::new();
                while !self.eat(b'}') {
                    self.eat(b',');
                    let Value::Str(k) = self.value() else {
                        return Value::Null;
                    };
                    self.eat(b':');
                    fields.push((k, self.value()));
                }
                Value::Object(fields)
            }
            Some(b'[') => {
                self.i += 1;
                let mut items = Vec::new();
                while !self.eat(b']') {
                    self.eat(b',');
                    items.push(self.value());
                }
                Value::List(items)
            }
            Some(b'"') => Value::Str(self.string()),
            Some(b't') => {
                self.i += 4;
                Value::Bool(true)
            }
            Some(b'f') => {
                self.i += 5;
                Value::Bool(false)
            }
            Some(b'n') => {
                self.i += 4;
                Value::Null
            }
            Some(_) => {
                let start = self.i;
                while self.i < self.s.len() && b"+-.eE0123456789".contains(&self.s[self.i]) {
                    self.i += 1;
                }
                let n = std::str::from_utf8(&self.s[start..self.i]).unwrap_or("0");
                Value::Num(n.parse().unwrap_or(0.0))
            }
            None => Value::Null,
        }
    }
    fn string(&mut self) -> String {
        self.i += 1;
        let mut out = Vec::new();
        while self.i < self.s.len() && self.s[self.i] != b'"' {
            let c = self.s[self.i];
            self.i += 1;
            if c != b'\\' {
                out.push(c);
                continue;
            }
            let e = self.s[self.i];
            self.i += 1;
            match e {
                b'n' => out.push(b'\n'),
                b't' => out.push(b'\t'),
                b'r' => out.push(b'\r'),
                b'b' => out.push(8),
                b'f' => out.push(12),
                b'u' => {
                    let hex = std::str::from_utf8(&self.s[self.i..self.i + 4]).unwrap_or("0");
                    self.i += 4;
                    let mut cp = u32::from_str_radix(hex, 16).unwrap_or(0xFFFD);
                    if (0xD800..0xDC00).contains(&cp) && self.s.get(self.i) == Some(&b'\\') {
                        let lo =
                            std::str::from_utf8(&self.s[self.i + 2..self.i + 6]).unwrap_or("0");
                        self.i += 6;
                        let lo = u32::from_str_radix(lo, 16).unwrap_or(0xDC00);
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    let ch = char::from_u32(cp).unwrap_or('\u{FFFD}');
                    out.extend_from_slice(ch.to_string().as_bytes());
                }
                other => out.push(other),
            }
        }
        self.i += 1;
        String::from_utf8_lossy(&out).into_owned()
    }
}

/// One message of the compiler's, as cargo reports it with `--message-format=json`.
#[derive(Debug)]
pub struct Diagnostic {
    /// The name of the target being compiled (the binary's, for a fixture's `[[bin]]`).
    pub target: String,
    /// `error`, `warning`, ...
    pub level: String,
    pub message: String,
    /// The lint or error code (`deprecated`, `E0277`), when there is one.
    pub code: Option<String>,
    pub primary: Option<Primary>,
}

/// Where a message's primary span is: 1-based lines and columns, and the first source line it
/// covers.
#[derive(Debug)]
pub struct Primary {
    pub file: String,
    pub line_start: u32,
    pub line_end: u32,
    pub column_start: u32,
    pub column_end: u32,
    pub text: String,
}

/// Builds the fixture crate `fixtures/<name>` with `cargo build --offline --message-format=json`
/// and the `extra` arguments, in a target folder of its own. Returns whether the build succeeded,
/// cargo's stderr, and the compiler's messages in the order they came.
pub fn build_fixture(name: &str, extra: &[&str]) -> (bool, String, Vec<Diagnostic>) {
    let here = std::path::Path::new(env!("CARGO_MANIFEST_DIR"));
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let out = std::process::Command::new(cargo)
        .args(["build", "--offline", "--message-format=json"])
        .args(extra)
        .arg("--manifest-path")
        .arg(here.join(format!("fixtures/{name}/Cargo.toml")))
        .arg("--target-dir")
        .arg(here.join(format!("target/tests/{name}-fixture")))
        .output()
        .expect("run cargo");
    let mut diagnostics = Vec::new();
    for line in String::from_utf8_lossy(&out.stdout).lines() {
        let msg = parse(line);
        if msg.get("reason").and_then(Value::str) != Some("compiler-message") {
            continue;
        }
        let text = |v: Option<&Value>| v.and_then(Value::str).unwrap_or_default().to_string();
        let m = msg.get("message").expect("message");
        let primary = m
            .get("spans")
            .and_then(Value::items)
            .and_then(|s| {
                s.iter()
                    .find(|s| s.get("is_primary") == Some(&Value::Bool(true)))
            })
            .map(|s| {
                let num = |k: &str| s.get(k).and_then(Value::num).unwrap_or(0.0) as u32;
                Primary {
                    file: text(s.get("file_name")),
                    line_start: num("line_start"),
                    line_end: num("line_end"),
                    column_start: num("column_start"),
                    column_end: num("column_end"),
                    text: text(
                        s.get("text")
                            .and_then(Value::items)
                            .and_then(|t| t.first())
                            .and_then(|t| t.get("text")),
                    ),
                }
            });
        diagnostics.push(Diagnostic {
            target: text(msg.get("target").and_then(|t| t.get("name"))),
            level: text(m.get("level")),
            message: text(m.get("message")),
            code: m
                .get("code")
                .and_then(|c| c.get("code"))
                .and_then(Value::str)
                .map(String::from),
            primary,
        });
    }
    (
        out.status.success(),
        String::from_utf8_lossy(&out.stderr).into_owned(),
        diagnostics,
    )
}
