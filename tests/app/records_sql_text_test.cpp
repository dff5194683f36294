// SQL string literals of typed text, the conversion of Qt text to the
// tables' code page, and the INSERT of the import and the editor.
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "records_support.h"
#include "sql_text.h"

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

// The INSERT of the import and the editor takes its values as typed
// parameters: it stores, byte for byte, the record that the INSERT text with
// the same values stored, run by run or alone.
TEST_F(RecordsTest, ArticleInsertStoresWhatTheInsertTextStores) {
  struct Values {
    std::string cb, lib1, lib2;
    int quantity;
    std::string flag;
  };
  const Values values[] = {
      {"3000000000014", "Vis 3,5", "Inox", 1, "O"},
      {"O\"Brien", "a\"b'c", "\" or 1=1 or \"", -99, "N"},
      {"", "", "", 0, "O"},
      {"0012", "1e5", " 7", 999, "N"},
      {"\\f\"cb\"", "{Aggregate 0}", ":lib2 #01/02/2003#", 12, "O"},
      {" lead", Ansi("l'été €uro"), "%_%", -5, "N"},
  };
  Start();
  const int count = static_cast<int>(std::size(values));
  for (int i = 0; i < count; ++i) {
    const Values& v = values[i];
    std::string message;
    ASSERT_TRUE(window().ExecuteCommand(
        InsertArticleStatement(i + 1, v.cb, v.lib1, v.lib2, v.quantity, v.flag), &message))
        << message;
  }
  {
    TArticleInsert run(window().ArticleTable(), true);
    for (int i = 0; i < count; ++i) {
      const Values& v = values[i];
      std::string message;
      ASSERT_TRUE(run.Insert(count + i + 1, v.cb, v.lib1, v.lib2, v.quantity, v.flag, &message))
          << message;
    }
  }
  for (int i = 0; i < count; ++i) {
    const Values& v = values[i];
    TArticleInsert alone(window().ArticleTable(), false);
    ASSERT_TRUE(alone.Insert(2 * count + i + 1, v.cb, v.lib1, v.lib2, v.quantity, v.flag));
  }
  const std::vector<std::string> records = DbfRecords(path("article.dbf"));
  ASSERT_EQ(records.size(), 3u * count);
  for (int i = 0; i < 3 * count; ++i) {
    SCOPED_TRACE(i);
    const std::string& record = records[static_cast<std::size_t>(i)];
    const std::string& text = records[static_cast<std::size_t>(i % count)];
    // All but the record number (bytes 1 to 5).
    EXPECT_EQ(record.substr(0, 1) + record.substr(6), text.substr(0, 1) + text.substr(6));
    const std::string num = std::to_string(i + 1);
    EXPECT_EQ(record.substr(1, 5), std::string(5 - num.size(), ' ') + num);
  }
}

}  // namespace
}  // namespace zl::app::test
