// Instrumented bodies: gen_block computes the span's name, level and target, the follows-from loop,
// the span expression (span.cc) and the events, then wraps the body in one of eight forms:
// synchronous (create and enter the span when its level is enabled, run the body inside) or
// asynchronous (attach the span to the body's future), each without events, with the return-value
// event, with the error event, or with both.
#include "expand/gen_block.h"

#include "expand/span.h"
#include "platform/quote/quote.h"

namespace vi::expand {

namespace {

// Everything a body form interpolates.
struct BodyParts {
  Piece block;                   // the body, one brace group
  SpanId body_span;              // the body's span: the form's own tokens carry it
  std::span<const Tok> span;     // the span expression (or the skip error)
  std::span<const Tok> level;    // the span's level
  std::span<const Tok> follows;  // the follows-from loop, possibly empty
  std::span<const Tok> err;      // the error event, empty when there is none
  std::span<const Tok> ret;      // the return-value event, empty when there is none
  bool has_err = false;
  bool has_ret = false;
  SpanId err_span = kCallSite;     // the `err` keyword
  bool underscore_fields = false;  // a field's value uses an `_name` parameter
  bool opaque_return = false;      // the function returns `impl Trait`
};

// Before the statement that creates the span when one of its fields records an `_name` parameter:
// the use is the attribute's, not the user's, and it is not the user's block that is allowed.
void underscore_allowance(const BodyParts& p, TokenBuf& out) {
  static const Template kAllow("#[allow(clippy::used_underscore_binding)]");
  if (p.underscore_fields) kAllow.emit(out, kCallSite);
}

// The events name the value that the body form binds (`__vesper_attr_error`, `__vesper_attr_value`:
// names of the attribute's own, since a plain `e` or `x` would be a pattern matching a constant, a
// static or a unit struct of that name where the function is), so that name carries the span of the
// binding: the body span. It is the call site for ordinary functions; for the async block of a
// wrapper it is the block's own span, whose hygiene differs from the call site's when a declarative
// macro wrote the attribute and its caller wrote the block. The value goes to the event through a
// recorder whose helper's bound says what the value lacks; the helper's call carries the span of
// the `err` or `ret` keyword, and so that is where the compiler reports a value it cannot record.
void recorded_value(std::string_view helper, SpanId at, const Tok& value, TokenBuf& out) {
  static const Template kHelper("::vesper::__private::$0()");
  static const Template kRecord(".record(&$0)");
  kHelper.emit(out, at, {Piece(Tok::ident(helper, at))});
  kRecord.emit(out, kCallSite, {Piece(value)});
}

void error_event(const attr::EventArgs& opts, std::span<const Tok> target, SpanId binding,
                 TokenBuf& out) {
  static const Template kEvent("::vesper::event!(target: $0, $1, error = $2)");
  auto level = [&](TokenBuf& o) { opts.level_or(attr::Level::error()).to_tokens(o); };
  auto value = [&](TokenBuf& o) {
    recorded_value(opts.mode == attr::FormatMode::Debug ? "debug_error" : "display_error",
                   opts.span, Tok::ident("__vesper_attr_error", binding), o);
  };
  kEvent.emit(out, kCallSite, {Piece(target), Piece(level), Piece(value)});
}

void return_event(const attr::EventArgs& opts, const attr::Level& span_level,
                  std::span<const Tok> target, SpanId binding, TokenBuf& out) {
  static const Template kEvent("::vesper::event!(target: $0, $1, return = $2)");
  auto level = [&](TokenBuf& o) { opts.level_or(span_level).to_tokens(o); };
  auto value = [&](TokenBuf& o) {
    recorded_value(opts.mode == attr::FormatMode::Display ? "display_return" : "debug_return",
                   opts.span, Tok::ident("__vesper_attr_value", binding), o);
  };
  kEvent.emit(out, kCallSite, {Piece(target), Piece(level), Piece(value)});
}

// `::vesper::__private::err_result()`, which takes the body's value to the `match` on `Ok` and
// `Err` and the `match`'s value back as the body's type; its bound reports a body that is no
// `Result`, once, at the `err` keyword (a `match` of its own on such a value would report a
// mismatch at the attribute, and one more for the value it makes).
void err_results(SpanId err_span, TokenBuf& out) {
  static const Template kResults("::vesper::__private::err_result()");
  kResults.emit(out, err_span);
}

// Creates and enters the span only when its level is enabled; the guard lives to the end of the
// enclosing block.
void sync_prelude(const BodyParts& p, TokenBuf& out) {
  static const Template kPrelude(
      "let __vesper_attr_span;"
      "let __vesper_attr_guard; "
      "$3 "
      "if ::vesper::level_enabled!($0) || ::vesper::if_log_enabled!($0, { true } else { false }) {"
      "  __vesper_attr_span = $1;"
      "  $2"
      "  __vesper_attr_guard = __vesper_attr_span.enter();"
      "}");
  auto allow = [&](TokenBuf& o) { underscore_allowance(p, o); };
  kPrelude.emit(out, kCallSite, {Piece(p.level), Piece(p.span), Piece(p.follows), Piece(allow)});
}

void sync_body(const BodyParts& p, TokenBuf& out) {
  auto prelude = [&](TokenBuf& o) { sync_prelude(p, o); };
  if (!p.has_err && !p.has_ret) {
    // No lint attributes around the user's block: a `warn` there would lower a lint the user
    // denied, and an `allow` of one the user forbade is an error.
    static const Template kPlain(
        "{"
        "  $0"
        "  $1"
        "}");
    return kPlain.emit(out, p.body_span, {Piece(prelude), Piece(p.block)});
  }
  auto results = [&](TokenBuf& o) { err_results(p.err_span, o); };
  // The body runs as a closure, so that its `return`s and `?`s yield the value the events look at.
  // The closure is not `move`: it captures each place the way the body uses it (a field assigned
  // through `self` is the caller's field, not a copy), and it is called as `FnOnce`, so that moves
  // and borrows returned through a captured `&mut` work as in the function itself. The `match`
  // names the framework's re-exports of `Ok` and `Err`: the crate may have items of those names (a
  // function `Ok`, a glob import of its own enum's variants) where the function is.
  if (!p.has_err) {
    // From edition 2024 on, the hidden type of an `impl Trait` whose body only diverges is `!`, and
    // clippy calls the closure's call a diverging sub-expression of the `let`. Where nothing but
    // `impl Trait` is known of the type, the `let` allows that (and so does the body in it).
    static const Template kAllow("#[allow(clippy::diverging_sub_expression)]");
    auto allow = [&](TokenBuf& o) {
      if (p.opaque_return) kAllow.emit(o, kCallSite);
    };
    static const Template kRet(
        "$0 "
        "$3 let __vesper_attr_value = ::vesper::__private::call_once(|| $1);"
        "$2;"
        "__vesper_attr_value");
    return kRet.emit(out, p.body_span,
                     {Piece(prelude), Piece(p.block), Piece(p.ret), Piece(allow)});
  }
  if (!p.has_ret) {
    static const Template kErr(
        "$0 "
        "let __vesper_attr_results = $3;"
        "__vesper_attr_results.back(match __vesper_attr_results.of("
        "  ::vesper::__private::call_once(|| $1)) {"
        "  ::vesper::__private::Ok(__vesper_attr_value) =>"
        "    ::vesper::__private::Ok(__vesper_attr_value),"
        "  ::vesper::__private::Err(__vesper_attr_error) => {"
        "    $2;"
        "    ::vesper::__private::Err(__vesper_attr_error)"
        "  }"
        "})");
    return kErr.emit(out, p.body_span,
                     {Piece(prelude), Piece(p.block), Piece(p.err), Piece(results)});
  }
  static const Template kBoth(
      "$0 "
      "let __vesper_attr_results = $4;"
      "__vesper_attr_results.back(match __vesper_attr_results.of("
      "  ::vesper::__private::call_once(|| $1)) {"
      "  ::vesper::__private::Ok(__vesper_attr_value) => {"
      "    $2;"
      "    ::vesper::__private::Ok(__vesper_attr_value)"
      "  },"
      "  ::vesper::__private::Err(__vesper_attr_error) => {"
      "    $3;"
      "    ::vesper::__private::Err(__vesper_attr_error)"
      "  }"
      "})");
  kBoth.emit(out, p.body_span,
             {Piece(prelude), Piece(p.block), Piece(p.ret), Piece(p.err), Piece(results)});
}

// The body's future; with events, the body runs as an inner future awaited inside the outer one, so
// that the events happen inside the instrumented future.
void async_future(const BodyParts& p, TokenBuf& out) {
  auto results = [&](TokenBuf& o) { err_results(p.err_span, o); };
  if (!p.has_err && !p.has_ret) {
    static const Template kPlain("async move $0");
    return kPlain.emit(out, p.body_span, {Piece(p.block)});
  }
  if (!p.has_err) {
    static const Template kRet(
        "async move {"
        "  let __vesper_attr_value = async move $0.await;"
        "  $1;"
        "  __vesper_attr_value"
        "}");
    return kRet.emit(out, p.body_span, {Piece(p.block), Piece(p.ret)});
  }
  if (!p.has_ret) {
    static const Template kErr(
        "async move {"
        "  let __vesper_attr_results = $2;"
        "  __vesper_attr_results.back(match __vesper_attr_results.of(async move $0.await) {"
        "    ::vesper::__private::Ok(__vesper_attr_value) =>"
        "      ::vesper::__private::Ok(__vesper_attr_value),"
        "    ::vesper::__private::Err(__vesper_attr_error) => {"
        "      $1;"
        "      ::vesper::__private::Err(__vesper_attr_error)"
        "    }"
        "  })"
        "}");
    return kErr.emit(out, p.body_span, {Piece(p.block), Piece(p.err), Piece(results)});
  }
  static const Template kBoth(
      "async move {"
      "  let __vesper_attr_results = $3;"
      "  let __match_scrutinee = __vesper_attr_results.of(async move $0.await);"
      "  __vesper_attr_results.back(match __match_scrutinee {"
      "    ::vesper::__private::Ok(__vesper_attr_value) => {"
      "      $1;"
      "      ::vesper::__private::Ok(__vesper_attr_value)"
      "    },"
      "    ::vesper::__private::Err(__vesper_attr_error) => {"
      "      $2;"
      "      ::vesper::__private::Err(__vesper_attr_error)"
      "    }"
      "  })"
      "}");
  kBoth.emit(out, p.body_span, {Piece(p.block), Piece(p.ret), Piece(p.err), Piece(results)});
}

// The span is created before the future; a disabled span leaves the future uninstrumented.
void async_body(const BodyParts& p, TokenBuf& out) {
  static const Template kAsync(
      "$3 "
      "let __vesper_attr_span = $0;"
      "let __vesper_instrument_future = $1;"
      "if !__vesper_attr_span.is_disabled() {"
      "  $2"
      "  ::vesper::Instrument::instrument(__vesper_instrument_future, __vesper_attr_span).await"
      "} else {"
      "  __vesper_instrument_future.await"
      "}");
  auto future = [&](TokenBuf& o) { async_future(p, o); };
  auto allow = [&](TokenBuf& o) { underscore_allowance(p, o); };
  kAsync.emit(out, kCallSite, {Piece(p.span), Piece(future), Piece(p.follows), Piece(allow)});
}

}  // namespace

void gen_block(Arena& a, std::span<const Tok> block, const ast::Node* params, bool is_async,
               attr::InstrumentArgs args, std::string_view function_name,
               const ast::Node* impl_self_type, TokenBuf& out) {
  const SpanId body_span = block.empty() ? kCallSite : block[0].span;
  gen_block(a, body_span, Piece(block), params, is_async, std::move(args), function_name,
            impl_self_type, out);
}

void gen_block(Arena& a, SpanId body_span, const Piece& block, const ast::Node* params,
               bool is_async, attr::InstrumentArgs args, std::string_view function_name,
               const ast::Node* impl_self_type, TokenBuf& out) {
  // The span name: the `name` argument as written, or the function's name.
  TokenBuf name(a);
  if (args.name)
    args.name->to_tokens(name);
  else
    name.push(lit_str(a, function_name, kCallSite));

  const attr::Level level = args.get_level();
  TokenBuf level_toks(a);
  level.to_tokens(level_toks);

  TokenBuf follows(a);
  if (args.follows_from) {
    // A binding of the attribute's own name: a constant named `cause` would make `cause` a pattern.
    static const Template kFollows(
        "for __vesper_attr_cause in $0 { __vesper_attr_span.follows_from(__vesper_attr_cause); }");
    kFollows.emit(follows, kCallSite,
                  {Piece([&](TokenBuf& o) { ast::print(args.follows_from, o); })});
  }

  TokenBuf target(a);
  args.target_tokens(target);

  ArenaVec<ParamRecord> records(a);
  param_records(params, impl_self_type, records);
  TokenBuf span(a);
  const bool underscore_fields = span_expression(
      a, records, args, {target.all(), level_toks.all(), name.all()}, impl_self_type, span);

  TokenBuf err(a);
  if (args.err_options) error_event(*args.err_options, target.all(), body_span, err);
  TokenBuf ret(a);
  if (args.ret_options) return_event(*args.ret_options, level, target.all(), body_span, ret);

  BodyParts parts{block,
                  body_span,
                  span.all(),
                  level_toks.all(),
                  follows.all(),
                  err.all(),
                  ret.all(),
                  args.err_options.has_value(),
                  args.ret_options.has_value(),
                  args.err_options ? args.err_options->span : kCallSite,
                  underscore_fields,
                  args.opaque_return};
  if (is_async)
    async_body(parts, out);
  else
    sync_body(parts, out);
}

}  // namespace vi::expand
