// The application's list, next-number and print statements, exactly as it
// builds them, run over its table component on article.dbf.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dataset_test_support.h"
#include "select_support.h"
#include "storage/work_areas.h"

namespace zl::sql::test {
namespace {

// Fixture: the article table opened with the application's settings, six rows appended, and the
// table registered in the query under the alias the statements name.
class ArticleSelectTest : public dataset::test::DatasetTest {
 protected:
  void SetUp() override {
    DatasetTest::SetUp();
    // The settings go in before Open, so the table opens with them.
    dataset::test::SetArticleSettings(table_);
    table_.Open();
    struct Row {
      int num;
      const char* cb;
      const char* lib1;
      const char* lib2;
      int quantite;
      const char* topp;
    };
    // Worked case for "order by quantite, cb": quantities 0 (row 2) and 1 (row 6) come first. The
    // two rows with 2 are ordered by cb, and "AB123" comes before "ABX" because '1' comes before
    // 'X'. Then come 3 (row 4) and 5 (row 3), giving 2,6,1,5,4,3.
    const Row rows[] = {
        {1, "AB123", "Alpha", "zeta", 2, "O"}, {2, "CD456", "Beta", "eta", 0, "N"},
        {3, "AB789", "Gamma", "", 5, "N"},     {4, "", "Delta", "theta", 3, "O"},
        {5, "ABX", "Eps", "alpha", 2, "O"},    {6, "EF1", "Zed", "beta", 1, "N"},
    };
    for (const Row& r : rows) {
      table_.Append();
      table_.FieldByName("num").SetAsInteger(r.num);
      table_.FieldByName("cb").SetAsString(r.cb);
      table_.FieldByName("lib1").SetAsString(r.lib1);
      table_.FieldByName("lib2").SetAsString(r.lib2);
      table_.FieldByName("quantite").SetAsInteger(r.quantite);
      table_.FieldByName("topp").SetAsString(r.topp);
      table_.Post();
    }
    // FROM article finds the table through this alias.
    TQueryDataSetItem& item = query_.DataSets().Add();
    item.SetAlias("article");
    item.SetDataSet(&table_);
  }
  // The analyzer and its result set are dropped first, while the table whose fields they point to
  // is still open.
  void TearDown() override {
    analyzer_.reset();
    table_.Close();
    DatasetTest::TearDown();
  }

  // The first column of every result row, separated by ','.
  std::string FirstColumn(const std::string& sql) {
    // A new analyzer replaces the last one on each call. The result set stays reachable through
    // analyzer_ after the return, which the test uses to inspect the last statement.
    analyzer_ = std::make_unique<TSqlAnalyzer>(nullptr, &query_);
    analyzer_->Parse(sql);
    analyzer_->ExecuteStatement();
    TResultSet& set = *analyzer_->GetResultSet();
    std::string out;
    // Record numbers run from 1 to the count, so a result without rows gives "".
    for (std::int32_t recno = 1; recno <= set.GetRecordCount(); ++recno) {
      set.SetRecNo(recno);
      out += (recno > 1 ? "," : "") + set.Fields().Items(0).GetAsString();
    }
    return out;
  }

  dataset::TDbfTable table_;
  TCustomSqlQuery query_;
  std::unique_ptr<TSqlAnalyzer> analyzer_;
};

TEST_F(ArticleSelectTest, ApplicationStatements) {
  const struct {
    const char* sql;
    const char* nums;
  } cases[] = {
      {"select * from article order by num", "1,2,3,4,5,6"},
      {"select * from article  where  cb like \"AB%\" and  topp=\"O\"order by num", "1,5"},
      {"select * from article  order by quantite  , cb", "2,6,1,5,4,3"},
      {"select * from article  order by lib2 desc", "1,4,2,6,5,3"},
      {"select * from article where  quantite>0 and length(cb)>0 ", "1,3,5,6"},
      {"select * from article where  cb like \"AB%\" and quantite>0 and length(cb)>0  order by num",
       "1,3,5"},
      {"select max(num) as nb from article", "6"},
  };
  // The failure message names the statement, so a failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(FirstColumn(c.sql), c.nums) << c.sql;

  // The list shows the table's fields, each read as it is.
  FirstColumn("select * from article order by num");
  TResultSet& set = *analyzer_->GetResultSet();
  ASSERT_EQ(set.Fields().Count(), 6);
  // The third column is not a copy: it is backed by the table's own lib1 field.
  EXPECT_EQ(set.Fields().Items(2).SourceField(), table_.FindField("lib1"));
  EXPECT_EQ(set.Fields().Items(2).DataSize(), 101);
  // ResultText positions every row itself from 1, so this move does not change where the text
  // starts.
  set.SetRecNo(3);
  EXPECT_EQ(ResultText(set).substr(0, 35), "\n1|AB123|Alpha|zeta|2|O\n2|CD456|Bet");
  // The next number's column is named as the application reads it.
  FirstColumn("select max(num) as nb from article");
  EXPECT_NE(analyzer_->GetResultSet()->FindField("nb"), nullptr);
}

TEST_F(ArticleSelectTest, NextNumberOfAnEmptyTableIsZero) {
  table_.Close();
  // Removing both the table file and its index file lets Open create a new, empty table.
  std::filesystem::remove("article.dbf");
  std::filesystem::remove("article.mdx");
  table_.Open();  // made anew, empty
  // MAX over no rows reads "0", not an empty result.
  EXPECT_EQ(FirstColumn("select max(num) as nb from article"), "0");
}

}  // namespace
}  // namespace zl::sql::test
