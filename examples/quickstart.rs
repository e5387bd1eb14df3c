//! What `#[instrument]` does, on the console: run `cargo run --example quickstart`.
//!
//! A small shop checks out two orders; the second one asks for an item that is out of stock. Every
//! instrumented call opens a span (indented lines below it ran inside it), records its parameters as
//! fields, and, with `ret` and `err`, records what it returned or the error it failed with.

use std::fmt;

use vesper::Level;
use vesper_instrument::instrument;

#[derive(Debug)]
struct Order {
    id: u64,
    items: Vec<&'static str>,
}

#[derive(Debug)]
enum CheckoutError {
    OutOfStock(String),
}

impl fmt::Display for CheckoutError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            CheckoutError::OutOfStock(item) => write!(f, "{item} is out of stock"),
        }
    }
}

/// `level` and `ret`: a DEBUG span, and an event with the returned value.
#[instrument(level = "debug", ret)]
fn price(item: &str) -> u32 {
    item.len() as u32 * 3
}

/// `err(Debug)`: an ERROR event with the error's `Debug` form when the body returns `Err`.
#[instrument(level = "debug", err(Debug))]
fn reserve(item: &str, stock: u32) -> Result<(), CheckoutError> {
    if stock == 0 {
        return Err(CheckoutError::OutOfStock(item.to_string()));
    }
    Ok(())
}

/// `skip` leaves the order out of the fields, `fields` adds two of its own, and `ret` with `err`
/// records the `Ok` value or the error (with `Display`).
#[instrument(skip(order), fields(order.id = order.id, items = order.items.len()), ret, err)]
fn checkout(order: &Order, customer: &str) -> Result<u32, CheckoutError> {
    let mut total = 0;
    for item in &order.items {
        let stock = if *item == "unicorn" { 0 } else { 5 };
        reserve(item, stock)?;
        total += price(item);
    }
    vesper::info!(total, "all {} items reserved", order.items.len());
    Ok(total)
}

/// An `async fn` with a custom span name and a constant field: the span is entered each time the
/// future is polled.
#[instrument(name = "fetch_order", fields(source = "warehouse"))]
async fn fetch(id: u64) -> Order {
    let items = if id == 1 {
        vec!["tea", "cups"]
    } else {
        vec!["tea", "unicorn"]
    };
    Order { id, items }
}

#[instrument]
async fn run_shop(orders: u64) {
    for id in 1..=orders {
        let order = fetch(id).await;
        if let Err(e) = checkout(&order, "ada") {
            vesper::warn!(order = id, "giving up: {e}");
        }
    }
}

fn main() {
    vesper::console::init(Level::DEBUG);
    vesper::info!("checking out two orders; the second one asks for a unicorn");
    vesper::testing::block_on(run_shop(2));
}
