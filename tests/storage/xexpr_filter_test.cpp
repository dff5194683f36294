// Expressions on tables opened with USE: record filters through the parser
// driver, alias->field across work areas, and values after edits.
#include <string>
#include <vector>

#include "storage/engine_errors.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::ItemFields;
using test::LastErrorText;
using test::SetText;
using test::WriteTable;

class ExprFilterTest : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    ResetWorkAreas();
    ResetParserUnit();
    ResetParserDriver();
    InitParserUnit();
    // NAME C(10), NUM N(5), CB C(13).
    WriteTable(
        "items.dbf", ItemFields(),
        {{"apple", "1", "111"}, {"pear", "2", "222"}, {"plum", "3", "333"}, {"peach", "4", "444"}},
        {2});
  }
  void TearDown() override {
    ResetWorkAreas();
    ResetParserUnit();
    ResetParserDriver();
    test::EngineTest::TearDown();
  }
  void Use(const std::string& command) { ASSERT_TRUE(USE(command)) << LastErrorText(); }

  // Record numbers met from the top with SKIP.
  std::vector<int32_t> Walk() {
    std::vector<int32_t> seen;
    for (GoTop(); !dEOF(); SKIP()) seen.push_back(RecNo());
    return seen;
  }
};

TEST_F(ExprFilterTest, FilterExpressionHidesRecords) {
  Use("items");
  ASSERT_TRUE(SetFilterExpression("NUM > 1 .AND. .NOT. DELETED()")) << LastErrorText();
  EXPECT_EQ(Walk(), (std::vector<int32_t>{3, 4}));
  ASSERT_TRUE(SetFilterExpression("NAME = 'p' .AND. 'ea' $ NAME .AND. RECNO() < 4"));
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2}));
  ASSERT_TRUE(SetFilterExpression(""));
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_FALSE(SetFilterExpression("NUM >"));
  EXPECT_EQ(Engine().LastError, 351);
  // A condition that is not logical is refused rather than read as one.
  EXPECT_FALSE(SetFilterExpression("NUM"));
  EXPECT_EQ(Engine().LastError, 362);
  EXPECT_FALSE(SetWhileExpression("NAME"));
  EXPECT_EQ(Engine().LastError, 362);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2, 3, 4}));
}

// STR's result has no room in a pool sized by the compiler: the evaluation
// records 354 and yields the rest; a reserved pool holds the whole key.
TEST_F(ExprFilterTest, ReservedPoolHoldsFunctionResults) {
  Use("items");
  GO(2);
  TCompiledExpression* e = AssignExpr("UPPER(CB)+STR(NUM,5)");
  ASSERT_NE(e, nullptr);
  Engine().LastError = 0;
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "222          ");
  EXPECT_EQ(Engine().LastError, 354);
  ReserveWorkingPool(e, 2048);
  Engine().LastError = 0;
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "222              2");
  EXPECT_EQ(Engine().LastError, 0);
  FreeExpr(e);
}

// The blank-moving concatenation (-) of texts that are blanks only, or
// have none to move: the blanks of the first go to the end, whatever the
// texts hold (a blank first operand once copied from no text at all).
TEST_F(ExprFilterTest, ConcatenationMovingBlanksOfBlankTexts) {
  WriteTable("blank.dbf", ItemFields(), {{"", "1", ""}, {"ab", "2", "c"}, {"abcdefghij", "3", ""}});
  Use("blank");
  TCompiledExpression* e = AssignExpr("LEFT(NAME,3)-RIGHT(NAME,2)+'|'+CB-NAME+'|'");
  ASSERT_NE(e, nullptr) << LastErrorText();
  const std::string expected[] = {"     |" + std::string(23, ' ') + "|",
                                  "ab   |cab" + std::string(20, ' ') + "|",
                                  "abcij|abcdefghij" + std::string(13, ' ') + "|"};
  for (int32_t r = 1; r <= 3; ++r) {
    GO(r);
    EXPECT_EQ(CopyResultText(EvaluateExpr(e)), expected[r - 1]) << "record " << r;
  }
  FreeExpr(e);
}

TEST_F(ExprFilterTest, AliasFieldsFollowTheirArea) {
  Use("items ALIAS FRUIT");
  Select(2);
  Use("items ALIAS OTHER");
  GO(3);
  Select(1);
  TCompiledExpression* e = AssignExpr("TRIM(NAME) + '/' + TRIM(OTHER->NAME)");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "apple/plum");
  SKIP();
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "pear/plum");
  // The native record is what an edit changes before it is written.
  SetText(1, "fig");
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "fig/plum");
  Select(2);
  Close();
  Select(1);
  Engine().LastError = 0;
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "fig/");
  EXPECT_EQ(Engine().LastError, 215);
  FreeExpr(e);
}

TEST_F(ExprFilterTest, CloseFreesTheFilterThroughTheDriver) {
  Use("items");
  ASSERT_TRUE(SetFilterExpression("NUM = 4"));
  EXPECT_EQ(ParserUnit().Expressions.size(), 1u);
  Close();
  EXPECT_TRUE(ParserUnit().Expressions.empty());
}

}  // namespace
}  // namespace zl::storage
