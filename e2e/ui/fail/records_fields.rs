// A custom field's value that cannot be recorded is reported once, at the value, saying what to do.
use vesper_instrument::instrument;

struct NoDbg;

#[derive(Debug)]
struct NoDisplay;

#[instrument(fields(plain = NoDbg, debug = ?NoDbg, display = %NoDisplay))]
fn values() {}

#[instrument(skip_all, fields(?a, %b))]
fn shorthands(a: NoDbg, b: NoDisplay) {}

fn main() {}
