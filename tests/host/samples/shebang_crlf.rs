#!/usr/bin/env run-cargo-script
// A file of lexing corner cases, compared with the compiler by host-agree.
#![allow(unused)]
//! inner doc with "quotes" and \backslash\
/*! inner block doc */
fn main() {}
