#[instrument(skip(t), err)]
impl<T: Clone> Convert<T> for Wrapper<T>
where
    T: std::fmt::Debug,
{
    fn convert(self: Arc<Self>, t: T) -> Result<T, Error> {
        Ok(t)
    }
    fn check(&mut self, n: u8) -> Result<(), Error> {
        Ok(())
    }
}
