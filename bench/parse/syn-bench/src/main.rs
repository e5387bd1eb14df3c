//! Reads and lexes every file first (untimed), then times parsing each token stream as a whole
//! file with syn and printing the tree back to a token stream. Output lines match those of
//! `vi_parse_throughput` (bench/parse/throughput.cc), with `syn` in place of `ours`.

use std::str::FromStr;
use std::time::Instant;

use proc_macro2::{TokenStream, TokenTree};
use quote::ToTokens;

struct Lexed {
    path: String,
    tokens: TokenStream,
    count: usize,
    best_ns: f64,
}

// Token trees, a group counting as one plus its content: the measure of the flat token buffers.
fn count(ts: &TokenStream) -> usize {
    ts.clone()
        .into_iter()
        .map(|tt| match tt {
            TokenTree::Group(g) => 1 + count(&g.stream()),
            _ => 1,
        })
        .sum()
}

fn parse_and_print(ts: &TokenStream) -> Option<TokenStream> {
    let file: syn::File = syn::parse2(ts.clone()).ok()?;
    Some(file.into_token_stream())
}

fn main() {
    let mut min_seconds = 2.0f64;
    let mut print_ok = false;
    let mut paths: Vec<String> = Vec::new();
    let mut args = std::env::args().skip(1);
    while let Some(a) = args.next() {
        match a.as_str() {
            "--min-seconds" => min_seconds = args.next().and_then(|s| s.parse().ok()).unwrap_or(2.0),
            "--print-ok" => print_ok = true,
            "--files-from" => {
                let list = std::fs::read_to_string(args.next().expect("a file list")).expect("readable list");
                paths.extend(list.lines().filter(|l| !l.is_empty()).map(String::from));
            }
            _ => paths.push(a),
        }
    }

    let mut files = Vec::new();
    let mut skipped = 0usize;
    for path in paths {
        let Ok(text) = std::fs::read_to_string(&path) else {
            skipped += 1;
            continue;
        };
        let Ok(tokens) = TokenStream::from_str(&text) else {
            skipped += 1;
            continue;
        };
        if parse_and_print(&tokens).is_none() {
            skipped += 1;
            continue;
        }
        let count = count(&tokens);
        files.push(Lexed { path, tokens, count, best_ns: f64::MAX });
    }
    if print_ok {
        for f in &files {
            println!("{}", f.path);
        }
        return;
    }
    let tokens: usize = files.iter().map(|f| f.count).sum();

    let mut total_ns = 0f64;
    let mut rounds = 0usize;
    let mut sink = 0usize;
    while rounds < 3 || total_ns < min_seconds * 1e9 {
        for f in files.iter_mut() {
            let t0 = Instant::now();
            let out = parse_and_print(&f.tokens);
            let ns = t0.elapsed().as_nanos() as f64;
            sink += out.map_or(0, |o| !o.is_empty() as usize);
            total_ns += ns;
            f.best_ns = f.best_ns.min(ns);
        }
        rounds += 1;
    }
    let secs = total_ns / 1e9 / rounds as f64;
    println!(
        "syn: files={} skipped={} tokens={} rounds={} seconds_per_round={:.4} tokens_per_s={:.0}",
        files.len(),
        skipped,
        tokens,
        rounds,
        secs,
        tokens as f64 / secs
    );
    let bounds = [1000usize, 10000, 100000, usize::MAX];
    let mut lo = 0usize;
    for hi in bounds {
        let sel: Vec<&Lexed> = files.iter().filter(|f| f.count >= lo && f.count < hi).collect();
        if !sel.is_empty() {
            let t: usize = sel.iter().map(|f| f.count).sum();
            let ns: f64 = sel.iter().map(|f| f.best_ns).sum();
            let hi_s = if hi == usize::MAX { "inf".to_string() } else { hi.to_string() };
            println!(
                "syn-bucket: tokens=[{},{}) files={} total_tokens={} ns_per_token={:.2}",
                lo,
                hi_s,
                sel.len(),
                t,
                ns / t as f64
            );
        }
        lo = hi;
    }
    if sink == usize::MAX {
        println!();
    }
}
