// libFuzzer target. The C ABI entry on arbitrary input buffers, as a broken or hostile shim could
// send them; see checks.h for what is checked.
#include <cstdio>
#include <cstdlib>

#include "tests/support/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = vi::fuzz::check_wire({data, size});
  if (!failure.empty()) {
    std::fprintf(stderr, "check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
