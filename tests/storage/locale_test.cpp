// The engine's number texts do not follow the C library's locale: a GUI
// toolkit sets it from the user's environment, and a ',' decimal separator
// there must never reach a table file, an index key or an expression.
#include <string>

#include "comma_locale.h"
#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/index_keys.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::LastErrorText;

class CommaLocaleTest : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    const std::string name = zl::test::CommaDecimalLocale();
    if (name.empty()) GTEST_SKIP() << "no locale with ',' decimals can be set up";
    locale_ = std::make_unique<zl::test::ScopedCLocale>(name);
    ResetWorkAreas();
    ResetParserUnit();
    ResetParserDriver();
    InitParserUnit();
  }
  void TearDown() override {
    ResetWorkAreas();
    ResetParserUnit();
    ResetParserDriver();
    locale_.reset();
    test::EngineTest::TearDown();
  }

  std::unique_ptr<zl::test::ScopedCLocale> locale_;
};

TEST_F(CommaLocaleTest, TablesKeysAndExpressionsKeepTheirPoint) {
  // A number with decimals is stored with '.' and read back.
  test::WriteTable("t.dbf", {{"PRICE", 'N', 8, 2}}, {{"1.50"}});
  ASSERT_TRUE(USE("t EXCLUSIVE")) << LastErrorText();
  EXPECT_EQ(GetLEDouble(FieldAddress(1)), 1.5);
  PutLEDouble(FieldAddress(1), 3.25);
  Replace();
  ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  Close();
  const std::string bytes = zl::test::ReadFile("t.dbf");
  EXPECT_NE(bytes.find("    3.25"), std::string::npos);
  ASSERT_TRUE(USE("t")) << LastErrorText();
  EXPECT_EQ(GetLEDouble(FieldAddress(1)), 3.25);

  // Number literals in expressions.
  TCompiledExpression* e = AssignExpr("PRICE * 2 + 0.5");
  ASSERT_NE(e, nullptr) << LastErrorText();
  EXPECT_EQ(GetLEDouble(static_cast<const uint8_t*>(EvaluateExpr(e))), 7.0);
  FreeExpr(e);

  // Numeric keys from doubles and from texts agree.
  uint8_t fromDouble[12], fromText[12];
  DoubleToNumericKey(fromDouble, 2, 3.25);
  StrToNumericKey(fromText, "3.25", 4, 2);
  EXPECT_EQ(CompareNumericKeys(fromDouble, fromText, 12), 0);
}

}  // namespace
}  // namespace zl::storage
