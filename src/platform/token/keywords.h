// The language's reserved words by edition, read from keywords.def, and the editions themselves.
#pragma once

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
  for (const Keyword& k : kAll) n = k.word.size() > n ? k.word.size() : n;
  return n;
}();

// The table ordered by length and first character, and where each pair starts in it: a lookup
// compares a word with the one or two keywords of its length and first character only. Both are
// computed once, in keywords.cc: evaluated here, they made every unit that includes this header
// run the compiler's constant evaluator for longer than it takes to compile some of their code.
constexpr size_t bucket(size_t length, unsigned char first) { return length * 128 + first; }
extern const std::array<Keyword, std::size(kAll)> kSorted;
extern const std::array<uint8_t, bucket(kMaxLength + 1, 0) + 1> kBucketStart;

// The entry of `word` when some edition reserves it; null otherwise. The parser looks up every
// identifier it meets, so each length has its own loop, with constant bounds and comparisons.
template <size_t N = 1>
inline const Keyword* find(std::string_view word) {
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

}  // namespace keywords

// True for the words that `edition` reserves (`self`, `Self`, `super`, `crate` and `_` included):
// none of them stands where a plain identifier is expected.
inline bool is_keyword(std::string_view word, uint16_t edition = kDefaultEdition) {
  const keywords::Keyword* k = keywords::find(word);
  return k && k->since <= edition;
}

// True for a keyword of `edition` that has `flag`.
inline bool keyword_has(std::string_view word, keywords::Flag flag,
                        uint16_t edition = kDefaultEdition) {
  const keywords::Keyword* k = keywords::find(word);
  return k && k->since <= edition && (k->flags & flag);
}

}  // namespace vi
