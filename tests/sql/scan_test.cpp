// The main scan of a statement through the table's scan cursor: the
// statements whose rows do not depend on the order of the table's rows let
// the table walk them in any order (an ungrouped MIN or MAX of an integer,
// or COUNT, alone in every column); every other statement asks for the
// table's order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset_test_support.h"
#include "sql/sql_query.h"

namespace zl::sql::test {
namespace {

// The application's table, noting what each scan asked of its cursor.
class RecordingTable : public dataset::TDbfTable {
 public:
  ~RecordingTable() override { CloseOnDestroy(); }
  std::unique_ptr<data::TScanCursor> OpenScanCursor(bool any_order) override {
    asked.push_back(any_order);
    return TDbfTable::OpenScanCursor(any_order);
  }
  std::vector<bool> asked;
};

using ScanOrderTest = dataset::test::DatasetTest;

TEST_F(ScanOrderTest, OnlyOrderFreeAggregatesLetTheTableWalkInAnyOrder) {
  RecordingTable table;
  dataset::test::SetArticleSettings(table);
  table.Open();
  for (int num = 1; num <= 5; ++num) {
    table.Append();
    table.FieldByName("num").SetAsInteger(num);
    table.FieldByName("cb").SetAsString(std::to_string(60 - num * 7));
    table.Post();
  }
  TSqlQuery query;
  TQueryDataSetItem& item = query.DataSets().Add();
  item.SetAlias("article");
  item.SetDataSet(&table);
  struct Case {
    const char* sql;
    bool any_order;
  };
  const Case cases[] = {
      {"select max(num) as nb from article", true},
      {"select count(*) from article where topp=\"O\"", true},
      {"select min(num), max(quantite), count(cb) from article", true},
      {"select max(cb) from article", false},
      {"select sum(num) from article", false},
      {"select max(num), num from article", false},
      {"select max(num) + 1 from article", false},
      {"select topp, max(num) from article group by topp", false},
      {"select * from article order by num", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    table.asked.clear();
    query.Close();
    query.SetSQLText(c.sql);
    query.Open();
    EXPECT_EQ(table.asked, std::vector<bool>{c.any_order});
  }
  query.Close();
}

}  // namespace
}  // namespace zl::sql::test
