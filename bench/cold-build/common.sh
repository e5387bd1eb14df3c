# Shared by ./run and ./timeline (sourced): the cargo home that reads Debian's crates, and
# snapshots of commits of the crate. Expects `root` and `out` to be set.

# A cargo home that takes crates from Debian's packages, offline, in $out/cargo-home.
use_debian_crates() {
  export CARGO_HOME=$out/cargo-home
  mkdir -p "$CARGO_HOME"
  cat >"$CARGO_HOME/config.toml" <<'TOML'
[source.crates-io]
replace-with = "debian"
[source.debian]
directory = "/usr/share/cargo/registry"
[net]
offline = true
TOML
  unset RUSTFLAGS CXXFLAGS
}

# The crate as of commit REV in $out/tree-<sha>, made once: edits in the work tree during a run
# change nothing. Sets `sha` and `tree`.
snapshot() { # REV
  sha=$(git -C "$root" rev-parse --short "$1")
  tree=$out/tree-$sha
  if [ ! -d "$tree" ]; then
    rm -rf "$tree.tmp"
    mkdir -p "$tree.tmp"
    git -C "$root" archive "$sha" Cargo.toml Cargo.lock build.rs src vesper README.md | tar -x -C "$tree.tmp"
    mv "$tree.tmp" "$tree"
  fi
}
