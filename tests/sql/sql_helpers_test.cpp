// The SQL engine's shared utility routines.
#include "sql/sql_helpers.h"

#include <cstdlib>
#include <filesystem>

#include "platform/data/exceptions.h"
#include "sql/expr_tree.h"
#include "test_support.h"

namespace zl::sql::test {
namespace {

// Each case pairs a name with what AddSquareBrackets should return: reserved words in any letter
// case, names starting with a digit, and names holding a space, a hyphen, the byte \xE9 or a lone
// "[" get brackets; plain identifiers, already bracketed names and the empty string pass through,
// and "ENDS" stays bare although "end" does not, so words match whole.
TEST(SqlHelpers, SquareBrackets) {
  const std::pair<const char*, const char*> cases[] = {
      {"end", "[end]"},         {"End", "[End]"}, {"1st", "[1st]"}, {"first name", "[first name]"},
      {"order_no", "order_no"}, {"[x]", "[x]"},   {"", ""},         {"caf\xE9", "[caf\xE9]"},
      {"a-b", "[a-b]"},         {"ENDS", "ENDS"}, {"[", "[[]"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(AddSquareBrackets(name), want) << name;
  EXPECT_EQ(RemoveSquareBrackets("[first name]"), "first name");
  EXPECT_EQ(RemoveSquareBrackets("[]"), "");
  // RemoveSquareBrackets strips only when the name both starts with "[" and ends with "]"; a
  // single bracket at one end is kept.
  EXPECT_EQ(RemoveSquareBrackets("["), "[");
  EXPECT_EQ(RemoveSquareBrackets("x]"), "x]");
  // The tests expect "between" to count as reserved and "select" not.
  EXPECT_TRUE(IsReservedWord("between"));
  EXPECT_FALSE(IsReservedWord("select"));
}

// ReplaceString edits its argument in place, and an empty replacement deletes every hit, so "aaa"
// becomes "".
TEST(SqlHelpers, ReplaceString) {
  std::string text = "axbx";
  ReplaceString(text, "x", "X");  // equal ignoring case: unchanged
  EXPECT_EQ(text, "axbx");
  text = "axb";
  ReplaceString(text, "x", "xy");  // the search goes on after the inserted text
  EXPECT_EQ(text, "axyb");
  text = "aXbx";
  ReplaceString(text, "x", "--");  // case-sensitive search
  EXPECT_EQ(text, "aXb--");
  text = "abc";
  ReplaceString(text, "", "z");  // nothing to look for: returns at once
  EXPECT_EQ(text, "abc");
  text = "aaa";
  ReplaceString(text, "a", "");
  EXPECT_EQ(text, "");
}

TEST(SqlHelpers, QuotesAndMinMax) {
  // RemoveQuotes drops the outer characters when both are quote marks, even unlike ones such as '
  // and ", and needs two characters: a lone quote or an unclosed "'abc" comes back unchanged.
  EXPECT_EQ(RemoveQuotes("'abc\""), "abc");
  EXPECT_EQ(RemoveQuotes("'"), "'");
  EXPECT_EQ(RemoveQuotes("''"), "");
  EXPECT_EQ(RemoveQuotes("'abc"), "'abc");
  EXPECT_EQ(IMax(-1, 2), 2);
  EXPECT_EQ(IMin(-1, 2), -1);
  EXPECT_EQ(FMax(1.5, -2), 1.5);
  EXPECT_EQ(FMin(1.5, -2), -2);
  // Equal values give the second: tell them apart by their kind.
  data::Variant one_int(1), one_float(1.0);
  // An integer 1 and a double 1.0 compare as equal here.
  EXPECT_EQ(VarMin(one_int, one_float).Type(), data::VarType::Double);
  EXPECT_EQ(VarMax(one_int, one_float).Type(), data::VarType::Double);
  // Integers compare by value, 3 against 2 giving 2, and strings in order, "a" against "b" giving
  // "b".
  EXPECT_EQ(VarMin(data::Variant(3), data::Variant(2)).AsInteger(), 2);
  EXPECT_EQ(VarMax(data::Variant("a"), data::Variant("b")).AsString(), "b");
}

TEST(SqlHelpers, FieldTypeToExprType) {
  using data::TFieldType;
  // Every integer kind maps to ttInteger; currency, BCD and date or time kinds map to ttFloat;
  // text, memo, blob and unknown fall back to ttString.
  const std::pair<TFieldType, int> cases[] = {
      {TFieldType::ftSmallint, ttInteger}, {TFieldType::ftInteger, ttInteger},
      {TFieldType::ftWord, ttInteger},     {TFieldType::ftAutoInc, ttInteger},
      {TFieldType::ftLargeint, ttInteger}, {TFieldType::ftBoolean, ttBoolean},
      {TFieldType::ftFloat, ttFloat},      {TFieldType::ftCurrency, ttFloat},
      {TFieldType::ftBCD, ttFloat},        {TFieldType::ftDate, ttFloat},
      {TFieldType::ftTime, ttFloat},       {TFieldType::ftDateTime, ttFloat},
      {TFieldType::ftFMTBcd, ttFloat},     {TFieldType::ftString, ttString},
      {TFieldType::ftMemo, ttString},      {TFieldType::ftBlob, ttString},
      {TFieldType::ftUnknown, ttString},
  };
  for (const auto& [type, expected] : cases)
    EXPECT_EQ(FieldTypeToExprType(type), expected) << data::FieldTypeName(type);
}

class TempNames : public zl::test::TempDirTest {};

TEST_F(TempNames, CreatesTheFileWithThePrefix) {
  const char* old = std::getenv("TMPDIR");
  // The value is copied because the pointer from getenv may not stay valid once setenv changes
  // TMPDIR.
  std::string saved = old ? old : "";
  setenv("TMPDIR", dir().c_str(), 1);
  std::string a = GetTemporaryFileName(kTempFilePrefix);
  std::string b = GetTemporaryFileName(kTempFilePrefix);
  // Two calls must give distinct names, and each file must already exist and be empty.
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    std::filesystem::path p(name);
    EXPECT_TRUE(std::filesystem::exists(p)) << name;
    EXPECT_EQ(std::filesystem::file_size(p), 0u);
    // rfind from position 0 tests only for a prefix, here "~xq".
    EXPECT_EQ(p.filename().string().rfind("~xq", 0), 0u) << name;
    EXPECT_EQ(p.parent_path(), dir());
  }
  // EXPECT failures do not stop the test, so TMPDIR is always put back or unset here.
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
}  // namespace zl::sql::test
