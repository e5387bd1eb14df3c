#[instrument]
fn f(x: u8) -> ! {
    if x > 0 {
        return std::process::exit(1);
    }
    loop {}
}
