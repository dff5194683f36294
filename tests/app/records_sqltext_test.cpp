// SQL string literals of typed text and the conversion of Qt text to the
// tables' code page.
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "sqltext.h"

namespace zl::app::test {
namespace {

TEST(RecordsSqlTextTest, SqlStringDoublesQuotesAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"AB%", "\"AB%\""},
      {"O\"Brien", "\"O\"\"Brien\""},
      {"a\"b'c", "\"a\"\"b'c\""},
      {"\\f\"cb\"", "\"\\f\"\"cb\"\"\""},
      {"\" or 1=1 or \"", "\"\"\" or 1=1 or \"\"\""},
      {"{Aggregate 0}", "\"{Aggregate 0}\""},
      {"\"", "\"\"\"\""},
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(SqlString(text), literal) << text;
}

TEST(RecordsSqlTextTest, Windows1252ConversionTellsWhatWasLost) {
  bool lossless = false;
  EXPECT_EQ(ToWindows1252(QString::fromUtf8("l'été €uro"), &lossless), Ansi("l'été €uro"));
  EXPECT_TRUE(lossless);
  EXPECT_EQ(FromWindows1252(Ansi("l'été €uro")), QString::fromUtf8("l'été €uro"));
  // Neither the Greek letter nor the emoji has a byte.
  EXPECT_EQ(ToWindows1252(QString::fromUtf8("aΩb😀"), &lossless), "a?b?");
  EXPECT_FALSE(lossless);
  // The controls that would give the code page's unassigned bytes have no
  // byte either; the others of their block neither.
  for (const char16_t control : {0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x80, 0x9F}) {
    SCOPED_TRACE(static_cast<int>(control));
    EXPECT_EQ(ToWindows1252(QString("a") + QChar(control) + "b", &lossless), "a?b");
    EXPECT_FALSE(lossless);
  }
  // A question mark typed as such is no loss.
  EXPECT_EQ(ToWindows1252("why?", &lossless), "why?");
  EXPECT_TRUE(lossless);
}

}  // namespace
}  // namespace zl::app::test
