// `vesper-expand annotate`: puts an attribute on every function with a body in a source file, found
// with the parser (so never inside a macro_rules body or a macro call's tokens), and writes the
// file with the attributes inserted. The differential test (tests/differential/) runs real crates
// with
// `#[instrument]` on all their functions this way.
//
//   vesper-expand annotate [--edition E] [--attr TEXT] [--plain-attr TEXT] [--plain OFFSET]...
//                          [--crate-root TEXT] [--no-attr] [--blocks] SRC DEST
//
// Each function gets `#[TEXT]` (default `vesper_instrument::instrument(skip_all)`), inserted on the
// function's line right before its first token after its outer attributes; the functions whose
// insertion offset in SRC is given with `--plain` get `#[PLAIN]` instead. `const fn`s and functions
// without a body (trait and extern declarations) get nothing. With `--blocks` the attribute goes on
// every `impl` block and trait definition instead, the same way, and on no function.
// `--crate-root TEXT` inserts TEXT after the file's inner attributes (the `extern crate` lines a
// 2015 crate root needs); with `--no-attr` that is all that changes.
//
// Prints one line per annotated function: `SRC_OFFSET DEST_OFFSET DEST_LINE plain|attr NAME`, where
// the offsets are the byte offsets of the inserted attribute. Exit status 1 when the file does not
// lex or parse, 2 for usage and I/O errors.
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
    sites.push_back({map.loc(sp).begin, std::move(name)});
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
  bool no_attr = false, blocks = false;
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
    } else if (a.size() > 1 && a[0] == '-') {
      files.clear();
      break;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) {
    std::fprintf(stderr,
                 "usage: vesper-expand annotate [--edition E] [--attr TEXT] [--plain-attr TEXT] "
                 "[--plain OFFSET]... [--crate-root TEXT] [--no-attr] [--blocks] SRC DEST\n");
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
  if (!no_attr) finder.walk(file);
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
              std::to_string(line) + (is_plain ? " plain " : " attr ") + s.name + "\n";
    emit("#[");
    emit(is_plain ? plain_attr : attr);
    emit("] ");
  }
  copy_to(uint32_t(text.size()));
  FILE* f = std::fopen(files[1].c_str(), "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "annotate: cannot write %s\n", files[1].c_str());
    return 2;
  }
  std::fwrite(report.data(), 1, report.size(), stdout);
  return 0;
}

}  // namespace vi::cli
