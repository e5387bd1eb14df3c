// The keyword tables of keywords.h, computed at compile time, once.
#include "platform/token/keywords.h"

namespace vi::keywords {
namespace {

// (An insertion sort: `<algorithm>` would cost the unit that holds this file more to parse than
// the sort costs to run.)
constexpr auto sorted = [] {
  std::array<Keyword, std::size(kAll)> a{};
  auto before = [](const Keyword& x, const Keyword& y) {
    return x.word.size() != y.word.size() ? x.word.size() < y.word.size() : x.word < y.word;
  };
  for (size_t i = 0; i < a.size(); ++i) {
    size_t j = i;
    for (; j > 0 && before(kAll[i], a[j - 1]); --j) a[j] = a[j - 1];
    a[j] = kAll[i];
  }
  return a;
}();

constexpr auto bucket_start = [] {
  std::array<uint8_t, bucket(kMaxLength + 1, 0) + 1> start{};
  for (size_t b = 0, i = 0; b < start.size(); ++b) {
    while (i < sorted.size() &&
           bucket(sorted[i].word.size(), static_cast<unsigned char>(sorted[i].word[0])) < b)
      ++i;
    start[b] = uint8_t(i);
  }
  return start;
}();

// The buckets assume ASCII words and fewer than 256 of them. (That `find` finds every word is
// checked by tests/editions/run, which tries each as a name against the compiler.)
static_assert([] {
  for (const Keyword& k : kAll)
    if (k.word.empty() || static_cast<unsigned char>(k.word[0]) >= 128) return false;
  return std::size(kAll) < 256;
}());

}  // namespace

const std::array<Keyword, std::size(kAll)> kSorted = sorted;
const std::array<uint8_t, bucket(kMaxLength + 1, 0) + 1> kBucketStart = bucket_start;

}  // namespace vi::keywords
