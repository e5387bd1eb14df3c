/work/wt-bench/bench/runtime/target/release/deps/vesper-2554f264688151e1.d: /work/wt-bench/vesper/src/lib.rs /work/wt-bench/vesper/src/collect.rs /work/wt-bench/vesper/src/field.rs /work/wt-bench/vesper/src/instrument.rs /work/wt-bench/vesper/src/level.rs /work/wt-bench/vesper/src/macros.rs /work/wt-bench/vesper/src/record.rs /work/wt-bench/vesper/src/span.rs /work/wt-bench/vesper/src/testing.rs

/work/wt-bench/bench/runtime/target/release/deps/libvesper-2554f264688151e1.rmeta: /work/wt-bench/vesper/src/lib.rs /work/wt-bench/vesper/src/collect.rs /work/wt-bench/vesper/src/field.rs /work/wt-bench/vesper/src/instrument.rs /work/wt-bench/vesper/src/level.rs /work/wt-bench/vesper/src/macros.rs /work/wt-bench/vesper/src/record.rs /work/wt-bench/vesper/src/span.rs /work/wt-bench/vesper/src/testing.rs

/work/wt-bench/vesper/src/lib.rs:
/work/wt-bench/vesper/src/collect.rs:
/work/wt-bench/vesper/src/field.rs:
/work/wt-bench/vesper/src/instrument.rs:
/work/wt-bench/vesper/src/level.rs:
/work/wt-bench/vesper/src/macros.rs:
/work/wt-bench/vesper/src/record.rs:
/work/wt-bench/vesper/src/span.rs:
/work/wt-bench/vesper/src/testing.rs:
