// Items, attributes, visibility, paths, generics and types.
#include "platform/syntax/parser.h"

namespace vi {

bool Parser::outer_attrs() { return true; }
bool Parser::inner_attrs() { return true; }
bool Parser::attr() { return fail_here("attributes are not parsed yet"); }
bool Parser::meta() { return fail_here("attributes are not parsed yet"); }
bool Parser::vis() { return true; }
bool Parser::path(bool) { return fail_here("paths are not parsed yet"); }
bool Parser::path_segment(bool) { return fail_here("paths are not parsed yet"); }
bool Parser::generic_args() { return fail_here("generics are not parsed yet"); }
bool Parser::generic_params() { return fail_here("generics are not parsed yet"); }
bool Parser::where_clause() { return fail_here("generics are not parsed yet"); }
bool Parser::bounds() { return fail_here("bounds are not parsed yet"); }
bool Parser::lifetime() { return fail_here("lifetimes are not parsed yet"); }
bool Parser::file() { return fail_here("items are not parsed yet"); }
bool Parser::item() { return fail_here("items are not parsed yet"); }
bool Parser::fn_item(size_t) { return fail_here("items are not parsed yet"); }
bool Parser::sig() { return fail_here("signatures are not parsed yet"); }
bool Parser::type(bool) { return fail_here("types are not parsed yet"); }

}  // namespace vi
