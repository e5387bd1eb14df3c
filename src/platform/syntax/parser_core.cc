// The parser's building blocks: cursor tests, error placement, lookahead messages, keywords, raw
// groups and the public entry points.
#include "platform/syntax/parser.h"

namespace vi {

// Tests on the cursor only look at tokens, while the parser's methods consume them and build nodes
// in `b_`. A production that fails returns false, and the entry points turn that into null after
// truncating the builder to the mark they took at the start. On success they pop the finished node
// and return it.
bool Cursor::is_op(std::string_view op) const {
  for (size_t i = 0; i < op.size(); ++i) {
    const Tok* t = raw_peek(uint32_t(i));
    if (!t || !t->is_punct(op[i])) return false;
    // Each character but the last must be joint to the next, so `- >` is not `->`. The last is not
    // tested: `=` also matches the start of `==`.
    if (i + 1 < op.size() && !t->joint()) return false;
  }
  return true;
}

ParseError Cursor::error(std::string_view msg) const {
  if (eof()) return ParseError(end_span, "unexpected end of input, " + std::string(msg));
  return ParseError(here(), std::string(msg));
}

ParseError Lookahead::error() const {
  std::string msg;
  switch (tested_.size()) {
    case 0:
      msg = "unexpected token";
      break;
    case 1:
      msg = "expected " + std::string(tested_[0]);
      break;
    case 2:
      msg = "expected " + std::string(tested_[0]) + " or " + std::string(tested_[1]);
      break;
    default:
      msg = "expected one of: ";
      for (size_t i = 0; i < tested_.size(); ++i) {
        if (i) msg += ", ";
        msg += tested_[i];
      }
  }
  // Without this case the cursor would join two messages into "unexpected end of input, unexpected
  // token".
  if (tested_.empty() && c_.eof()) return ParseError(c_.end_span, "unexpected end of input");
  return c_.error(msg);
}

bool Parser::eat_op(std::string_view op) {
  if (!c_.is_op(op)) return false;
  // The whole operator has matched by now, so a failed test consumes nothing.
  for (size_t i = 0; i < op.size(); ++i) leaf();
  return true;
}

bool Parser::expect_ident(std::string_view s) {
  if (eat_ident(s)) return true;
  return fail_here("expected `" + std::string(s) + "`");
}

bool Parser::expect_punct(char ch) {
  if (eat_punct(ch)) return true;
  return fail_here(std::string("expected `") + ch + "`");
}

bool Parser::expect_op(std::string_view op) {
  if (eat_op(op)) return true;
  return fail_here("expected `" + std::string(op) + "`");
}

bool Parser::raw_group() {
  // Iterative: macro arguments can nest far deeper than the grammar ever recurses.
  struct Frame {
    Tok tok;
    size_t mark;
    uint32_t end;
  };
  std::vector<Frame> open;
  const Tok* ts = c_.toks;
  uint32_t p = c_.pos;
  const uint32_t stop = c_.next(p);
  while (true) {
    // Several groups can end at one index: in `((a))` both have end 3. Closing comes before the
    // stop test, or the outermost group would stay unfinished.
    while (!open.empty() && p == open.back().end) {
      b_.finish_group(open.back().tok, open.back().mark, ast::Node::kRaw);
      open.pop_back();
    }
    if (p >= stop) break;
    const Tok& t = ts[p];
    if (t.is_group()) {
      if (open.size() >= kMaxDepth) {
        // A copy moved to `p` places the error at the group that is too deep, not at the outermost
        // one.
        Cursor at = c_;
        at.pos = p;
        return fail(at.error("this code is nested too deeply to parse"));
      }
      // The mark is taken before any content is built, so finishing the group can gather all that
      // follows it.
      open.push_back({t, b_.mark(), p + 1 + t.group_size()});
    } else {
      b_.leaf(t);
    }
    ++p;
  }
  c_.pos = stop;
  return true;
}

ast::Node* Parser::run(bool (Parser::*production)()) {
  size_t m = b_.mark();
  if (!(this->*production)()) {
    b_.truncate(m);
    return nullptr;
  }
  ast::Node* n = b_.pop();
  b_.truncate(m);
  return n;
}

ast::Node* Parser::parse_file() { return run(&Parser::file); }
ast::Node* Parser::parse_item() { return run(&Parser::item); }
ast::Node* Parser::parse_expr() { return run(&Parser::expr); }
ast::Node* Parser::parse_pat() { return run(&Parser::pat); }
ast::Node* Parser::parse_stmt() { return run(&Parser::stmt); }
ast::Node* Parser::parse_block() { return run(&Parser::block); }
ast::Node* Parser::parse_sig() { return run(&Parser::sig); }
ast::Node* Parser::parse_type() {
  size_t m = b_.mark();
  if (!type(true)) {
    b_.truncate(m);
    return nullptr;
  }
  ast::Node* n = b_.pop();
  b_.truncate(m);
  return n;
}
ast::Node* Parser::parse_path() {
  size_t m = b_.mark();
  if (!path(false)) {
    b_.truncate(m);
    return nullptr;
  }
  ast::Node* n = b_.pop();
  b_.truncate(m);
  return n;
}
ast::Node* Parser::parse_expr_path() {
  size_t m = b_.mark();
  if (!path(true)) {
    b_.truncate(m);
    return nullptr;
  }
  ast::Node* n = b_.pop();
  b_.truncate(m);
  return n;
}
ast::Node* Parser::parse_vis() {
  size_t m = b_.mark();
  // An absent visibility succeeds without building a node, and popping then would reach below the
  // mark.
  if (!vis() || b_.mark() == m) {
    b_.truncate(m);
    return nullptr;
  }
  ast::Node* n = b_.pop();
  b_.truncate(m);
  return n;
}
ast::Node* Parser::parse_fn() {
  size_t m = b_.mark();
  // `fn_item` gets the mark from before the attributes and visibility, since these belong to the
  // function's node.
  if (!outer_attrs() || !vis() || !fn_item(m)) {
    b_.truncate(m);
    return nullptr;
  }
  ast::Node* n = b_.pop();
  b_.truncate(m);
  return n;
}

}  // namespace vi
