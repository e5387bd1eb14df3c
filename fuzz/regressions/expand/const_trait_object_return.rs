#[instrument(level = "debug")]
#[cfg(test)]
fn flags() -> const OFlag {
    OFlag::O_RDONLY
}
