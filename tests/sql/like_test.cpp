// LIKE: pattern compilation and matching, with the pattern a literal
// (compiled once) and a value of the current row (compiled per evaluation).
#include "expr_builders.h"
#include "sql/expr_tree.h"

namespace zl::sql::test {
namespace {

struct LikeCase {
  const char* text;
  const char* pattern;
  const char* escape;  // nullptr: no third argument
  bool match;
};

const LikeCase kCases[] = {
    {"abc", "a%", nullptr, true},
    {"abc", "%c", nullptr, true},
    {"abc", "%b%", nullptr, true},
    {"abc", "a_c", nullptr, true},
    {"abc", "abc", nullptr, true},
    {"abc", "A%", nullptr, false},  // case-sensitive
    {"ab", "a_c", nullptr, false},
    {"abcd", "a_c", nullptr, false},  // a whole pattern has the text's length
    {"", "", nullptr, true},
    {"a", "", nullptr, false},
    {"", "%", nullptr, true},
    {"", "%%", nullptr, true},
    {"xyz", "%", nullptr, true},
    {"", "_", nullptr, false},
    {"a%c", "a\\%c", "\\", true},
    {"abc", "a\\%c", "\\", false},
    {"a_c", "a\\_c", "\\", true},
    {"abc", "a\\_c", "\\", false},  // an escaped '_' matches only itself
    {"ab_", "%\\_", "\\", true},
    {"abc", "%\\_", "\\", false},
    {"a\\c", "a\\\\c", "\\", true},
    {"a!%", "a!!!%", "!", true},
    {"abc", "a\\%c", "", false},  // empty escape: none, '\' is literal
    {"a\\xyzc", "a\\%c", "", true},
    {"abab", "ab%ab", nullptr, true},
    {"aba", "ab%ba", nullptr, false},  // the last piece may not overlap the first
    {"abcbd", "a%b%d", nullptr, true},
    {"abcbxd", "a%b_d", nullptr, true},
    {"abcbd", "a%b_d", nullptr, false},
    {"axxbyyc", "%x%y%", nullptr, true},
    {"ayyxx", "%x%y%", nullptr, false},
    {"abc", "%abc%", nullptr, true},
    {"abc", "%abcd%", nullptr, false},
    {"\xE9t\xE9", "\xE9%", nullptr, true},
    {"\xC9t\xE9", "\xE9%", nullptr, false},
};

TExpressionPtr MakeLike(TExpressionPtr text, TExpressionPtr pattern, const char* escape,
                        bool negated) {
  auto params = std::make_unique<TParameterList>();
  params->Add(std::move(text));
  params->Add(std::move(pattern));
  if (escape) params->Add(S(escape));
  return std::make_unique<TSQLLikeExpr>(std::move(params), negated);
}

TEST(Like, PatternTableInBothCompileModes) {
  for (const LikeCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' LIKE '" << c.pattern << "'");
    for (bool negated : {false, true}) {
      // A literal pattern, compiled when the node is built.
      EXPECT_EQ(MakeLike(S(c.text), S(c.pattern), c.escape, negated)->AsBoolean(),
                c.match != negated);
      // A pattern read from the row, compiled at each evaluation.
      auto cell = std::make_shared<Cell>(Cell{ttString, c.pattern, 0, 0, false, 20});
      EXPECT_EQ(MakeLike(S(c.text), Row(cell), c.escape, negated)->AsBoolean(), c.match != negated);
    }
  }
}

TEST(Like, RowPatternFollowsTheRow) {
  auto text = std::make_shared<Cell>(Cell{ttString, "abc", 0, 0, false, 10});
  auto pattern = std::make_shared<Cell>(Cell{ttString, "a%", 0, 0, false, 10});
  auto like = MakeLike(Row(text), Row(pattern), nullptr, false);
  EXPECT_TRUE(like->AsBoolean());
  pattern->s = "x%";
  EXPECT_FALSE(like->AsBoolean());
  text->s = "xyz";
  EXPECT_TRUE(like->AsBoolean());
  EXPECT_EQ(like->ExprType(), ttBoolean);
}

TEST(Like, CompiledSegments) {
  TLikeList list;
  list.Compile("ab%c_d%%e", -1);
  ASSERT_EQ(list.Items().size(), 3u);
  EXPECT_EQ(list.Items()[0].kind, TLikeItem::kFirst);
  EXPECT_EQ(list.Items()[1].text, "c_d");
  EXPECT_EQ(list.Items()[1].wild, std::string("\0\1\0", 3));
  EXPECT_EQ(list.Items()[1].kind, TLikeItem::kInner);
  EXPECT_EQ(list.Items()[2].kind, TLikeItem::kLast);
  list.Compile("%x%", -1);
  ASSERT_EQ(list.Items().size(), 1u);
  EXPECT_EQ(list.Items()[0].kind, TLikeItem::kInner);
  list.Compile("a!%b", '!');
  ASSERT_EQ(list.Items().size(), 1u);
  EXPECT_EQ(list.Items()[0].kind, TLikeItem::kWhole);
  EXPECT_EQ(list.Items()[0].text, "a%b");
}

}  // namespace
}  // namespace zl::sql::test
