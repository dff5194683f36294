// Deeply nested comparisons evaluate each level once: a comparison that
// evaluated an operand to learn whether it is NULL and again for its value
// doubled the work at every level (22 levels took minutes). The levels below
// would not finish in a test run if that came back; no time is measured.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "select_support.h"
#include "sql/expr_grammar.h"

namespace zl::sql::test {
namespace {

std::string FixtureText(const std::string& name) {
  std::ifstream in(std::string(ZL_FIXTURES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::stringstream text;
  text << in.rdbuf();
  std::string out = text.str();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// `levels` times: the text put into `form` in place of its '@'.
std::string Nested(std::string text, const std::string& form, int levels) {
  for (int i = 0; i < levels; ++i) {
    const std::size_t at = form.find('@');
    text = form.substr(0, at) + text + form.substr(at + 1);
  }
  return text;
}

TEST(ExprNesting, NestedComparisonsEvaluateEachLevelOnce) {
  TExprParser parser(nullptr, nullptr);
  // 1=1=...=1 with 23 ones: each comparison's left operand is the one
  // before it.
  parser.ParseExpression(FixtureText("damaged/expr-nested-equals.txt"));
  ASSERT_NE(parser.Expression(), nullptr);
  EXPECT_EQ(parser.Expression()->ExprType(), ttBoolean);
  EXPECT_FALSE(parser.Expression()->IsNull());
  // 1=1 is TRUE, TRUE=1 compares as integers: TRUE all the way.
  EXPECT_TRUE(parser.Expression()->AsBoolean());

  // The same through the other operators a comparison's operand can be.
  const struct {
    const char* form;
    bool value;
  } forms[] = {
      {"(@) = TRUE", true},
      {"NOT (@) = FALSE", true},                     // (NOT x) = FALSE is x
      {"((@) + 0) = 1", true},                       // a Boolean read as an integer
      {"((@) + 'x') = 'TRUEx'", true},               // as text
      {"(@) IN (TRUE) = TRUE", true},                // (x IN (TRUE)) = TRUE
      {"((@) BETWEEN TRUE AND TRUE) = TRUE", true},  // a Boolean within its bounds
      {"((@) + '' LIKE 'TR%') <> FALSE", true},      // a Boolean's text matched
  };
  for (const auto& f : forms) {
    parser.ParseExpression(Nested("1 = 1", f.form, 26));
    ASSERT_NE(parser.Expression(), nullptr) << f.form;
    EXPECT_EQ(parser.Expression()->AsBoolean(), f.value) << f.form;
  }
}

TEST_F(SelectTest, NestedComparisonsInAWhere) {
  // ((((num=1)=TRUE)=TRUE)...) over the five articles.
  const std::string where = Nested("num = 1", "(@) = TRUE", 24);
  EXPECT_EQ(Run("SELECT num FROM articles WHERE " + where), "\n1");
  EXPECT_EQ(Run("SELECT num, " + Nested("num = 2", "(@) = TRUE", 24) + " AS hit FROM articles " +
                "WHERE num < 3"),
            "\n1|F\n2|T");
}

}  // namespace
}  // namespace zl::sql::test
