// A naked function is refused, with `#[naked]` or `#[unsafe(naked)]`.
#[instrument]
#[unsafe(naked)]
pub extern "C" fn forty_two() -> u32 {
    core::arch::naked_asm!("mov eax, 42", "ret")
}

#[instrument(ret)]
#[naked]
extern "C" fn old() -> u32 {
    naked_asm!("mov eax, 1", "ret")
}
