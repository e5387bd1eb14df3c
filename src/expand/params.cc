// Parameter analysis: record types of parameter types and the identifiers bound by patterns.
#include "expand/params.h"

#include "platform/syntax/views.h"

namespace vi::expand {

using ast::K;
using ast::Node;

namespace {

// The last PathSegment of a Path node, or null.
const Node* last_segment(const Node* path) {
  const Node* last = nullptr;
  for (const Node* c : path->children())
    if (c->is(K::PathSegment)) last = c;
  return last;
}

// The first child of `n` in the type category (the element of a RefType), or null.
const Node* type_child(const Node* n) {
  for (const Node* c : n->children())
    if (ast::is_type(c->kind)) return c;
  return nullptr;
}

const Node* pat_child(const Node* n) {
  for (const Node* c : n->children())
    if (ast::is_pat(c->kind)) return c;
  return nullptr;
}

bool is_by_value_name(std::string_view s) {
  for (std::string_view name : BY_VALUE_TYPE_NAMES)
    if (name == s) return true;
  return false;
}

// The elements of a tuple or tuple-struct pattern: the patterns inside its parenthesis group.
void tuple_elements(const Node* group, ArenaVec<ParamName>& out) {
  for (const Node* c : group->children())
    if (ast::is_pat(c->kind)) param_names(c, RecordType::ByDebug, out);
}

}  // namespace

RecordType RecordType::parse_from_ty(const ast::Node* ty) {
  // Iterative over reference layers: `&&&T` is a chain of RefTypes.
  while (ty) {
    if (ty->is(K::RefType)) {
      ty = type_child(ty);
      continue;
    }
    if (!ty->is(K::PathType) || ty->n == 0 || !ty->kids[0]->is(K::Path)) return ByDebug;
    const Node* seg = last_segment(ty->kids[0]);
    if (!seg || seg->n == 0 || !seg->kids[0]->is_leaf()) return ByDebug;
    return is_by_value_name(seg->kids[0]->tok.text()) ? ByValue : ByDebug;
  }
  return ByDebug;
}

void param_names(const ast::Node* pat, RecordType record_type, ArenaVec<ParamName>& out) {
  // Reference patterns pass the parameter's record type through; follow them without recursing.
  while (pat && pat->is(K::RefPat)) pat = pat_child(pat);
  if (!pat) return;
  switch (pat->kind) {
    case K::IdentPat:
      // A subpattern after `@` is not looked into.
      if (const Node* id = ast::view::IdentPat(pat).name()) out.push_back({id->tok, record_type});
      return;
    case K::StructPat:
      if (const Node* fields = pat->find_group(Delim::Brace)) {
        for (const Node* f : fields->children()) {
          if (!f->is(K::FieldPat)) continue;
          // `name: pat` yields what `pat` binds, never `name`; a shorthand field is an IdentPat.
          const Node* sub = nullptr;
          for (const Node* c : f->children())
            if (ast::is_pat(c->kind)) sub = c;
          if (sub) param_names(sub, RecordType::ByDebug, out);
        }
      }
      return;
    case K::TuplePat:
      if (const Node* g = pat->find_group(Delim::Paren)) tuple_elements(g, out);
      return;
    case K::TupleStructPat:
      if (const Node* g = pat->find_group(Delim::Paren)) tuple_elements(g, out);
      return;
    default:
      return;
  }
}

bool is_scalar_type(const Node* ty) {
  static constexpr std::string_view kScalars[] = {"bool", "char", "u8",    "i8",   "u16",  "i16",
                                                  "u32",  "i32",  "u64",   "i64",  "u128", "i128",
                                                  "f32",  "f64",  "usize", "isize"};
  if (!ty || !ty->is(K::PathType) || ty->n != 1 || !ty->kids[0]->is(K::Path)) return false;
  const Node* path = ty->kids[0];
  if (path->n != 1 || !path->kids[0]->is(K::PathSegment)) return false;
  const Node* seg = path->kids[0];
  if (seg->n != 1 || !seg->kids[0]->is_leaf()) return false;
  for (std::string_view s : kScalars)
    if (seg->kids[0]->tok.is_ident(s)) return true;
  return false;
}

}  // namespace vi::expand
