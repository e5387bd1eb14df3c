#!/usr/bin/env python3
"""Writes the source of a benchmark crate: N functions carrying `#[instrument(...)]`, a realistic mix.

Free functions and methods, sync and async, with `level`, `skip`, `skip_all`, `fields`, `ret`, `err`,
`name` and `target`, spread over modules of 100 functions. Bodies range from 5 to 500 tokens
(log-uniform). Most are generated statements that type-check; about a quarter also hold a function
body taken from the corpus, behind `#[cfg(any())]`: the attribute reads those tokens in full, and the
compiler drops them after expansion, so they need not type-check in their new place.

The output is one template: the line `//@use` marks where a variant puts its `use ...::instrument;`
(or nothing). The same seed, N and corpus give the same file.

Usage: gen.py --n N [--seed S] [--corpus DIR] OUT.rs
"""

import argparse
import math
import os
import random
import re
import sys
import textwrap

# ---- A small Rust tokenizer: enough to find function bodies in real code and count their tokens the
# way the compiler's token trees do (every punctuation character and every group is one token).

_PUNCT = set("=<>!~+-*/%^&|@.,;:#$?")
_IDENT_START = re.compile(r"[A-Za-z_\u0080-\U0010ffff]")
_IDENT = re.compile(r"(?:r#)?[A-Za-z_\u0080-\U0010ffff][A-Za-z0-9_\u0080-\U0010ffff]*")
_NUMBER = re.compile(
    r"0[xob][0-9a-fA-F_]+(?:[iu](?:8|16|32|64|128|size))?"
    r"|[0-9][0-9_]*(?:\.(?![.A-Za-z_])[0-9_]*)?(?:[eE][+-]?[0-9_]+)?[A-Za-z0-9_]*"
)
_CHAR = re.compile(r"'(?:\\(?:x[0-9a-fA-F]{2}|u\{[0-9a-fA-F_]+\}|.)|[^\\'\n])'")


class Lex:
    """Tokens of a source text: (kind, start, end); kind is one of id, lit, p (punct), ( ) [ ] { }."""

    def __init__(self, text):
        self.text = text
        self.toks = []
        self.comments = []  # (start, end) of every comment
        self.ok = self._run()

    def _run(self):
        t, i, n = self.text, 0, len(self.text)
        while i < n:
            c = t[i]
            if c.isspace():
                i += 1
            elif t.startswith("//", i):
                j = t.find("\n", i)
                j = n if j < 0 else j
                self.comments.append((i, j))
                i = j
            elif t.startswith("/*", i):
                depth, j = 1, i + 2
                while j < n and depth:
                    if t.startswith("/*", j):
                        depth, j = depth + 1, j + 2
                    elif t.startswith("*/", j):
                        depth, j = depth - 1, j + 2
                    else:
                        j += 1
                if depth:
                    return False
                self.comments.append((i, j))
                i = j
            elif c in "([{)]}":
                self.toks.append((c, i, i + 1))
                i += 1
            elif c == '"' or (c in "bc" and t.startswith('"', i + 1)):
                j = self._string(i + (c != '"'))
                if j < 0:
                    return False
                self.toks.append(("lit", i, self._suffix(j)))
                i = self._suffix(j)
            elif c in "rb" and re.match(r"(?:br|r|cr)#*\"", t[i : i + 260]):
                m = re.match(r"(b?r|cr)(#*)\"", t[i:])
                close = '"' + m.group(2)
                j = t.find(close, i + len(m.group(0)))
                if j < 0:
                    return False
                j = self._suffix(j + len(close))
                self.toks.append(("lit", i, j))
                i = j
            elif c == "'" or (c == "b" and t.startswith("'", i + 1)):
                start = i + (c == "b")
                m = _CHAR.match(t, start)
                if m:
                    j = self._suffix(m.end())
                    self.toks.append(("lit", i, j))
                    i = j
                else:  # a lifetime or label: `'` joined to an identifier
                    m = _IDENT.match(t, start + 1)
                    if not m:
                        return False
                    self.toks.append(("p", i, i + 1))
                    self.toks.append(("id", m.start(), m.end()))
                    i = m.end()
            elif c.isdigit():
                m = _NUMBER.match(t, i)
                self.toks.append(("lit", i, m.end()))
                i = m.end()
            elif _IDENT_START.match(c):
                m = _IDENT.match(t, i)
                self.toks.append(("id", i, m.end()))
                i = m.end()
            elif c in _PUNCT:
                self.toks.append(("p", i, i + 1))
                i += 1
            else:
                return False
        return True

    def _string(self, i):
        t, j = self.text, i + 1
        while j < len(t):
            if t[j] == "\\":
                j += 2
            elif t[j] == '"':
                return j + 1
            else:
                j += 1
        return -1

    def _suffix(self, j):
        m = _IDENT.match(self.text, j)
        return m.end() if m and not self.text.startswith("r#", j) else j

    def word(self, k):
        kind, s, e = self.toks[k]
        return self.text[s:e] if kind == "id" else None


def corpus_bodies(root, lo=5, hi=500):
    """Bodies of functions in the corpus (edition 2018 and later) that the compiler parses as the
    dead block of a 2021-edition function, as (tokens, text without comments)."""
    return _parseable(_candidates(root, lo, hi))


def _parseable(bodies):
    """The bodies that the compiler parses in place. The refused ones are found from the lines of
    its errors, in rounds, since an error can hide the next ones in the same body."""
    import subprocess
    import tempfile

    for _ in range(50):
        lines = ["#![allow(unused)]"]
        for _, text in bodies:
            lines.append("fn f() {\n#[cfg(any())]\n{")
            lines.extend(text.split("\n"))
            lines.append("}\n}")
        src = "\n".join(lines) + "\n"
        src_lines = src.split("\n")
        starts = [i + 1 for i, l in enumerate(src_lines) if l == "fn f() {"]
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "bodies.rs")
            with open(path, "w") as f:
                f.write(src)
            env = dict(os.environ, RUSTC_BOOTSTRAP="1")
            # `-Z unpretty=normal` parses the file and prints it back, without expanding it.
            p = subprocess.run(["rustc", "--edition", "2021", "--crate-type", "lib", "-Z",
                                "unpretty=normal", "--error-format", "short", path],
                               capture_output=True, text=True, env=env)
        bad = set()
        for m in re.finditer(r"bodies\.rs:(\d+):\d+: error", p.stderr):
            line = int(m.group(1))
            lo, hi = 0, len(starts)
            while hi - lo > 1:
                mid = (lo + hi) // 2
                if starts[mid] <= line:
                    lo = mid
                else:
                    hi = mid
            bad.add(lo)
        if p.returncode == 0 and not bad:
            return bodies
        if not bad:  # an error without a line: give up on the corpus rather than guess
            return []
        bodies = [b for i, b in enumerate(bodies) if i not in bad]
    return []


def _candidates(root, lo, hi):
    found = {}
    for crate in sorted(os.listdir(root)) if root and os.path.isdir(root) else []:
        manifest = os.path.join(root, crate, "Cargo.toml")
        try:
            edition = re.search(r'^edition\s*=\s*"(\d+)"', open(manifest).read(), re.M)
        except OSError:
            continue
        if not edition or edition.group(1) == "2015":
            continue
        for dirpath, dirs, files in os.walk(os.path.join(root, crate)):
            dirs.sort()
            for f in sorted(files):
                if f.endswith(".rs"):
                    for body in _bodies(os.path.join(dirpath, f), lo, hi):
                        found.setdefault(body[1], body)
    return sorted(found.values())


def _bodies(path, lo, hi):
    try:
        text = open(path, encoding="utf-8").read()
    except (OSError, UnicodeDecodeError):
        return []
    lex = Lex(text)
    if not lex.ok:
        return []
    toks, out = lex.toks, []
    match = _matching(toks)
    if match is None:
        return []
    for k in range(len(toks) - 1):
        if lex.word(k) != "fn" or toks[k + 1][0] != "id":
            continue
        # The body is the first `{` after the name outside any group; a `;` first means no body.
        j = k + 2
        while j < len(toks) and toks[j][0] not in "{;":
            j = match.get(j, j) + 1 if toks[j][0] in "([" else j + 1
        if j >= len(toks) or toks[j][0] != "{":
            continue
        end = match[j]
        count = _tree_count(toks, j + 1, end)
        if not lo <= count <= hi:
            continue
        start, stop = toks[j][2], toks[end][1]
        body = textwrap.dedent(_blank_comments(text, lex.comments, start, stop)).strip()
        # Inner attributes and `$` (macro_rules fragments of an enclosing macro) do not fit the
        # new place, nor does `self` from a method whose receiver is not ours to give.
        if "#!" in body or "$" in body or re.search(r"\bself\b|\bSelf\b|\bsuper\b", body):
            continue
        # Out-of-line modules are refused in macro input, and `name#` (code for `quote!`) is a
        # reserved prefix in the 2021 edition.
        if re.search(r"\bmod\s+\w+\s*;", body) or re.search(r"\b(?!r#|br#|cr#)[A-Za-z_]\w*#", body):
            continue
        out.append((count, body))
    return out


def _matching(toks):
    stack, match = [], {}
    pairs = {")": "(", "]": "[", "}": "{"}
    for k, (kind, _, _) in enumerate(toks):
        if kind in "([{":
            stack.append(k)
        elif kind in ")]}":
            if not stack or toks[stack[-1]][0] != pairs[kind]:
                return None
            match[stack.pop()] = k
    return match if not stack else None


def _tree_count(toks, a, b):
    return sum(1 for kind, _, _ in toks[a:b] if kind not in ")]}")


def _blank_comments(text, comments, a, b):
    parts, pos = [], a
    for s, e in comments:
        if e <= a or s >= b:
            continue
        parts.append(text[pos:s])
        parts.append(" ")
        pos = e
    parts.append(text[pos:b])
    return "".join(parts)


# ---- Generated functions.

# Parameters a function may take; the statements below only use the ones it has.
PARAMS = {
    "a": "u64",
    "b": "u32",
    "name": "&str",
    "items": "Vec<u32>",
    "opt": "Option<u16>",
    "flag": "bool",
}


def _stmts():
    """Statement templates: (parameters needed, text). {c}, {d} are constants, {k} a fresh number."""
    return [
        ((), "acc = acc.wrapping_mul({c}).wrapping_add({d});"),
        (("a",), "acc = acc.wrapping_add(a).rotate_left({r});"),
        ((), "let t{k} = acc.rotate_left({r}) ^ {c};\nacc = acc.wrapping_add(t{k});"),
        ((), "if acc % {c} == 0 {{\n    acc += {d};\n}} else {{\n    acc = acc.saturating_sub({d});\n}}"),
        ((), "for i in 0..{c} {{\n    acc = acc.wrapping_add(i as u64 * {d});\n}}"),
        ((), "match acc % 4 {{\n    0 => acc += 1,\n    1 => acc = acc.wrapping_mul(3),\n    2 => acc ^= {c},\n    _ => {{}}\n}}"),
        (("name",), "acc += name.len() as u64;\nif name.starts_with(\"x{c}\") {{\n    acc ^= {d};\n}}"),
        (("items",), "acc += items.iter().map(|&x| u64::from(x) * {c}).filter(|x| x % 3 != 0).sum::<u64>();"),
        (("items",), "if let Some(first) = items.first() {{\n    acc = acc.max(u64::from(*first));\n}}"),
        (("opt",), "acc += u64::from(opt.unwrap_or({c}));"),
        (("flag",), "if flag {{\n    acc = !acc;\n}}"),
        (("b",), "acc = acc.wrapping_add(u64::from(b.count_ones()) + {c});"),
        ((), "let s{k} = format!(\"{{}}-{c}\", acc);\nacc += s{k}.len() as u64;"),
        ((), "let v{k}: Vec<u64> = (0..{c}).map(|x| x * acc).collect();\nacc = v{k}.iter().fold(acc, |s, x| s ^ x);"),
        ((), "while acc > {big} {{\n    acc /= {c};\n}}"),
        (("self",), "acc = acc.wrapping_add(self.base);"),
    ]


STMTS = _stmts()


def count_tokens(text):
    lex = Lex(text)
    return sum(1 for kind, _, _ in lex.toks if kind not in ")]}")


class Gen:
    def __init__(self, rng, corpus):
        self.rng = rng
        self.corpus = corpus
        self.sizes = [c for c, _ in corpus]
        self.k = 0
        self.stmt_tokens = {}

    def fresh(self):
        self.k += 1
        return self.k

    def stmt(self, have):
        choices = [s for need, s in STMTS if all(n in have for n in need)]
        tmpl = self.rng.choice(choices)
        r = self.rng
        return tmpl.format(c=r.randint(2, 97), d=r.randint(1, 1000), r=r.randint(1, 63),
                           big=r.randint(10**6, 10**9), k=self.fresh())

    def body(self, have, ret, target):
        """The statements of a body of about `target` tokens that returns `ret`."""
        lines, used = [], 0
        if self.corpus and target >= 20 and self.rng.random() < 0.28:
            # A real body, as dead code the compiler strips after expansion.
            i = min(range(len(self.sizes)), key=lambda j: abs(self.sizes[j] - (target - 12)) + self.rng.random())
            count, text = self.corpus[i]
            lines.append("#[cfg(any())]\n{\n" + _indent(text, 4) + "\n}")
            used += count + 8
        tail = self.tail(ret, have)
        if target - used > 25 or (not lines and target > 12):
            lines.append("let mut acc: u64 = {};".format(self.rng.randint(1, 99)))
            used += 7
            while used < target - 10:
                s = self.stmt(have)
                lines.append(s)
                used += count_tokens(s)
            lines.append(tail[1])
        else:
            lines.append(tail[0])
        return lines

    def tail(self, ret, have):
        """The last expression for the return type: (without an accumulator, with one)."""
        seed = "a" if "a" in have else "7u64"
        c = self.rng.randint(1, 99)
        if ret is None:
            return ("let _ = {};".format(seed), "let _ = acc;")
        if ret == "u64":
            return ("{}.wrapping_add({})".format(seed, c), "acc")
        if ret == "Option<u64>":
            return ("Some({})".format(seed), "Some(acc)")
        if ret == "Result<u64, String>":
            return (
                "if {0} == {1} {{ Err(String::from(\"bad\")) }} else {{ Ok({0}) }}".format(seed, c),
                "if acc == {} {{\n    Err(format!(\"bad {{}}\", acc))\n}} else {{\n    Ok(acc)\n}}".format(c),
            )
        raise ValueError(ret)

    def function(self, index, method):
        r = self.rng
        names = [n for n in PARAMS if r.random() < 0.45]
        if r.random() < 0.8 and "a" not in names:
            names.insert(0, "a")
        have = set(names) | ({"self"} if method else set())
        is_async = r.random() < 0.2
        ret = r.choice([None, "u64", "u64", "Option<u64>", "Result<u64, String>", "Result<u64, String>"])
        args = []
        roll = r.random()
        if roll < 0.15:
            args.append('level = "{}"'.format(r.choice(["debug", "trace", "warn"])))
        elif roll < 0.2:
            args.append("level = {}".format(r.randint(1, 5)))
        if names and r.random() < 0.2:
            args.append("skip({})".format(", ".join(r.sample(names, min(len(names), r.randint(1, 2))))))
        elif method and r.random() < 0.4:
            args.append("skip(self)")
        elif r.random() < 0.07:
            args.append("skip_all")
        if r.random() < 0.2:
            fields = ["answer = {}".format(r.randint(1, 99))]
            if "a" in names:
                fields.append("a.doubled = a * 2")
            if "name" in names and r.random() < 0.5:
                fields.append("user.name = %name")
            if r.random() < 0.3:
                fields.append("later = ::vesper::field::Empty")
            args.append("fields({})".format(", ".join(fields)))
        if ret and ret.startswith("Result") and r.random() < 0.6:
            args.append(r.choice(["err", "err", "err(Debug)", 'err(level = "warn")']))
        if ret and r.random() < 0.3:
            args.append(r.choice(["ret", "ret", "ret(Debug)", 'ret(level = "debug")']))
        if r.random() < 0.05:
            args.append('name = "op_{}"'.format(index))
        if r.random() < 0.05:
            args.append('target = "bench::ops"')
        r.shuffle(args)
        attr = "#[instrument({})]".format(", ".join(args)) if args else "#[instrument]"

        target = int(round(math.exp(r.uniform(math.log(5), math.log(500)))))
        params = (["&self"] if method else []) + ["{}: {}".format(n, PARAMS[n]) for n in names]
        sig = "{}{}fn {}_{}({})".format(
            "pub " if r.random() < 0.5 else "",
            "async " if is_async else "",
            "op" if method else "f",
            index,
            ", ".join(params),
        )
        if ret:
            sig += " -> " + ret
        body = self.body(have, ret, target)
        return "{}\n{} {{\n{}\n}}".format(attr, sig, _indent("\n".join(body), 4))


def _indent(text, n):
    pad = " " * n
    return "\n".join(pad + line if line else line for line in text.split("\n"))


def generate(n, seed, corpus_dir):
    return generate_with(n, seed, corpus_bodies(corpus_dir) if corpus_dir else [])


def generate_with(n, seed, corpus):
    """The source for N functions, with the corpus bodies already read (see `corpus_bodies`)."""
    rng = random.Random(seed)
    gen = Gen(rng, corpus)
    out = [
        "// Generated by bench/expand/gen.py: {} instrumented functions (seed {}).".format(n, seed),
        "#![allow(unused, dead_code, clippy::all)]",
        "",
    ]
    per_mod = 100
    for m in range(0, (n + per_mod - 1) // per_mod):
        count = min(per_mod, n - m * per_mod)
        out.append("pub mod m{} {{".format(m))
        out.append("    //@use")
        mod = []
        free = [rng.random() >= 0.35 for _ in range(count)]
        methods = [m * per_mod + i for i in range(count) if not free[i]]
        for i in range(count):
            if free[i]:
                mod.append(gen.function(m * per_mod + i, False))
        if methods:
            mod.append("#[derive(Debug)]\npub struct Service {\n    base: u64,\n}")
            mod.append(
                "impl Service {\n"
                + "\n\n".join(_indent(gen.function(k, True), 4) for k in methods)
                + "\n}"
            )
        out.append(_indent("\n\n".join(mod), 4))
        out.append("}")
        out.append("")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--n", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--corpus", default="")
    ap.add_argument("out")
    a = ap.parse_args()
    text = generate(a.n, a.seed, a.corpus)
    with open(a.out, "w") as f:
        f.write(text)


if __name__ == "__main__":
    sys.exit(main())
