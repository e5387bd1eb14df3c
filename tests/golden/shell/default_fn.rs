// A specializable method keeps its `default`, also when its body does not parse (as while typing).
#[instrument(skip_all)]
default unsafe fn describe(&self) -> &'static str {
    "any"
}

#[instrument(skip_all)]
default fn typing(&self) {
    let x = self.;
}
