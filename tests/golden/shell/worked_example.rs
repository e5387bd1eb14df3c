#[instrument(level = "debug")]
pub fn add(a: u8, b: Vec<u8>) -> u8 { a }
