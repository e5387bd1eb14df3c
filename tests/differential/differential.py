#!/usr/bin/env python3
"""Differential check of #[instrument] on real crates.

For each crate of crates.txt: copy its source into a scratch workspace, build it and run its own tests
without the attribute (the baseline), then with `#[vesper_instrument::instrument(skip_all)]` on every
function with a body in src/, then with `(skip_all, ret)`, with a plain `#[instrument]` (every
parameter recorded), with `(skip_all, err)`, then with `(skip_all)` on every `impl` block and trait
instead of every function. Two more runs put the attribute on the functions written in the crate's
`macro_rules!` transcribers only: `macros` with `(skip_all)`, `macros+params` with every parameter
recorded. A crate that passes the baseline must build and pass in the other runs, with the same
tests passing and no new warnings.

A line of crates.txt with `edition:2024` checks its crate migrated first: `cargo fix --edition` in
the copy, one edition at a time, the migrated sources then standing for the crate as it is. A line
with `features:a,b` builds and tests its crate with those features (`--features a,b` to every cargo
command), `features:all` with all of them (`--all-features`), `features:none` without its default
ones (`--no-default-features`; `none,a,b` adds `--features a,b`), so that the code behind them, or
behind their absence, is instrumented too.

What the compiler reports as unrecordable (E0277) falls back and the run builds again: with `ret`, a
return type without `Debug` (at the attribute) gives that function plain `skip_all`; with the plain
attribute, a parameter without `Debug` (at the parameter) goes into the function's `skip(...)`; with
`err`, a return type that is no `Result` or an error without `Display` gives plain `skip_all`.

Run through ./run, which sets CARGO_HOME to Debian's crates and finds vesper-expand.
"""
import argparse
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
REGISTRY = "/usr/share/cargo/registry"

ATTR = {
    "skip_all": "vesper_instrument::instrument(skip_all)",
    "ret": "vesper_instrument::instrument(skip_all, ret)",
    "params": "vesper_instrument::instrument",  # every parameter recorded
    "err": "vesper_instrument::instrument(skip_all, err)",
    # not run by default: parameters and the return value, the body in a closure
    "params+ret": "vesper_instrument::instrument(ret)",
    "blocks": "vesper_instrument::instrument(skip_all)",  # on impl blocks and traits
    # on the functions of macro_rules transcribers only (annotate --macros)
    "macros": "vesper_instrument::instrument(skip_all)",
    "macros+params": "vesper_instrument::instrument",
}
MACRO_MODES = ("macros", "macros+params")
# The modes whose runs fall back where the compiler reports what cannot be recorded.
FALLBACK_MODES = ("ret", "params", "err", "params+ret", "macros+params")
EXTERN_CRATES = "extern crate vesper; extern crate vesper_instrument;"
# At a crate root the lines carry an `allow`: the baseline, and a run that instruments nothing of
# the target, use neither crate, and a crate that denies `unused` (libloading) would not build.
ROOT_EXTERN_CRATES = ("#[allow(unused_extern_crates)] extern crate vesper; "
                      "#[allow(unused_extern_crates)] extern crate vesper_instrument;")
COMMAND_TIMEOUT = 900
EDITIONS = ("2015", "2018", "2021", "2024")
# The first release of each edition: a manifest's `rust-version` below it is raised to it.
EDITION_RUST = {"2018": "1.31", "2021": "1.56", "2024": "1.85"}
IDENT = re.compile(r"(r#)?[A-Za-z_][A-Za-z0-9_]*")
# A parameter list of a transcriber that takes a parameter's name from the call: a parameter
# (or a repetition of them) that starts with a metavariable, `$p: T`, `mut $p: T`, `&$self`,
# `&'a mut $self`, `$($p: $t),*`.
METAVAR_PARAM = re.compile(r"[(,]\s*(\$\(\s*)?(&\s*('[A-Za-z_][A-Za-z0-9_]*\s+)?)?(mut\s+)?"
                           r"\$[A-Za-z_][A-Za-z0-9_]*")
MAX_FALLBACK_ROUNDS = 8


class Failure(Exception):
    pass


def read_crate_list(path):
    """Lines `NAME [edition:E] [features:F] [lib] [dev:CRATE=REQ]... [noret:FN]... [nofile:PATH]...
    [-- ARGS...]`: the crate, the edition to migrate its copy to (the line's key is then `NAME@E`, so
    that a crate can be listed both as it is and migrated), the features to build it with (`a,b`,
    `all`, `none` for no default ones or `none,a,b` for only `a,b`; the key is then `NAME+F`, or
    `NAME@E+F`), dev-dependencies to add (ones that Debian's manifest left out), functions that get
    plain `skip_all` in the `ret` run (their return value has `Debug` only for some lifetimes, which
    the compiler reports as a lifetime error, not as a missing `Debug`), files of `src/` that are no
    module's items and are copied as they are (a file that a `mod` includes only to fail the build
    under some features, as erased-serde's string literal), arguments for the test binaries. `lib`
    builds and lints the library alone and runs no tests: for a build whose tests need what its
    features leave out (a `no_std` mode's tests that use `std`), so that its library is still
    compared. `#` starts a comment."""
    crates = {}
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            name, extra, noret, nofile, test_args = words[0], [], [], [], []
            edition = features = None
            lib_only = False
            rest = words[1:]
            if "--" in rest:
                test_args = rest[rest.index("--") + 1:]
                rest = rest[:rest.index("--")]
            for w in rest:
                if w.startswith("noret:"):
                    noret.append(w[6:])
                    continue
                if w == "lib":
                    lib_only = True
                    continue
                if w.startswith("nofile:"):
                    nofile.append(w[7:])
                    continue
                if w.startswith("edition:") and w[8:] in EDITIONS:
                    edition = w[8:]
                    continue
                if w.startswith("features:") and w[9:]:
                    features = w[9:]
                    continue
                if not w.startswith("dev:") or "=" not in w:
                    raise Failure(f"{path}: cannot read {w!r} in: {line}")
                crate, req = w[4:].split("=", 1)
                extra.append((crate, req))
            key = name + (f"@{edition}" if edition else "") + (f"+{features}" if features else "")
            crates[key] = {"dev": extra, "noret": noret, "nofile": nofile, "test_args": test_args,
                           "edition": edition, "features": features, "lib": lib_only}
    return crates


def split_key(key):
    """The crate, edition and features of a key `NAME[@E][+F]` (None where it has none)."""
    rest, _, features = key.partition("+")
    name, _, edition = rest.partition("@")
    return name, edition or None, features or None


def crate_entry(listed, key):
    """The entry of KEY: its line of the list, or, for `NAME@E` or `NAME+F` that the list does not
    hold, NAME's line (or `NAME@E`'s; failing both, NAME's first line with features, as
    futures-util's) migrated to E, built with the features F (`a,b`, `all`, `none` or `none,a,b`):
    any crate of the list can be run migrated or with other features."""
    if key in listed:
        return listed[key]
    name, edition, features = split_key(key)
    entry = dict(listed.get(f"{name}@{edition}") or listed.get(name)
                 or next((e for k, e in listed.items() if split_key(k)[0] == name), None)
                 or {"dev": [], "noret": [], "nofile": [], "test_args": []})
    if edition and edition not in EDITIONS:
        raise Failure(f"{key}: no edition {edition} (one of {', '.join(EDITIONS)})")
    entry["edition"] = edition
    entry["features"] = features
    return entry


def feature_args(features):
    """cargo's arguments for the features of a line: `a,b`, `all` or None (the default ones);
    `none` leaves the default ones out, and `none,a,b` builds with only `a,b`."""
    if not features:
        return []
    if features == "all":
        return ["--all-features"]
    first, _, rest = features.partition(",")
    if first == "none":
        return ["--no-default-features"] + (["--features", rest] if rest else [])
    return ["--features", features]


def set_edition(manifest, edition):
    """MANIFEST with its package's `edition` set to EDITION, and a `rust-version` older than the
    edition's first release raised to that release (cargo refuses the manifest otherwise)."""
    head = re.search(r"(?m)^\[package\][ \t]*\n", manifest)
    if not head:
        raise Failure("the manifest has no [package] table")
    begin = head.end()
    after = re.search(r"(?m)^\[", manifest[begin:])
    end = begin + after.start() if after else len(manifest)
    body = manifest[begin:end]
    line = f'edition = "{edition}"\n'
    if re.search(r"(?m)^edition\s*=", body):
        body = re.sub(r"(?m)^edition\s*=.*\n", line, body)
    else:
        body = line + body
    first = EDITION_RUST[edition]
    m = re.search(r'(?m)^rust-version\s*=\s*"([0-9.]+)"', body)
    if m and tuple(map(int, m.group(1).split("."))) < tuple(map(int, first.split("."))):
        body = body[:m.start(1)] + first + body[m.end(1):]
    return manifest[:begin] + body + manifest[end:]


def crate_source(name):
    own = os.path.join(HERE, name)
    if os.path.isfile(os.path.join(own, "Cargo.toml")):
        return own
    src = os.path.join(REGISTRY, name)
    if not os.path.isfile(os.path.join(src, "Cargo.toml")):
        raise Failure(f"{name}: not in {REGISTRY} (is its Debian package installed? scripts/deps)")
    return src


def drop_missing_targets(manifest, root):
    """The manifest without its `[[bin]]`, `[[example]]`, `[[test]]` and `[[bench]]` tables whose
    `path` names a file that the package does not ship: Debian's nom names four examples it leaves
    out, and cargo refuses a target it cannot find."""
    kept = []
    for table in re.split(r"(?m)^(?=\[)", manifest):
        target = re.match(r"\[\[(bin|example|test|bench)\]\]\s*$", table.split("\n", 1)[0])
        path = re.search(r'(?m)^path\s*=\s*"([^"]*)"', table)
        if target and path and not os.path.exists(os.path.join(root, path.group(1))):
            continue
        kept.append(table)
    return "".join(kept)


def run(cmd, cwd, env, log):
    start = time.time()
    try:
        p = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True, timeout=COMMAND_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure(f"timed out after {COMMAND_TIMEOUT}s: {' '.join(cmd)}")
    with open(log, "a") as f:
        f.write(f"$ {' '.join(cmd)}  # {time.time() - start:.1f}s, exit {p.returncode}\n")
        f.write(p.stdout)
        f.write(p.stderr)
    return p


class Crate:
    def __init__(self, name, entry, args, env):
        self.name = name
        self.entry = entry  # its line of crates.txt: dev-dependencies, test arguments
        self.args = args
        self.env = env
        self.src = crate_source(split_key(name)[0])
        self.features = feature_args(entry.get("features"))
        self.dir = os.path.join(args.scratch, name)
        self.log = os.path.join(args.scratch, name + ".log")
        self.last_sites = 0
        self.package = None  # its name in the manifest, once prepared
        self.params = {}  # --macros: {(file, source offset): (params begin, end) in the source}
        self.skipped = []  # --macros: the places annotate left without the attribute
        self.calls = {}  # --macros: {file: [(macro, begin, end)]}, the macro calls in the source
        self.takes_names = {}  # --macros: {(file, source offset): whether the call names a parameter}

    # ---- the scratch workspace ----------------------------------------------------------------

    def prepare(self):
        if os.path.exists(self.dir):
            shutil.rmtree(self.dir)
        shutil.copytree(self.src, self.dir, ignore=shutil.ignore_patterns(
            "debian", ".cargo-checksum.json", "target", "Cargo.lock"))
        for old in (self.log, self.log + ".gz"):
            if os.path.exists(old):
                os.remove(old)
        manifest = os.path.join(self.dir, "Cargo.toml")
        with open(manifest) as f:
            text = f.read()
        text = drop_missing_targets(text, self.dir)
        if not re.search(r"^\[workspace\]", text, re.M):
            text += "\n[workspace]\n"
        text += (f'\n[dependencies.vesper-instrument]\npath = "{ROOT}"\n'
                 f'\n[dependencies.vesper]\npath = "{os.path.join(ROOT, "vesper")}"\n')
        for crate, req in self.entry["dev"]:
            text += f'\n[dev-dependencies.{crate}]\nversion = "{req}"\n'
        with open(manifest, "w") as f:
            f.write(text)
        meta = run(["cargo", "metadata", "--offline", "--no-deps", "--format-version", "1"],
                   self.dir, self.env, self.log)
        if meta.returncode != 0:
            raise Failure(f"{self.name}: cargo metadata failed:\n{meta.stderr[-2000:]}")
        pkg = json.loads(meta.stdout)["packages"][0]
        self.edition = pkg["edition"]
        self.package = pkg["name"]
        target = self.entry.get("edition")
        if target and EDITIONS.index(target) > EDITIONS.index(self.edition):
            self.migrate(manifest, target)
            self.edition = target
        src_dir = os.path.join(self.dir, "src")
        self.roots = {os.path.realpath(t["src_path"]) for t in pkg["targets"]}
        for rel in self.entry["nofile"]:
            if not os.path.isfile(os.path.join(self.dir, rel)):
                raise Failure(f"{self.name}: nofile:{rel} is no file of the crate")
        self.files = []
        for d, _, names in os.walk(src_dir):
            for n in sorted(names):
                rel = os.path.relpath(os.path.join(d, n), self.dir)
                if n.endswith(".rs") and rel not in self.entry["nofile"]:
                    self.files.append(rel)
        self.files.sort()
        # An exported macro expands in the crate's other targets too (integration tests, examples,
        # benches) and in its doc tests: with the attribute in its transcribers, a 2015 root there
        # needs the `extern crate` lines as well. They go in once, so the baseline and every run
        # have them.
        externs_everywhere = self.edition == "2015" and any(
            m in MACRO_MODES for m in self.args.modes.split(","))
        if externs_everywhere:
            real_dir = os.path.realpath(self.dir)
            built = {os.path.realpath(t["src_path"]) for t in pkg["targets"]
                     if "custom-build" not in t["kind"]}  # a build script is built on its own
            for root in sorted(built):
                rel = os.path.relpath(root, real_dir)
                if rel in self.files or rel.startswith(".."):
                    continue
                p = subprocess.run([self.args.expand, "annotate", "--edition", self.edition,
                                    "--no-attr", "--crate-root", ROOT_EXTERN_CRATES, root, root],
                                   capture_output=True, text=True)
                if p.returncode != 0:
                    raise Failure(f"{self.name}: annotate {rel}: {p.stderr.strip()}")
        # The sources as shipped, kept aside: every run writes src/ anew from them.
        os.makedirs(os.path.join(self.args.scratch, "orig"), exist_ok=True)
        self.orig_dir = os.path.join(self.args.scratch, "orig", self.name)
        if os.path.exists(self.orig_dir):
            shutil.rmtree(self.orig_dir)
        for rel in self.files:
            os.makedirs(os.path.dirname(os.path.join(self.orig_dir, rel)), exist_ok=True)
            shutil.copy(os.path.join(self.dir, rel), os.path.join(self.orig_dir, rel))
            if externs_everywhere:
                # Each doc test is a crate of its own.
                with open(os.path.join(self.orig_dir, rel)) as f:
                    text = f.read()
                with open(os.path.join(self.orig_dir, rel), "w") as f:
                    f.write(doctest_extern_crates(text))

    def migrate(self, manifest, target):
        """Migrates the copy to the edition TARGET as its user would: `cargo fix --edition` in the
        crate's own edition, then the next edition in the manifest, one edition at a time. The
        migrated sources are then the crate as it is, for the baseline and every run. The targets
        are those that the check builds: benches left out (many need a nightly compiler's
        `#![feature(test)]`, and `--all-targets` would stop at them)."""
        for edition in EDITIONS[EDITIONS.index(self.edition) + 1:EDITIONS.index(target) + 1]:
            p = run(["cargo", "fix", "--edition", "--allow-no-vcs", "--allow-dirty", "--lib", "--bins",
                     "--tests", "--examples", "--offline"] + self.features,
                    self.dir, self.env, self.log)
            if p.returncode != 0:
                raise Failure(f"{self.name} [migration]: cargo fix --edition towards {edition} "
                              f"fails:\n{p.stderr[-2000:]}")
            with open(manifest) as f:
                text = f.read()
            with open(manifest, "w") as f:
                f.write(set_edition(text, edition))

    def attr(self, mode):
        # A 2015 path is relative to the module it is written in: `::` names the crate root, where
        # the `extern crate` is.
        text = ATTR.get(mode, ATTR["skip_all"])
        return "::" + text if self.edition == "2015" else text

    def needs_extern_crates(self, rel):
        return self.edition == "2015" and os.path.realpath(os.path.join(self.dir, rel)) in self.roots

    def write_sources(self, mode, plain, skips=None):
        """Writes src/ for one run: the attribute of MODE on every function, plain `skip_all` on
        those at the offsets of PLAIN ({file: {source offset}}), and `skip(...)` added for the
        parameters of SKIPS ({(file, source offset): {name}}). Returns {file: [(dest_offset,
        src_offset, text_len, name)]}."""
        skips = skips or {}
        sites = {}
        skipped = []
        calls = {}
        for rel in self.files:
            orig = os.path.join(self.orig_dir, rel)
            dest = os.path.join(self.dir, rel)
            cmd = [self.args.expand, "annotate", "--edition", self.edition]
            if mode == "baseline":
                if not self.needs_extern_crates(rel):
                    shutil.copy(orig, dest)
                    continue
                cmd.append("--no-attr")
            if mode == "blocks":
                cmd.append("--blocks")
            if mode in MACRO_MODES:
                cmd.append("--macros")
            cmd += ["--attr", self.attr(mode), "--plain-attr", self.attr("skip_all")]
            for off in sorted(plain.get(rel, ())):
                cmd += ["--plain", str(off)]
            if self.needs_extern_crates(rel):
                cmd += ["--crate-root", ROOT_EXTERN_CRATES]
            cmd += [orig, dest]
            p = subprocess.run(cmd, capture_output=True, text=True)
            if p.returncode != 0:
                raise Failure(f"{self.name}: annotate {rel}: {p.stderr.strip()}")
            out = []
            for line in p.stdout.splitlines():
                if line.startswith("skip "):
                    skipped.append(f"{rel}:{line[5:]}")
                    continue
                if line.startswith("call "):
                    _call, macro, begin, end = line.split(" ")
                    calls.setdefault(rel, []).append((macro, int(begin), int(end)))
                    continue
                src_off, dest_off, _line, kind, name = line.split(" ", 4)
                if mode in MACRO_MODES:
                    name, begin, end, macro = name.split(" ")
                    self.params[(rel, int(src_off))] = (int(begin), int(end), macro)
                text = self.attr("skip_all" if kind == "plain" else mode)
                out.append((int(dest_off), int(src_off), len(text) + 3, name))
            if any((rel, o[1]) in skips for o in out):
                out = self.add_skips(dest, rel, out, skips)
            sites[rel] = out
        self.last_sites = sum(len(v) for v in sites.values())
        self.skipped = skipped
        self.calls = calls
        return sites

    @staticmethod
    def add_skips(dest, rel, out, skips):
        """Rewrites `#[ATTR]` as `#[ATTR(skip(...))]` at the sites of SKIPS in the file DEST, and
        returns its sites with their offsets moved."""
        with open(dest, "rb") as f:
            data = f.read()
        moved, shift, parts, last = [], 0, [], 0
        for dest_off, src_off, length, name in sorted(out):
            names = skips.get((rel, src_off))
            new_len = length
            if names:
                attr = data[dest_off + 2:dest_off + length - 1]
                skip = b"skip(" + ", ".join(sorted(names)).encode() + b")"
                if attr.endswith(b")"):
                    text = b"#[" + attr[:-1] + b", " + skip + b")]"
                else:
                    text = b"#[" + attr + b"(" + skip + b")]"
                parts += [data[last:dest_off], text]
                last = dest_off + length
                new_len = len(text)
            moved.append((dest_off + shift, src_off, new_len, name))
            shift += new_len - length
        parts.append(data[last:])
        with open(dest, "wb") as f:
            f.write(b"".join(parts))
        return moved

    # ---- building and testing -----------------------------------------------------------------

    def cargo_messages(self, subcommand, compiler_args=()):
        """Runs `cargo SUBCOMMAND` with JSON messages, COMPILER_ARGS for the crate's compiler after
        `--`: (ok, [compiler messages of this crate])."""
        cmd = ["cargo"] + subcommand + ["--offline", "--message-format=json"] + self.features
        if compiler_args:
            cmd += ["--"] + list(compiler_args)
        p = run(cmd, self.dir, self.env, self.log)
        msgs = []
        for line in p.stdout.splitlines():
            try:
                m = json.loads(line)
            except ValueError:
                continue
            if m.get("reason") == "compiler-message" and self.dir in m["package_id"]:
                msgs.append(m["message"])
        if p.returncode != 0 and not any(x["level"] == "error" for x in msgs):
            msgs.append({"level": "error", "code": None, "message": "cargo failed",
                         "rendered": p.stderr[-3000:], "spans": []})
        return p.returncode == 0, msgs

    def build(self):
        if self.entry.get("lib"):
            return self.cargo_messages(["build", "--lib"])
        return self.cargo_messages(["test", "--no-run"])

    def clippy(self):
        """Clippy's warnings (default lints) on the library, binaries and tests, or None when
        clippy fails. Lints that deny are reported as warnings, so that a crate whose own tests
        trip one (`unit_cmp` in an `assert_eq!`) is still compared."""
        targets = ["--lib"] if self.entry.get("lib") else ["--lib", "--bins", "--tests"]
        ok, msgs = self.cargo_messages(["clippy"] + targets,
                                       self.args.lint_args + ["--cap-lints", "warn"])
        return self.warnings(msgs) if ok else None

    def test(self):
        if self.entry.get("lib"):
            return True, 0, 0, [], ""
        cmd = ["cargo", "test", "--offline", "--no-fail-fast"] + self.features
        if self.entry["test_args"]:
            cmd += ["--"] + self.entry["test_args"]
        p = run(cmd, self.dir, self.env, self.log)
        out = p.stdout + p.stderr
        passed = failed = 0
        for m in re.finditer(r"test result: \w+\. (\d+) passed; (\d+) failed", out):
            passed += int(m.group(1))
            failed += int(m.group(2))
        failing = re.findall(r"^test (\S+) \.\.\. FAILED", out, re.M)
        failing += re.findall(r"^\s*(src/\S+ - \S+.*) \(line \d+\) \.\.\. FAILED", out, re.M)
        return p.returncode == 0, passed, failed, failing, out

    @staticmethod
    def warnings(msgs):
        """{code and message: rendered} of the warnings; the key leaves the place out, since the
        inserted attributes move the columns."""
        out = {}
        for m in msgs:
            if m["level"] == "warning" and m["spans"]:
                code = (m.get("code") or {}).get("code") or ""
                # With `ret` or `err` the body is a closure's: the types it declares are named
                # `f::{closure#0}::T` where they were `f::T`. The longer name can also pass the
                # length past which the compiler shortens the types of a message to their last
                # segments (`{thetest}` for `{tester::test::f::thetest}`, `Vec` for
                # `std::vec::Vec`), so paths are compared by their last segment alone.
                key = f"{code} {TYPE_PATH.sub('', CLOSURE_PATH.sub('', m['message']))}"
                n = 1
                while f"{key} #{n}" in out:
                    n += 1
                out[f"{key} #{n}"] = m.get("rendered") or key
        return out

    @staticmethod
    def errors(msgs):
        return [m for m in msgs if m["level"] == "error"]

    def debug_fallbacks(self, errs, sites, params=False, err=False, macros=False):
        """Splits the errors: {(file, site offset): (name, {parameter or None})} of the functions
        whose `ret` needs a `Debug` that the return type lacks (with PARAMS, or whose parameters
        need one; with ERR, whose return type is no `Result` or has an error without `Display`),
        and the list of the other errors. With MACROS the functions are in transcribers: a
        parameter's report is pinned on the function whose parameter list holds it, or, for a
        parameter whose name the macro's call passes, on the called macro's functions that take
        their parameters' names from the call."""
        found, others = {}, []
        for e in errs:
            code = (e.get("code") or {}).get("code")
            hits = []
            # With `err`, every unmet bound at the attribute: a return type that is no `Result`,
            # an error type without `Display`. A value whose `Debug` holds only under a bound of
            # its own (`impl<C: Display> Debug for Quoted<C>`) is reported with that bound: the
            # notes then say it was required for one of the recording traits.
            recording = "Debug" in e["message"] or RECORD_BOUND.search(e.get("rendered") or "")
            if code == "E0277" and (err or recording):
                for sp in e["spans"]:
                    if not sp["is_primary"]:
                        continue
                    first = sp
                    # The error is in the expansion of vesper's macros: follow the call sites out
                    # to the attribute in the crate's file.
                    while sp is not None and not hits:
                        rel = os.path.relpath(os.path.join(self.dir, sp["file_name"]), self.dir)
                        before = None
                        for dest_off, src_off, length, name in sorted(sites.get(rel, ())):
                            if dest_off <= sp["byte_start"] < dest_off + length:
                                hits = [(rel, src_off, name)]
                            if dest_off <= sp["byte_start"]:
                                before = (rel, src_off, name)
                            if macros and params and not hits:
                                # A transcriber's function is expanded once per call: its
                                # parameter is where the transcriber writes it.
                                begin, end = self.params[(rel, src_off)][:2]
                                shift = dest_off - src_off + length
                                if begin + shift < sp["byte_start"] < end + shift:
                                    hits = [(rel, src_off, name, self.text_at(rel, sp))]
                        if not hits and params and not macros and sp.get("expansion") is None \
                                and before:
                            # A parameter's error points at the parameter, in the signature of
                            # the function whose attribute comes last before it.
                            hits = [before + (self.text_at(rel, sp),)]
                        sp = (sp.get("expansion") or {}).get("span")
                    rel = os.path.relpath(os.path.join(self.dir, first["file_name"]), self.dir)
                    if not hits and macros and params and rel in self.calls \
                            and IDENT.fullmatch(self.text_at(rel, first)):
                        # Or at the name a macro call passes for it.
                        hits = self.called_functions(rel, first["byte_start"], sites)
            if not hits:
                others.append(e)
            for hit in hits:
                # None: the report is at the attribute, or not at a parameter of the transcriber.
                found.setdefault(hit[:2], (hit[2], set()))[1].add(hit[3] if len(hit) > 3 else None)
        return found, others

    def text_at(self, rel, sp):
        with open(os.path.join(self.dir, rel), "rb") as f:
            f.seek(sp["byte_start"])
            return f.read(sp["byte_end"] - sp["byte_start"]).decode()

    def takes_name_from_call(self, rel, src_off):
        """Whether the parameter list of the transcriber's function at SRC_OFF of REL names a
        parameter with a metavariable; each file read once for all the reports of a crate."""
        if (rel, src_off) not in self.takes_names:
            with open(os.path.join(self.orig_dir, rel), "rb") as f:
                text = f.read()
            for (r, off), (begin, end, _macro) in self.params.items():
                if r == rel:
                    self.takes_names[(r, off)] = bool(METAVAR_PARAM.search(text[begin:end].decode()))
        return self.takes_names[(rel, src_off)]

    def called_functions(self, rel, at, sites):
        """The transcribers' functions that take a parameter's name from the macro call around
        the offset AT of REL (in the file as annotated): those of the macro called there whose
        parameter list names a parameter with a metavariable (`$p: $t`, `$($p: $t),*`, `&$self`),
        or, when it has none, those of every macro. A report at that name cannot say which
        function or expansion it is in: these functions get plain `skip_all`.
        [(file, site offset, name)]."""
        # The offset in the source as shipped: the attributes inserted before it taken out.
        src_at = at - sum(length for dest_off, _src, length, _name in sites.get(rel, ())
                          if dest_off + length <= at)
        around = [c for c in self.calls.get(rel, ()) if c[1] <= src_at < c[2]]
        if not around:
            return []
        called = max(around, key=lambda c: c[1])[0]
        takers = [(self.params[(site_rel, src_off)][2], (site_rel, src_off, name))
                  for site_rel, found in sites.items()
                  for _dest, src_off, _length, name in found
                  if self.takes_name_from_call(site_rel, src_off)]
        # When the called macro writes no such function, the call's tokens reach one through
        # other macros (petgraph's trait_template! hands a trait's methods on to delegate_impl!):
        # then all of them.
        return [t for m, t in takers if m == called] or [t for _m, t in takers]

    def one_run(self, mode):
        plain = {}
        skips = {}
        fallbacks = []
        # With `err` too the body runs in a closure: the same functions lose the inference.
        if mode in ("ret", "err", "params+ret") and self.entry["noret"]:
            for rel, found in self.write_sources(mode, plain).items():
                for _dest_off, src_off, _len, name in found:
                    if name in self.entry["noret"]:
                        plain.setdefault(rel, set()).add(src_off)
                        fallbacks.append(f"{rel}:{name} (noret)")
        for _ in range(MAX_FALLBACK_ROUNDS):
            sites = self.write_sources(mode, plain, skips)
            ok, msgs = self.build()
            if ok:
                break
            errs = self.errors(msgs)
            more, others = (self.debug_fallbacks(errs, sites, "params" in mode, mode == "err",
                                                 mode in MACRO_MODES)
                            if mode in FALLBACK_MODES else ({}, errs))
            more = {k: v for k, v in more.items() if k[1] not in plain.get(k[0], ())}
            progress = False
            for (rel, off), (name, params) in more.items():
                have = skips.get((rel, off), set())
                if None in params or not all(IDENT.fullmatch(p) for p in params) or params & have:
                    # Not a parameter the attribute can leave out by name: the whole function
                    # gets plain `skip_all`.
                    plain.setdefault(rel, set()).add(off)
                    skips.pop((rel, off), None)
                    fallbacks.append(f"{rel}:{name}")
                else:
                    skips.setdefault((rel, off), set()).update(params)
                progress = True
            if not progress:
                # Rendered once per target that failed (lib, lib test): show each once.
                shown = list(dict.fromkeys(e.get("rendered") or e["message"] for e in others))
                raise Failure(f"{self.name} [{mode}]: does not build ({len(shown)} errors):\n"
                              + "\n".join(shown[:self.args.show_errors]))
        else:
            raise Failure(f"{self.name} [{mode}]: still no build after {MAX_FALLBACK_ROUNDS} rounds")
        clippy = self.clippy() if self.args.clippy else {}
        tok, passed, failed, failing, out = self.test()
        n_sites = sum(len(v) for v in sites.values())
        n_plain = sum(len(v) for v in plain.values())
        fallbacks += [f"{rel}:{off} skip({', '.join(sorted(names))})"
                      for (rel, off), names in sorted(skips.items())]
        return {"ok": tok, "passed": passed, "failed": failed, "failing": failing, "out": out,
                "warnings": self.warnings(msgs), "clippy": clippy, "sites": n_sites, "plain": n_plain,
                "fallbacks": fallbacks, "skipped": len(skips), "places": list(self.skipped)}


DOC_FENCE = re.compile(r"^(\s*//[/!]\s*)(```|~~~)\s*(.*)$")
# A fence inside a block doc comment (`/*! .. */`, `/** .. */`), its lines maybe starting with `*`.
BLOCK_DOC_FENCE = re.compile(r"^(\s*(?:\*(?!/)\s*)?)(```|~~~)\s*(.*)$")
RUST_BLOCK_WORDS = {"rust", "ignore", "should_panic", "no_run", "compile_fail", "test_harness"}


def doctest_extern_crates(text):
    """TEXT with a hidden `# extern crate vesper; extern crate vesper_instrument;` line at the
    start of each Rust code block of its doc comments: a 2015 doc test names `::vesper` at its own
    root. Rustdoc moves `extern crate` lines out of the `main` it wraps a test in, and still adds
    the documented crate's own."""
    out, fence, in_block = [], None, False
    for line in text.splitlines(keepends=True):
        out.append(line)
        body = line.rstrip("\n")
        m = (BLOCK_DOC_FENCE if in_block else DOC_FENCE).match(body)
        if not in_block and re.search(r"/\*[*!](?![*/])", body) and "*/" not in body:
            in_block = True
        elif in_block and "*/" in body:
            in_block = False
        if not m:
            continue
        prefix, mark, info = m.groups()
        if fence:
            if mark == fence and not info.strip():
                fence = None
            continue
        fence = mark
        words = [w for w in re.split(r"[\s,]+", info.strip()) if w]
        if all(w in RUST_BLOCK_WORDS or re.fullmatch(r"edition\d+", w) for w in words):
            newline = "" if line.endswith("\n") else "\n"
            out.append(f"{newline}{prefix}# {EXTERN_CRATES}\n")
    return "".join(out)


# A note saying that an unmet bound was required for one of the traits through which the attribute's
# code records a parameter or the return value.
RECORD_BOUND = re.compile(r"required for `[^\n]*` to implement `vesper::__private::Record(Param|Return)\b")


# Where a rendered warning points: ` --> FILE:LINE:COL`. The attribute goes in on the line of the
# function it is for, so the file and line stay those of the baseline; the column does not.
WARNING_PLACE = re.compile(r"^\s*--> (\S+):(\d+):\d+$", re.M)


def warning_place(rendered):
    m = WARNING_PLACE.search(rendered)
    return m.groups() if m else None


def new_warnings(got, base, known):
    """The rendered warnings of GOT ({key #n: rendered}) that BASE lacks, leaving out the keys of
    KNOWN. The keys number a message's reports in the order they came, so the extra ones of a
    message are not its last numbers: they are the ones at a file and line where the baseline
    reports that message fewer times (or, when none is, the last ones)."""
    def message(key):
        return key.rsplit(" #", 1)[0]

    groups = {}
    for k, v in got.items():
        if k not in known:
            groups.setdefault(message(k), []).append((k, v))
    # How often the baseline reports each message at each file and line, counted once.
    left = {}
    for k, v in base.items():
        at = (message(k), warning_place(v))
        left[at] = left.get(at, 0) + 1
    out = []
    for msg, items in groups.items():
        extra = [v for k, v in items if k not in base]
        if not extra:
            continue
        unmatched = []
        for _k, v in items:
            at = (msg, warning_place(v))
            if left.get(at, 0) > 0:
                left[at] -= 1
            else:
                unmatched.append(v)
        out += unmatched if len(unmatched) == len(extra) else extra
    return out


def known_warnings():
    """(crate, lint) pairs of known-warnings.txt: warnings the attribute is known to add there."""
    pairs = set()
    with open(os.path.join(HERE, "known-warnings.txt")) as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if len(line) >= 2:
                pairs.add((line[0], line[1]))
    return pairs


KNOWN_WARNINGS = known_warnings()


# Lints of `--lints allowed` left out, each a known limit told in the project's README:
# `tail-expr-drop-order` (the 2024 migration's) reports every instrumented function whose tail
# expression holds a temporary with a destructor, since the span and its guard are locals of the
# block around the body; `macro-use-extern-crate`, because the attribute's `module_path!()` is a use
# of an `#[macro_use] extern crate std` in a `no_std` crate. `name` is the table's heading.
UNCOMPARED_LINTS = {"name", "tail-expr-drop-order", "macro-use-extern-crate"}

CLOSURE_PATH = re.compile(r"::\{closure#\d+\}")
TYPE_PATH = re.compile(r"\b(?:[A-Za-z_][A-Za-z0-9_]*::)+(?=[A-Za-z_])")


def lint_args(groups):
    """`-W` flags for the comma-separated GROUPS of `--lints`."""
    out = []
    for group in filter(None, groups.split(",")):
        if group == "allowed":
            # rustc's own table: `name  allow  description` lines, before the lint groups.
            p = subprocess.run(["rustc", "-W", "help"], capture_output=True, text=True)
            table = p.stdout.split("Lint groups provided by rustc", 1)[0]
            for line in table.splitlines():
                cols = line.split()
                if len(cols) >= 2 and cols[1] == "allow" and cols[0] not in UNCOMPARED_LINTS:
                    out += ["-W", cols[0]]
        else:
            out += ["-W", f"clippy::{group}"]
    return out


def log_fallbacks(row, log, macro_mode):
    """Appends to LOG, the crate's log, the functions that a mode with fallbacks left with plain
    `skip_all` or with some parameters skipped, and the places in macros left without the
    attribute (those of MACRO_MODE, the first macros mode run, if any)."""
    lines = []
    for mode, what in (("ret", "return type without Debug"),
                       ("params", "parameters without Debug"),
                       ("err", "no Result, or an error without Display"),
                       ("params+ret", "parameters or return type without Debug"),
                       ("macros+params", "parameters without Debug")):
        r = row["runs"].get(mode) or {}
        if r.get("fallbacks"):
            lines.append(f"{mode} -> skip_all or skip ({what}): " + ", ".join(r["fallbacks"]))
    r = row["runs"].get(macro_mode) or {}
    if r.get("places"):
        lines.append("in macros, without the attribute: " + ", ".join(r["places"]))
    if lines:
        with open(log, "a") as f:
            f.write("\n".join(lines) + "\n")


def tidy(crate, env):
    """Once a crate's runs are done: what it built leaves the shared target folder (the
    dependencies it shares with other crates stay), and its log is compressed. A full run
    otherwise leaves gigabytes behind, more than some machines have free."""
    if crate.package:
        subprocess.run(["cargo", "clean", "--offline", "-p", crate.package], cwd=crate.dir,
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if os.path.exists(crate.log):
        with open(crate.log, "rb") as f, gzip.open(crate.log + ".gz", "wb") as out:
            shutil.copyfileobj(f, out)
        os.remove(crate.log)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--expand", required=True, help="the vesper-expand binary")
    ap.add_argument("--scratch", default=os.path.join(ROOT, "build", "differential"))
    ap.add_argument("--list", default=os.path.join(HERE, "crates.txt"))
    ap.add_argument("--modes", default="skip_all,ret,params,err,blocks,macros,macros+params")
    ap.add_argument("--clippy", action="store_true",
                    help="also compare clippy's warnings (default lints) with the baseline's")
    ap.add_argument("--lints", default="",
                    help="more lints for the clippy run, comma-separated: `allowed` (every lint "
                         "rustc allows by default), or clippy groups such as `pedantic`")
    ap.add_argument("--show-errors", type=int, default=3, help="compiler errors shown per run")
    ap.add_argument("crates", nargs="*", help="crates of the list to run (default: all)")
    args = ap.parse_args()
    args.lint_args = lint_args(args.lints)
    os.makedirs(args.scratch, exist_ok=True)
    env = dict(os.environ)
    env.setdefault("CARGO_TARGET_DIR", os.path.join(args.scratch, "target"))
    env["CARGO_TERM_COLOR"] = "never"
    env.pop("RUSTFLAGS", None)
    # Whatever the caller's shell sets: a panic's backtrace is symbolized from the test binary's
    # debug information, slow on a busy machine, and some crates' tests panic inside timed windows
    # (async-task gives a panicking poll 200 ms to unwind and drop its future).
    env["RUST_BACKTRACE"] = "0"
    # Every crate is built eight times over and its tests are run once each: the compiler's
    # incremental caches and the debug information would be most of what the check leaves on disk
    # (5 GB and more of a full run's 8), and neither is looked at. What a crate built is removed once
    # its runs are done, and its log compressed (see `tidy`).
    env["CARGO_INCREMENTAL"] = "0"
    env["CARGO_PROFILE_DEV_DEBUG"] = "0"
    env["CARGO_PROFILE_TEST_DEBUG"] = "0"
    modes = [m for m in args.modes.split(",") if m]
    try:
        listed = read_crate_list(args.list)
    except Failure as e:
        print(e)
        return 2
    names = args.crates or list(listed)
    macro_mode = next((m for m in modes if m in MACRO_MODES), None)

    problems = []
    table = []
    for name in names:
        start = time.time()
        row = {"name": name, "edition": "?", "runs": {}}
        table.append(row)
        c = None
        try:
            entry = crate_entry(listed, name)
            c = Crate(name, entry, args, env)
            c.prepare()
            row["edition"] = c.edition
            c.write_sources("baseline", {})
            base_ok, base_msgs = c.build()
            if not base_ok:
                raise Failure(f"{name} [baseline]: does not build:\n" + "\n".join(
                    e.get("rendered") or e["message"] for e in c.errors(base_msgs)[:3]))
            b = c.test()
            row["runs"]["baseline"] = {"passed": b[1], "ok": b[0]}
            if not b[0]:
                # The list holds crates whose tests pass: one that fails here has drifted (a
                # package changed); it says nothing about the attribute, but the list needs care.
                fails = ", ".join(b[3][:10]) or b[4][-2000:]
                raise Failure(f"{name} [baseline]: its own tests fail without the attribute: {fails}")
            base_warn = c.warnings(base_msgs)
            base_clippy = c.clippy() if args.clippy else {}
            if base_clippy is None:
                raise Failure(f"{name} [baseline]: clippy fails")
            for mode in modes:
                try:
                    r = c.one_run(mode)
                except Failure as e:
                    row["runs"][mode] = {"error": True, "sites": c.last_sites, "plain": 0,
                                         "places": list(c.skipped)}
                    problems.append(str(e))
                    continue
                row["runs"][mode] = r
                if not r["ok"]:
                    fails = ", ".join(r["failing"][:10]) or r["out"][-2000:]
                    problems.append(f"{name} [{mode}]: tests fail: {fails}")
                elif r["passed"] != b[1]:
                    problems.append(f"{name} [{mode}]: {r['passed']} tests passed, "
                                    f"{b[1]} without the attribute")
                for what, got, base in (("warnings", r["warnings"], base_warn),
                                        ("clippy warnings", r["clippy"], base_clippy)):
                    if got is None:
                        problems.append(f"{name} [{mode}]: clippy fails")
                        continue
                    # The same warning comes once per target (lib, lib test): show it once.
                    # A lint listed for the crate in known-warnings.txt is a documented limit of
                    # the attribute: reported, not failed.
                    # A migrated copy (`NAME@E`) or one with features (`NAME+F`) shares NAME's
                    # known limits.
                    known = {k for k in got if k not in base
                             and {(name, k.split(" ", 1)[0]),
                                  (split_key(name)[0], k.split(" ", 1)[0])} & KNOWN_WARNINGS}
                    seen = {}
                    for k in known:
                        lint = k.rsplit(" #", 1)[0]
                        seen[lint] = seen.get(lint, 0) + 1
                    for lint, n in sorted(seen.items()):
                        times = f" ({n} times)" if n > 1 else ""
                        print(f"-- {name} [{mode}]: known limit: {lint}{times}", flush=True)
                    new = list(dict.fromkeys(new_warnings(got, base, known)))
                    if new:
                        problems.append(f"{name} [{mode}]: {len(new)} new {what}:\n"
                                        + "\n".join(new[:args.show_errors]))
        except Failure as e:
            problems.append(str(e))
        row["seconds"] = time.time() - start
        print(f"-- {name}: {row['seconds']:.0f}s", flush=True)
        if c is not None:
            log_fallbacks(row, c.log, macro_mode)
            tidy(c, env)

    print()
    # A mode with fallbacks shows the functions that kept its attribute / fell back to plain
    # `skip_all` (params: / with some parameters left out by `skip`).
    # With a macros mode, `in macros` is the functions of transcribers instrumented / the places
    # left without the attribute.
    fallback_modes = [m for m in FALLBACK_MODES if m in modes]
    hdr = f"{'crate':28} {'ed':4} {'fns':>5} " + (f"{'in macros':>10} " if macro_mode else "") \
        + "".join(f"{m:>14}" for m in fallback_modes) \
        + f" {'blocks':>6} {'tests':>6} " + " ".join(f"{m:>8}" for m in modes)
    print(hdr)
    print("-" * len(hdr))
    for row in table:
        runs = row["runs"]

        def cell(mode):
            r = runs.get(mode)
            if r is None:
                return "-"
            if r.get("error"):
                return "BUILD"
            return str(r["passed"]) if r["ok"] else "FAIL"

        def kept(mode):
            r = runs.get(mode) or {}
            if "sites" not in r or r.get("error"):
                return "-"
            text = f"{r['sites'] - r['plain']}/{r['plain']}"
            return text + (f"/{r['skipped']}" if "params" in mode else "")
        fns = next((r["sites"] for m, r in runs.items()
                    if "sites" in r and m != "blocks" and m not in MACRO_MODES), "-")
        in_macros = ""
        if macro_mode:
            r = runs.get(macro_mode) or {}
            in_macros = (f"{r['sites']}/{len(r.get('places', ()))}" if "sites" in r else "-")
            in_macros = f"{in_macros:>10} "
        blocks = (runs.get("blocks") or {}).get("sites", "-")
        base = runs.get("baseline", {})
        btxt = str(base.get("passed", "-")) + ("" if base.get("ok", True) else " (fail)")
        print(f"{row['name']:28} {row['edition']:4} {fns:>5} " + in_macros
              + "".join(f"{kept(m):>14}" for m in fallback_modes)
              + f" {blocks:>6} {btxt:>6} " + " ".join(f"{cell(m):>8}" for m in modes))
    print("(each crate's commands and output, and its fallbacks: "
          f"{args.scratch}/CRATE.log.gz)")
    if problems:
        print("\nFAILURES\n")
        for p in problems:
            print(p)
            print()
    failed = {p.split(" ", 1)[0].rstrip(":") for p in problems}
    print(f"differential: {len(table) - len(failed)} passed, {len(failed)} failed (crates)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
