// A return value that `ret` cannot record is reported once, at `ret`, saying what to do.
use vesper_instrument::instrument;

struct NoDbg;

#[derive(Debug)]
struct NoDisplay;

#[instrument(ret)]
fn no_debug() -> NoDbg {
    NoDbg
}

#[instrument(ret(Display))]
fn no_display() -> NoDisplay {
    NoDisplay
}

#[instrument(ret, err)]
async fn in_async() -> Result<NoDbg, String> {
    Ok(NoDbg)
}

// The attribute written by a declarative macro, `ret` by its caller.
macro_rules! traced {
    ($($arg:tt)*) => {
        #[instrument($($arg)*)]
        fn from_macro() -> NoDbg {
            NoDbg
        }
    };
}
traced!(level = "debug", ret);

fn main() {}
