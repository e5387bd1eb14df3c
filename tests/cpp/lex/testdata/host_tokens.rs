host_tokens! {
//! Inner doc, with "quotes", a \ backslash and it's an apostrophe.
/// Outer doc with é and a	tab.
/** Block doc
 * over two lines */
/*! inner block */
//// not a doc comment
/***/ /**/ /* nested /* comment */ still comment */
#![allow(dead_code)]
#[derive(Debug)]
pub struct Wrapper<'a, T: ?Sized + 'a>(&'a T);

impl<'a, T> Wrapper<'a, T> where T: Fn(u8) -> u8 {
	fn call(&self, x: u8) -> u8 { (self.0)(x) }
}

fn literals() {
    let _ = (1, 1_000, 0x_ff_u8, 0o7, 0b1010_1010, 1u128, 1e10, 1e+3, 2.5E-3_f64, 1.0f32, 1.);
    let _ = ('a', '\'', '\n', '\u{1F600}', '🦀', b'x', b'\'', "str\"ing", b"bytes", c"cstr");
    let _ = (r"raw", r#"raw "hash""#, r##"two "# hashes"##, br"raw bytes", cr#"raw c"#);
    let _ = "multi
line string";
    let _ = x.0.1;
    let _ = 1..2;
    let _ = 1.max(2);
    let r#type = r#match;
    let 名前 = ñame + x̃;
    'outer: loop { break 'outer; }
    a <<= 2; b >>= 1; c ..= d; e => f; g -> h; i :: j; k != l; m && n || !o;
    x?.y; $ z; #[attr] w; @ ~ ^ % 
    let _: &'static str = "";
}
}
