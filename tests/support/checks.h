// The invariants the fuzz targets check, one function per target: each takes one input and returns
// an empty string when every check holds, or a description of the first one that failed. The C++
// tests replay the saved findings (fuzz/regressions/) through the same functions.
//
// - lexer: tokens form whole trees, texts are their source slices, and the printed stream lexes
//   back to the same tokens;
// - parser: a parsed file prints back to exactly its tokens, and every function in it prints back
//   to its own tokens, copies equal to itself, and parses again on its own to an equal tree;
// - expansion: through the C ABI entry the proc macro calls, every answer is one well-formed output
//   buffer that the shim's checks accept, the same input answers with the same bytes, and the
//   expanded tokens print to text that lexes back to them;
// - wire: any byte string at all gets exactly one well-formed answer.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "entry/entry.h"
#include "entry/item_block.h"
#include "expand/async_info.h"
#include "platform/bridge/bridge.h"
#include "platform/bridge/read_output.h"
#include "platform/lex/lexer.h"
#include "platform/syntax/node.h"
#include "platform/syntax/parser.h"
#include "platform/token/token.h"

namespace vi::fuzz {

// Token streams --------------------------------------------------------------------------------

// Whether every group's content lies inside its parent and the stream ends on a tree boundary.
inline bool whole_trees(std::span<const Tok> ts) {
  std::vector<size_t> ends;
  for (size_t i = 0; i < ts.size(); ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    if (!ts[i].is_group()) continue;
    size_t end = i + 1 + size_t(ts[i].group_size());
    if (end > (ends.empty() ? ts.size() : ends.back())) return false;
    if (ts[i].bits > uint8_t(Delim::None)) return false;
    ends.push_back(end);
  }
  return true;
}

// A comparable text of a stream: one word per token, invisible groups left out (text never shows
// them), with spacing when `spacing` is set. Texts are length-prefixed, so no two streams collide.
inline std::string shape(std::span<const Tok> ts, bool spacing) {
  std::string s;
  std::vector<std::pair<size_t, char>> ends;
  for (size_t i = 0; i <= ts.size(); ++i) {
    while (!ends.empty() && ends.back().first == i) {
      if (ends.back().second) s += ends.back().second;
      ends.pop_back();
    }
    if (i == ts.size()) break;
    const Tok& t = ts[i];
    switch (t.kind) {
      case TokKind::Group: {
        static constexpr char kOpen[] = {'(', '{', '[', 0};
        static constexpr char kClose[] = {')', '}', ']', 0};
        int d = int(t.delim()) & 3;
        if (kOpen[d]) s += kOpen[d];
        ends.emplace_back(i + 1 + t.group_size(), kClose[d]);
        break;
      }
      case TokKind::Ident:
      case TokKind::Literal:
        s += t.is_ident() ? 'I' : 'L';
        s += std::to_string(t.len) + ':';
        s += t.text();
        break;
      case TokKind::Punct:
        s += 'P';
        s += t.punct();
        if (spacing && t.joint()) s += '~';
        break;
    }
    s += ' ';
  }
  return s;
}

// Lexes printed tokens; empty on success, else the lexer's message. The text is lexed after a
// space: at the very start of a file, `#!` would be read as a shebang line.
inline std::string relex(std::string_view text, Arena& arena, TokenBuf& out) {
  LexResult r = lex(arena.str(" " + std::string(text)), out, arena);
  return r ? std::string() : r.error.message;
}

inline std::string excerpt(std::string_view s) {
  return std::string(s.substr(0, 300)) + (s.size() > 300 ? "..." : "");
}

// Lexer -----------------------------------------------------------------------------------------

inline std::string check_lex(std::string_view src) {
  Arena arena;
  SourceMap map;
  map.add_file("input.rs");
  TokenBuf toks(arena);
  if (!lex(src, toks, arena, &map, 0)) return {};
  std::span<const Tok> ts = toks.all();
  if (!whole_trees(ts)) return "lexer: the tokens do not form whole trees";
  for (const Tok& t : ts) {
    if (t.is_group()) continue;
    if (t.len == 0) return "lexer: a token with empty text";
    if (t.is_punct() && !is_punct_char(t.punct()) && t.punct() != '\'')
      return "lexer: punctuation that the host cannot hold: " + std::string(t.text());
    if (!map.has(t.span)) return "lexer: a token without a location";
    const SourceLoc& loc = map.loc(t.span);
    if (loc.begin > loc.end || loc.end > src.size()) return "lexer: a location outside the source";
    // Tokens whose text lies in the source are exactly their slice of it; a lifetime's two tokens
    // share the lifetime's location, and doc comments make their tokens in the arena.
    bool in_source = t.ptr >= src.data() && t.ptr < src.data() + src.size();
    std::string_view slice = src.substr(loc.begin, loc.end - loc.begin);
    if (in_source && !t.is_punct() && !slice.starts_with('\'') && slice != t.text())
      return "lexer: token text `" + excerpt(t.text()) + "` is not its source `" + excerpt(slice) +
             "`";
  }
  std::string printed = to_string(ts);
  TokenBuf again(arena);
  if (std::string e = relex(printed, arena, again); !e.empty())
    return "lexer: the printed tokens do not lex (" + e + "): " + excerpt(printed);
  if (shape(ts, true) != shape(again.all(), true))
    return "lexer: the printed tokens lex to other tokens: " + excerpt(printed);
  return {};
}

// Parser ----------------------------------------------------------------------------------------

inline bool same_tok(const Tok& a, const Tok& b) {
  if (a.kind != b.kind || a.bits != b.bits || a.span != b.span || a.len != b.len) return false;
  if (a.is_group()) return a.open == b.open && a.close == b.close;
  return a.text() == b.text();
}

inline bool same_toks(std::span<const Tok> a, std::span<const Tok> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_tok(a[i], b[i])) return false;
  return true;
}

// One function found in a parsed file: re-printed, copied, and parsed again on its own.
inline std::string check_fn(Arena& arena, const ast::Node* fn, std::span<const Tok> src, size_t at,
                            uint16_t edition) {
  TokenBuf out(arena);
  ast::print(fn, out);
  if (at + out.size() > src.size() || !same_toks(out.all(), src.subspan(at, out.size())))
    return "parser: a function does not print back to its tokens";
  const ast::Node* copy = ast::deep_copy(arena, fn);
  if (!ast::syntax_equal(copy, fn)) return "parser: a function's copy differs from it";
  // The attribute reads a function with a body on its own: that reading must agree.
  if (!fn->find(ast::K::Block)) return {};
  Parser first(arena, Cursor(out.all()));
  first.set_edition(edition);
  const ast::Node* again = first.parse_fn();
  // As the attribute reads it then: a 2015 trait method may have parameters without patterns.
  std::optional<Parser> old;
  if (!again && edition == 2015) {
    old.emplace(arena, Cursor(out.all()));
    old->read_as_edition_2015_item();
    again = old->parse_fn();
  }
  Parser& p = old ? *old : first;
  if (!again || !p.cursor().eof())
    return "parser: a function of the file does not parse on its own: " +
           (again ? std::string("tokens left") : p.error().msgs.front().text);
  if (!ast::syntax_equal(again, fn)) return "parser: a function parses on its own to another tree";
  TokenBuf printed(arena);
  ast::print(again, printed);
  if (!same_toks(printed.all(), out.all()))
    return "parser: a function parsed on its own prints other tokens";
  return {};
}

inline std::string check_parse(std::string_view src) {
  Arena arena;
  SourceMap map;
  map.add_file("input.rs");
  TokenBuf toks(arena);
  if (!lex(src, toks, arena, &map, 0)) return {};
  // The edition follows from the input, so that every input always reads the same way.
  static constexpr uint16_t kEditions[] = {2015, 2018, 2021, 2024};
  uint16_t edition = kEditions[src.size() % 4];
  Parser p(arena, Cursor(toks.all()));
  p.set_edition(edition);
  const ast::Node* file = p.parse_file();
  if (!file) {
    if (p.error().msgs.empty()) return "parser: failed without a message";
    for (const ErrorMsg& m : p.error().msgs)
      if (m.text.empty()) return "parser: an empty error message";
    return {};
  }
  TokenBuf whole(arena);
  ast::print(file, whole);
  if (!same_toks(whole.all(), toks.all()))
    return "parser: the file does not print back to its tokens";
  // Every function, at the offset of its first token (printing is lossless, so offsets follow the
  // tree); the walk keeps its own stack, as the tree can be deep.
  struct Frame {
    const ast::Node* n;
    uint32_t next;
  };
  std::vector<Frame> stack{{file, 0}};
  size_t at = 0;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == 0) {
      if (f.n->is(ast::K::Fn)) {
        if (std::string e = check_fn(arena, f.n, toks.all(), at, edition); !e.empty()) return e;
      }
      if (f.n->is_leaf() || f.n->is(ast::K::Group)) ++at;
    }
    if (f.next < f.n->n) {
      const ast::Node* c = f.n->kids[f.next++];
      stack.push_back({c, 0});
    } else {
      stack.pop_back();
    }
  }
  if (at != toks.size()) return "parser: the tree holds another number of tokens than the file";
  return {};
}

// Expansion -------------------------------------------------------------------------------------

// The shim's side of one call: the output buffer it hands the core, and how often it was asked.
struct Answer {
  std::vector<uint8_t> bytes;
  int calls = 0;
  uint32_t status = 0;

  static uint8_t* alloc(void* ctx, size_t len) {
    auto* a = static_cast<Answer*>(ctx);
    if (++a->calls > 1) return nullptr;
    a->bytes.assign(len, 0xAB);  // not zero: a byte left unwritten shows
    return a->bytes.data();
  }
  static Answer call(std::span<const uint8_t> input) {
    Answer a;
    a.status = vesper_instrument_expand(input.data(), input.size(), &a, &Answer::alloc);
    return a;
  }
};

// Rust's escaping of a string value (`Literal::string`): enough that the literal lexes back.
inline void escape_string(std::string_view v, std::string& out) {
  out += '"';
  for (char c : v) {
    uint8_t u = uint8_t(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      static const char* kHex = "0123456789abcdef";
      out += "\\u{";
      out += kHex[u >> 4];
      out += kHex[u & 15];
      out += '}';
    } else {
      out += c;
    }
  }
  out += '"';
}

// Reads an output buffer the way the shim does, with every one of its checks, and rebuilds the
// token stream the host would hold: references and respans become copies of the input trees.
// Returns an empty string and fills `out`, or says what the shim would refuse. An error status
// fills `message` instead.
class OutputReader {
 public:
  // `host_checks`: the input came from the host, so the texts the core copies from it are valid
  // too, and the output's literals must be ones the host builds. Without it (arbitrary input
  // buffers) only the format is checked, and a raw identifier that the host never makes (`r#self`)
  // may come back refused.
  OutputReader(Arena& arena, const bridge::Input& in, bool host_checks)
      : arena_(arena), in_(in), host_checks_(host_checks) {}

  uint32_t status = 0;  // as the header of the buffer read last states it

  std::string read(std::span<const uint8_t> buf, TokenBuf& out, std::string& message) {
    Sink sink{*this, out, {}};
    bridge::OutputAnswer a = bridge::read_output(buf, in_.args.size() + in_.item.size(), sink);
    status = a.status;
    if (a.kind == bridge::OutputAnswer::kCoreError) {
      message = a.text;
      if (!message.starts_with("internal error: ")) return "an error message without its prefix";
      return {};
    }
    if (a.kind == bridge::OutputAnswer::kMalformed && !(!host_checks_ && raw_from_input(a.text)))
      return a.text;
    return {};
  }

 private:
  // Rebuilds the host's tokens; texts are copied, as the tokens outlive the buffer.
  struct Sink {
    OutputReader& r;
    TokenBuf& out;
    std::vector<size_t> open;

    void open_group(Delim d, SpanId sp) { open.push_back(out.open_group(d, sp)); }
    void close_group() {
      out.close_group(open.back());
      open.pop_back();
    }
    std::string ident(std::string_view name, bool raw, SpanId sp) {
      std::string_view t = r.arena_.str(raw ? "r#" + std::string(name) : std::string(name));
      out.push(Tok::ident(t, sp, raw));
      return {};
    }
    void punct(char ch, bool joint, SpanId sp) { out.push(Tok::punct(ch, sp, joint)); }
    std::string literal(std::string_view t, SpanId sp) {
      if (r.host_checks_)
        if (std::string e = r.one_literal(t); !e.empty()) return e;
      out.push(Tok::literal(r.arena_.str(t), sp));
      return {};
    }
    void string(std::string_view value, SpanId sp) {
      std::string lit;
      escape_string(value, lit);
      out.push(Tok::literal(r.arena_.str(lit), sp));
    }
    void reference(uint32_t index) { out.append(r.tree_of(index)); }
    std::string respan(uint32_t index, SpanId sp) {
      if (!r.in_.token(index)->is_group())
        return "respan of input token " + std::to_string(index) + ", which is no group";
      size_t first = out.size();
      out.append(r.tree_of(index));
      out[first].span = out[first].open = out[first].close = sp;
      return {};
    }
  };

  Arena& arena_;
  const bridge::Input& in_;
  bool host_checks_;

  // Whether a refusal is of a raw identifier `r#name` that the input holds.
  bool raw_from_input(std::string_view refusal) const {
    std::string_view lead = "invalid identifier `";
    if (!refusal.starts_with(lead)) return false;
    std::string raw = "r#" + std::string(refusal.substr(
                                 lead.size(), refusal.find('`', lead.size()) - lead.size()));
    for (const TokenBuf* b : {&in_.args, &in_.item})
      for (const Tok& t : b->all())
        if (t.is_ident() && t.raw() && t.text() == raw) return true;
    return false;
  }
  // `Literal::from_str`: the text lexes to exactly one literal (a leading `-` allowed).
  std::string one_literal(std::string_view t) {
    TokenBuf ts(arena_);
    std::string_view body = t.starts_with('-') ? t.substr(1) : t;
    if (!lex(body, ts, arena_) || ts.size() != 1 || !ts[0].is_literal() || ts[0].text() != body)
      return "literal `" + excerpt(t) + "` does not lex as one literal";
    return {};
  }
  std::span<const Tok> tree_of(uint32_t index) const {
    const TokenBuf& b = index < in_.args.size() ? in_.args : in_.item;
    size_t i = index < in_.args.size() ? index : index - in_.args.size();
    return b.all().subspan(i, tree_end(b.all(), i) - i);
  }
};

// Splits lexed text the way the compiler splits an attribute's use: a leading `#[instrument]` or
// `#[instrument(args)]` gives the arguments, the rest is the item. Without that lead the whole text
// is the item.
inline void split_attribute(std::span<const Tok> ts, std::span<const Tok>& args,
                            std::span<const Tok>& item) {
  args = {};
  item = ts;
  if (ts.size() < 3 || !ts[0].is_punct('#') || !ts[1].is_group(Delim::Bracket)) return;
  size_t end = tree_end(ts, 1);
  std::span<const Tok> attr = ts.subspan(2, end - 2);
  if (attr.empty() || !attr[0].is_ident("instrument")) return;
  if (attr.size() == 1) {
    item = ts.subspan(end);
  } else if (attr[1].is_group(Delim::Paren) && tree_end(attr, 1) == attr.size()) {
    args = attr.subspan(2);
    item = ts.subspan(end);
  }
}

// Runs one encoded input through the entry twice and checks the answer; `expanded` receives the
// host's view of the output tokens.
inline std::string check_call(Arena& arena, std::span<const uint8_t> input, bool from_host,
                              TokenBuf& expanded, std::string& message) {
  Answer first = Answer::call(input);
  if (first.calls != 1 || first.status > bridge::kInternalError)
    return "entry: status " + std::to_string(first.status) + " after " +
           std::to_string(first.calls) + " buffer requests";
  Answer second = Answer::call(input);
  if (second.bytes != first.bytes) return "entry: the same input answered with other bytes";
  bridge::Input in(arena);
  std::string_view decode_error;
  bool decoded = bridge::decode_input(input, arena, in, decode_error);
  OutputReader reader(arena, in, from_host);
  if (std::string e = reader.read(first.bytes, expanded, message); !e.empty())
    return "entry: the shim would refuse the output: " + e;
  if (reader.status != first.status) return "entry: the returned status is not the written one";
  if (first.status == bridge::kOk && !decoded)
    return "entry: a malformed input answered with tokens";
  return {};
}

// The output encoded in full, with references only where an invisible group needs one, must give
// the host the same tokens as the usual encoding.
inline std::string same_without_references(Arena& arena, std::span<const uint8_t> input,
                                           std::span<const Tok> expected) {
  bridge::Input in(arena);
  std::string_view error;
  if (!bridge::decode_input(input, arena, in, error)) return "expansion: the input does not decode";
  TokenBuf out(arena);
  ArenaVec<uint32_t> grouped(arena);
  instrument(arena, in.args.all(), in.item.all(), out, &grouped);
  bridge::OutputPlan plan;
  if (!plan.plan(arena, out.all(), in, false, error, grouped))
    return "expansion: the full encoding fails: " + std::string(error);
  std::vector<uint8_t> buf(plan.size(), 0xAB);
  plan.write(buf.data());
  TokenBuf full(arena);
  std::string message;
  if (std::string e = OutputReader(arena, in, true).read(buf, full, message); !e.empty())
    return "expansion: the shim would refuse the full encoding: " + e;
  if (full.size() != expected.size()) return "expansion: the full encoding holds other tokens";
  for (size_t i = 0; i < full.size(); ++i) {
    const Tok &a = full[i], &b = expected[i];
    if (a.kind != b.kind || a.bits != b.bits || a.span != b.span || a.len != b.len ||
        (!a.is_group() && a.text() != b.text()))
      return "expansion: the full encoding differs at token " + std::to_string(i);
  }
  return {};
}

// Whether the content of the item's body (its last brace group) appears in `out` as one run of
// the same tokens at the same spans. `item` is the item as the core received it, each token at the
// span handle of its place in the input.
inline std::string body_kept(std::span<const Tok> item, std::span<const Tok> out) {
  size_t body = SIZE_MAX;
  for (size_t i = 0; i < item.size(); i = tree_end(item, i))
    if (item[i].is_group(Delim::Brace)) body = i;
  if (body == SIZE_MAX || item[body].group_size() == 0) return {};
  std::span<const Tok> content = item.subspan(body + 1, item[body].group_size());
  if (content[0].is_punct('#') && content.size() > 1 && content[1].is_punct('!')) return {};
  auto same = [](const Tok& a, const Tok& b) {
    return a.kind == b.kind && a.bits == b.bits && a.span == b.span && a.len == b.len &&
           (a.is_group() || a.text() == b.text());
  };
  for (size_t i = 0; i + content.size() <= out.size(); ++i) {
    if (out[i].span != content[0].span) continue;
    size_t k = 0;
    while (k < content.size() && same(out[i + k], content[k])) ++k;
    if (k == content.size()) return {};
    return "expansion: the body is not kept: its token " + std::to_string(k) + " differs";
  }
  return "expansion: the body is not in the output";
}

inline std::string check_expand(std::string_view src) {
  // The host's token texts are UTF-8: source files are.
  if (!bridge::valid_utf8(reinterpret_cast<const uint8_t*>(src.data()), src.size())) return {};
  Arena arena;
  TokenBuf toks(arena);
  if (!lex(src, toks, arena)) return {};
  std::span<const Tok> args, item;
  split_attribute(toks.all(), args, item);
  ArenaVec<uint8_t> input = bridge::encode_input(args, item, 0, arena);
  TokenBuf out(arena);
  std::string message;
  if (std::string e = check_call(arena, input, true, out, message); !e.empty()) return e;
  if (!message.empty()) return "expansion: an internal error: " + message;
  if (!whole_trees(out.all())) return "expansion: the output does not form whole trees";
  if (std::string e = same_without_references(arena, input, out.all()); !e.empty()) return e;
  std::string printed = to_string(out.all());
  TokenBuf again(arena);
  if (std::string e = relex(printed, arena, again); !e.empty())
    return "expansion: the output does not lex back (" + e + "): " + excerpt(printed);
  if (shape(out.all(), false) != shape(again.all(), false))
    return "expansion: the output lexes back to other tokens: " + excerpt(printed);
  // A function that parses whole is rewritten into items that parse whole too.
  // As the core reads it: as edition 2021's, else as 2015's (trait methods included).
  Parser item_parser(arena, Cursor(item));
  const ast::Node* fn = item_parser.parse_fn();
  bool precise = fn && item_parser.cursor().eof();
  bool old_edition = false;
  if (!fn) {
    Parser old(arena, Cursor(item));
    old.read_as_edition_2015_item();
    fn = old.parse_fn();
    precise = fn && old.cursor().eof();
    old_edition = fn != nullptr;
  }
  // (Output of an item read as 2015's mixes the user's 2015 tokens with the attribute's own,
  // which the compiler reads as 2021's: no one edition of this parser reads it all.)
  if (precise && !old_edition) {
    Parser out_parser(arena, Cursor(out.all()));
    if (!out_parser.parse_file())
      return "expansion: a function that parses expands to items that do not (" +
             out_parser.error().msgs.front().text + "): " + excerpt(printed);
  }
  // The user's statements run unchanged: an instrumented function holds its body's content, at
  // its spans, as one run of tokens. Async wrappers are rewritten and inner attributes move, so
  // they are left out, and so are impl blocks and traits, whose methods are each a body.
  bool instrumented = false;
  for (const Tok& t : out.all()) instrumented |= t.is_ident("__vesper_attr_span");
  if (instrumented && !is_block_item(item) && !(precise && expand::AsyncInfo::from_fn(arena, fn))) {
    bridge::Input in(arena);
    std::string_view error;
    if (!bridge::decode_input(input, arena, in, error))
      return "expansion: the input does not decode";
    if (std::string e = body_kept(in.item.all(), out.all()); !e.empty()) return e;
  }
  return {};
}

// Wire ------------------------------------------------------------------------------------------

inline std::string check_wire(std::span<const uint8_t> bytes) {
  Arena arena;
  TokenBuf out(arena);
  std::string message;
  if (std::string e = check_call(arena, bytes, false, out, message); !e.empty()) return e;
  // What decodes encodes back to the very same bytes: the decoder dropped or invented nothing.
  bridge::Input in(arena);
  std::string_view error;
  if (bridge::decode_input(bytes, arena, in, error)) {
    auto again = bridge::encode_input(in.args.all(), in.item.all(), in.flags, arena);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()))
      return "wire: a decoded input encodes to other bytes";
  } else if (error.empty()) {
    return "wire: a refused input without a message";
  }
  return {};
}

}  // namespace vi::fuzz
