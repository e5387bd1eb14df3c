//! Compares the C++ lexer with the compiler's tokenizer, token by token, on real source files.
//!
//! `host-agree --vesper-expand PATH [--sample N] [--show N] FILE_OR_DIR...`
//!
//! Every `.rs` file found goes through the compiler (a generated crate that invokes
//! `host_dump::dump!` on it) and through `vesper-expand tokens`; the two listings are compared in
//! kind, spacing and text, delimiters included, positions left out (the compiler's `from_str` gives
//! none). Prints the agreement figures and the first differences; exits with 1 on any difference.

use std::collections::{BTreeMap, BTreeSet};
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, ExitCode};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;

struct Options {
    vesper_expand: PathBuf,
    sample: Option<usize>,
    show: usize,
    inputs: Vec<PathBuf>,
}

fn options() -> Result<Options, String> {
    let mut args = std::env::args().skip(1);
    let mut o = Options {
        vesper_expand: PathBuf::new(),
        sample: None,
        show: 10,
        inputs: Vec::new(),
    };
    while let Some(a) = args.next() {
        let mut value = |name: &str| args.next().ok_or(format!("{name} needs a value"));
        match a.as_str() {
            "--vesper-expand" => o.vesper_expand = value(&a)?.into(),
            "--sample" => o.sample = Some(value(&a)?.parse().map_err(|_| "--sample N")?),
            "--show" => o.show = value(&a)?.parse().map_err(|_| "--show N")?,
            _ => o.inputs.push(a.into()),
        }
    }
    if o.vesper_expand.as_os_str().is_empty() || o.inputs.is_empty() {
        return Err(
            "usage: host-agree --vesper-expand PATH [--sample N] [--show N] FILE_OR_DIR...".into(),
        );
    }
    Ok(o)
}

fn collect(path: &Path, out: &mut Vec<PathBuf>) {
    if path.is_dir() {
        let Ok(entries) = fs::read_dir(path) else {
            return;
        };
        for e in entries.flatten() {
            collect(&e.path(), out);
        }
    } else if path.extension().is_some_and(|e| e == "rs") {
        out.push(path.to_path_buf());
    }
}

// A listing line without its position: `<indent><kind> <spacing> <text>`.
fn normalise(line: &str) -> String {
    let body = line.trim_start_matches(' ');
    let indent = &line[..line.len() - body.len()];
    let mut parts = body.splitn(4, ' ');
    let (kind, spacing, _pos, text) = (
        parts.next().unwrap_or(""),
        parts.next().unwrap_or(""),
        parts.next(),
        parts.next().unwrap_or(""),
    );
    format!("{indent}{kind} {spacing} {text}")
}

fn listing(text: &str) -> Vec<String> {
    text.lines().map(normalise).collect()
}

// Runs `host_dump::dump!` on every file through one compilation; files the compiler cannot lex
// end the compilation, so they are set aside and the rest compiled again.
fn host_listings(
    files: &[PathBuf],
    chosen: &[usize],
    edition: &str,
    work: &Path,
    dump_crate: &Path,
) -> Result<BTreeSet<usize>, String> {
    // `from_str` lexes in the edition of the macro's own crate: one copy of host-dump per edition.
    let dump = work.join(format!("dump{edition}"));
    fs::create_dir_all(dump.join("src")).map_err(|e| e.to_string())?;
    let manifest = fs::read_to_string(dump_crate.join("Cargo.toml")).map_err(|e| e.to_string())?;
    let manifest = manifest.replace("edition = \"2021\"", &format!("edition = \"{edition}\""));
    fs::write(dump.join("Cargo.toml"), manifest + "\n[workspace]\n").map_err(|e| e.to_string())?;
    fs::copy(dump_crate.join("src/lib.rs"), dump.join("src/lib.rs")).map_err(|e| e.to_string())?;
    let gen = work.join(format!("gen{edition}"));
    fs::create_dir_all(gen.join("src")).map_err(|e| e.to_string())?;
    fs::create_dir_all(work.join("host")).map_err(|e| e.to_string())?;
    fs::write(
        gen.join("Cargo.toml"),
        format!(
            "[package]\nname = \"host-agree-gen{edition}\"\nversion = \"0.0.0\"\nedition = \"{edition}\"\n\n\
             [dependencies]\nhost-dump = {{ path = {:?} }}\n\n[workspace]\n",
            dump.display().to_string()
        ),
    )
    .map_err(|e| e.to_string())?;
    let mut refused = BTreeSet::new();
    loop {
        // `lines[k]`: the file invoked on line k + 1 of the generated lib.rs.
        let mut lib = String::from("#![allow(unused)]\n");
        let mut lines = vec![usize::MAX];
        for &i in chosen {
            let f = &files[i];
            if !refused.contains(&i) {
                let out = work.join("host").join(format!("{i}.tokens"));
                lib += &format!(
                    "host_dump::dump!({:?}, {:?});\n",
                    f.display().to_string(),
                    out.display().to_string()
                );
                lines.push(i);
            }
        }
        fs::write(gen.join("src/lib.rs"), lib).map_err(|e| e.to_string())?;
        let out = Command::new(env_or("CARGO", "cargo"))
            .args([
                "build",
                "--offline",
                "-q",
                "--message-format=short",
                "--manifest-path",
            ])
            .arg(gen.join("Cargo.toml"))
            .env("CARGO_TARGET_DIR", work.join("target"))
            .output()
            .map_err(|e| format!("cannot run cargo: {e}"))?;
        if out.status.success() {
            return Ok(refused);
        }
        let before = refused.len();
        // Lexing errors are reported at the invocation: `src/lib.rs:LINE:COL: error: ...`.
        for line in String::from_utf8_lossy(&out.stderr).lines() {
            let Some(rest) = line.strip_prefix("src/lib.rs:") else {
                continue;
            };
            if let Some(&i) = rest
                .split(':')
                .next()
                .and_then(|n| n.parse::<usize>().ok())
                .and_then(|n| lines.get(n - 1))
            {
                if i != usize::MAX {
                    refused.insert(i);
                }
            }
        }
        for &i in chosen {
            let pending = work.join("host").join(format!("{i}.tokens.pending"));
            if pending.exists() {
                refused.insert(i);
                let _ = fs::remove_file(pending);
            }
        }
        if refused.len() == before {
            return Err(format!(
                "the generated crate failed to compile for another reason:\n{}",
                String::from_utf8_lossy(&out.stderr)
            ));
        }
    }
}

// The edition in the manifest of the crate the file belongs to (2015 when none is given).
fn edition_of(file: &Path) -> String {
    for dir in file.ancestors().skip(1) {
        let Ok(manifest) = fs::read_to_string(dir.join("Cargo.toml")) else {
            continue;
        };
        if !manifest.contains("[package]") {
            continue; // a workspace of its own, not the file's crate
        }
        for line in manifest.lines() {
            let l = line.trim();
            if let Some(rest) = l.strip_prefix("edition") {
                let v = rest
                    .trim_start()
                    .trim_start_matches('=')
                    .trim()
                    .trim_matches('"');
                if matches!(v, "2015" | "2018" | "2021" | "2024") {
                    return v.to_string();
                }
            }
        }
        return "2015".into();
    }
    "2021".into()
}

fn env_or(var: &str, default: &str) -> String {
    std::env::var(var).unwrap_or_else(|_| default.to_string())
}

fn main() -> ExitCode {
    let o = match options() {
        Ok(o) => o,
        Err(e) => {
            eprintln!("{e}");
            return ExitCode::from(2);
        }
    };
    let mut files = Vec::new();
    for p in &o.inputs {
        collect(p, &mut files);
    }
    files.sort();
    if let Some(n) = o.sample {
        // A fixed sample: every k-th file.
        let step = (files.len() / n.max(1)).max(1);
        files = files.into_iter().step_by(step).take(n).collect();
    }
    let files: Vec<PathBuf> = files
        .into_iter()
        .filter_map(|f| fs::canonicalize(f).ok())
        .collect();

    let here = PathBuf::from(env!("CARGO_MANIFEST_DIR"));
    let work = here.parent().unwrap().join("target").join("agree");
    let _ = fs::remove_dir_all(work.join("host"));
    // The compiler lexes each file in the edition of its crate.
    let mut by_edition: BTreeMap<String, Vec<usize>> = BTreeMap::new();
    for (i, f) in files.iter().enumerate() {
        by_edition.entry(edition_of(f)).or_default().push(i);
    }
    let mut refused = BTreeSet::new();
    for (edition, chosen) in &by_edition {
        match host_listings(
            &files,
            chosen,
            edition,
            &work,
            &here.parent().unwrap().join("host-dump"),
        ) {
            Ok(r) => refused.extend(r),
            Err(e) => {
                eprintln!("host-agree: {e}");
                return ExitCode::from(2);
            }
        }
    }
    let editions: Vec<String> = by_edition
        .iter()
        .map(|(e, f)| format!("{e}: {}", f.len()))
        .collect();
    println!("files by edition: {}", editions.join(", "));

    // The C++ side, in parallel.
    let next = AtomicUsize::new(0);
    let ours: Mutex<Vec<Option<Result<String, String>>>> = Mutex::new(vec![None; files.len()]);
    thread::scope(|s| {
        for _ in 0..8 {
            s.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                let Some(f) = files.get(i) else { break };
                let r = match Command::new(&o.vesper_expand).arg("tokens").arg(f).output() {
                    Ok(out) if out.status.success() => {
                        Ok(String::from_utf8_lossy(&out.stdout).into_owned())
                    }
                    Ok(out) => Err(String::from_utf8_lossy(&out.stderr).trim().to_string()),
                    Err(e) => Err(format!("cannot run {}: {e}", o.vesper_expand.display())),
                };
                ours.lock().unwrap()[i] = Some(r);
            });
        }
    });
    let ours = ours.into_inner().unwrap();

    let (mut compared, mut agreeing, mut tokens, mut tokens_agreeing) =
        (0usize, 0usize, 0usize, 0usize);
    let (mut both_refuse, mut only_host_refuses, mut only_we_refuse) = (0, 0, 0);
    let mut shown = 0;
    for (i, f) in files.iter().enumerate() {
        let host = if refused.contains(&i) {
            None
        } else {
            fs::read_to_string(work.join("host").join(format!("{i}.tokens")))
                .ok()
                .filter(|t| !t.starts_with("error: "))
        };
        let ours = ours[i].clone().unwrap();
        match (host, ours) {
            (None, Err(_)) => both_refuse += 1,
            (None, Ok(_)) => {
                only_host_refuses += 1;
                if shown < o.show {
                    shown += 1;
                    println!(
                        "{}: the compiler refuses the file, vesper-expand lexes it",
                        f.display()
                    );
                }
            }
            (Some(_), Err(e)) => {
                only_we_refuse += 1;
                if shown < o.show {
                    shown += 1;
                    println!("{}: vesper-expand refuses the file: {e}", f.display());
                }
            }
            (Some(h), Ok(v)) => {
                compared += 1;
                let (h, v) = (listing(&h), listing(&v));
                tokens += h.len();
                let same = h.iter().zip(&v).take_while(|(a, b)| a == b).count();
                if same == h.len() && h.len() == v.len() {
                    agreeing += 1;
                    tokens_agreeing += h.len();
                } else {
                    tokens_agreeing += same;
                    if shown < o.show {
                        shown += 1;
                        println!(
                            "{}: token line {}: compiler `{}`, vesper-expand `{}`",
                            f.display(),
                            same + 1,
                            h.get(same).map_or("<end>", |s| s.trim_start()),
                            v.get(same).map_or("<end>", |s| s.trim_start())
                        );
                    }
                }
            }
        }
    }
    println!(
        "host agreement: {agreeing}/{compared} files agree token for token; {tokens_agreeing}/{tokens} \
         token lines agree (up to each file's first difference); refused by both: {both_refuse}, by the \
         compiler only: {only_host_refuses}, by vesper-expand only: {only_we_refuse}; {} files in all",
        files.len()
    );
    if agreeing == compared && only_host_refuses == 0 && only_we_refuse == 0 {
        ExitCode::SUCCESS
    } else {
        ExitCode::from(1)
    }
}
