// Async wrappers: functions whose body was rewritten by another attribute macro into one that
// returns a boxed future (`Box::pin(async move { ... })`, a bare `async move { ... }`, or
// `Box::pin(inner(...))` with an inner `async fn`). For these the span belongs to the future, not
// to the function that only builds and returns it: `AsyncInfo::from_fn` recognises the shapes,
// `AsyncInfo::gen_async` re-emits the wrapper with the future (or the inner function) instrumented.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "attr/args.h"
#include "platform/syntax/node.h"
#include "platform/token/token.h"

namespace vi::expand {

// Which part of a wrapper's body holds the future to instrument.
struct WrapperShape {
  enum class Kind : uint8_t { AsyncBlock, InnerFunction };
  Kind kind = Kind::AsyncBlock;
  // AsyncBlock: the async block expression (a K::BlockExpr starting with `async`); `boxed` is true
  // when it was the boxing call's first argument, false when it was the body's last expression.
  const ast::Node* block_expr = nullptr;
  bool boxed = false;
  // InnerFunction: the inner `async fn` item (a K::Fn) that the boxing call calls.
  const ast::Node* inner_fn = nullptr;

  static WrapperShape async_block(const ast::Node* block_expr, bool boxed) {
    return {Kind::AsyncBlock, block_expr, boxed, nullptr};
  }
  static WrapperShape inner_function(const ast::Node* inner_fn) {
    return {Kind::InnerFunction, nullptr, false, inner_fn};
  }
};

// A recognised wrapper. Borrows from the parsed function; lives until gen_async consumed it.
struct AsyncInfo {
  const ast::Node* wrapper_fn = nullptr;    // the K::Fn examined
  const ast::Node* rewrite_stmt = nullptr;  // the top-level statement of its body that is replaced
  WrapperShape shape;
  // The inner function's concrete self type (a K::Path, copied into the arena), or null. Only ever
  // set with WrapperShape::Kind::InnerFunction.
  const ast::Node* impl_self_type = nullptr;

  // Looks at the body of a completely parsed function (a K::Fn with a Block). No result means the
  // function is no wrapper and is instrumented as usual.
  static std::optional<AsyncInfo> from_fn(Arena& a, const ast::Node* function);

  // Appends the wrapper with its future instrumented to `out`. `function_name` is the wrapper's own
  // name, the default span name in every shape. Cannot fail.
  static void gen_async(Arena& a, AsyncInfo info, attr::InstrumentArgs args,
                        std::string_view function_name, TokenBuf& out);
};

}  // namespace vi::expand
