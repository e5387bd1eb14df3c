"""A small client of rust-analyzer's proc-macro server (`rust-analyzer-proc-macro-srv`, shipped in
the toolchain's `libexec/`), which is how an IDE expands every attribute it shows.

The protocol is the server's own and undocumented; what this client relies on was read off the
server's answers and its serde errors ("missing field `lib`", "unknown variant ..."), for the server
of Rust 1.95 (it answers `ApiVersionCheck` with 6):

- One JSON request a line on stdin, one JSON answer a line on stdout ("json-legacy" format, the
  default). Requests: `{"ApiVersionCheck": {}}` -> `{"ApiVersionCheck": 6}`;
  `{"SetConfig": {"span_mode": "Id" | "RustAnalyzer"}}`;
  `{"ListMacros": {"dylib_path": P}}` -> `{"ListMacros": {"Ok": [["instrument", "Attr"]]}}`;
  `{"ExpandMacro": {lib, env, current_dir, macro_body, macro_name, attributes, has_global_spans,
  span_data_table}}`. In the "RustAnalyzer" span mode (what an IDE sets) the answer is
  `{"ExpandMacroExtended": {"Ok": {"tree": T, "span_data_table": [...]}}}`, or `{"Err": message}`
  when the macro panics. A malformed request ends the server (exit status 1, message on stderr).
- A token tree (`T`) is flat: `subtree`, `literal`, `punct`, `ident` are tables of u32 rows,
  `token_tree` lists every subtree's children, `text` holds the strings. The root is subtree 0;
  subtrees are numbered breadth-first and a subtree's children are `token_tree[first..last]`, each
  `index << 2 | tag` (tag 0 subtree, 1 literal, 2 punct, 3 ident). Rows:
  subtree `[open span, close span, delimiter (0 none, 1 paren, 2 brace, 3 bracket), first, last]`;
  literal `[span, text of the symbol, kind, text of the suffix or 0xFFFFFFFF]`, the kind 1 byte,
  2 char, 3 integer, 4 float, 5 str, 6 raw str, 7 byte str, 8 raw byte str, 9 C str, 10 raw C str,
  with a raw literal's `#` count in bits 8..15; the symbol is the text between the quotes (escapes
  as written);
  punct `[span, character, spacing (0 alone, 1 joint)]`; ident `[span, text without r#, raw 0/1]`.
  A kind above 10 ends the server (a panic); a punct's character reaches the macro cut down to its
  low byte (U+013B arrives as `;`).
- Spans, in "RustAnalyzer" mode, index `span_data_table`, five u32 a span: file (the edition
  above bit 23), AST id (its kind in the top five bits, 0 marking the IDE's fixup tokens), start,
  end, syntax context. `has_global_spans` names the call-site (and def- and mixed-site) spans. The
  server hands the macro's spans back as indices into the same table, to which it appends the
  spans it makes: a group's `span()` is the join of its delimiters' (under fixup anchors, the
  closing delimiter's). In the "Id" mode (the default) spans are plain numbers and the answer is
  `{"ExpandMacro": {"Ok": T}}`.
"""

import json
import os
import re
import select
import subprocess

NONE = 0xFFFFFFFF
DELIMS = {"none": 0, "(": 1, "{": 2, "[": 3}
OPENERS = {v: k for k, v in DELIMS.items()}


class Group:
    def __init__(self, delim, children, open_span=0, close_span=0):
        self.delim, self.children = delim, children
        self.open_span, self.close_span = open_span, close_span


class Leaf:
    """An ident (`text` with `r#` when raw), a punct (`joint` set) or a literal (source text)."""

    def __init__(self, kind, text, span=0, joint=False):
        self.kind, self.text, self.span, self.joint = kind, text, span, joint


# ---- literals: source text <-> (kind, symbol, suffix)

QUOTED = re.compile(r'(b|c)?(r(#*))?(["\'])')
NUMBER = re.compile(r"[0-9][0-9_]*(\.(?:[0-9][0-9_]*)?)?([eE][+-]?[0-9_]*[0-9][0-9_]*)?")


def split_literal(text):
    m = QUOTED.match(text)
    if m:
        prefix, raw, hashes, quote = m.group(1), m.group(2), m.group(3) or "", m.group(4)
        close = text.rindex(quote + hashes)
        symbol, suffix = text[m.end() : close], text[close + 1 + len(hashes) :]
        if quote == "'":
            kind = 1 if prefix == "b" else 2
        else:
            kind = {None: 5, "b": 7, "c": 9}[prefix] + (1 if raw else 0)
        return kind | (len(hashes) << 8), symbol, suffix or None
    # A number: the suffix is what follows the digits (of the base), the fraction and the exponent.
    if text[:2] in ("0x", "0o", "0b"):
        digits = "0123456789abcdefABCDEF_" if text[1] == "x" else "0123456789_"
        i = 2
        while i < len(text) and text[i] in digits:
            i += 1
        return 3, text[:i], text[i:] or None
    m = NUMBER.match(text)
    kind = 4 if m.group(1) or m.group(2) else 3
    return kind, m.group(0), text[m.end() :] or None


def join_literal(kind, symbol, suffix):
    hashes = "#" * (kind >> 8)
    text = {1: "b'%s'", 2: "'%s'", 3: "%s", 4: "%s", 5: '"%s"', 6: 'r%s"%%s"%s', 7: 'b"%s"',
            8: 'br%s"%%s"%s', 9: 'c"%s"', 10: 'cr%s"%%s"%s'}[kind & 0xFF]
    if kind & 0xFF in (6, 8, 10):
        text = text % (hashes, hashes)
    return text % symbol + (suffix or "")


# ---- token trees <-> the flat form


def flatten(root, span_of):
    """The flat form of `root` (a Group); `span_of(x)` gives the span index of a leaf's span or a
    group's open and close spans."""
    flat = {"subtree": [], "literal": [], "punct": [], "ident": [], "token_tree": [], "text": []}
    texts = {}

    def text(s):
        if s not in texts:
            texts[s] = len(flat["text"])
            flat["text"].append(s)
        return texts[s]

    queue, rows = [root], []
    while queue:
        g = queue.pop(0)
        first = len(flat["token_tree"])
        for c in g.children:
            if isinstance(c, Group):
                flat["token_tree"].append((len(rows) + len(queue) + 1) << 2)
                queue.append(c)
            elif c.kind == "ident":
                raw = c.text.startswith("r#")
                flat["token_tree"].append(len(flat["ident"]) // 3 << 2 | 3)
                flat["ident"] += [span_of(c.span), text(c.text[2:] if raw else c.text), int(raw)]
            elif c.kind == "punct":
                flat["token_tree"].append(len(flat["punct"]) // 3 << 2 | 2)
                flat["punct"] += [span_of(c.span), ord(c.text), int(c.joint)]
            else:
                kind, symbol, suffix = split_literal(c.text)
                flat["token_tree"].append(len(flat["literal"]) // 4 << 2 | 1)
                suffix = NONE if suffix is None else text(suffix)
                flat["literal"] += [span_of(c.span), text(symbol), kind, suffix]
        last = len(flat["token_tree"])
        rows.append([span_of(g.open_span), span_of(g.close_span), DELIMS[g.delim], first, last])
    for r in rows:
        flat["subtree"] += r
    return flat


def unflatten(flat):
    """The Group that a flat tree holds, spans as the indices it gives."""
    t, text = flat, flat["text"]

    def subtree(i):
        open_span, close_span, delim, first, last = t["subtree"][5 * i : 5 * i + 5]
        children = []
        for e in t["token_tree"][first:last]:
            idx, tag = e >> 2, e & 3
            if tag == 0:
                children.append(subtree(idx))
            elif tag == 1:
                span, sym, kind, suf = t["literal"][4 * idx : 4 * idx + 4]
                suffix = None if suf == NONE else text[suf]
                children.append(Leaf("lit", join_literal(kind, text[sym], suffix), span))
            elif tag == 2:
                span, ch, spacing = t["punct"][3 * idx : 3 * idx + 3]
                children.append(Leaf("punct", chr(ch), span, joint=spacing != 0))
            else:
                span, sym, raw = t["ident"][3 * idx : 3 * idx + 3]
                children.append(Leaf("ident", ("r#" if raw else "") + text[sym], span))
        return Group(OPENERS[delim], children, open_span, close_span)

    return subtree(0)


# ---- the server


class ServerError(Exception):
    pass


class Server:
    def __init__(self, binary, timeout):
        env = dict(os.environ, RUST_ANALYZER_INTERNALS_DO_NOT_USE="1")
        self.timeout = timeout
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env, text=True)

    def request(self, req):
        self.proc.stdin.write(json.dumps(req) + "\n")
        self.proc.stdin.flush()
        ready, _, _ = select.select([self.proc.stdout], [], [], self.timeout)
        if not ready:
            self.proc.kill()
            raise ServerError("no answer within %ss (the server hangs)" % self.timeout)
        line = self.proc.stdout.readline()
        if not line:
            self.proc.wait()
            raise ServerError("the server ended (status %s): %s"
                              % (self.proc.returncode, self.proc.stderr.read().strip()))
        return json.loads(line)

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            self.proc.wait(timeout=self.timeout)
