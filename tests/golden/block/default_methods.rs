// The methods of a specializable impl keep their `default`.
#[instrument(skip_all)]
impl<T> Describe for T {
    default fn describe(&self) -> &'static str {
        "any"
    }
    default async fn fetch(&self) {}
}
