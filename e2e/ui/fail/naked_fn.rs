// A naked function is refused: its body is one `naked_asm!`, with nowhere to open a span.
use vesper_instrument::instrument;

#[instrument]
#[unsafe(naked)]
pub extern "C" fn forty_two() -> u32 {
    core::arch::naked_asm!("mov eax, 42", "ret")
}

fn main() {}
