// An error that `err` cannot record, or a function without a `Result` for `err`, is reported once,
// at `err`, saying what to do.
use vesper_instrument::instrument;

#[derive(Debug)]
struct NoDisplay;

struct NoDbg;

#[instrument(err)]
fn not_result(a: u8) -> u8 {
    a
}

#[instrument(err, ret)]
async fn not_result_async() -> Option<u8> {
    None
}

#[instrument(err)]
fn no_display() -> Result<u8, NoDisplay> {
    Ok(1)
}

#[instrument(err(Debug))]
async fn no_debug() -> Result<u8, NoDbg> {
    Ok(1)
}

fn main() {}
