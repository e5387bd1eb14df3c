#[instrument(fields(kind = Self::KIND), ret)]
pub trait Shape {
    const KIND: &'static str;
    fn area(&self) -> f64;
    fn scaled(&self, by: f64) -> f64 {
        self.area() * by
    }
}
