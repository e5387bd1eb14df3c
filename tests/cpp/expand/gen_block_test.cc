// gen_block called directly with a body that has a span of its own (as the async-wrapper path
// passes it): every token that a body form writes carries the body's span, every token of the span
// prelude, the span expression, the events and the final async statements the call site, except
// the calls of the helpers that record a value, which carry the span of the user's token that
// asked for it (the parameter, `err`, `ret`); the body itself is emitted unchanged. The
// function-shell path passes call-site bodies, where the two cannot be told apart, so the golden
// expansions do not show this.
#include "expand/gen_block.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "expand_test_util.h"
#include "platform/quote/quote.h"

namespace vi::expand {
namespace {

enum class At { Body, Call, Param, Err, Ret };

// Identifiers that only one side writes (`let`, `x`, `await`, `vesper` appear on both and are not
// checked).
const std::map<std::string, At>& where_written() {
  static const std::map<std::string, At> m = {
      {"move", At::Body},
      {"async", At::Body},
      {"match", At::Body},
      {"Ok", At::Body},
      {"Err", At::Body},
      {"allow", At::Body},
      {"warn", At::Body},
      {"clippy", At::Body},
      {"suspicious_else_formatting", At::Body},
      {"call_once", At::Body},
      {"unit_arg", At::Body},
      {"__match_scrutinee", At::Body},
      {"__vesper_attr_results", At::Body},
      {"of", At::Body},
      {"back", At::Body},
      {"value_param", At::Param},
      {"err_result", At::Err},
      {"display_error", At::Err},
      {"debug_return", At::Ret},
      {"__vesper_attr_span", At::Call},
      {"__vesper_attr_guard", At::Call},
      {"__vesper_instrument_future", At::Call},
      {"if", At::Call},
      {"else", At::Call},
      {"level_enabled", At::Call},
      {"if_log_enabled", At::Call},
      {"true", At::Call},
      {"false", At::Call},
      {"enter", At::Call},
      {"is_disabled", At::Call},
      {"Instrument", At::Call},
      {"instrument", At::Call},
      {"span", At::Call},
      {"event", At::Call},
      {"target", At::Call},
      {"module_path", At::Call},
      {"return", At::Call},
      {"error", At::Call},
  };
  return m;
}

struct Form {
  const char* name;
  bool is_async, err, ret;
};

const Form kForms[] = {
    {"sync", false, false, false},    {"sync_ret", false, false, true},
    {"sync_err", false, true, false}, {"sync_err_ret", false, true, true},
    {"async", true, false, false},    {"async_ret", true, false, true},
    {"async_err", true, true, false}, {"async_err_ret", true, true, true},
};

TEST(GenBlock, FormTokensCarryTheBodySpan) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    test::Parsed sig;
    test::parse_into(sig, "fn f(a: u8)", &Parser::parse_sig);
    ASSERT_EQ(sig.error, "");
    test::Parsed body;
    test::parse_into(body, "{ 1 }", &Parser::parse_block);
    ASSERT_EQ(body.error, "");
    const SpanId body_span = body.toks[0].span;
    ASSERT_NE(body_span, kCallSite);

    // Stand-ins for the spans of `err` and `ret`: two tokens of the signature.
    const SpanId err_span = sig.toks[0].span, ret_span = sig.toks[1].span;
    ASSERT_TRUE(sig.toks[3].is_ident("a"));
    const SpanId param_span = sig.toks[3].span;
    attr::InstrumentArgs args;
    auto event_at = [](SpanId sp) {
      attr::EventArgs e;
      e.span = sp;
      return e;
    };
    if (f.err) args.err_options = event_at(err_span);
    if (f.ret) args.ret_options = event_at(ret_span);
    auto span_of = [&](At at) {
      switch (at) {
        case At::Body:
          return body_span;
        case At::Call:
          return kCallSite;
        case At::Param:
          return param_span;
        case At::Err:
          return err_span;
        case At::Ret:
          return ret_span;
      }
      return kCallSite;
    };
    TokenBuf out(sig.arena);
    gen_block(sig.arena, body.toks.all(), sig.node->find_group(Delim::Paren), f.is_async,
              std::move(args), "f", nullptr, out);

    size_t checked = 0, bodies = 0;
    for (const Tok& t : out.all()) {
      if (t.is_group()) {
        // The body once, unchanged; every other group is a template's, at the body or the call
        // site, or a helper's call.
        if (t.close == body.toks[0].close)
          ++bodies;
        else
          EXPECT_TRUE(t.span == body_span || t.span == kCallSite || t.span == param_span ||
                      t.span == err_span || t.span == ret_span)
              << body.where(t.span);
        continue;
      }
      if (t.is_literal() && t.text() == "1") {
        EXPECT_EQ(t.span, body.toks[1].span);
      }
      if (!t.is_ident()) continue;
      auto it = where_written().find(std::string(t.text()));
      if (it == where_written().end()) continue;
      ++checked;
      EXPECT_EQ(t.span, span_of(it->second)) << "`" << t.text() << "` at " << body.where(t.span);
    }
    EXPECT_EQ(bodies, 1u);
    EXPECT_GT(checked, 10u);
  }
}

}  // namespace
}  // namespace vi::expand
