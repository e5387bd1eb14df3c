// `vesper-expand tokens FILE`, `vesper-expand print FILE` and `vesper-expand check-lex PATH...`.
//
// The listing of `tokens` is meant to be compared line by line with a dump of the tokens the
// compiler hands a proc macro, so its format is fixed:
//
//   <indent><kind> <spacing> <line>:<col> <text>
//
// - <indent>: two spaces per enclosing group;
// - <kind>: `ident`, `punct`, `lit`, or for a group `open` (a line before its content) and `close`
//   (a line after it);
// - <spacing>: `joint` or `alone` for a punct, `-` for everything else;
// - <line>:<col>: where the token starts, both from 1, the column counted in characters (a tab is
//   one); for `open` and `close` the position of that delimiter; `0:0` for a token without one;
// - <text>: an identifier's text (`r#` included), the punct character, a literal's source text,
//   the delimiter character (`(`, `)`, `[`, `]`, `{`, `}`, or `none` for an invisible group);
//   `\` is written `\\`, a line feed `\n`, a carriage return `\r`, a tab `\t`, and any other
//   control character `\u{XX}` (hexadecimal, lower case), so that every token is one line.
//
// Example, for `f(a::b)`:
//
//   ident - 1:1 f
//   open - 1:2 (
//     ident - 1:3 a
//     punct joint 1:4 :
//     punct alone 1:5 :
//     ident - 1:6 b
//   close - 1:7 )
//
// A file that does not lex prints `file:line:col: error: message` on stderr and exits with 1.
#include "tokens.h"

#include <cstdio>
#include <vector>

#include "platform/lex/lexer.h"
#include "platform/token/token.h"
#include "tools/dump.h"
#include "tools/source_files.h"

namespace vi::cli {

bool read_source(const std::string& path, std::string& text) {
  if (!read_file(path, text)) return false;
  size_t w = 0;
  for (size_t r = 0; r < text.size(); ++r) {
    if (text[r] == '\r' && r + 1 < text.size() && text[r + 1] == '\n') continue;
    text[w++] = text[r];
  }
  text.resize(w);
  return true;
}

namespace {

struct Shown {
  std::span<const Tok> toks;
  const SourceMap& map;
  uint16_t edition;
  bool count;
};

// Lexes the one file named on the command line and writes what `show` makes of its tokens.
int with_file_tokens(int argc, char** argv, const char* command,
                     void (*show)(const Shown&, std::string&)) {
  std::vector<std::string> args;
  uint16_t fallback;
  if (!paths_and_edition(command, argc, argv, args, fallback)) return 2;
  bool count = std::erase(args, "--count") > 0 && std::string_view(command) == "tokens";
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: vesper-expand %s [--edition E]%s FILE\n", command,
                 std::string_view(command) == "tokens" ? " [--count]" : "");
    return 2;
  }
  RsFile f = collect_rs_files(args, fallback).front();
  std::string path = f.path, text;
  if (!read_source(path, text)) {
    std::fprintf(stderr, "vesper-expand: cannot read %s\n", path.c_str());
    return 2;
  }
  Arena arena;
  SourceMap map;
  uint32_t file = map.add_file(path);
  TokenBuf toks(arena);
  LexResult r = lex(text, toks, arena, &map, file, f.edition);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error.format(path).c_str());
    return 1;
  }
  std::string out;
  show({toks.all(), map, f.edition, count}, out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// The token trees at the top level as the compiler's tokens: a lifetime is one, and so is an
// operator glued from joint punctuation.
size_t count_trees(std::span<const Tok> ts) {
  size_t n = 0;
  for (size_t i = 0; i < ts.size(); ++n) {
    const Tok& t = ts[i];
    if (!t.is_punct()) {
      i = tree_end(ts, i);
      continue;
    }
    if (t.is_punct('\'') && t.joint() && i + 1 < ts.size() && ts[i + 1].is_ident()) {
      i += 2;
      continue;
    }
    std::string_view op = t.text();
    while (ts[i].joint() && i + 1 < ts.size() && ts[i + 1].is_punct()) {
      std::string_view glued = glue_operator(op, ts[i + 1].punct());
      if (glued.empty()) break;
      op = glued;
      ++i;
    }
    ++i;
  }
  return n;
}

}  // namespace

int tokens_main(int argc, char** argv) {
  return with_file_tokens(argc, argv, "tokens", [](const Shown& s, std::string& out) {
    if (s.count) {
      out = std::to_string(count_trees(s.toks)) + '\n';
    } else {
      dump(s.toks, &s.map, out);
    }
  });
}

int print_main(int argc, char** argv) {
  return with_file_tokens(argc, argv, "print", [](const Shown& s, std::string& out) {
    out = to_string(s.toks, s.edition);
    out += '\n';
  });
}

namespace {

// Describes the first difference between two token streams, or returns "" when they agree in
// kind, text, spacing and delimiters.
std::string first_difference(std::span<const Tok> a, std::span<const Tok> b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const Tok& x = a[i];
    const Tok& y = b[i];
    bool same = x.kind == y.kind && x.bits == y.bits &&
                (x.is_group() ? x.len == y.len : x.text() == y.text());
    if (!same) {
      std::string d = "token " + std::to_string(i) + ": `";
      d += x.is_group() ? "<group>" : std::string(x.text());
      d += "` printed and lexed again is `";
      d += y.is_group() ? "<group>" : std::string(y.text());
      return d + "`";
    }
  }
  if (a.size() != b.size())
    return std::to_string(a.size()) + " tokens printed and lexed again are " +
           std::to_string(b.size());
  return {};
}

}  // namespace

int check_lex_main(int argc, char** argv) {
  std::vector<std::string> paths;
  uint16_t fallback;
  if (!paths_and_edition("check-lex", argc, argv, paths, fallback)) return 2;
  if (paths.empty()) {
    std::fprintf(stderr, "usage: vesper-expand check-lex [--edition E] PATH...\n");
    return 2;
  }
  size_t total = 0, ok = 0;
  bool io_error = false;
  std::string text;
  for (const RsFile& f : collect_rs_files(paths, fallback)) {
    ++total;
    if (!read_source(f.path, text)) {
      io_error = true;
      std::printf("%s: error: cannot read the file\n", f.path.c_str());
      continue;
    }
    Arena arena;
    SourceMap map;
    uint32_t file = map.add_file(f.path);
    TokenBuf toks(arena);
    LexResult r = lex(text, toks, arena, &map, file, f.edition);
    if (!r) {
      std::printf("%s\n", r.error.format(f.path).c_str());
      continue;
    }
    std::string printed = to_string(toks.all(), f.edition);
    TokenBuf again(arena);
    LexResult r2 = lex(printed, again, arena, nullptr, 0, f.edition);
    std::string diff = r2 ? first_difference(toks.all(), again.all())
                          : "the printed tokens do not lex: " + r2.error.message;
    if (!diff.empty()) {
      std::printf("%s: error: round trip: %s\n", f.path.c_str(), diff.c_str());
      continue;
    }
    ++ok;
  }
  std::printf("files: %zu, lexed: %zu, failed: %zu\n", total, ok, total - ok);
  if (io_error) return 2;
  return ok == total ? 0 : 1;
}

}  // namespace vi::cli
