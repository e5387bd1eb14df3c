// Lexing corner cases, compared with the compiler by host-agree.
/// outer doc
/** block doc with a * star */
/* nested /* block */ comment */
#[doc = "attr"]
fn r#match<'a, 'r#b, '_x>(x: &'a str) -> &'static str {
    let _ = (1..2, 1..=2, ..3, 1.0, 1e3, 1.5e-3f64, 0x1f_u8, 0o7, 0b1, 1u128, 2.);
    let _ = x.0.1;
    let _ = ['a', '\'', '\\', '\u{10FFFF}', b'a', b'\xff', '"'];
    let _ = ("s", "\"q\"", r"raw", r#"h"a"sh"#, r##"x"#y"##, b"by", br"rb", br#"q"#, c"c", cr"cr", cr#"h"#);
    let _ = "multi
line with \
continuation";
    let _ = 1suffix;
    let _ = "str"suffix;
    let é = 1;
    let ñame_中文 = 2;
    let _ = a <<= b >>= c != d == e && f || g -> h => i :: j .. k ... l ..= m;
    let _ = #[attr] $x @ ~ ? ;
    'label: loop { break 'label; }
    async move {};
    "tab\there"
}
