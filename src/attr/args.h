// The attribute's arguments: the record that every code generator reads, with the values of its
// arguments (levels, event options, custom fields, skips) and the keyword tokens of its grammar.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/syntax/node.h"
#include "platform/syntax/parser.h"
#include "platform/token/token.h"

namespace vi::attr {

// Keyword tokens of the argument grammar: each matches one identifier spelled exactly so.
namespace kw {
struct Keyword {
  std::string_view word;     // e.g. "skip_all"
  std::string_view display;  // e.g. "`skip_all`", used in "expected one of: ..." messages
};
// One keyword for each VI_ARG_KEYWORD row of args.def.
#define VI_ARG_KEYWORD(alt, word) inline constexpr Keyword word{#word, "`" #word "`"};
#define VI_ARG_TOKEN(alt, display, test)
#include "attr/args.def"
#undef VI_ARG_KEYWORD
#undef VI_ARG_TOKEN
}  // namespace kw

// A verbosity level: one of the five fixed levels (levels.def), or a path written by the user.
struct Level {
  enum class Kind : uint8_t {
#define VI_LEVEL(kind, name, constant, number, rank) kind,
#include "attr/levels.def"
#undef VI_LEVEL
    Path
  };
  Kind kind = Kind::Info;
  const ast::Node* path = nullptr;  // Kind::Path: the parsed path (a K::Path node)

  static Level info() { return {}; }
  static Level error() { return {Kind::Error, nullptr}; }
  // `::vesper::Level::INFO` and its siblings at the call site; a path level as written.
  void to_tokens(TokenBuf& out) const;
  bool operator==(const Level&) const = default;
};

enum class FormatMode : uint8_t { Default, Display, Debug };

// The options of one `err` or `ret` argument.
struct EventArgs {
  std::optional<Level> level;
  FormatMode mode = FormatMode::Default;
  SpanId span = kCallSite;  // the `err` or `ret` keyword: where an error about the value points

  Level level_or(Level default_level) const { return level ? *level : default_level; }
};

// A string literal or an identifier, re-emitted as the one token it was read as.
struct LitStrOrIdent {
  enum class Kind : uint8_t { LitStr, Ident };
  Kind kind = Kind::LitStr;
  Tok tok;
  void to_tokens(TokenBuf& out) const { out.push(tok); }
};

// `K = <string literal or identifier>` (`name = ...`, `target = ...`). Only the value is kept.
template <const kw::Keyword& K>
struct StrArg {
  LitStrOrIdent value;
};

// `K = <expression>` (`parent = ...`, `follows_from = ...`).
template <const kw::Keyword& K>
struct ExprArg {
  ast::Node* value = nullptr;
};

enum class FieldKind : uint8_t { Value, Debug, Display };

struct FieldName {
  enum class Kind : uint8_t { Dotted, Braced };
  Kind kind = Kind::Dotted;
  std::vector<Tok> dotted;      // Dotted: identifiers and `.` tokens, as written
  ast::Node* braced = nullptr;  // Braced: the expression written inside the braces
  Tok brace_tok;                // Braced: the source brace group token
  // Dotted names: the first and last identifiers.
  const Tok& first_ident() const { return dotted.front(); }
  const Tok& last_ident() const { return dotted.back(); }
  // The name as written (a braced one in its braces).
  void to_tokens(TokenBuf& out) const;
};

struct Field {
  FieldName name;
  ast::Node* value =
      nullptr;  // null when written without `= ...`; rewritten in place by the renamer
  FieldKind kind = FieldKind::Value;
};

// The `fields(...)` list, with the comma written after each field (when there was one).
struct Fields {
  std::vector<Field> items;
  std::vector<std::optional<Tok>> commas;  // commas[i]: the comma after items[i]
  // Each field as written, in the span macro's syntax, followed by its own source comma. (The
  // expansion records the values through helpers of its own: span.cc.)
  void to_tokens(TokenBuf& out) const;
};

// The `skip(...)` set: identifiers compared by text; kept in written order (so output is
// deterministic).
struct Skips {
  std::vector<Tok> idents;
  bool contains(std::string_view text) const;
  bool empty() const { return idents.empty(); }
};

// The parsed arguments of one use of the attribute.
struct InstrumentArgs {
  std::optional<Level> level;
  std::optional<LitStrOrIdent> name;
  SpanId name_at = kCallSite;  // where `name` was given: its keyword, or the positional literal
  std::optional<LitStrOrIdent> target;
  ast::Node* parent = nullptr;        // expression, or null when absent
  ast::Node* follows_from = nullptr;  // expression, or null when absent
  Skips skips;
  bool skip_all = false;
  std::optional<Fields> fields;
  std::optional<EventArgs> err_options;
  std::optional<EventArgs> ret_options;
  std::vector<ParseError> unrecognized_input;
  // Not an argument: how the host reads the output. True where the function's braces must be the
  // call site's rather than the user's (under clippy: see the function shell).
  bool body_at_call_site = false;
  // Not an argument either: the function returns `impl Trait`, whose hidden type is `!` when the
  // body only diverges, from edition 2024 on.
  bool opaque_return = false;

  // The span's level: `level`, or INFO.
  Level get_level() const { return level ? *level : Level::info(); }
  // The explicit target's token, or `module_path!()` at the call site.
  void target_tokens(TokenBuf& out) const;
  // The warning block for unrecognised input: always one brace group (`{}` when there is none).
  void warnings(Arena& a, TokenBuf& out) const;
  // A deep copy (expressions and paths copied into `a`).
  InstrumentArgs deep_copy(Arena& a) const;
};

// Parses the attribute's whole argument stream.
std::optional<InstrumentArgs> parse_args(Arena& a, std::span<const Tok> args, ParseError& err);

}  // namespace vi::attr
