"""Expands every `#[instrument]` of the fixture files through rust-analyzer's proc-macro server, as
an IDE does, and compares the answers with the expansion under the compiler's bridge, as
`vesper-expand` prints it: token by token (kind, text, delimiters; the spacing of a punct before
another punct where the two would make one operator), and where each token's span comes from (an input token's position, or the call
site). Whitespace is ignored.

The fixtures are lexed by `vesper-expand tokens` (the lexer that tests/host checks against the
compiler's), and each item is sent as an IDE sends it: the attribute's arguments, and the item with
its other attributes. An impl block's or a trait's answer is read again for the methods' own
attributes, as the compiler and the IDE do.

usage: check.py --server SRV --dylib LIB --cli VESPER_EXPAND FIXTURE.rs...
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from srv import Group, Leaf, Server, ServerError, flatten, unflatten  # noqa: E402

CALL = "call"
TIMEOUT = 30  # seconds an expansion may take before the server counts as hung
# Every span is anchored where an IDE anchors an attribute's tokens: in a file read as edition 2021
# (the edition in the bits above the file's 23), at a function item's AST id (the kind in the top
# five bits, 12 for `Fn`, then a 16-bit index and hash). Kind 0 would make them fixup tokens.
FILE = 2 << 23
AST_ID = 12 << 27 | 1 << 16


# ---- vesper-expand's listings

ESCAPE = re.compile(r"\\(\\|n|r|t|u\{([0-9a-f]+)\})")


def unescape(s):
    return ESCAPE.sub(lambda m: chr(int(m.group(2), 16)) if m.group(2) else
                      {"\\": "\\", "n": "\n", "r": "\r", "t": "\t"}[m.group(1)], s)


def read_listing(listing):
    """The token tree of a `vesper-expand tokens` listing; spans are `line:col` texts."""
    stack = [Group("none", [])]
    for line in listing.splitlines():
        kind, spacing, pos, text = line.lstrip(" ").split(" ", 3)
        if kind == "open":
            g = Group(text, [], pos)
            stack[-1].children.append(g)
            stack.append(g)
        elif kind == "close":
            stack.pop().close_span = pos
        else:
            stack[-1].children.append(Leaf(kind, unescape(text), pos, joint=spacing == "joint"))
    assert len(stack) == 1, "unbalanced listing"
    return stack[0]


def cli(binary, *args):
    p = subprocess.run([binary, *args], capture_output=True, text=True)
    if p.returncode not in (0, 1) or not p.stdout:
        sys.exit("%s %s failed: %s" % (binary, " ".join(args), p.stderr.strip()))
    return p.stdout


def expected(binary, path):
    """The file's tokens after vesper-expand's expansion, with the origins of their spans."""
    with tempfile.NamedTemporaryFile("w", suffix=".rs") as out:
        out.write(cli(binary, path))
        out.flush()
        tree = read_listing(cli(binary, "tokens", out.name))
    origins = re.findall(r"@(call|\d+:\d+)(?=\s|$)", cli(binary, "--spans", path))
    seq = sequence(tree)
    if len(seq) != len(origins):
        sys.exit("%s: %d tokens but %d span origins in vesper-expand's output" % (path, len(seq), len(origins)))
    return [t[:-1] + (o,) for t, o in zip(seq, origins)]


# ---- the comparison


def show(t):
    kind, text, joint, _, origin = t
    text = {"(": ")", "[": "]", "{": "}", "none": "none"}[text] if kind == "close" else text
    return "%s%s@%s" % (text, "~" if joint else "", origin)


# ---- expansion through the server, item by item


def is_attr(ts, i):
    return (i + 1 < len(ts) and isinstance(ts[i], Leaf) and ts[i].text == "#" and ts[i].kind == "punct"
            and isinstance(ts[i + 1], Group) and ts[i + 1].delim == "[")


def instrument_args(attr):
    """The argument group's children of `#[instrument(..)]` (or `#[a::instrument]`), [] when
    bare, None for another attribute."""
    ts = attr.children
    i = 0
    while i < len(ts) and isinstance(ts[i], Leaf) and (ts[i].kind == "ident" or ts[i].text == ":"):
        i += 1
    path = [t.text for t in ts[:i] if t.kind == "ident"]
    if not path or path[-1] != "instrument":
        return None
    if i == len(ts):
        return []
    if i + 1 == len(ts) and isinstance(ts[i], Group) and ts[i].delim == "(":
        return ts[i].children
    return None


def item_end(ts, i):
    """One past the item starting at `i`: its first brace group or `;` outside angle brackets."""
    angles, prev = 0, None
    while i < len(ts):
        t = ts[i]
        leaf = isinstance(t, Leaf) and t.kind == "punct"
        arrow = prev is not None and prev.kind == "punct" and prev.joint and prev.text in "-="
        if leaf and t.text == "<":
            angles += 1
        elif leaf and t.text == ">" and not arrow and angles:
            angles -= 1
        elif (isinstance(t, Group) and t.delim == "{" and not angles) or (leaf and t.text == ";"):
            return i + 1
        prev = t if isinstance(t, Leaf) else None
        i += 1
    return i


def is_block(item):
    words = [t.text for t in item if isinstance(t, Leaf) and t.kind == "ident"]
    for w in words:
        if w in ("impl", "trait"):
            return True
        if w not in ("pub", "crate", "unsafe", "default", "auto", "const", "in", "self", "super"):
            return False
    return False


class Expander:
    def __init__(self, server, dylib):
        self.server, self.dylib = server, dylib
        self.times = []

    def expand(self, args, item):
        """The server's answer for one use of the attribute, spans as the input's positions."""
        table, index = [FILE, AST_ID, 0, 1, 0], {CALL: 0}  # span 0: the call site

        def span_of(pos):
            if pos not in index:
                index[pos] = len(table) // 5
                n = 2 * index[pos]
                table.extend([FILE, AST_ID, n, n + 1, 0])
            return index[pos]

        body, attrs = flatten(Group("none", item), span_of), flatten(Group("none", args), span_of)
        start = time.perf_counter()
        answer = self.server.request({"ExpandMacro": {
            "lib": self.dylib, "env": [], "current_dir": None, "macro_body": body,
            "macro_name": "instrument", "attributes": attrs,
            "has_global_spans": {"serialize": True, "def_site": 0, "call_site": 0, "mixed_site": 0},
            "span_data_table": table}})
        self.times.append(time.perf_counter() - start)
        result = answer["ExpandMacroExtended"]
        if "Err" in result:
            raise ServerError("the macro failed: %s" % result["Err"])
        # A span the server made (a group's whole span: the join of its delimiters') is read as
        # the compiler's: it starts at its first token and ends at its last.
        spans = result["Ok"]["span_data_table"]
        starts = {table[5 * i + 2]: p for p, i in index.items()}
        ends = {table[5 * i + 3]: p for p, i in index.items()}
        out = unflatten(result["Ok"]["tree"])
        rename(out, lambda s, side=2: (starts if side == 2 else ends).get(spans[5 * s + side], "?"))
        return out.children

    def level(self, ts, owner, out):
        """`ts` with every instrumented item replaced by the server's answer."""
        i = 0
        while i < len(ts):
            if not is_attr(ts, i):
                t = ts[i]
                if isinstance(t, Group) and t.delim == "{":
                    g = Group("{", [], t.open_span, t.close_span)
                    self.level(t.children, owner, g.children)
                    out.append(g)
                else:
                    out.append(t)
                i += 1
                continue
            j, found, args = i, None, None
            while is_attr(ts, j):
                if found is None:
                    args = instrument_args(ts[j + 1])
                    found = j if args is not None else None
                j += 2
            if found is None:
                out += ts[i:j]
                i = j
                continue
            end = item_end(ts, j)
            item = ts[i:found] + ts[found + 2 : end]
            where = "item at %s" % ts[found].span
            answer = [tag(t, where) for t in self.expand(args, item)]
            if is_block(item):
                self.level(answer, owner, out)
            else:
                out += answer
            i = end


def rename(g, f):
    g.open_span, g.close_span = f(g.open_span), f(g.close_span, 3)
    for c in g.children:
        if isinstance(c, Group):
            rename(c, f)
        else:
            c.span = f(c.span)


def tag(t, where):
    """Marks the tokens of one expansion with the item they came from, for the report."""
    t.owner = where
    if isinstance(t, Group):
        for c in t.children:
            tag(c, where)
    return t


def compare(path, want, got):
    n = min(len(want), len(got))
    k = next((i for i in range(n) if want[i][:3] + want[i][4:] != got[i][:3] + got[i][4:]), n)
    if k == n and len(want) == len(got):
        return True
    where = next((t[3] for t in got[k:] + got[:k][::-1] if t[3]), "outside any item")
    ctx = lambda s: " ".join(show(t) for t in s[max(0, k - 8) : k + 8])
    print("FAIL %s (%s): token %d differs\n  rustc bridge: %s\n  IDE server:   %s" % (
        path, where, k, ctx(want), ctx(got)))
    return False


# Pairs of punctuation that a joint first one makes one operator: only there does the spacing
# change what the tokens mean (vesper-expand's layout keeps it only there).
FUSES = {"::", "->", "=>", "==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=", "/=", "%=", "^=",
         "&=", "|=", "<<", ">>", "..", "<-"}


def sequence(group):
    """The tokens of a tree in order, a group as an open and a close entry: (kind, text, the
    spacing of a punct that would fuse with the next or None, the expansion it came from, span)."""
    out = []
    for i, c in enumerate(group.children):
        owner = getattr(c, "owner", None)
        if isinstance(c, Group):
            out.append(("open", c.delim, None, owner, c.open_span))
            out += sequence(c)
            out.append(("close", c.delim, None, owner, c.close_span))
        else:
            nxt = group.children[i + 1] if i + 1 < len(group.children) else None
            fuses = c.kind == "punct" and isinstance(nxt, Leaf) and nxt.kind == "punct" and c.text + nxt.text in FUSES
            out.append((c.kind, c.text, c.joint if fuses else None, owner, c.span))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", required=True)
    ap.add_argument("--dylib", required=True)
    ap.add_argument("--cli", required=True)
    ap.add_argument("fixtures", nargs="+")
    a = ap.parse_args()

    server = Server(a.server, TIMEOUT)
    version = server.request({"ApiVersionCheck": {}})["ApiVersionCheck"]
    server.request({"SetConfig": {"span_mode": "RustAnalyzer"}})
    macros = server.request({"ListMacros": {"dylib_path": a.dylib}})["ListMacros"]
    if macros != {"Ok": [["instrument", "Attr"]]}:
        sys.exit("ListMacros answered %s" % macros)
    ex = Expander(server, a.dylib)
    failed = 0
    for path in a.fixtures:
        tree = read_listing(cli(a.cli, "tokens", path))
        got = Group("none", [])
        try:
            ex.level(tree.children, None, got.children)
        except ServerError as e:
            print("FAIL %s: %s" % (path, e))
            failed += 1
            if server.proc.poll() is not None:
                server = ex.server = Server(a.server, TIMEOUT)
                server.request({"SetConfig": {"span_mode": "RustAnalyzer"}})
            continue
        if not compare(path, expected(a.cli, path), sequence(got)):
            failed += 1
    server.close()
    t = sorted(ex.times)
    print("%d expansions through the proc-macro server (protocol version %s) in %d files: %s; "
          "slowest %.1f ms, median %.1f ms" % (
              len(t), version, len(a.fixtures), "%d files differ" % failed if failed else "all as under rustc",
              1000 * t[-1] if t else 0, 1000 * t[len(t) // 2] if t else 0))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
