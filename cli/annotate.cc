// `vesper-expand annotate`: puts an attribute on every function with a body in a source file, found
// with the parser (so never inside a macro_rules body or a macro call's tokens), and writes the
// file with the attributes inserted. The differential test (tests/differential/) runs real crates
// with
// `#[instrument]` on all their functions this way.
//
//   vesper-expand annotate [--edition E] [--attr TEXT] [--plain-attr TEXT] [--plain OFFSET]...
//                          [--crate-root TEXT] [--no-attr] [--blocks | --macros] SRC DEST
//
// Each function gets `#[TEXT]` (default `vesper_instrument::instrument(skip_all)`), inserted on the
// function's line right before its first token after its outer attributes; the functions whose
// insertion offset in SRC is given with `--plain` get `#[PLAIN]` instead. `const fn`s and functions
// without a body (trait and extern declarations) get nothing. With `--blocks` the attribute goes on
// every `impl` block and trait definition instead, the same way, and on no function.
// `--crate-root TEXT` inserts TEXT after the file's inner attributes (the `extern crate` lines a
// 2015 crate root needs); with `--no-attr` that is all that changes.
//
// With `--macros` the attribute goes on the functions written in the transcribers of the file's
// `macro_rules!` definitions instead, and on no other function. A transcriber is token trees, not
// syntax (`$name`, `$vis`, `$(#[$m])*` and `$body` stand where the parser wants items), so these
// are found on the tokens: a `fn` keyword followed by a name, at the start of an item (after the
// outer attributes, the visibility and the qualifiers, behind a `;`, a `}` or the start of a
// group), in a brace group or at the top of the transcriber, with a parameter list and then a body
// (a brace group at the angle brackets' depth 0, or a `$b:block` fragment). The attribute goes
// before its visibility (`pub`, `pub(..)`, `$v:vis`) and qualifiers, after its outer attributes
// (`#[..]`, doc comments, `$(#[$m])*`). Nothing goes inside a macro call of the transcriber or a
// nested `macro_rules!`. A `fn` that the tokens do not show to be such a definition for sure gets
// nothing and is reported as skipped; `fn(..)` pointer types, `const fn`s and declarations are not.
//
// Prints one line per annotated function: `SRC_OFFSET DEST_OFFSET DEST_LINE plain|attr NAME`, where
// the offsets are the byte offsets of the inserted attribute. With `--macros` NAME is the
// function's name as written (`$name` for a metavariable) and the line goes on with
// ` PARAMS_BEGIN PARAMS_END MACRO`: the offsets in SRC of the parameter list's parentheses, the
// name of the macro_rules. Then come a line `call NAME BEGIN END` for each macro call outside the
// transcribers (its offsets in SRC, from its path to its closing delimiter), and a line
// `skip LINE:COL NAME REASON` for each skipped `fn` (its place in SRC). Exit status 1 when the file
// does not lex or parse, 2 for usage and I/O errors.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/lex/lexer.h"
#include "platform/syntax/parser.h"
#include "tokens.h"
#include "tools/source_files.h"

namespace vi::cli {

namespace {

struct Site {
  uint32_t offset;  // byte offset in SRC where the attribute goes
  std::string name;
  // --macros: the parameter list's parentheses in SRC, and the macro whose transcriber it is in.
  uint32_t params_begin = 0, params_end = 0;
  std::string_view macro;
};

// --macros: a macro call outside the transcribers (`name!(..)`, from the path to the group's end).
struct Call {
  std::string_view name;
  uint32_t begin, end;
};

// A `fn` of a transcriber that gets no attribute, since the tokens do not show for sure that it
// starts a function definition with a body there.
struct Skipped {
  uint32_t offset, line, col;
  std::string name;
  const char* reason;
};

struct Finder {
  const SourceMap& map;
  bool blocks = false;  // annotate `impl` blocks and traits, not functions
  std::vector<Site> sites;

  static bool has_body(const ast::Node* fn) {
    for (const ast::Node* c : fn->children())
      if (c->is(ast::K::Block)) return true;
    return false;
  }

  static const ast::Node* sig_of(const ast::Node* fn) { return fn->find(ast::K::Sig); }

  // The identifier after the keyword `kw` among the children of `n` ("?" when there is none).
  static std::string name_after(const ast::Node* n, std::string_view kw) {
    bool after = false;
    for (const ast::Node* c : n->children()) {
      if (after && c->is_leaf() && c->tok.is_ident()) return std::string(c->tok.text());
      if (c->is_ident(kw)) after = true;
    }
    return "?";
  }

  // A site before the first token of `item` after its outer attributes.
  void add_site(const ast::Node* item, std::string name) {
    const ast::Node* head = nullptr;
    for (const ast::Node* c : item->children())
      if (!c->is(ast::K::Attr)) {
        head = c;
        break;
      }
    if (!head) return;
    SpanId sp = ast::span_of(head);
    if (!map.has(sp)) return;
    sites.push_back({map.loc(sp).begin, std::move(name), 0, 0, {}});
  }

  void visit_fn(const ast::Node* fn) {
    const ast::Node* sig = sig_of(fn);
    if (!sig || !has_body(fn)) return;
    if (sig->find_ident("const")) return;
    add_site(fn, name_after(sig, "fn"));
  }

  void walk(const ast::Node* n) {
    if (n->is_leaf() || n->raw() || n->is(ast::K::MacroRules)) return;
    if (!blocks && n->is(ast::K::Fn)) visit_fn(n);
    if (blocks && n->is(ast::K::Impl)) add_site(n, "impl");
    if (blocks && n->is(ast::K::Trait)) add_site(n, name_after(n, "trait"));
    for (const ast::Node* c : n->children()) walk(c);
  }
};

// The functions of the transcribers of `macro_rules!` definitions (`--macros`; top of the file).
struct MacroFinder {
  const SourceMap& map;
  uint16_t edition;
  std::vector<Site> sites;
  std::vector<Skipped> skipped;
  std::vector<Call> calls;
  std::string_view macro;  // the name of the current macro_rules
  // The metavariables of the current rule's matcher and their fragment specifiers.
  std::vector<std::pair<std::string_view, std::string_view>> frags;

  using Seq = std::span<ast::Node* const>;

  static const ast::Node* at(Seq s, ptrdiff_t i) {
    return i >= 0 && size_t(i) < s.size() ? s[size_t(i)] : nullptr;
  }
  static bool punct(const ast::Node* n, char c) { return n && n->is_punct(c); }
  static bool ident(const ast::Node* n, std::string_view s) { return n && n->is_ident(s); }
  static bool word(const ast::Node* n) { return n && n->is_leaf() && n->tok.is_ident(); }
  static bool group(const ast::Node* n, Delim d) { return n && n->is_group(d); }
  static bool rep_op(const ast::Node* n) { return punct(n, '*') || punct(n, '+') || punct(n, '?'); }

  std::string_view frag(std::string_view name) const {
    for (const auto& [var, kind] : frags)
      if (var == name) return kind;
    return name == "crate" ? "crate" : "";
  }
  // The fragment specifier of the metavariable `$name` at `i` ("" for none or an unknown one).
  std::string_view frag_at(Seq s, ptrdiff_t i) const {
    return punct(at(s, i), '$') && word(at(s, i + 1)) ? frag(at(s, i + 1)->tok.text()) : "";
  }

  void collect_frags(Seq s) {
    for (size_t i = 0; i < s.size(); ++i) {
      if (!s[i]->is_leaf()) {
        collect_frags(s[i]->children());
      } else if (punct(s[i], '$') && word(at(s, i + 1)) && punct(at(s, i + 2), ':') &&
                 word(at(s, i + 3))) {
        frags.emplace_back(s[i + 1]->tok.text(), s[i + 3]->tok.text());
        i += 3;
      }
    }
  }

  uint32_t begin(const ast::Node* n) const { return map.loc(ast::span_of(n)).begin; }

  void skip(const ast::Node* at_node, std::string name, const char* reason) {
    const SourceLoc& l = map.loc(ast::span_of(at_node));
    skipped.push_back({l.begin, l.line, l.col, std::move(name), reason});
  }

  // The index one past the repetition `$( .. )` at `i`, with its separator and operator.
  static size_t rep_end(Seq s, size_t i) {
    size_t j = i + 2;
    if (rep_op(at(s, j))) return j + 1;
    const ast::Node* sep = at(s, j);
    if (sep && sep->is_leaf() && !punct(sep, '$') &&
        (punct(at(s, j + 1), '*') || punct(at(s, j + 1), '+')))
      return j + 2;
    return j;
  }
  // The index of the `$` of the repetition that ends at `p` (its operator), or -1.
  static ptrdiff_t rep_start(Seq s, ptrdiff_t p) {
    if (!rep_op(at(s, p))) return -1;
    if (group(at(s, p - 1), Delim::Paren) && punct(at(s, p - 2), '$')) return p - 2;
    const ast::Node* sep = at(s, p - 1);
    if (!punct(at(s, p), '?') && sep && sep->is_leaf() && group(at(s, p - 2), Delim::Paren) &&
        punct(at(s, p - 3), '$'))
      return p - 3;
    return -1;
  }

  // Outer attributes only: `#[..]` and repetitions of them.
  static bool attrs_only(Seq s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size();) {
      if (punct(s[i], '#') && group(at(s, i + 1), Delim::Bracket)) {
        i += 2;
      } else if (punct(s[i], '$') && group(at(s, i + 1), Delim::Paren) &&
                 attrs_only(s[i + 1]->children())) {
        i = rep_end(s, i);
      } else {
        return false;
      }
    }
    return true;
  }

  // Whether an item can start after the token at `p` (-1: at the start of the group): after a
  // `;`, a brace group, an inner attribute, an item fragment, or a repetition that ends so.
  bool item_boundary(Seq s, ptrdiff_t p) const {
    if (p < 0) return true;
    const ast::Node* n = s[size_t(p)];
    if (punct(n, ';') || group(n, Delim::Brace)) return true;
    if (group(n, Delim::Bracket) && punct(at(s, p - 1), '!') && punct(at(s, p - 2), '#'))
      return true;
    if (word(n) && punct(at(s, p - 1), '$')) {
      std::string_view f = frag(n->tok.text());
      return f == "item" || f == "block";
    }
    ptrdiff_t r = rep_start(s, p);
    if (r >= 0) {
      Seq inner = s[size_t(r) + 1]->children();
      return !inner.empty() && item_boundary(inner, ptrdiff_t(inner.size()) - 1);
    }
    return false;
  }

  // The `fn` at `k` of `s`, where items can stand when `items`.
  void visit_fn(Seq s, size_t k, bool items) {
    // Its name.
    size_t j = k + 1;
    std::string name;
    const ast::Node* n = at(s, j);
    if (group(n, Delim::Paren)) return;  // a function pointer type
    if (word(n)) {
      name = std::string(n->tok.text());
      j += 1;
    } else if (punct(n, '$') && word(at(s, j + 1))) {
      name = "$" + std::string(at(s, j + 1)->tok.text());
      j += 2;
    } else {
      return skip(s[k], "?", "no name after `fn`");
    }
    if (!items) return skip(s[k], name, "not where an item can start");

    // Backwards: qualifiers, visibility, outer attributes, and what comes before the item.
    ptrdiff_t p = ptrdiff_t(k) - 1;
    while (true) {
      const ast::Node* q = at(s, p);
      if (ident(q, "const")) return;  // a const fn
      if (ident(q, "async") || ident(q, "unsafe") || ident(q, "safe") || ident(q, "default") ||
          ident(q, "extern")) {
        p -= 1;
      } else if (q && q->is_leaf() && q->tok.is_literal() && ident(at(s, p - 1), "extern")) {
        p -= 2;
      } else {
        break;
      }
    }
    if (group(at(s, p), Delim::Paren) && ident(at(s, p - 1), "pub")) {
      p -= 2;
    } else if (ident(at(s, p), "pub")) {
      p -= 1;
    } else if (word(at(s, p)) && punct(at(s, p - 1), '$')) {
      if (frag_at(s, p - 1) == "vis")
        p -= 2;
      else if (!item_boundary(s, p))
        return skip(s[k], name, "a metavariable other than `$v:vis` before `fn`");
    }
    const ast::Node* first = at(s, p + 1);
    while (true) {
      if (group(at(s, p), Delim::Bracket) && punct(at(s, p - 1), '#')) {
        p -= 2;
        continue;
      }
      ptrdiff_t r = rep_start(s, p);
      if (r >= 0 && attrs_only(s[size_t(r) + 1]->children())) {
        p = r - 1;
        continue;
      }
      break;
    }
    if (!item_boundary(s, p)) return skip(s[k], name, "no item boundary before the function");

    // Forwards: generics, parameters, return type and where clause, then the body.
    int depth = 0;  // of angle brackets
    const ast::Node* params = nullptr;
    for (;; ++j) {
      n = at(s, j);
      if (!n) return skip(s[k], name, params ? "no body" : "no parameter list");
      if (punct(n, '$')) {
        const ast::Node* next = at(s, j + 1);
        if (group(next, Delim::Paren)) {
          j = rep_end(s, j) - 1;
          continue;
        }
        if (!word(next)) return skip(s[k], name, "a `$` that is no metavariable");
        std::string_view f = frag(next->tok.text());
        j += 1;
        if (depth > 0) continue;
        if (!params) return skip(s[k], name, "a metavariable before the parameter list");
        if (f == "block") break;  // `$body:block`
        // Another fragment (`$t:tt`) is part of the signature where the return type starts with
        // it, or where a brace group follows it: a function without a body ends at a `;`, and
        // what comes after one never starts with `{` in code that compiles.
        const ast::Node* before = at(s, ptrdiff_t(j) - 2);
        bool ret = punct(before, '>') && punct(at(s, ptrdiff_t(j) - 3), '-') &&
                   at(s, ptrdiff_t(j) - 3)->tok.joint();
        if (f != "ty" && f != "path" && f != "ident" && f != "lifetime" && f != "crate" && !ret &&
            !group(at(s, j + 1), Delim::Brace))
          return skip(s[k], name, "a metavariable that may be the body or `;`");
        continue;
      }
      if (n->is(ast::K::Group)) {
        if (depth > 0) continue;
        if (n->is_group(Delim::Paren) && !params) {
          params = n;
          continue;
        }
        if (n->is_group(Delim::Brace)) {
          if (!params) return skip(s[k], name, "no parameter list");
          break;
        }
        continue;
      }
      if (punct(n, '<')) {
        ++depth;
      } else if (punct(n, '>')) {
        const ast::Node* prev = at(s, ptrdiff_t(j) - 1);
        bool arrow = (punct(prev, '-') || punct(prev, '=')) && prev->tok.joint();
        if (!arrow && --depth < 0) return skip(s[k], name, "unbalanced `>`");
      } else if (punct(n, ';') && depth == 0) {
        if (!params) return skip(s[k], name, "no parameter list");
        return;  // a declaration
      }
    }
    const SourceLoc& pl = map.loc(params->tok.span);
    sites.push_back({begin(first), std::move(name), pl.begin, pl.end, macro});
  }

  // Every `fn` followed by a name inside a macro call's tokens: skipped.
  void skip_all_in(Seq s, const char* reason) {
    for (size_t i = 0; i < s.size(); ++i) {
      if (!s[i]->is_leaf()) {
        skip_all_in(s[i]->children(), reason);
      } else if (punct(s[i], '$')) {
        i += word(at(s, i + 1)) ? 1 : 0;  // `$fn` is a metavariable
      } else if (ident(s[i], "fn") && (word(at(s, i + 1)) || punct(at(s, i + 1), '$'))) {
        const ast::Node* n = at(s, i + 1);
        skip(s[i], word(n) ? std::string(n->tok.text()) : "$", reason);
      }
    }
  }

  // A macro call's group: `name!` or `path::name!` before it (`!{` after a keyword negates).
  bool macro_call(Seq s, size_t i) const {
    if (!punct(at(s, ptrdiff_t(i) - 1), '!')) return false;
    const ast::Node* n = at(s, ptrdiff_t(i) - 2);
    return word(n) && (!is_keyword(n->tok.text(), edition) || n->is_ident("self") ||
                       n->is_ident("super") || n->is_ident("crate"));
  }
  // A nested `macro_rules! name { .. }`'s group.
  static bool nested_rules(Seq s, size_t i) {
    ptrdiff_t p = ptrdiff_t(i) - 1;
    if (!word(at(s, p))) return false;
    if (punct(at(s, p - 1), '$')) --p;
    return punct(at(s, p - 1), '!') && ident(at(s, p - 2), "macro_rules");
  }

  // The token trees `s` of a transcriber; items can start among them when `items`.
  void scan(Seq s, bool items) {
    for (size_t i = 0; i < s.size(); ++i) {
      const ast::Node* n = s[i];
      if (punct(n, '$')) {
        const ast::Node* next = at(s, ptrdiff_t(i) + 1);
        if (group(next, Delim::Paren)) scan(next->children(), items);  // a repetition
        if (next && (next->is(ast::K::Group) || word(next))) ++i;
        continue;
      }
      if (n->is(ast::K::Group)) {
        ptrdiff_t p = ptrdiff_t(i) - 1;
        bool attr = n->is_group(Delim::Bracket) &&
                    (punct(at(s, p), '#') || (punct(at(s, p), '!') && punct(at(s, p - 1), '#')));
        if (attr) continue;
        if (nested_rules(s, i)) {
          skip_all_in(n->children(), "in a nested macro_rules");
        } else if (macro_call(s, i)) {
          skip_all_in(n->children(), "in a macro call");
        } else {
          scan(n->children(), n->is_group(Delim::Brace));
        }
        continue;
      }
      if (ident(n, "fn")) visit_fn(s, i, items);
    }
  }

  // The rules of one `macro_rules!`: `MATCHER => TRANSCRIBER` separated by `;`.
  void rules(const ast::Node* mr) {
    const ast::Node* body = nullptr;
    for (const ast::Node* c : mr->children())
      if (c->is(ast::K::Group)) body = c;
    if (!body) return;
    macro = "?";
    for (const ast::Node* c : mr->children())
      if (c->is_leaf() && c->tok.is_ident() && !c->is_ident("macro_rules")) {
        macro = c->tok.text();
        break;
      }
    Seq s = body->children();
    for (size_t i = 0; i + 3 < s.size(); ++i) {
      const ast::Node* matcher = s[i];
      if (!matcher->is(ast::K::Group) || !punct(s[i + 1], '=') || !punct(s[i + 2], '>') ||
          !s[i + 3]->is(ast::K::Group))
        return;  // the compiler refuses it
      frags.clear();
      collect_frags(matcher->children());
      scan(s[i + 3]->children(), true);
      i += 3;
      if (punct(at(s, ptrdiff_t(i) + 1), ';')) ++i;
    }
  }

  void walk(const ast::Node* n) {
    if (n->is(ast::K::MacroRules)) return rules(n);
    if (n->is(ast::K::MacroCall)) {
      const ast::Node* path = n->find(ast::K::Path);
      const ast::Node* args = n->child(n->n - 1);
      const ast::Node* seg = path && path->n ? path->child(path->n - 1) : nullptr;
      if (seg && seg->n && seg->child(0)->is_leaf() && args && args->is(ast::K::Group))
        calls.push_back({seg->child(0)->tok.text(), begin(n), map.loc(args->tok.close).end});
      return;
    }
    if (n->is_leaf() || n->raw()) return;
    for (const ast::Node* c : n->children()) walk(c);
  }
};

// Where the crate-root text goes: after the last inner attribute of the file (`#![..]`, `//!`).
uint32_t after_inner_attrs(const ast::Node* file, const SourceMap& map, std::string_view text) {
  uint32_t at = 0;
  for (const ast::Node* c : file->children()) {
    if (!c->is(ast::K::Attr)) break;
    // The attribute's end is the end of its last token (the `[..]` group, or a doc comment).
    const ast::Node* last = c;
    while (!last->is_leaf() && !last->is(ast::K::Group) && last->n) last = last->child(last->n - 1);
    const Tok& t = last->tok;
    SpanId end = t.is_group() ? t.close : t.span;
    if (map.has(end)) at = map.loc(end).end;
  }
  // Keep the insertion at a line start, so that it never lands inside a line comment.
  size_t nl = text.find('\n', at);
  return at == 0 ? 0 : uint32_t(nl == std::string_view::npos ? text.size() : nl + 1);
}

}  // namespace

int annotate_main(int argc, char** argv) {
  uint16_t edition = 2021;
  std::string attr = "vesper_instrument::instrument(skip_all)";
  std::string plain_attr = "vesper_instrument::instrument(skip_all)";
  std::string crate_root;
  bool no_attr = false, blocks = false, macros = false;
  std::set<uint32_t> plain;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--edition" && has_value) {
      edition = parse_edition(argv[++i]);
      if (!edition) {
        std::fprintf(stderr, "annotate: unknown edition %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--attr" && has_value) {
      attr = argv[++i];
    } else if (a == "--plain-attr" && has_value) {
      plain_attr = argv[++i];
    } else if (a == "--plain" && has_value) {
      plain.insert(uint32_t(std::strtoul(argv[++i], nullptr, 10)));
    } else if (a == "--crate-root" && has_value) {
      crate_root = argv[++i];
    } else if (a == "--no-attr") {
      no_attr = true;
    } else if (a == "--blocks") {
      blocks = true;
    } else if (a == "--macros") {
      macros = true;
    } else if (a.size() > 1 && a[0] == '-') {
      files.clear();
      break;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2 || (blocks && macros)) {
    std::fprintf(
        stderr,
        "usage: vesper-expand annotate [--edition E] [--attr TEXT] [--plain-attr TEXT] "
        "[--plain OFFSET]... [--crate-root TEXT] [--no-attr] [--blocks | --macros] SRC DEST\n");
    return 2;
  }
  const std::string& src = files[0];
  std::string text;
  if (!read_source(src, text)) {
    std::fprintf(stderr, "annotate: cannot read %s\n", src.c_str());
    return 2;
  }
  Arena arena;
  SourceMap map;
  map.add_file(src);
  TokenBuf toks(arena);
  LexResult lr = lex(text, toks, arena, &map, 0, edition);
  if (!lr) {
    std::fprintf(stderr, "%s\n", lr.error.format(src).c_str());
    return 1;
  }
  Parser p(arena, Cursor(toks.all()));
  p.set_edition(edition);
  ast::Node* file = p.parse_file();
  if (!file) {
    const ErrorMsg& m = p.error().msgs.front();
    const SourceLoc& l = map.loc(m.start);
    std::fprintf(stderr, "%s:%u:%u: %s\n", src.c_str(), l.line, l.col, m.text.c_str());
    return 1;
  }
  Finder finder{map, blocks, {}};
  MacroFinder in_macros{map, edition, {}, {}, {}, {}, {}};
  if (!no_attr && macros) {
    in_macros.walk(file);
    finder.sites = std::move(in_macros.sites);
  } else if (!no_attr) {
    finder.walk(file);
  }
  std::stable_sort(finder.sites.begin(), finder.sites.end(),
                   [](const Site& a, const Site& b) { return a.offset < b.offset; });

  std::string out;
  out.reserve(text.size() + finder.sites.size() * (attr.size() + 4) + crate_root.size());
  std::string report;
  uint32_t copied = 0;
  size_t line = 1;  // the line of `out`'s end
  auto emit = [&](std::string_view piece) {
    line += size_t(std::count(piece.begin(), piece.end(), '\n'));
    out += piece;
  };
  auto copy_to = [&](uint32_t at) {
    emit(std::string_view(text).substr(copied, at - copied));
    copied = at;
  };
  if (!crate_root.empty()) {
    copy_to(after_inner_attrs(file, map, text));
    emit(crate_root);
    emit("\n");
  }
  for (const Site& s : finder.sites) {
    if (s.offset < copied) continue;  // two functions never start at one place; stay safe anyway
    copy_to(s.offset);
    bool is_plain = plain.count(s.offset) > 0;
    report += std::to_string(s.offset) + " " + std::to_string(out.size()) + " " +
              std::to_string(line) + (is_plain ? " plain " : " attr ") + s.name;
    if (macros)
      report += " " + std::to_string(s.params_begin) + " " + std::to_string(s.params_end) + " " +
                std::string(s.macro);
    report += "\n";
    emit("#[");
    emit(is_plain ? plain_attr : attr);
    emit("] ");
  }
  copy_to(uint32_t(text.size()));
  std::stable_sort(in_macros.skipped.begin(), in_macros.skipped.end(),
                   [](const Skipped& a, const Skipped& b) { return a.offset < b.offset; });
  for (const Call& c : in_macros.calls)
    report += "call " + std::string(c.name) + " " + std::to_string(c.begin) + " " +
              std::to_string(c.end) + "\n";
  for (const Skipped& s : in_macros.skipped)
    report += "skip " + std::to_string(s.line) + ":" + std::to_string(s.col) + " " + s.name + " " +
              s.reason + "\n";
  FILE* f = std::fopen(files[1].c_str(), "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "annotate: cannot write %s\n", files[1].c_str());
    return 2;
  }
  std::fwrite(report.data(), 1, report.size(), stdout);
  return 0;
}

}  // namespace vi::cli
