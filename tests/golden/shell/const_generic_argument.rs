#[instrument]
fn f<const N: usize>() -> Wrapper<{ N + 1 }>
where
    Wrapper<{ N + 1 }>: Default,
{
    Default::default()
}
