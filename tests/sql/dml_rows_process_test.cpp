// UPDATE and DELETE on the application's table while another process
// deletes the row they chose: the other process deletes it between the
// statement's scan and its change. The change is not written (no deleted
// record comes back) and the row is not counted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "dataset_test_support.h"
#include "process_support.h"
#include "sql/sql_query.h"

namespace zl::sql::test {
namespace {

using zl::test::Channel;

void AddRow(dataset::TDbfTable& table, int num, const std::string& cb) {
  table.Append();
  table.FieldByName("num").SetAsInteger(num);
  table.FieldByName("cb").SetAsString(cb);
  table.FieldByName("lib1").SetAsString("before");
  table.Post();
}

// The rows the table shows as "num:lib1", in its order.
std::string Rows(dataset::TDbfTable& table) {
  std::string rows;
  for (table.First(); !table.Eof(); table.Next()) {
    rows += std::to_string(table.FieldByName("num").AsInteger()) + ":" +
            table.FieldByName("lib1").AsString() + " ";
  }
  return rows;
}

struct RaceCase {
  const char* statement;
};

class RowDeletedElsewhereTest : public dataset::test::DatasetTest,
                                public ::testing::WithParamInterface<RaceCase> {};

TEST_P(RowDeletedElsewhereTest, IsNeitherWrittenNorCounted) {
  {
    dataset::TDbfTable table;
    dataset::test::SetArticleSettings(table);
    table.Open();
    AddRow(table, 1, "111");
    AddRow(table, 2, "222");
    AddRow(table, 3, "333");
  }
  // The other process, with handles of its own, deletes record 2 when told.
  Channel to_child, to_parent;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int status = 1;
    try {
      if (to_child.Receive() == 'd') {
        dataset::TDbfTable mine;
        dataset::test::SetArticleSettings(mine);
        mine.SetName("tother");
        mine.Open();
        for (mine.First(); !mine.Eof(); mine.Next()) {
          if (mine.FieldByName("num").AsInteger() == 2) {
            mine.Delete();
            status = 0;
            break;
          }
        }
        mine.Close();
      }
    } catch (...) {
      status = 2;
    }
    to_parent.Send('k');
    _exit(status);
  }

  dataset::TDbfTable table;
  dataset::test::SetArticleSettings(table);
  table.Open();
  TSqlQuery command;
  TQueryDataSetItem& item = command.DataSets().Add();
  item.SetAlias("article");
  item.SetDataSet(&table);
  // Called after each of the scan's three rows: after the last one (the
  // row it chose is known), the other process deletes that row.
  bool told = false;
  int rows_scanned = 0;
  command.OnCancelQuery = [&](TCustomSqlQuery&, bool&) {
    if (told || ++rows_scanned < 3) return;
    told = true;
    to_child.Send('d');
    ASSERT_EQ(to_parent.Receive(), 'k');
  };
  command.SetSQLText(GetParam().statement);
  command.ExecSQL();
  EXPECT_TRUE(told);
  EXPECT_EQ(zl::test::WaitChild(pid), 0);
  EXPECT_EQ(command.RowsAffected(), 0);
  // Record 2 stays deleted, and the others are as they were.
  table.Refresh();
  EXPECT_EQ(Rows(table), "1:before 3:before ");
}

INSTANTIATE_TEST_SUITE_P(, RowDeletedElsewhereTest,
                         ::testing::Values(RaceCase{"delete from article where num=2"},
                                           RaceCase{
                                               "update article set lib1=\"after\" where num=2"}));

}  // namespace
}  // namespace zl::sql::test
