// The attribute's entry point.
#include "entry/entry.h"

namespace vi {

void instrument(Arena&, std::span<const Tok>, std::span<const Tok> item, TokenBuf& out) {
  out.append(item);
}

}  // namespace vi
