// The span expression of an instrumented body: the parameter records (which identifier is recorded
// under which name, and how), the `skip(...)` check, field selection, the renaming of custom field
// values, and the `::vesper::span!(...)` invocation itself. Used by gen_block.
#pragma once

#include <span>
#include <vector>

#include "attr/args.h"
#include "expand/params.h"
#include "platform/syntax/node.h"
#include "platform/token/token.h"

namespace vi::expand {

// One identifier bound by a parameter. `recorded` is the field name (and what `skip(...)` and
// custom field names are matched against); `variable` is what the function binds and the field's
// value uses.
struct ParamRecord {
  Tok recorded;
  Tok variable;
  RecordType record_type;
  // The parameter carries a `#[cfg(...)]`: it may not exist once the compiler has evaluated the
  // condition, so it gets no field (a field would name a variable that is gone); `skip(...)` still
  // accepts its name.
  bool conditional = false;
};

// The records of the signature's parameter group (a Paren Group of SelfParam / Param / Variadic /
// `,`), in parameter order. A receiver is recorded as `self` by debug, at the span of its `self`
// token. With `impl_self_type`, an identifier `_self` is recorded under the name `self`. Only reads
// `params`.
void param_records(const ast::Node* params, const ast::Node* impl_self_type,
                   ArenaVec<ParamRecord>& out);

// The first token of an attribute's content (`cfg` of `#[cfg(test)]`), or null.
const Tok* attr_first_token(const ast::Node* attr);

// True when a parameter (a SelfParam or Param node) carries `#[cfg(...)]`.
bool has_cfg_attr(const ast::Node* param);

// The pieces of the span expression that gen_block computed once for the whole body.
struct SpanParts {
  std::span<const Tok> target;  // `module_path!()` or the explicit target
  std::span<const Tok> level;   // the span's level
  std::span<const Tok> name;    // the span name
};

// Appends the span expression: `::vesper::span!(target: .., parent: .., level, name, fields..)`,
// or, when a `skip(...)` name is no recorded parameter, `compile_error!(..)` at the first such name
// in the order written. Rewrites the custom field values of `args` in place. Returns true when a
// field records a parameter whose variable starts with an underscore (`_cx`): the field's value
// uses it, which clippy's `used_underscore_binding` would report as the user's use.
bool span_expression(Arena& a, std::span<const ParamRecord> records, attr::InstrumentArgs& args,
                     const SpanParts& parts, const ast::Node* impl_self_type, TokenBuf& out);

}  // namespace vi::expand
