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

// The table ordered by length, and where each length starts in it: a lookup compares a word with
// the few keywords of its own length only.
inline constexpr auto kByLength = [] {
  std::array<Keyword, std::size(kAll)> a{};
  std::copy(std::begin(kAll), std::end(kAll), a.begin());
  std::sort(a.begin(), a.end(),
            [](const Keyword& x, const Keyword& y) { return x.word.size() < y.word.size(); });
  return a;
}();
inline constexpr auto kLengthStart = [] {
  std::array<uint8_t, kMaxLength + 2> start{};
  for (size_t len = 0, i = 0; len <= kMaxLength + 1; ++len) {
    while (i < kByLength.size() && kByLength[i].word.size() < len) ++i;
    start[len] = uint8_t(i);
  }
  return start;
}();

// The entry of `word` when some edition reserves it; null otherwise.
constexpr const Keyword* find(std::string_view word) {
  if (word.size() > kMaxLength) return nullptr;
  for (size_t i = kLengthStart[word.size()]; i < kLengthStart[word.size() + 1]; ++i)
    if (kByLength[i].word == word) return &kByLength[i];
  return nullptr;
}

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
