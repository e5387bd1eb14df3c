// The language's reserved words by edition, read from keywords.def, and the editions themselves.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace vi {

// An edition of the language, named by its year: 2015, 2018, 2021 or 2024.
inline constexpr uint16_t kEditions[] = {2015, 2018, 2021, 2024};
// The edition of text whose edition nobody tells: the core's own templates and tests.
inline constexpr uint16_t kDefaultEdition = 2021;

// "2015", "2018", "2021" or "2024" as a year; 0 for anything else.
constexpr uint16_t parse_edition(std::string_view s) {
  for (uint16_t e : kEditions)
    if (s.size() == 4 && s[0] == '0' + e / 1000 && s[1] == '0' + e / 100 % 10 &&
        s[2] == '0' + e / 10 % 10 && s[3] == '0' + e % 10)
      return e;
  return 0;
}

namespace keywords {

// The flags of keywords.def.
enum Flag : uint8_t { Path = 1, NoRaw = 2, Expr = 4, Type = 8, Tight = 16 };

struct Keyword {
  std::string_view word;
  uint16_t since;  // the first edition that reserves it
  uint8_t flags;

  bool has(Flag f) const { return flags & f; }
};

inline constexpr Keyword kAll[] = {
#define VI_KEYWORD(word, since, flags) {word, since, flags},
#include "platform/token/keywords.def"
#undef VI_KEYWORD
};

inline constexpr size_t kMaxLength = [] {
  size_t n = 0;
  for (const Keyword& k : kAll) n = std::max(n, k.word.size());
  return n;
}();

// The table ordered by length and first character, and where each pair starts in it: a lookup
// compares a word with the one or two keywords of its length and first character only.
inline constexpr auto kSorted = [] {
  std::array<Keyword, std::size(kAll)> a{};
  std::copy(std::begin(kAll), std::end(kAll), a.begin());
  std::sort(a.begin(), a.end(), [](const Keyword& x, const Keyword& y) {
    return x.word.size() != y.word.size() ? x.word.size() < y.word.size() : x.word < y.word;
  });
  return a;
}();
constexpr size_t bucket(size_t length, unsigned char first) { return length * 128 + first; }
inline constexpr auto kBucketStart = [] {
  std::array<uint8_t, bucket(kMaxLength + 1, 0) + 1> start{};
  for (size_t b = 0, i = 0; b < start.size(); ++b) {
    while (i < kSorted.size() &&
           bucket(kSorted[i].word.size(), static_cast<unsigned char>(kSorted[i].word[0])) < b)
      ++i;
    start[b] = uint8_t(i);
  }
  return start;
}();

// The entry of `word` when some edition reserves it; null otherwise. The parser looks up every
// identifier it meets, so each length has its own loop, with constant bounds and comparisons.
template <size_t N = 1>
constexpr const Keyword* find(std::string_view word) {
  if constexpr (N > kMaxLength) {
    return nullptr;
  } else {
    if (word.size() != N) return find<N + 1>(word);
    unsigned char first = static_cast<unsigned char>(word[0]);
    if (first >= 128) return nullptr;
    for (size_t i = kBucketStart[bucket(N, first)]; i < kBucketStart[bucket(N, first) + 1]; ++i) {
      bool same = true;
      for (size_t j = 1; j < N; ++j) same &= kSorted[i].word[j] == word[j];
      if (same) return &kSorted[i];
    }
    return nullptr;
  }
}

// The buckets assume ASCII words and fewer than 256 of them. (That `find` finds every word is
// checked by tests/editions/run, which tries each as a name against the compiler.)
static_assert([] {
  for (const Keyword& k : kAll)
    if (k.word.empty() || static_cast<unsigned char>(k.word[0]) >= 128) return false;
  return std::size(kAll) < 256;
}());

}  // namespace keywords

// True for the words that `edition` reserves (`self`, `Self`, `super`, `crate` and `_` included):
// none of them stands where a plain identifier is expected.
constexpr bool is_keyword(std::string_view word, uint16_t edition = kDefaultEdition) {
  const keywords::Keyword* k = keywords::find(word);
  return k && k->since <= edition;
}

// True for a keyword of `edition` that has `flag`.
constexpr bool keyword_has(std::string_view word, keywords::Flag flag,
                           uint16_t edition = kDefaultEdition) {
  const keywords::Keyword* k = keywords::find(word);
  return k && k->since <= edition && (k->flags & flag);
}

}  // namespace vi
