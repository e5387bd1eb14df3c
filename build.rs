//! Builds the C++ core into a static library with the system C++ compiler, using nothing but the
//! standard library (the crate must build without any registry).
//!
//! It follows the conventions of Rust's C/C++ build tooling, which users and CI systems set up:
//! the compiler comes from the first of `CXX_<target>`, `CXX_<target_with_underscores>`,
//! `HOST_CXX` (`TARGET_CXX` when cross-compiling) and `CXX` that is set, and so do `CXXFLAGS`, `AR`
//! and `CXXSTDLIB` (the C++ runtime to link; set but empty links none). `CXX` may start with a
//! launcher (`ccache g++`). Compilers named `cl` or `clang-cl` get MSVC's flags and `lib.exe`;
//! every other one is driven like GCC. Cargo's `OPT_LEVEL`, `DEBUG` and `NUM_JOBS` are honoured.
//!
//! The compiler is checked once, with one small preprocessing run, before anything is compiled, so
//! that a missing or unfit compiler gives one message that says what to install. The sources are
//! compiled in as many unity units as there are jobs; units whose sources, headers and flags are
//! unchanged since the last build are not recompiled.

use std::env;
use std::fmt::Write as _;
use std::fs;
use std::io::ErrorKind;
use std::path::{Path, PathBuf};
use std::process::{self, Command, Output};
use std::sync::atomic::{AtomicBool, AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::SystemTime;

const LIB_NAME: &str = "vesper_instrument_core";

// What cargo is told (`cargo:` lines), given once the build has succeeded: on a failure, cargo shows
// the script's output, where these would bury the message; and it reruns a failed script anyway.
static TOLD: Mutex<Vec<String>> = Mutex::new(Vec::new());

fn tell(line: String) {
    let mut told = TOLD.lock().unwrap();
    if !told.contains(&line) {
        told.push(line);
    }
}

// Programs that run the compiler named after them.
const LAUNCHERS: [&str; 5] = ["ccache", "sccache", "distcc", "cachepot", "buildcache"];

fn main() {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let src = manifest.join("src");
    tell("rerun-if-changed=build.rs".to_string());

    let target = Target::from_env();
    let mut sources = Vec::new();
    walk(&src, &mut sources);
    let sources = sorted_by(sources, |a, b| a < b);
    // Each file that the build reads is watched, but no folder: cargo would rerun for any file
    // that appears in one. A new source only matters once an existing file uses it, and that edit
    // reruns the build, which lists the folders afresh.
    for path in &sources {
        tell(format!("rerun-if-changed={}", path.display()));
    }

    let cxx = Compiler::from_env(&target);
    let mut flags = compile_flags(&cxx, &target, &src);
    let probe = probe(&cxx, &flags, &sources, &out_dir, &target);
    if probe.gcc_major.is_some_and(|v| v < 12) {
        // `-Oz` is GCC 12's; older ones reject it.
        for f in flags.iter_mut().filter(|f| *f == "-Oz") {
            *f = "-Os".into();
        }
    }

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
    let units = unity_units(&files, jobs, &src, &obj_dir, cxx.msvc);
    let runtime = cxx_runtime(&target, &flags);
    let static_runtime = thread::scope(|s| {
        let check = s.spawn(|| {
            let default =
                runtime.as_deref() == Some("stdc++") && target.var_or_blank("CXXSTDLIB").is_empty();
            if default && target.os == "linux" && target.env == "gnu" && !cxx.msvc {
                static_libstdcxx(&cxx, &flags, &out_dir)
            } else {
                None
            }
        });
        compile(&cxx, &flags, &units, &sources, &obj_dir, jobs);
        check.join().expect("the check of libstdc++.a")
    });

    // A fresh archive each time, so that objects of deleted sources do not linger in it.
    let lib = out_dir.join(if target.msvc {
        format!("{LIB_NAME}.lib")
    } else {
        format!("lib{LIB_NAME}.a")
    });
    let _ = fs::remove_file(&lib);
    let ar = target.var("AR").map_or_else(
        || if cxx.msvc { "lib.exe" } else { "ar" }.to_string(),
        |v| v.1.trim().to_string(),
    );
    let mut archive = Command::new(&ar);
    if is_lib_exe(&ar) {
        archive
            .arg("/nologo")
            .arg(format!("/OUT:{}", lib.display()));
    } else {
        archive.arg("crs").arg(&lib);
    }
    let result = archive.args(units.iter().map(|u| &u.object)).output();
    if let Some(message) = failure(&ar, result) {
        fail(&format!("archiving the C++ core failed: {message}"));
    }

    tell(format!("rustc-link-search=native={}", out_dir.display()));
    tell(format!("rustc-link-lib=static={LIB_NAME}"));
    match (static_runtime, runtime) {
        (Some(lib), _) => tell(format!("rustc-link-lib=static={lib}")),
        (None, Some(lib)) => tell(format!("rustc-link-lib=dylib={lib}")),
        (None, None) => {}
    }
    for line in TOLD.lock().unwrap().iter() {
        println!("cargo:{line}");
    }
}

/// The platform being built for, from cargo's variables.
struct Target {
    triple: String,
    host: String,
    os: String,
    env: String,
    arch: String,
    msvc: bool,
    windows: bool,
}

impl Target {
    fn from_env() -> Target {
        let var = |name: &str| env::var(name).unwrap_or_default();
        let triple = var("TARGET");
        let host = env::var("HOST").unwrap_or_else(|_| triple.clone());
        let os = var("CARGO_CFG_TARGET_OS");
        Target {
            msvc: var("CARGO_CFG_TARGET_ENV") == "msvc",
            env: var("CARGO_CFG_TARGET_ENV"),
            windows: os == "windows",
            arch: var("CARGO_CFG_TARGET_ARCH"),
            os,
            triple,
            host,
        }
    }

    /// The first of `NAME_<target>`, `NAME_<target_with_underscores>`, `HOST_NAME` (or
    /// `TARGET_NAME` when cross-compiling) and `NAME` that is set and not blank, with the
    /// variable's name.
    fn var(&self, name: &str) -> Option<(String, String)> {
        self.var_or_blank(name)
            .into_iter()
            .find(|v| !v.1.trim().is_empty())
    }

    /// Every one of those variables that is set, in that order.
    fn var_or_blank(&self, name: &str) -> Vec<(String, String)> {
        let kind = if self.triple == self.host {
            "HOST"
        } else {
            "TARGET"
        };
        let names = [
            format!("{name}_{}", self.triple),
            format!("{name}_{}", self.triple.replace('-', "_")),
            format!("{kind}_{name}"),
            name.to_string(),
        ];
        for n in &names {
            tell(format!("rerun-if-env-changed={n}"));
        }
        names
            .into_iter()
            .filter_map(|n| env::var(&n).ok().map(|v| (n, v)))
            .collect()
    }

    fn apple(&self) -> bool {
        matches!(
            self.os.as_str(),
            "macos" | "ios" | "tvos" | "watchos" | "visionos"
        )
    }
}

/// The C++ compiler and how to run it.
struct Compiler {
    /// The program started: the compiler itself, or a launcher in front of it.
    program: String,
    /// The words of `CXX` after the program: the compiler behind a launcher, extra arguments.
    args: Vec<String>,
    /// The whole command as the user gave it, for messages.
    shown: String,
    /// The variable it came from, if any.
    from: Option<String>,
    /// Driven with MSVC's flags (`cl`, `clang-cl`).
    msvc: bool,
}

impl Compiler {
    fn from_env(target: &Target) -> Compiler {
        let (from, value) = match target.var("CXX") {
            Some((name, value)) => (Some(name), value.trim().to_string()),
            None => (None, if target.msvc { "cl.exe" } else { "c++" }.to_string()),
        };
        // A path to an existing file is taken whole, spaces and all (`C:\Program Files\...`).
        let mut words: Vec<String> = if Path::new(&value).is_file() {
            vec![value.clone()]
        } else {
            value.split_whitespace().map(String::from).collect()
        };
        let program = words.remove(0);
        let driver = if LAUNCHERS.contains(&file_stem(&program).as_str()) && !words.is_empty() {
            words[0].as_str()
        } else {
            program.as_str()
        };
        let stem = file_stem(driver);
        let msvc = stem == "cl" || stem.starts_with("clang-cl");
        Compiler {
            program,
            args: words,
            shown: value,
            from,
            msvc,
        }
    }

    fn command(&self) -> Command {
        let mut c = Command::new(&self.program);
        c.args(&self.args);
        c
    }
}

// A program's name without folder and `.exe`, lowercase.
fn file_stem(program: &str) -> String {
    let name = program.rsplit(['/', '\\']).next().unwrap_or(program);
    let name = name.to_ascii_lowercase();
    match name.strip_suffix(".exe") {
        Some(stem) => stem.to_string(),
        None => name,
    }
}

fn is_lib_exe(ar: &str) -> bool {
    matches!(file_stem(ar).as_str(), "lib" | "llvm-lib")
}

fn compile_flags(cxx: &Compiler, target: &Target, src: &Path) -> Vec<String> {
    let opt = env::var("OPT_LEVEL").unwrap_or_default();
    let debug = env::var("DEBUG").is_ok_and(|d| d != "false" && d != "0");
    let ndebug = env::var_os("CARGO_CFG_DEBUG_ASSERTIONS").is_none();
    let mut flags: Vec<String> = Vec::new();
    if cxx.msvc {
        flags.extend(["/nologo", "/std:c++20", "/EHsc", "/utf-8"].map(String::from));
        // The runtime that Rust links: the static one under `crt-static`.
        let crt_static = env::var("CARGO_CFG_TARGET_FEATURE")
            .is_ok_and(|f| f.split(',').any(|f| f == "crt-static"));
        flags.push(if crt_static { "/MT" } else { "/MD" }.into());
        flags.push(format!("/I{}", src.display()));
        // MSVC has no light optimisation level: `/O1` (small code) is the cheap one to build.
        flags.push(
            if opt == "2" || opt == "3" {
                "/O2"
            } else {
                "/O1"
            }
            .into(),
        );
        if debug {
            flags.push("/Z7".into());
        }
        if ndebug {
            flags.push("/DNDEBUG".into());
        }
        // Lets the linker drop what the proc macro does not reach.
        flags.extend(["/Gy", "/Gw"].map(String::from));
    } else {
        flags.push("-std=c++20".into());
        if !target.windows {
            flags.push("-fPIC".into());
        }
        flags.push(format!("-I{}", src.display()));
        // The core runs inside the compiler on every build of every user, and cargo builds proc
        // macros unoptimised by default. Unoptimised, the core expands five times slower, while
        // -O1 adds little to its own build, so it is never built below -O1 (`CXXFLAGS=-O0` still
        // overrides that).
        flags.push(
            match opt.as_str() {
                "2" => "-O2",
                "3" => "-O3",
                "s" => "-Os",
                "z" => "-Oz",
                _ => "-O1",
            }
            .into(),
        );
        // Line tables are what a backtrace or a profile of the proc macro needs, and cost nothing
        // to build, where full debug information makes the compile 40% slower (`CXXFLAGS=-g`
        // restores it).
        if debug {
            flags.push("-g1".into());
        }
        if ndebug {
            flags.push("-DNDEBUG".into());
        }
        // As /Gy and /Gw above.
        flags.push("-ffunction-sections".into());
        flags.push("-fdata-sections".into());
        if target.os == "macos" {
            tell("rerun-if-env-changed=MACOSX_DEPLOYMENT_TARGET".to_string());
            // Rust's own oldest macOS unless the user names one, so that the linker does not warn
            // that the objects need a newer macOS than the proc macro.
            let version = env::var("MACOSX_DEPLOYMENT_TARGET")
                .ok()
                .filter(|v| !v.trim().is_empty())
                .unwrap_or_else(|| {
                    if target.arch == "aarch64" {
                        "11.0"
                    } else {
                        "10.12"
                    }
                    .to_string()
                });
            flags.push(format!("-mmacosx-version-min={}", version.trim()));
        }
    }
    if let Some((_, extra)) = target.var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(String::from));
    }
    // With link-time optimisation the objects hold the compiler's intermediate code, which only a
    // linker with the compiler's plugin can read: the proc macro would lack the core's entry
    // point. The core is always real machine code.
    if flags.iter().any(|f| f.starts_with("-flto")) {
        flags.push("-fno-lto".into());
    }
    flags
}

/// What the compiler check found out.
struct Probe {
    gcc_major: Option<u32>,
}

// Checks, with one preprocessing run of a small file, that the compiler runs, is in C++20 mode and
// has every standard header that the core includes; ends the build with one message otherwise.
// The headers are looked up, not read: reading them would cost more than all the rest.
fn probe(
    cxx: &Compiler,
    flags: &[String],
    sources: &[PathBuf],
    out_dir: &Path,
    target: &Target,
) -> Probe {
    let headers = system_headers(sources);
    let mut text = String::from(
        "// Written by the build of vesper-instrument: does this compiler fit the core?\n\
         #if defined(_MSVC_LANG)\n#define VI_PROBE_CXX _MSVC_LANG\n#else\n#define VI_PROBE_CXX __cplusplus\n#endif\n\
         #if VI_PROBE_CXX <= 201703L\n#error \"not in C++20 mode\"\n#else\n",
    );
    for h in &headers {
        let _ = writeln!(
            text,
            "#if !__has_include(<{h}>)\n#error \"missing <{h}>\"\n#endif"
        );
    }
    text.push_str(
        "#endif\n\
         #if defined(__clang__)\nvi_probe clang __clang_major__\n\
         #elif defined(_MSC_VER)\nvi_probe msvc _MSC_VER\n\
         #elif defined(__GNUC__)\nvi_probe gcc __GNUC__\n\
         #else\nvi_probe other 0\n#endif\n",
    );
    let file = out_dir.join("probe.cc");
    fs::write(&file, &text).expect("write the compiler check");
    let mut command = cxx.command();
    command
        .args(flags)
        .arg(if cxx.msvc { "/E" } else { "-E" })
        .arg(&file);
    let out = match command.output() {
        Err(e) => {
            let problem = if e.kind() == ErrorKind::NotFound {
                format!("`{}` was not found", cxx.program)
            } else {
                format!("`{}` could not be run ({e})", cxx.program)
            };
            unfit(cxx, target, "a C++ compiler", &problem, "");
        }
        Ok(out) => out,
    };
    // The preprocessed text is on stdout, the messages on stderr; cl.exe may put its errors among
    // the text.
    let mut said = String::from_utf8_lossy(&out.stderr).into_owned();
    if cxx.msvc {
        for l in String::from_utf8_lossy(&out.stdout).lines() {
            if l.contains(": error C") || l.contains(": fatal error C") {
                said.push_str(l);
                said.push('\n');
            }
        }
    }
    if out.status.success() {
        let stdout = String::from_utf8_lossy(&out.stdout);
        let found = stdout.lines().find_map(|l| {
            let mut words = l.split_whitespace();
            (words.next() == Some("vi_probe")).then(|| {
                let kind = words.next().unwrap_or("").to_string();
                (kind, words.next().and_then(|v| v.parse().ok()))
            })
        });
        if let Some((kind, version)) = found {
            return Probe {
                gcc_major: if kind == "gcc" { version } else { None },
            };
        }
    }

    let missing: Vec<String> = headers
        .iter()
        .filter(|h| said.contains(&format!("missing <{h}>")))
        .map(|h| format!("<{h}>"))
        .collect();
    let (requirement, problem) = if !missing.is_empty() {
        let list = missing.join(", ");
        let plural = if missing.len() > 1 { "s" } else { "" };
        (
            format!("the C++20 standard header{plural} {list}"),
            format!("`{}` has no {list}", cxx.shown),
        )
    } else if ["C++20", "c++20", "c++2a"].iter().any(|w| said.contains(w)) {
        (
            "a compiler that accepts C++20".to_string(),
            format!("`{}` does not accept C++20", cxx.shown),
        )
    } else {
        (
            "a working C++20 compiler".to_string(),
            format!("`{}` failed to preprocess a small C++20 file", cxx.shown),
        )
    };
    unfit(cxx, target, &requirement, &problem, &said)
}

// The standard headers that the core includes (outside conditional blocks).
fn system_headers(sources: &[PathBuf]) -> Vec<String> {
    // Kept sorted (a set type would be more code for the script to compile).
    let mut headers: Vec<String> = Vec::new();
    for path in sources {
        let Ok(text) = fs::read_to_string(path) else {
            continue;
        };
        let mut depth = 0usize;
        for line in text.lines() {
            let line = line.trim_start();
            let Some(directive) = line.strip_prefix('#') else {
                continue;
            };
            let directive = directive.trim_start();
            if directive.starts_with("if") {
                depth += 1;
            } else if directive.starts_with("endif") {
                depth = depth.saturating_sub(1);
            } else if depth == 0 {
                if let Some(rest) = directive.strip_prefix("include") {
                    let rest = rest.trim();
                    if let Some(name) = rest.strip_prefix('<').and_then(|r| r.split('>').next()) {
                        if let Err(at) = headers.binary_search_by(|h| h.as_str().cmp(name)) {
                            headers.insert(at, name.to_string());
                        }
                    }
                }
            }
        }
    }
    headers
}

// Ends the build with the one message about an unfit compiler.
fn unfit(cxx: &Compiler, target: &Target, requirement: &str, problem: &str, said: &str) -> ! {
    let mut m = format!("vesper-instrument needs {requirement} to build its core: {problem}.\n");
    let _ = writeln!(
        m,
        "  compiler tried: `{}`{}",
        cxx.shown,
        match &cxx.from {
            Some(var) => format!(" (from {var})"),
            None => " (the default; no CXX is set)".to_string(),
        }
    );
    let _ = writeln!(
        m,
        "  CXX: {}",
        env::var("CXX").map_or_else(|_| "not set".to_string(), |v| format!("`{v}`"))
    );
    let said: Vec<&str> = said.lines().filter(|l| !l.trim().is_empty()).collect();
    if !said.is_empty() {
        m.push_str("  the compiler said:\n");
        for l in said.iter().take(12) {
            let _ = writeln!(m, "    {l}");
        }
        if said.len() > 12 {
            let _ = writeln!(m, "    ... ({} more lines)", said.len() - 12);
        }
    }
    let install = if target.host.contains("-apple-") {
        "install Xcode's command line tools (`xcode-select --install`)"
    } else if target.host.contains("windows-msvc") {
        "install Visual Studio Build Tools with the \"Desktop development with C++\" workload, \
         and build from a Developer Command Prompt"
    } else if target.host.contains("windows") {
        "install MinGW-w64's g++ (MSYS2: `pacman -S mingw-w64-x86_64-gcc`)"
    } else {
        "`apt install g++` (Debian, Ubuntu), `dnf install gcc-c++` (Fedora), `pacman -S gcc` (Arch)"
    };
    let _ = writeln!(
        m,
        "  to fix it: {install}; or set CXX to a C++20 compiler (g++ 10+, clang 12+, MSVC 19.29+)."
    );
    fail(&m)
}

fn fail(message: &str) -> ! {
    eprintln!("error: {}", message.trim_end());
    process::exit(1)
}

/// One unity unit: its generated source, its object, and the core's sources it includes.
struct Unit {
    source: PathBuf,
    object: PathBuf,
}

// The sources grouped into one unit per job (or fewer), each a generated file that includes its
// sources: every unit parses the standard headers once for all its sources, which is most of the
// compile's work, while the units still build in parallel. Groups are balanced by source size and
// depend on nothing but the file list (in path order) and the job count, so an unchanged tree
// rebuilds nothing.
fn unity_units(
    files: &[&PathBuf],
    jobs: usize,
    src: &Path,
    obj_dir: &Path,
    msvc: bool,
) -> Vec<Unit> {
    let count = jobs.min(files.len()).max(1);
    let sizes: Vec<u64> = files
        .iter()
        .map(|p| fs::metadata(p).map_or(0, |m| m.len()))
        .collect();
    // The largest file first, each into the lightest group so far.
    let mut weights = vec![0u64; count];
    let mut group_of = vec![0usize; files.len()];
    for f in heaviest_first(&sizes) {
        // (The first of equally light ones.)
        let lightest = (0..count).min_by_key(|&g| weights[g]).unwrap_or(0);
        weights[lightest] += sizes[f];
        group_of[f] = lightest;
    }
    // The heaviest group first, so that no long one starts last; its files in path order.
    heaviest_first(&weights)
        .into_iter()
        .filter_map(|g| {
            let members: Vec<&PathBuf> = (0..files.len())
                .filter(|&f| group_of[f] == g)
                .map(|f| files[f])
                .collect();
            (!members.is_empty()).then_some(members)
        })
        .enumerate()
        .map(|(i, members)| {
            let mut text = String::from("// Generated by build.rs: one unit of the core.\n");
            for m in members {
                // Relative to `src/`, which is on the include path.
                let rel = m.strip_prefix(src).unwrap_or(m).to_string_lossy();
                let _ = writeln!(text, "#include \"{}\"", rel.replace('\\', "/"));
            }
            let source = obj_dir.join(format!("unit{i}.cc"));
            // Rewritten only when it changes, so that its object stays up to date otherwise.
            if fs::read_to_string(&source).ok().as_deref() != Some(text.as_str()) {
                fs::write(&source, &text).expect("write a unit of the core");
            }
            let object = source.with_extension(if msvc { "obj" } else { "o" });
            Unit { source, object }
        })
        .collect()
}

// The indices of `weights`, the heaviest first and equal ones in index order.
fn heaviest_first(weights: &[u64]) -> Vec<usize> {
    sorted_by((0..weights.len()).collect(), |&a, &b| {
        weights[a] > weights[b]
    })
}

// `items` in order, each placed before the first one it goes `before`, so that equal ones keep
// their order. (An insertion sort of a few dozen entries: each of the standard library's sorts is
// some 2,500 lines of machine code for rustc to generate, on every cold build.)
fn sorted_by<T>(items: Vec<T>, before: impl Fn(&T, &T) -> bool) -> Vec<T> {
    let mut out: Vec<T> = Vec::with_capacity(items.len());
    for item in items {
        let at = out
            .iter()
            .position(|o| before(&item, o))
            .unwrap_or(out.len());
        out.insert(at, item);
    }
    out
}

// Compiles the units that are out of date, in parallel. The first failure stops the others from
// starting and is the one shown: an error in a header would otherwise show once per unit.
fn compile(
    cxx: &Compiler,
    flags: &[String],
    units: &[Unit],
    sources: &[PathBuf],
    obj_dir: &Path,
    jobs: usize,
) {
    // One stamp of the command line: objects built with other flags are stale.
    let stamp_text = format!(
        "{}\n{}\n{}\n",
        cxx.program,
        cxx.args.join("\n"),
        flags.join("\n")
    );
    let stamp = obj_dir.join("flags.stamp");
    let flags_unchanged = fs::read_to_string(&stamp).is_ok_and(|s| s == stamp_text);
    let _ = fs::remove_file(&stamp);

    let next = AtomicUsize::new(0);
    let stop = AtomicBool::new(false);
    let failures = Mutex::new(Vec::new());
    thread::scope(|s| {
        for _ in 0..jobs.min(units.len()) {
            s.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                let Some(unit) = units.get(i) else {
                    break;
                };
                if stop.load(Ordering::Relaxed) {
                    break;
                }
                let deps = unit.object.with_extension("d");
                if flags_unchanged && up_to_date(unit, &deps, sources, cxx.msvc) {
                    continue;
                }
                let mut c = cxx.command();
                c.args(flags);
                if cxx.msvc {
                    // The dependencies are the core's own files (see `up_to_date`).
                    c.arg("/c")
                        .arg(&unit.source)
                        .arg(format!("/Fo{}", unit.object.display()));
                } else {
                    c.arg("-MMD").arg("-MF").arg(&deps);
                    c.arg("-c").arg(&unit.source).arg("-o").arg(&unit.object);
                }
                if let Some(message) = failure(&cxx.shown, c.output()) {
                    let _ = fs::remove_file(&unit.object);
                    stop.store(true, Ordering::Relaxed);
                    failures.lock().unwrap().push(message);
                }
            });
        }
    });
    let failures = failures.into_inner().unwrap();
    if let Some(first) = failures.first() {
        let others = if failures.len() > 1 {
            " (the errors of the first unit that failed)"
        } else {
            ""
        };
        fail(&format!("the C++ core failed to compile{others}: {first}"));
    }
    fs::write(&stamp, stamp_text).expect("write the flags stamp");
}

// Every file under `dir` that the build reads.
fn walk(dir: &Path, out: &mut Vec<PathBuf>) {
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
            out.push(path);
        }
    }
}

fn cxx_runtime(target: &Target, flags: &[String]) -> Option<String> {
    // Set but blank, it links none.
    if let Some((_, lib)) = target.var_or_blank("CXXSTDLIB").into_iter().next() {
        let lib = lib.trim();
        return (!lib.is_empty()).then(|| lib.to_string());
    }
    // MSVC's objects name their runtime themselves.
    if target.msvc {
        return None;
    }
    let libcxx = flags.iter().any(|f| f == "-stdlib=libc++");
    Some(if target.os == "android" {
        "c++_shared".into()
    } else if libcxx || target.apple() || matches!(target.os.as_str(), "freebsd" | "openbsd") {
        "c++".into()
    } else {
        "stdc++".into()
    })
}

// On Linux, libstdc++ is linked into the proc macro: it then loads wherever it runs, needing no
// GLIBCXX version of the installed libstdc++ (3.4.29, GCC 11's, when linked to GCC 12's), and
// shares no runtime state with other C++ proc macros in the compiler's process. It costs 80 KB of
// the 850 KB of the stripped proc macro and no build time. Not every system ships a `libstdc++.a`,
// or one fit for a shared object, so a small shared object is linked with it first (beside the
// core's compile, which takes much longer); the shared runtime is linked otherwise. The archive is
// named for the proc macro alone, so that no other library of its folder is picked up.
fn static_libstdcxx(cxx: &Compiler, flags: &[String], out_dir: &Path) -> Option<String> {
    let found = cxx
        .command()
        .args(flags)
        .arg("-print-file-name=libstdc++.a")
        .output()
        .ok()?;
    let archive = PathBuf::from(String::from_utf8_lossy(&found.stdout).trim());
    if !found.status.success() || !archive.is_absolute() || !archive.is_file() {
        return None;
    }
    let check = out_dir.join("static-check.cc");
    fs::write(
        &check,
        "// Written by the build of vesper-instrument: can libstdc++ be linked into a shared object?\n\
         #include <new>\n\
         extern \"C\" int vi_static_check(int n) {\n\
         \x20 try { if (n) throw n; } catch (int) { return 1; }\n\
         \x20 int* p = new int(n);\n\
         \x20 int v = *p;\n\
         \x20 delete p;\n\
         \x20 return v;\n}\n",
    )
    .ok()?;
    let linked = cxx
        .command()
        .args(flags)
        .arg("-shared")
        .arg("-static-libstdc++")
        .arg(&check)
        .arg("-o")
        .arg(out_dir.join("static-check.so"))
        .output()
        .ok()?;
    if !linked.status.success() {
        return None;
    }
    let name = "vesper_instrument_stdcxx";
    let lib = out_dir.join(format!("lib{name}.a"));
    let _ = fs::remove_file(&lib);
    fs::copy(&archive, &lib).ok()?;
    Some(name.to_string())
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

// An object is up to date when it is newer than every file it was built from: those that the
// compiler's dependency file names, or, for MSVC, which writes none, its unit and every file of
// the core.
fn up_to_date(unit: &Unit, deps: &Path, sources: &[PathBuf], msvc: bool) -> bool {
    let Some(built) = mtime(&unit.object) else {
        return false;
    };
    let inputs: Vec<PathBuf> = if msvc {
        let mut all = vec![unit.source.clone()];
        all.extend(sources.iter().cloned());
        all
    } else {
        let Ok(text) = fs::read_to_string(deps) else {
            return false;
        };
        make_prerequisites(&text)
    };
    !inputs.is_empty() && inputs.iter().all(|p| mtime(p).is_some_and(|t| t <= built))
}

// The prerequisites of the first rule of a make-style dependency file, as the compilers write it:
// `\ ` is a space in a name, `\#` a `#`, `$$` a `$`, and a backslash before a line end continues
// the line. Any other backslash is part of the name (a Windows path).
fn make_prerequisites(text: &str) -> Vec<PathBuf> {
    let mut words = Vec::new();
    let mut word = String::new();
    let mut chars = text.chars().peekable();
    while let Some(c) = chars.next() {
        match c {
            '\\' => match chars.peek() {
                Some(' ') | Some('#') => word.push(chars.next().unwrap()),
                Some('\n') | Some('\r') => {
                    chars.next();
                    if !word.is_empty() {
                        words.push(std::mem::take(&mut word));
                    }
                }
                _ => word.push('\\'),
            },
            '$' if chars.peek() == Some(&'$') => {
                chars.next();
                word.push('$');
            }
            c if c.is_whitespace() => {
                if !word.is_empty() {
                    words.push(std::mem::take(&mut word));
                }
            }
            c => word.push(c),
        }
    }
    if !word.is_empty() {
        words.push(word);
    }
    // The targets end at the first word that ends in `:` (or is one); a later one starts a rule.
    let Some(colon) = words.iter().position(|w| w.ends_with(':')) else {
        return Vec::new();
    };
    words[colon + 1..]
        .iter()
        .take_while(|w| !w.ends_with(':'))
        .map(PathBuf::from)
        .collect()
}

fn mtime(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}
