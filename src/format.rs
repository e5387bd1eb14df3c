//! The numbers of the wire format. `src/platform/bridge/wire.def` states each of them once for both
//! sides: the core defines its constants from it, and the test below compares every row with these.
//! The layout of the buffers is described at the crate root.

pub const INPUT_MAGIC: &[u8; 4] = b"VIN1";
pub const OUTPUT_MAGIC: &[u8; 4] = b"VOUT";

pub const VERSION_AT: usize = 4;
pub const FLAGS_AT: usize = 8;
pub const ARGS_LEN_AT: usize = 12;
pub const ITEM_LEN_AT: usize = 16;
pub const INPUT_HEADER_SIZE: usize = 20;
pub const STATUS_AT: usize = 8;
pub const OUTPUT_HEADER_SIZE: usize = 12;
pub const MESSAGE_LEN_AT: usize = 12;

pub const VERSION: u32 = 1;
pub const RAW: u8 = 1;
pub const JOINT: u8 = 1;
/// Input tokens are numbered so that every span handle fits in a `u32`.
pub const MAX_INPUT_TOKENS: usize = (1 << 30) - 1;

pub const STATUS_OK: u32 = 0;
pub const STATUS_INTERNAL_ERROR: u32 = 1;
/// Returned by the core when no output buffer was given; never written, so the shim only names it
/// to match the table.
#[allow(dead_code)]
pub const STATUS_NO_BUFFER: u32 = 2;

pub const FLAG_FAIL_INVARIANT: u32 = 1 << 0;
pub const FLAG_FAIL_ALLOC: u32 = 1 << 1;
pub const FLAG_CALL_SITE_BODY: u32 = 1 << 2;

pub const TAG_GROUP: u8 = 0;
pub const TAG_IDENT: u8 = 1;
pub const TAG_PUNCT: u8 = 2;
pub const TAG_LITERAL: u8 = 3;
pub const TAG_STRING: u8 = 4;
pub const TAG_REFERENCE: u8 = 5;
pub const TAG_RESPAN: u8 = 6;

pub const DELIM_PAREN: u8 = 0;
pub const DELIM_BRACE: u8 = 1;
pub const DELIM_BRACKET: u8 = 2;
pub const DELIM_NONE: u8 = 3;

pub const SPAN_CALL_SITE: u32 = 0;
pub const SPAN_INDEX_SHIFT: u32 = 2;
/// The part of a handle that is not a group's delimiter: the shim resolves it as any other.
#[allow(dead_code)]
pub const SPAN_WHOLE: u32 = 0;
pub const SPAN_OPEN: u32 = 1;
pub const SPAN_CLOSE: u32 = 2;
pub const SPAN_CALL_SITE_AT: u32 = 3;
pub const SPAN_MASK: u32 = 3;

/// Whether a span handle is the call site or names a span of one of `table_len` input tokens.
pub fn valid_span(h: u32, table_len: usize) -> bool {
    h == SPAN_CALL_SITE || ((h >> SPAN_INDEX_SHIFT) as usize).wrapping_sub(1) < table_len
}

/// What a valid span handle names: `None` for the call site, else the input token's index and the
/// part (`SPAN_WHOLE`, `SPAN_OPEN`, `SPAN_CLOSE` or `SPAN_CALL_SITE_AT`).
pub fn span_target(h: u32) -> Option<(usize, u32)> {
    if h == SPAN_CALL_SITE {
        return None;
    }
    Some(((h >> SPAN_INDEX_SHIFT) as usize - 1, h & SPAN_MASK))
}

pub fn read_u32(buf: &[u8], at: usize) -> u32 {
    u32::from_le_bytes([buf[at], buf[at + 1], buf[at + 2], buf[at + 3]])
}

#[cfg(test)]
pub mod tests {
    use super::*;

    /// The rows of wire.def: the kind (`TAG` for `VI_WIRE_TAG`), the name and the other arguments.
    pub fn wire_rows() -> Vec<(String, String, Vec<String>)> {
        include_str!("platform/bridge/wire.def")
            .lines()
            .filter_map(|line| {
                let (kind, rest) = line.trim().strip_prefix("VI_WIRE_")?.split_once('(')?;
                let mut args = rest.strip_suffix(')')?.split(", ").map(str::to_string);
                let name = args.next()?;
                Some((kind.to_string(), name, args.collect()))
            })
            .collect()
    }

    #[test]
    fn constants_are_the_rows_of_the_wire_table() {
        let magic = |m: &[u8; 4]| format!("\"{}\"", std::str::from_utf8(m).unwrap());
        let bit = |flag: u32| flag.trailing_zeros().to_string();
        let ours: Vec<(&str, &str, String)> = vec![
            ("MAGIC", "Input", magic(INPUT_MAGIC)),
            ("MAGIC", "Output", magic(OUTPUT_MAGIC)),
            ("FIELD", "VersionAt", VERSION_AT.to_string()),
            ("FIELD", "FlagsAt", FLAGS_AT.to_string()),
            ("FIELD", "ArgsLenAt", ARGS_LEN_AT.to_string()),
            ("FIELD", "ItemLenAt", ITEM_LEN_AT.to_string()),
            ("FIELD", "InputHeaderSize", INPUT_HEADER_SIZE.to_string()),
            ("FIELD", "StatusAt", STATUS_AT.to_string()),
            ("FIELD", "OutputHeaderSize", OUTPUT_HEADER_SIZE.to_string()),
            ("FIELD", "MessageLenAt", MESSAGE_LEN_AT.to_string()),
            ("VALUE", "Version", VERSION.to_string()),
            ("VALUE", "Raw", RAW.to_string()),
            ("VALUE", "Joint", JOINT.to_string()),
            ("VALUE", "MaxInputTokens", MAX_INPUT_TOKENS.to_string()),
            ("STATUS", "Ok", STATUS_OK.to_string()),
            ("STATUS", "InternalError", STATUS_INTERNAL_ERROR.to_string()),
            ("STATUS", "NoBuffer", STATUS_NO_BUFFER.to_string()),
            ("FLAG", "FailInvariant", bit(FLAG_FAIL_INVARIANT)),
            ("FLAG", "FailAlloc", bit(FLAG_FAIL_ALLOC)),
            ("FLAG", "CallSiteBody", bit(FLAG_CALL_SITE_BODY)),
            ("TAG", "Group", TAG_GROUP.to_string()),
            ("TAG", "Ident", TAG_IDENT.to_string()),
            ("TAG", "Punct", TAG_PUNCT.to_string()),
            ("TAG", "Literal", TAG_LITERAL.to_string()),
            ("TAG", "String", TAG_STRING.to_string()),
            ("TAG", "Reference", TAG_REFERENCE.to_string()),
            ("TAG", "Respan", TAG_RESPAN.to_string()),
            ("DELIM", "Paren", DELIM_PAREN.to_string()),
            ("DELIM", "Brace", DELIM_BRACE.to_string()),
            ("DELIM", "Bracket", DELIM_BRACKET.to_string()),
            ("DELIM", "None", DELIM_NONE.to_string()),
            ("SPAN", "CallSite", SPAN_CALL_SITE.to_string()),
            ("SPAN", "IndexShift", SPAN_INDEX_SHIFT.to_string()),
            ("SPAN", "Whole", SPAN_WHOLE.to_string()),
            ("SPAN", "Open", SPAN_OPEN.to_string()),
            ("SPAN", "Close", SPAN_CLOSE.to_string()),
            ("SPAN", "CallSiteAt", SPAN_CALL_SITE_AT.to_string()),
            ("SPAN", "Mask", SPAN_MASK.to_string()),
        ];
        // The record sizes of a tag row are the encoder's and the decoder's to check.
        let table: Vec<(String, String, String)> = wire_rows()
            .into_iter()
            .map(|(kind, name, args)| (kind, name, args[0].clone()))
            .collect();
        let ours: Vec<(String, String, String)> = ours
            .into_iter()
            .map(|(k, n, v)| (k.to_string(), n.to_string(), v))
            .collect();
        for row in &table {
            assert!(ours.contains(row), "wire.def has {row:?}, the shim has not");
        }
        for row in &ours {
            assert!(
                table.contains(row),
                "the shim has {row:?}, wire.def has not"
            );
        }
    }

    #[test]
    fn span_handles() {
        let cases = [
            (0, 0, true, None),
            (4, 1, true, Some((0, SPAN_WHOLE))),
            (9, 2, true, Some((1, SPAN_OPEN))),
            (10, 2, true, Some((1, SPAN_CLOSE))),
            (11, 2, true, Some((1, SPAN_CALL_SITE_AT))),
            (12, 2, false, None), // token 2 of 2
            (1, 2, false, None),  // no token before the first
            (3, 2, false, None),
            (u32::MAX, 5, false, None),
        ];
        for (h, table_len, valid, target) in cases {
            assert_eq!(valid_span(h, table_len), valid, "{h}");
            if valid {
                assert_eq!(span_target(h), target, "{h}");
            }
        }
    }
}
