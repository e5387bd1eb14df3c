// Parameter analysis: the record type of a parameter type, and the records (recorded name,
// variable, record type) that a signature's parameters give, receivers and the `_self` of an inner
// function included.
#include "expand/params.h"

#include <gtest/gtest.h>

#include <string>

#include "expand/span.h"
#include "expand_test_util.h"

namespace vi::expand {
namespace {

struct TypeCase {
  const char* ty;
  RecordType want;
};

const TypeCase kTypeCases[] = {
    {"u64", RecordType::ByValue},
    {"bool", RecordType::ByValue},
    {"String", RecordType::ByValue},
    {"std::num::NonZeroU32", RecordType::ByValue},
    {"::std::string::String", RecordType::ByValue},
    {"&str", RecordType::ByValue},
    {"&mut String", RecordType::ByValue},
    {"&'a &&bool", RecordType::ByValue},
    {"Wrapping<u8>", RecordType::ByValue},
    {"core::num::Wrapping<MyType>", RecordType::ByValue},
    {"<T as Trait>::String", RecordType::ByValue},  // only the last segment counts
    {"my::String", RecordType::ByValue},            // a user type named String
    {"Option<u32>", RecordType::ByDebug},
    {"Vec<u8>", RecordType::ByDebug},
    {"u8::Other", RecordType::ByDebug},
    {"Bool", RecordType::ByDebug},  // case-sensitive
    {"char", RecordType::ByDebug},
    {"()", RecordType::ByDebug},
    {"[u8; 4]", RecordType::ByDebug},
    {"&[u8]", RecordType::ByDebug},
    {"(u8, u8)", RecordType::ByDebug},
    {"*const u8", RecordType::ByDebug},
    {"impl Display", RecordType::ByDebug},
    {"dyn Display", RecordType::ByDebug},
    {"fn(u8) -> u8", RecordType::ByDebug},
    {"T", RecordType::ByDebug},
    {"Self", RecordType::ByDebug},
    {"(u32)", RecordType::ByDebug},  // parenthesised
    {"!", RecordType::ByDebug},
    {"_", RecordType::ByDebug},
    {"m!(u8)", RecordType::ByDebug},
};

TEST(RecordType, ParseFromTy) {
  for (const TypeCase& c : kTypeCases) {
    test::Parsed p;
    test::parse_into(p, c.ty, &Parser::parse_type);
    ASSERT_EQ(p.error, "") << c.ty;
    EXPECT_EQ(RecordType::parse_from_ty(p.node), c.want) << c.ty;
  }
}

TEST(RecordType, TableHoldsEveryByValueName) {
  // Every entry, and no near miss, is recorded by value.
  for (std::string_view name : BY_VALUE_TYPE_NAMES) {
    test::Parsed p;
    test::parse_into(p, name, &Parser::parse_type);
    ASSERT_EQ(p.error, "") << name;
    EXPECT_EQ(RecordType::parse_from_ty(p.node), RecordType::ByValue) << name;
  }
}

// The records of `fn f(<params>)`, written as "recorded=variable:V" (by value) or ":D" (by debug);
// the recorded name shows its own position when it is not the variable's token.
std::string records_of(const char* params, const char* self_type = nullptr) {
  test::Parsed sig;
  test::parse_into(sig, std::string("fn f(") + params + ")", &Parser::parse_sig);
  if (!sig.error.empty()) return "parse error: " + sig.error;
  const ast::Node* self_path = nullptr;
  test::Parsed ty;
  if (self_type) {
    test::parse_into(ty, self_type, &Parser::parse_path);
    self_path = ty.node;
  }
  ArenaVec<ParamRecord> records(sig.arena);
  param_records(sig.node->find_group(Delim::Paren), self_path, records);
  std::string s;
  for (const ParamRecord& r : records) {
    if (!s.empty()) s += ' ';
    s += r.recorded.text();
    if (r.recorded.text() != r.variable.text()) s += "=" + std::string(r.variable.text());
    s += r.record_type == RecordType::ByValue ? ":V" : ":D";
    if (r.recorded.span != r.variable.span) s += "(span differs)";
    if (!sig.map.has(r.recorded.span)) s += "(no span)";
    if (r.conditional) s += "(cfg)";
  }
  return s;
}

struct ParamCase {
  const char* params;
  const char* want;
};

const ParamCase kParamCases[] = {
    {"", ""},
    {"a: u8, b: Vec<u8>", "a:V b:D"},
    {"mut count: usize", "count:V"},
    {"ref x: u8, ref mut y: &str", "x:V y:V"},
    {"r#type: u8", "r#type:V"},
    {"&x: &u32", "x:V"},
    {"&mut x: &mut u32", "x:V"},
    {"&&x: &&u32", "x:V"},
    {"&(a, b): &(u8, u8)", "a:D b:D"},
    {"(a, b): (u8, u8)", "a:D b:D"},
    {"(a, (b, &c)): (u8, (u8, &u8))", "a:D b:D c:D"},
    {"Point { x, y: other, .. }: Point", "x:D other:D"},
    {"Point { ref mut x, y: Inner(z) }: Point", "x:D z:D"},
    {"Pair(first, (second, _)): Pair", "first:D second:D"},
    {"whole @ Some(part): Option<u8>", "whole:D"},
    {"_: u8", ""},
    {"[a, b]: [u8; 2]", ""},
    {"(x): u8", ""},
    {"(a, ..): (u8, u8, u8)", "a:D"},
    {"(A | B): E", ""},
    {"1..=2: u8", ""},
    {"#[attr] x: u8", "x:V"},
    // Receivers: always `self`, by debug, at the receiver's first token.
    {"&self", "self:D"},
    {"&'a mut self, x: u8", "self:D x:V"},
    {"self: Box<Self>", "self:D"},
    {"mut self", "self:D"},
    // Without a self type, `_self` is a parameter like any other.
    {"_self: &Foo, v: usize", "_self:D v:V"},
};

TEST(ParamRecords, FromSignature) {
  for (const ParamCase& c : kParamCases) EXPECT_EQ(records_of(c.params), c.want) << c.params;
}

TEST(ParamRecords, SelfTypeRecordsUnderscoreSelfAsSelf) {
  // The recorded name is a new `self` at the `_self` identifier; the variable stays `_self`.
  EXPECT_EQ(records_of("_self: &Foo, v: usize", "Foo"), "self=_self:D v:V");
  EXPECT_EQ(records_of("mut _self: u8", "Foo"), "self=_self:V");
  EXPECT_EQ(records_of("(_self, b): (Foo, u8)", "Foo"), "self=_self:D b:D");
}

TEST(ParamRecords, ParametersUnderCfgAreMarked) {
  // Only `cfg` itself can remove a parameter; other attributes leave it recorded as usual.
  EXPECT_EQ(records_of("#[cfg(x)] a: u8, #[cfg_attr(x, allow(y))] b: u8, #[allow(z)] (c, d): P"),
            "a:V(cfg) b:V c:D d:D");
  EXPECT_EQ(records_of("#[allow(z)] #[cfg(x)] Point { x, .. }: Point"), "x:D(cfg)");
}

TEST(ParamRecords, Spans) {
  test::Parsed sig;
  test::parse_into(sig, "fn f(#[a] &self, (x, y): P, z: u8)", &Parser::parse_sig);
  ASSERT_EQ(sig.error, "");
  ArenaVec<ParamRecord> records(sig.arena);
  param_records(sig.node->find_group(Delim::Paren), nullptr, records);
  ASSERT_EQ(records.size(), 4u);
  // The receiver is recorded at its `self` token (not at the attribute or the `&`); identifiers
  // keep their own spans.
  EXPECT_EQ(sig.where(records[0].recorded.span), "1:12");
  EXPECT_EQ(sig.where(records[1].variable.span), "1:19");
  EXPECT_EQ(sig.where(records[2].recorded.span), "1:22");
  EXPECT_EQ(sig.where(records[3].variable.span), "1:29");
}

}  // namespace
}  // namespace vi::expand
