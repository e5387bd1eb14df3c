//! A crate that uses the published forms of `vesper-instrument` and `vesper` as a user's would:
//! one function of each body form, run under a capture, their records checked line by line.

use std::fmt;

use vesper::Level;
use vesper_instrument::instrument;

#[derive(Debug)]
struct Order {
    id: u64,
    items: Vec<&'static str>,
}

#[derive(Debug)]
struct OutOfStock(&'static str);

impl fmt::Display for OutOfStock {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{} is out of stock", self.0)
    }
}

#[instrument(level = "debug", ret)]
fn price(item: &str) -> u32 {
    item.len() as u32
}

#[instrument(skip(order), fields(order.id = order.id), err)]
fn checkout(order: &Order, stock: u32) -> Result<u32, OutOfStock> {
    if stock == 0 {
        return Err(OutOfStock(order.items[0]));
    }
    Ok(order.items.iter().map(|item| price(item)).sum())
}

#[instrument(name = "ship", ret)]
async fn ship(order_id: u64) -> bool {
    order_id > 0
}

fn main() {
    let order = Order { id: 7, items: vec!["tea", "milk"] };
    let ((paid, refused, shipped), lines) = vesper::capture(Level::TRACE, || {
        let paid = checkout(&order, 1);
        let refused = checkout(&order, 0);
        let shipped = vesper::testing::block_on(ship(order.id));
        (paid, refused, shipped)
    });
    assert_eq!(paid.ok(), Some(7));
    assert!(refused.is_err());
    assert!(shipped);

    let expected = [
        "new #1 checkout target=consumer level=INFO parent=none {stock=1, order.id=7}",
        "enter #1",
        "new #2 price target=consumer level=DEBUG parent=#1 {item=\"tea\"}",
        "enter #2",
        "event target=consumer level=DEBUG parent=#2 {return=3}",
        "exit #2",
        "close #2",
        "new #3 price target=consumer level=DEBUG parent=#1 {item=\"milk\"}",
        "enter #3",
        "event target=consumer level=DEBUG parent=#3 {return=4}",
        "exit #3",
        "close #3",
        "exit #1",
        "close #1",
        "new #4 checkout target=consumer level=INFO parent=none {stock=0, order.id=7}",
        "enter #4",
        "event target=consumer level=ERROR parent=#4 {error=tea is out of stock}",
        "exit #4",
        "close #4",
        "new #5 ship target=consumer level=INFO parent=none {order_id=7}",
        "enter #5",
        "event target=consumer level=INFO parent=#5 {return=true}",
        "exit #5",
        "close #5",
    ];
    assert_eq!(lines, expected);
    println!("ok: {} records as expected", lines.len());
}
