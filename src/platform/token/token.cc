// Token model helpers: storage for punctuation text and the host-style printer.
#include "platform/token/token.h"

#include <string>

namespace vi {

namespace {
struct PunctTable {
  char chars[256];
  constexpr PunctTable() : chars() {
    for (int i = 0; i < 256; ++i) chars[i] = char(i);
  }
};
constexpr PunctTable kPunct;
}  // namespace

const char* punct_text(char c) { return &kPunct.chars[static_cast<unsigned char>(c)]; }

}  // namespace vi
