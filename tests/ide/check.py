"""Expands every `#[instrument]` of the fixture files through rust-analyzer's proc-macro server, as
an IDE does, and compares the answers with the expansion under the compiler's bridge, as
`vesper-expand` prints it: token by token (kind, text, delimiters; the spacing of a punct before
another punct where the two would make one operator), and where each token's span comes from
(an input token, or the call site; the spans of a group's delimiters count as the group's).
Whitespace is ignored.

The fixtures are lexed by `vesper-expand tokens` (the lexer that tests/host checks against the
compiler's), and each item is sent as an IDE sends it: the attribute's arguments, and the item with
its other attributes. An impl block's or a trait's answer is read again for the methods' own
attributes, as the compiler and the IDE do.

For the files named by --bodies-kept (bodies that do not parse), every answer must also hold the
body's tokens: an IDE completes and types code inside the body only if the function comes back.
The core's failure path (its test hooks) must come back as the server's error answer, the server
serving on.

Items that only a macro_rules! expansion makes (fragments in invisible groups, which no source file
spells) are built by hand (fragments.txt) and their answers compared with fragments.out.

usage: check.py --server SRV --dylib LIB --cli VESPER_EXPAND [--fragments F [--update]]
                [--bodies-kept NAME.rs]... FIXTURE.rs...
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import threading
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
    # Beside the file, so that the expansion is lexed in the file's crate's edition.
    with tempfile.NamedTemporaryFile("w", suffix=".rs", dir=os.path.dirname(os.path.abspath(path))) as out:
        out.write(cli(binary, path))
        out.flush()
        tree = read_listing(cli(binary, "tokens", out.name))
    origins = re.findall(r"@(call|\d+:\d+)(?=\s|$)", cli(binary, "--spans", path))
    seq = sequence(tree)
    if len(seq) != len(origins):
        sys.exit("%s: %d tokens but %d span origins in vesper-expand's output"
                 % (path, len(seq), len(origins)))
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
    """One past the item starting at `i`: its first brace group or `;` outside angle brackets
    (vesper-expand reads items so; for the fixtures it is the compiler's reading)."""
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
    """Whether the item is an impl block or a trait, whose answer holds methods to expand next."""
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
        self.answers = []  # (where, item, answer) of every expansion
        self.times = []

    def expand(self, args, item, env=()):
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
            "lib": self.dylib, "env": [list(e) for e in env], "current_dir": None, "macro_body": body,
            "macro_name": "instrument", "attributes": attrs,
            "has_global_spans": {"serialize": True, "def_site": 0, "call_site": 0, "mixed_site": 0},
            "span_data_table": table}})
        self.times.append(time.perf_counter() - start)
        result = answer["ExpandMacroExtended"]
        if "Err" in result:
            raise ServerError("the macro failed: %s" % result["Err"])
        # The server makes one span of its own: a group's whole span (`Group::span`), the join of
        # its delimiters'. It is named as the group's opening delimiter.
        spans = result["Ok"]["span_data_table"]
        starts = {table[5 * i + 2]: p for p, i in index.items()}
        wholes = {}
        for g in groups(args + item):
            whole = (table[5 * index[g.open_span] + 2], table[5 * index[g.close_span] + 3])
            wholes[whole] = g.open_span
        out = unflatten(result["Ok"]["tree"])
        rename(out, lambda s: wholes.get(tuple(spans[5 * s + 2 : 5 * s + 4]))
               or starts.get(spans[5 * s + 2], "?"))
        return out.children

    def level(self, ts, out):
        """`ts` with every instrumented item replaced by the server's answer."""
        i = 0
        while i < len(ts):
            if not is_attr(ts, i):
                t = ts[i]
                if isinstance(t, Group) and t.delim == "{":
                    g = Group("{", [], t.open_span, t.close_span)
                    self.level(t.children, g.children)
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
            self.answers.append((where, item, answer))
            if is_block(item):
                self.level(answer, out)
            else:
                out += answer
            i = end


def groups(ts):
    for t in ts:
        if isinstance(t, Group):
            yield t
            yield from groups(t.children)


def rename(g, f):
    g.open_span, g.close_span = f(g.open_span), f(g.close_span)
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


def bodies_kept(path, answers):
    """Whether every answer holds the leaf tokens of its item's body, in order and with their spans
    (the attribute may add its own around and between them): for a body that does not parse, the
    IDE keeps completing and typing code inside it only so."""
    ok = True
    for where, item, answer in answers:
        def leaves(ts):
            return [t[:3] + t[4:] for t in sequence(Group("none", ts)) if t[0] not in ("open", "close")]

        body, rest = leaves(item[-1:]), iter(leaves(answer))
        if not all(any(t == u for u in rest) for t in body):
            print("FAIL %s (%s): the answer lost the body's tokens" % (path, where))
            ok = False
    return ok


def compare(path, want, got, alias):
    """Compares the two sequences, the span of a group's delimiter read as the group's (`alias`)."""
    def delimiters_as_groups(seq):
        return [t[:4] + (alias.get(t[4], t[4]) if t[0] in ("open", "close") else t[4],) for t in seq]

    want, got = delimiters_as_groups(want), delimiters_as_groups(got)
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
            fuses = (c.kind == "punct" and isinstance(nxt, Leaf) and nxt.kind == "punct"
                     and c.text + nxt.text in FUSES)
            out.append((c.kind, c.text, c.joint if fuses else None, owner, c.span))
    return out


# ---- hand-built items (fragments.txt), in the notation of the bridge's wire fixtures


def read_notation(text, next_span):
    """Tokens of the notation; each token's span is its number in order (`N`, a group's
    delimiters `No` and `Nc`), counted on from `next_span[0]`."""
    stack = [Group("none", [])]
    for w in text.split():
        n = str(next_span[0])
        next_span[0] += 1
        if w in ("(", "{", "[", "«"):
            g = Group({"«": "none"}.get(w, w), [], n + "o", n + "c")
            stack[-1].children.append(g)
            stack.append(g)
        elif w in (")", "}", "]", "»"):
            stack.pop()
            next_span[0] -= 1
        elif w.startswith("L:"):
            stack[-1].children.append(Leaf("lit", w[2:], n))
        elif w[0].isalpha() or w[0] == "_" or ord(w[0]) > 127:
            stack[-1].children.append(Leaf("ident", w, n))
        else:
            stack[-1].children.append(Leaf("punct", w[0], n, joint=w.endswith("~") and len(w) == 2))
    assert len(stack) == 1, "unbalanced: " + text
    return stack[0].children


def write_notation(ts):
    """An answer in the notation, each token followed by its span's origin (`@N` for a group's
    delimiters, as for the fixtures; `@No`, `@Nc` a delimiter's span on another token; `@N` the
    whole group's), a line a statement."""
    words = []
    for t in ts:
        if isinstance(t, Group):
            opener, closer = {"none": "«»", "(": "()", "{": "{}", "[": "[]"}[t.delim]
            words.append("%s@%s" % (opener, t.open_span.rstrip("oc")))
            words.append(write_notation(t.children))
            words.append("%s@%s" % (closer, t.close_span.rstrip("oc")))
        else:
            joint = "~" if t.joint and t.kind == "punct" else ""
            words.append("%s%s%s@%s" % ("L:" if t.kind == "lit" else "", t.text, joint, t.span))
    return re.sub(r"(;@\S+|[{}]@\S+) ", "\\1\n", " ".join(w for w in words if w))


def fragments(ex, path):
    """The answers for the cases of `path` (fragments.txt) as the text of its golden file."""
    out, case = [], {}
    for line in open(path, encoding="utf-8").read().splitlines() + [""]:
        if line.startswith("#"):
            continue
        if ":" in line and line.split(":", 1)[0] in ("name", "args", "item"):
            key, value = line.split(":", 1)
            case[key] = value.strip()
        elif case:
            counter = [0]
            args, item = read_notation(case["args"], counter), read_notation(case["item"], counter)
            out.append("== %s\n%s\n" % (case["name"], write_notation(ex.expand(args, item))))
            case = {}
    return "\n".join(out)


def run(f):
    """The exit status of `f`, which exits."""
    try:
        f()
    except SystemExit as e:
        return e.code if isinstance(e.code, int) else (print(e.code, file=sys.stderr) or 1)
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", required=True)
    ap.add_argument("--dylib", required=True)
    ap.add_argument("--cli", required=True)
    ap.add_argument("--fragments", help="fragments.txt: hand-built items, answers in fragments.out")
    ap.add_argument("--update", action="store_true", help="rewrite fragments.out")
    ap.add_argument("--bodies-kept", action="append", default=[], metavar="NAME.rs",
                    help="a fixture file whose every answer must hold its item's body, token by token")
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
        ex.answers = []
        try:
            ex.level(tree.children, got.children)
        except ServerError as e:
            print("FAIL %s: %s" % (path, e))
            failed += 1
            if server.proc.poll() is not None:
                server = ex.server = Server(a.server, TIMEOUT)
                server.request({"SetConfig": {"span_mode": "RustAnalyzer"}})
            continue
        # Which of a group's spans its delimiters carry is the host's matter: vesper-expand shows
        # the core's own, the server what the proc-macro API makes of the one span a group gets.
        alias = {g.close_span: g.open_span for g in groups(tree.children)}
        if not compare(path, expected(a.cli, path), sequence(got), alias):
            failed += 1
        elif os.path.basename(path) in a.bodies_kept and not bodies_kept(path, ex.answers):
            failed += 1
    # The core's failure path (its test hooks, set through the environment the server is given for
    # one expansion): the macro's panic must come back as the server's error answer, with the
    # core's message, and the server must go on serving.
    item = read_notation("fn f ( ) { }", [0])
    for hook, message in (("invariant", "invariant violated"), ("alloc", "out of memory")):
        try:
            ex.expand([], item, env=[("VESPER_INSTRUMENT_TEST_FAIL", hook)])
            print("FAIL the core's %s test hook: the expansion succeeded" % hook)
            failed += 1
        except ServerError as e:
            if message not in str(e) or server.proc.poll() is not None:
                print("FAIL the core's %s test hook: %s" % (hook, e))
                failed += 1
    if a.fragments:
        golden = os.path.splitext(a.fragments)[0] + ".out"
        answer = fragments(ex, a.fragments)
        if a.update:
            open(golden, "w", encoding="utf-8").write(answer)
        elif not os.path.exists(golden) or open(golden, encoding="utf-8").read() != answer:
            with tempfile.NamedTemporaryFile("w", suffix=".out", delete=False, encoding="utf-8") as f:
                f.write(answer)
            diff = subprocess.run(["diff", "-u", golden, f.name], capture_output=True, text=True)
            print("FAIL %s: the answers differ from %s (tests/ide/run --update rewrites it)\n%s" % (
                a.fragments, golden, diff.stdout))
            failed += 1
    server.close()
    t = sorted(ex.times)
    verdict = "%d files differ" % failed if failed else "all as under rustc"
    print("%d expansions through the proc-macro server (protocol version %s), %d fixture files: %s; "
          "slowest %.1f ms, median %.1f ms" % (len(t), version, len(a.fixtures), verdict,
                                                1000 * t[-1] if t else 0, 1000 * t[len(t) // 2] if t else 0))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    # The token trees of the nesting fixtures are deeper than Python's default limits.
    sys.setrecursionlimit(100000)
    threading.stack_size(256 << 20)
    status = []
    worker = threading.Thread(target=lambda: status.append(run(main)))
    worker.start()
    worker.join()
    sys.exit(status[0] if status else 1)
