/work/wt-bench/bench/runtime/target/release/deps/bench_runtime-635c841d5dde1b11.d: src/main.rs Cargo.toml

/work/wt-bench/bench/runtime/target/release/deps/libbench_runtime-635c841d5dde1b11.rmeta: src/main.rs Cargo.toml

src/main.rs:
Cargo.toml:

# env-dep:CLIPPY_ARGS=-D__CLIPPY_HACKERY__warnings__CLIPPY_HACKERY__
# env-dep:CLIPPY_CONF_DIR
