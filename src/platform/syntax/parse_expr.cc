// Statements, expressions, blocks and patterns.
#include "platform/syntax/parser.h"

namespace vi {

bool Parser::block() { return fail_here("blocks are not parsed yet"); }
bool Parser::pat() { return fail_here("patterns are not parsed yet"); }
bool Parser::pat_no_top_alt() { return fail_here("patterns are not parsed yet"); }
bool Parser::stmt() { return fail_here("statements are not parsed yet"); }
bool Parser::expr() { return fail_here("expressions are not parsed yet"); }
bool Parser::expr_no_struct() { return fail_here("expressions are not parsed yet"); }

}  // namespace vi
