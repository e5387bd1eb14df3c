//! Collectors: where records go. A capture collects the lines of one thread for a test; the console
//! collector prints them to standard error for the whole process.

use std::cell::{Cell, RefCell};
use std::fmt::Write as _;
use std::io::Write as _;
use std::sync::atomic::{AtomicU64, AtomicU8, Ordering};
use std::sync::{Arc, Mutex, OnceLock};

use crate::field::Shown;
use crate::span::{Id, SpanInner};
use crate::{Level, Value};

pub(crate) struct Collector {
    max_level: Level,
    sink: Sink,
    next_id: AtomicU64,
}

enum Sink {
    Lines(Mutex<Vec<String>>),
    Console,
}

/// The most verbose level of the console and of the captures running now, on any thread (0: none).
/// Lets a program without a collector, or whose collectors all stop below a level, answer
/// `level_enabled!` with one atomic load.
static MOST_VERBOSE: AtomicU8 = AtomicU8::new(0);

/// The captures running now, by maximum level (index: its rank), from which `MOST_VERBOSE` is
/// computed. Every update of `MOST_VERBOSE` is made under this lock from the whole table, so a
/// thread's capture counts in every value stored while it runs.
static RUNNING_CAPTURES: Mutex<[usize; 6]> = Mutex::new([0; 6]);

static CONSOLE: OnceLock<Arc<Collector>> = OnceLock::new();

/// The console's maximum level (0: none), for `level_enabled!` to read without a call.
static CONSOLE_MAX: AtomicU8 = AtomicU8::new(0);

const NO_CAPTURE: u8 = u8::MAX;

/// Nothing records on this thread while it formats a record's fields: a `Debug` that calls an
/// instrumented method of its own type, or of a value it holds, would otherwise record again, and
/// format again, until the stack overflows.
const FORMATTING: u8 = 0;

thread_local! {
    /// The capture running on this thread, if any; it takes precedence over the console.
    static CAPTURE: RefCell<Option<Arc<Collector>>> = const { RefCell::new(None) };
    /// The maximum level of the capture running on this thread, or `NO_CAPTURE`: what
    /// `level_enabled!` reads, one byte without a borrow. `FORMATTING` while a record's fields are
    /// formatted.
    static CAPTURE_MAX: Cell<u8> = const { Cell::new(NO_CAPTURE) };
    /// The spans entered on this thread, innermost last.
    static ENTERED: RefCell<Vec<Arc<SpanInner>>> = const { RefCell::new(Vec::new()) };
}

impl Collector {
    fn new(max_level: Level, sink: Sink) -> Arc<Collector> {
        Arc::new(Collector {
            max_level,
            sink,
            next_id: AtomicU64::new(1),
        })
    }

    pub(crate) fn next_id(&self) -> Id {
        Id::from_u64(self.next_id.fetch_add(1, Ordering::Relaxed))
    }

    pub(crate) fn emit(&self, line: String) {
        match &self.sink {
            Sink::Lines(lines) => lines.lock().unwrap_or_else(|e| e.into_inner()).push(line),
            Sink::Console => {
                let depth = ENTERED.try_with(|s| s.borrow().len()).unwrap_or(0);
                let _ = writeln!(
                    std::io::stderr().lock(),
                    "{:width$}{line}",
                    "",
                    width = depth * 2
                );
            }
        }
    }
}

/// The collector that records `level` on this thread, if any.
#[inline]
pub(crate) fn collector(level: Level) -> Option<Arc<Collector>> {
    if level.rank() > MOST_VERBOSE.load(Ordering::Relaxed) {
        return None;
    }
    if CAPTURE_MAX.try_with(Cell::get) == Ok(FORMATTING) {
        return None;
    }
    let current = CAPTURE.try_with(|c| c.borrow().clone()).ok().flatten();
    current
        .or_else(|| CONSOLE.get().cloned())
        .filter(|c| level <= c.max_level)
}

/// Whether anything would record `level` on this thread.
#[doc(hidden)]
#[inline]
pub fn level_enabled(level: Level) -> bool {
    if level.rank() > MOST_VERBOSE.load(Ordering::Relaxed) {
        return false;
    }
    let max = match CAPTURE_MAX.try_with(Cell::get) {
        Ok(NO_CAPTURE) | Err(_) => CONSOLE_MAX.load(Ordering::Relaxed),
        Ok(max) => max,
    };
    level.rank() <= max
}

/// Counts a capture at `rank` in (started) or out (ended) and updates `MOST_VERBOSE`.
fn count_capture(rank: u8, started: bool) {
    let mut running = RUNNING_CAPTURES.lock().unwrap_or_else(|e| e.into_inner());
    let count = &mut running[usize::from(rank)];
    *count = if started {
        *count + 1
    } else {
        count.saturating_sub(1)
    };
    update_most_verbose(&running);
}

fn update_most_verbose(running: &[usize; 6]) {
    let captures = (0..running.len())
        .rev()
        .find(|&r| running[r] > 0)
        .unwrap_or(0) as u8;
    MOST_VERBOSE.store(
        captures.max(CONSOLE_MAX.load(Ordering::Relaxed)),
        Ordering::Relaxed,
    );
}

/// Runs `body` with every span and event of the current thread up to `max_level` recorded, and returns
/// its result with the records, one line each (see the crate documentation for the format). Span ids
/// count from `#1` in each capture.
pub fn capture<R>(max_level: Level, body: impl FnOnce() -> R) -> (R, Vec<String>) {
    struct Restore(Option<Arc<Collector>>, u8, u8);
    impl Drop for Restore {
        fn drop(&mut self) {
            let previous = self.0.take();
            let _ = CAPTURE.try_with(|c| *c.borrow_mut() = previous);
            let _ = CAPTURE_MAX.try_with(|m| m.set(self.1));
            count_capture(self.2, false);
        }
    }

    let collector = Collector::new(max_level, Sink::Lines(Mutex::new(Vec::new())));
    count_capture(max_level.rank(), true);
    let previous = CAPTURE.with(|c| c.borrow_mut().replace(collector.clone()));
    let restore = Restore(
        previous,
        CAPTURE_MAX.with(|m| m.replace(max_level.rank())),
        max_level.rank(),
    );
    let result = body();
    drop(restore);
    let lines = match &collector.sink {
        Sink::Lines(lines) => std::mem::take(&mut *lines.lock().unwrap_or_else(|e| e.into_inner())),
        Sink::Console => Vec::new(),
    };
    (result, lines)
}

/// Prints to standard error, for the rest of the process, every record up to `max_level` from every
/// thread, indented by the depth of entered spans. Only the first call has an effect.
pub(crate) fn init_console(max_level: Level) {
    let console = CONSOLE.get_or_init(|| Collector::new(max_level, Sink::Console));
    CONSOLE_MAX.store(console.max_level.rank(), Ordering::Relaxed);
    update_most_verbose(&RUNNING_CAPTURES.lock().unwrap_or_else(|e| e.into_inner()));
}

// ---- the entered-span stack of this thread

pub(crate) fn push_entered(span: &Arc<SpanInner>) {
    let _ = ENTERED.try_with(|s| s.borrow_mut().push(span.clone()));
}

pub(crate) fn pop_entered(span: &Arc<SpanInner>) {
    let _ = ENTERED.try_with(|s| {
        let mut stack = s.borrow_mut();
        // Guards normally drop in reverse order; tolerate one that does not.
        if let Some(at) = stack.iter().rposition(|e| Arc::ptr_eq(e, span)) {
            stack.remove(at);
        }
    });
}

/// The innermost entered span of this thread that belongs to `collector`.
pub(crate) fn current_in(collector: &Arc<Collector>) -> Option<Arc<SpanInner>> {
    ENTERED
        .try_with(|s| {
            s.borrow()
                .iter()
                .rev()
                .find(|e| Arc::ptr_eq(&e.collector, collector))
                .cloned()
        })
        .ok()
        .flatten()
}

/// The innermost entered span of this thread that belongs to the collector of this thread.
pub(crate) fn current() -> Option<Arc<SpanInner>> {
    let collector = CAPTURE
        .try_with(|c| c.borrow().clone())
        .ok()
        .flatten()
        .or_else(|| CONSOLE.get().cloned())?;
    current_in(&collector)
}

// ---- line formatting

/// The fields of one record, as the macros pass them: the values in written order, with their names
/// either in one list (`"a, b.c"`, from one `stringify!` of the field list) or one by one.
#[doc(hidden)]
#[derive(Clone, Copy)]
pub struct Fields<'a> {
    names: Names<'a>,
    values: &'a [&'a dyn Value],
}

#[derive(Clone, Copy)]
enum Names<'a> {
    Listed(&'a str),
    Each(&'a [&'a str]),
}

impl<'a> Fields<'a> {
    pub const NONE: Fields<'static> = Fields {
        names: Names::Each(&[]),
        values: &[],
    };

    /// `names` separated by commas, one for each value.
    #[inline]
    pub const fn listed(names: &'a str, values: &'a [&'a dyn Value]) -> Fields<'a> {
        Fields {
            names: Names::Listed(names),
            values,
        }
    }

    /// One name for each value.
    #[inline]
    pub const fn each(names: &'a [&'a str], values: &'a [&'a dyn Value]) -> Fields<'a> {
        Fields {
            names: Names::Each(names),
            values,
        }
    }

    fn for_each(&self, mut f: impl FnMut(&str, &dyn Value)) {
        match self.names {
            Names::Listed(names) => {
                for (name, value) in names.split(',').zip(self.values) {
                    f(name, *value);
                }
            }
            Names::Each(names) => {
                for (name, value) in names.iter().zip(self.values) {
                    f(name, *value);
                }
            }
        }
    }
}

/// Puts back the thread's level when the fields are formatted, or their formatting panics.
struct Formatting(u8);

impl Drop for Formatting {
    fn drop(&mut self) {
        let _ = CAPTURE_MAX.try_with(|m| m.set(self.0));
    }
}

/// Appends ` {a=1, b="x"}`: the fields in written order, empty ones left out. Nothing records on
/// this thread meanwhile.
pub(crate) fn write_fields(line: &mut String, fields: Fields<'_>) {
    let _formatting = CAPTURE_MAX
        .try_with(|m| m.replace(FORMATTING))
        .ok()
        .map(Formatting);
    line.push_str(" {");
    let mut first = true;
    fields.for_each(|name, value| {
        if value.is_empty_field() {
            return;
        }
        if !first {
            line.push_str(", ");
        }
        first = false;
        write_name(line, name);
        let _ = write!(line, "={}", Shown(value));
    });
    line.push('}');
}

/// Field names come from `stringify!`, so keyword names may be raw (`r#type`) and dotted ones may be
/// spaced (`a . b`); records show them bare and joined.
fn write_name(line: &mut String, name: &str) {
    for (i, part) in name.split('.').enumerate() {
        if i > 0 {
            line.push('.');
        }
        let part = part.trim();
        line.push_str(part.strip_prefix("r#").unwrap_or(part));
    }
}

pub(crate) fn parent_text(parent: Option<Id>) -> String {
    match parent {
        Some(id) => id.to_string(),
        None => "none".to_string(),
    }
}

#[cfg(test)]
mod tests {
    use std::sync::mpsc;
    use std::thread;

    use crate::{capture, Level};

    // The process-wide level is computed from the captures running now: one ending on this thread
    // must not stop the records of one still running on another.
    #[test]
    fn a_capture_ending_leaves_the_others_running_their_levels() {
        let (started, wait_started) = mpsc::channel();
        let (go_on, wait_go_on) = mpsc::channel::<()>();
        let other = thread::spawn(move || {
            capture(Level::TRACE, || {
                started.send(()).unwrap();
                wait_go_on.recv().unwrap();
                crate::event!(Level::TRACE, late = 1);
            })
            .1
        });
        wait_started.recv().unwrap();
        let ((), mine) = capture(Level::ERROR, || {
            assert!(!crate::level_enabled!(Level::INFO));
            crate::event!(Level::INFO, hidden = 1);
            crate::event!(Level::ERROR, shown = 1);
        });
        go_on.send(()).unwrap();
        let theirs = other.join().unwrap();
        assert_eq!(mine.len(), 1, "{mine:?}");
        assert!(mine[0].ends_with("{shown=1}"), "{mine:?}");
        assert_eq!(theirs.len(), 1, "{theirs:?}");
        assert!(theirs[0].ends_with("{late=1}"), "{theirs:?}");
    }
}
