//! Builds the C++ core into a static library with the system C++ compiler, using nothing but the
//! standard library (the crate must build without any registry).
//!
//! Honours `CXX` (default `c++`), `CXXFLAGS`, `AR` (default `ar`), `CXXSTDLIB` (the C++ runtime to
//! link, default `stdc++`, or `c++` on Apple targets and with `-stdlib=libc++`), and cargo's
//! `OPT_LEVEL`, `DEBUG` and `NUM_JOBS`. The sources are compiled in as many unity units as there are
//! jobs; units whose sources, headers and flags are unchanged since the last build are not
//! recompiled.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::SystemTime;

const LIB_NAME: &str = "vesper_instrument_core";

fn main() {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let src = manifest.join("src");

    for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    println!("cargo:rerun-if-changed=build.rs");

    let mut sources = Vec::new();
    walk(&src, &mut sources);
    sources.sort();

    let cxx = env_or("CXX", "c++");
    let flags = compile_flags(&src);
    let obj_dir = out_dir.join("obj");
    fs::create_dir_all(&obj_dir).expect("create the object folder");

    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(1usize)
        .max(1);
    let files: Vec<&PathBuf> = sources
        .iter()
        .filter(|p| p.extension().is_some_and(|e| e == "cc"))
        .collect();
    let units = unity_units(&files, jobs, &src, &obj_dir);

    // One stamp of the command line: objects built with other flags are stale.
    let stamp_text = format!("{cxx}\n{}\n", flags.join("\n"));
    let stamp = obj_dir.join("flags.stamp");
    let flags_unchanged = fs::read_to_string(&stamp).is_ok_and(|s| s == stamp_text);
    let _ = fs::remove_file(&stamp);

    let next = AtomicUsize::new(0);
    let failures = Mutex::new(Vec::new());
    thread::scope(|s| {
        for _ in 0..jobs.min(units.len()) {
            s.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                let Some((source, object)) = units.get(i) else {
                    break;
                };
                if flags_unchanged && up_to_date(object) {
                    continue;
                }
                let result = Command::new(&cxx)
                    .args(&flags)
                    .arg("-MMD")
                    .arg("-MF")
                    .arg(object.with_extension("d"))
                    .arg("-c")
                    .arg(source)
                    .arg("-o")
                    .arg(object)
                    .output();
                if let Some(message) = failure(&cxx, result) {
                    let _ = fs::remove_file(object);
                    failures
                        .lock()
                        .unwrap()
                        .push(format!("{}: {message}", source.display()));
                }
            });
        }
    });
    let failures = failures.into_inner().unwrap();
    if !failures.is_empty() {
        for f in &failures {
            eprintln!("{f}");
        }
        panic!(
            "the C++ core failed to compile ({} translation units)",
            failures.len()
        );
    }
    fs::write(&stamp, stamp_text).expect("write the flags stamp");

    // A fresh archive each time, so that objects of deleted sources do not linger in it.
    let lib = out_dir.join(format!("lib{LIB_NAME}.a"));
    let _ = fs::remove_file(&lib);
    let ar = env_or("AR", "ar");
    let result = Command::new(&ar)
        .arg("crs")
        .arg(&lib)
        .args(units.iter().map(|u| &u.1))
        .output();
    if let Some(message) = failure(&ar, result) {
        panic!("archiving the C++ core failed: {message}");
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIB_NAME}");
    println!("cargo:rustc-link-lib=dylib={}", cxx_runtime(&flags));
}

// The sources grouped into one unit per job (or fewer), each a generated file that includes its
// sources: every unit parses the standard headers once for all its sources, which is most of the
// compile's work, while the units still build in parallel. Groups are balanced by source size and
// depend on nothing but the file list and the job count, so an unchanged tree rebuilds nothing.
fn unity_units(
    files: &[&PathBuf],
    jobs: usize,
    src: &Path,
    obj_dir: &Path,
) -> Vec<(PathBuf, PathBuf)> {
    let count = jobs.min(files.len()).max(1);
    let mut by_size: Vec<(u64, &PathBuf)> = files
        .iter()
        .map(|p| (fs::metadata(p).map_or(0, |m| m.len()), *p))
        .collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut groups: Vec<(u64, Vec<&PathBuf>)> = vec![(0, Vec::new()); count];
    for (size, path) in by_size {
        let lightest = groups
            .iter_mut()
            .min_by_key(|g| g.0)
            .expect("at least one group");
        lightest.0 += size;
        lightest.1.push(path);
    }
    // The heaviest group first, so that no long one starts last.
    groups.sort_by(|a, b| b.0.cmp(&a.0));
    groups
        .into_iter()
        .filter(|g| !g.1.is_empty())
        .enumerate()
        .map(|(i, (_, mut members))| {
            members.sort();
            let mut text = String::from("// Generated by build.rs: one unit of the core.\n");
            for m in members {
                // Relative to `src/`, which is on the include path.
                let rel = m.strip_prefix(src).unwrap_or(m).to_string_lossy();
                text.push_str(&format!("#include \"{}\"\n", rel.replace('\\', "/")));
            }
            let source = obj_dir.join(format!("unit{i}.cc"));
            // Rewritten only when it changes, so that its object stays up to date otherwise.
            if fs::read_to_string(&source).ok().as_deref() != Some(text.as_str()) {
                fs::write(&source, &text).expect("write a unit of the core");
            }
            let object = source.with_extension("o");
            (source, object)
        })
        .collect()
}

fn env_or(var: &str, default: &str) -> String {
    env::var(var)
        .ok()
        .filter(|v| !v.trim().is_empty())
        .unwrap_or_else(|| default.to_string())
}

// Every file under `dir`; each file and folder is announced to cargo, so edits and additions rerun us.
fn walk(dir: &Path, out: &mut Vec<PathBuf>) {
    println!("cargo:rerun-if-changed={}", dir.display());
    let Ok(entries) = fs::read_dir(dir) else {
        return;
    };
    for entry in entries.flatten() {
        let path = entry.path();
        if path.is_dir() {
            walk(&path, out);
        } else if path
            .extension()
            .is_some_and(|e| e == "cc" || e == "h" || e == "def" || e == "inc")
        {
            println!("cargo:rerun-if-changed={}", path.display());
            out.push(path);
        }
    }
}

fn compile_flags(src: &Path) -> Vec<String> {
    let mut flags: Vec<String> = vec![
        "-std=c++20".into(),
        "-fPIC".into(),
        format!("-I{}", src.display()),
    ];
    // The core runs inside the compiler on every build of every user, and cargo builds proc macros
    // unoptimised by default. Unoptimised, the core expands five times slower, while -O1 adds little
    // to its own build, so it is never built below -O1 (`CXXFLAGS=-O0` still overrides that).
    flags.push(
        match env::var("OPT_LEVEL").as_deref() {
            Ok("2") => "-O2",
            Ok("3") => "-O3",
            Ok("s") => "-Os",
            Ok("z") => "-Oz",
            _ => "-O1",
        }
        .into(),
    );
    // Line tables are what a backtrace or a profile of the proc macro needs, and cost nothing to
    // build, where full debug information makes the compile 40% slower (`CXXFLAGS=-g` restores it).
    if env::var("DEBUG").is_ok_and(|d| d != "false" && d != "0") {
        flags.push("-g1".into());
    }
    if env::var_os("CARGO_CFG_DEBUG_ASSERTIONS").is_none() {
        flags.push("-DNDEBUG".into());
    }
    // Lets the linker drop what the proc macro does not reach.
    flags.push("-ffunction-sections".into());
    flags.push("-fdata-sections".into());
    if let Ok(extra) = env::var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(String::from));
    }
    flags
}

fn cxx_runtime(flags: &[String]) -> String {
    if let Ok(lib) = env::var("CXXSTDLIB") {
        if !lib.trim().is_empty() {
            return lib.trim().to_string();
        }
    }
    let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let libcxx = flags.iter().any(|f| f == "-stdlib=libc++");
    if libcxx || matches!(os.as_str(), "macos" | "ios" | "freebsd" | "openbsd") {
        "c++".into()
    } else {
        "stdc++".into()
    }
}

fn failure(program: &str, result: std::io::Result<Output>) -> Option<String> {
    match result {
        Err(e) => Some(format!("cannot run `{program}`: {e}")),
        Ok(out) if !out.status.success() => Some(format!(
            "`{program}` failed ({})\n{}{}",
            out.status,
            String::from_utf8_lossy(&out.stdout),
            String::from_utf8_lossy(&out.stderr)
        )),
        Ok(_) => None,
    }
}

// An object is up to date when it is newer than every file its dependency list names.
fn up_to_date(object: &Path) -> bool {
    let Some(built) = mtime(object) else {
        return false;
    };
    let Ok(deps) = fs::read_to_string(object.with_extension("d")) else {
        return false;
    };
    let Some((_, list)) = deps.split_once(": ") else {
        return false;
    };
    let mut any = false;
    for dep in list.split_whitespace().filter(|d| *d != "\\") {
        any = true;
        match mtime(Path::new(dep)) {
            Some(t) if t <= built => {}
            _ => return false,
        }
    }
    any
}

fn mtime(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}
