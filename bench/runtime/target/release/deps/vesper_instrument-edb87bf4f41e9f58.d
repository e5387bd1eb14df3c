/work/wt-bench/bench/runtime/target/release/deps/vesper_instrument-edb87bf4f41e9f58.d: /work/wt-bench/src/lib.rs /work/wt-bench/src/decode.rs /work/wt-bench/src/encode.rs /work/wt-bench/src/ffi.rs /work/wt-bench/src/format.rs /work/wt-bench/src/tokens.rs /work/wt-bench/src/instrument_doc.md

/work/wt-bench/bench/runtime/target/release/deps/libvesper_instrument-edb87bf4f41e9f58.so: /work/wt-bench/src/lib.rs /work/wt-bench/src/decode.rs /work/wt-bench/src/encode.rs /work/wt-bench/src/ffi.rs /work/wt-bench/src/format.rs /work/wt-bench/src/tokens.rs /work/wt-bench/src/instrument_doc.md

/work/wt-bench/src/lib.rs:
/work/wt-bench/src/decode.rs:
/work/wt-bench/src/encode.rs:
/work/wt-bench/src/ffi.rs:
/work/wt-bench/src/format.rs:
/work/wt-bench/src/tokens.rs:
/work/wt-bench/src/instrument_doc.md:
