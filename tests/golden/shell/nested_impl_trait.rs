// In the prelude's type, what may be an `impl Trait` becomes `_`: an `impl Trait` (a type
// argument cannot be one), with the parentheses around it (needless around `_`, and reported at
// the source's), and a type that a macro writes (it may expand to one).
#[instrument]
fn f() -> Vec<impl Clone> {
    vec![1]
}

#[instrument]
fn shown(x: &u32) -> &(impl Debug + Display) {
    x
}

#[instrument]
fn backtrace(&self) -> &impl_backtrace!() {
    &self.backtrace
}

#[instrument(err)]
fn parse(input: ParseStream) -> Result<Punctuated<Self, Token![+]>> {
    input.parse_terminated(Self::parse)
}
