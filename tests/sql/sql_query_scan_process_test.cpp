// A statement's scan of the shared table while another process appends
// records and rewrites others: every record that existed when the scan
// began comes once and whole (never half of one version and half of the
// other), the appended ones come when the walk reaches them, and the next
// statement sees every rewrite. Run on the table as the application opens
// it (the CB tag controlling the walk) and in record order. The other
// process is a forked child with handles of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "dataset_test_support.h"
#include "process_support.h"
#include "sql/sql_query.h"

namespace zl::sql::test {
namespace {

using zl::test::Channel;

constexpr int kRecords = 1500;
constexpr int kAppended = 10;
// The row of the walk at which the other process writes.
constexpr int kPauseAt = 500;

// Codes scattered over the CB order; the appended ones sort after all.
std::string Code(int num) {
  char text[24];
  if (num > kRecords)
    std::snprintf(text, sizeof text, "9%012d", num);
  else
    std::snprintf(text, sizeof text, "3%012lld", (num * 7919LL) % 1000003);
  return text;
}

// A record's texts and quantity in one version: all three change together.
void Fill(dataset::TDbfTable& table, int num, int version) {
  const std::string text = "v" + std::to_string(version) + " " + std::to_string(num);
  table.FieldByName("lib1").SetAsString(text);
  table.FieldByName("lib2").SetAsString(text);
  table.FieldByName("quantite").SetAsInteger(version);
}

// One row of an answer.
struct Row {
  std::string lib1, lib2;
  int quantite = 0;
};

class ScanProcessTest : public dataset::test::DatasetTest,
                        public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DatasetTest::SetUp();
    SetUpTable(table_);
    table_.Open();
    for (int num = 1; num <= kRecords; ++num) {
      table_.Append();
      table_.FieldByName("num").SetAsInteger(num);
      table_.FieldByName("cb").SetAsString(Code(num));
      Fill(table_, num, 1);
      table_.Post();
    }
    TQueryDataSetItem& item = query_.DataSets().Add();
    item.SetAlias("article");
    item.SetDataSet(&table_);
  }
  void TearDown() override {
    query_.Close();
    table_.Close();
    DatasetTest::TearDown();
  }

  // The application's settings; in record order without the index list.
  void SetUpTable(dataset::TDbfTable& table) {
    dataset::test::SetArticleSettings(table);
    if (!GetParam()) table.IndexList().Clear();
  }

  // The rows of "select * from article" by num, in the order they came, each
  // num once (a second one fails the test).
  std::map<int, Row> Rows(std::vector<int>* order = nullptr) {
    query_.Close();
    query_.SetSQLText("select * from article");
    query_.Open();
    std::map<int, Row> rows;
    for (query_.First(); !query_.Eof(); query_.Next()) {
      const int num = query_.FieldByName("num").AsInteger();
      const Row row{query_.FieldByName("lib1").AsString(), query_.FieldByName("lib2").AsString(),
                    query_.FieldByName("quantite").AsInteger()};
      EXPECT_TRUE(rows.emplace(num, row).second) << "num " << num << " came twice";
      if (order != nullptr) order->push_back(num);
    }
    query_.Close();
    return rows;
  }

  dataset::TDbfTable table_;
  TSqlQuery query_;
};

TEST_P(ScanProcessTest, ScanSeesWholeRecordsWhileAnotherProcessAppendsAndRewrites) {
  // The walk's order, and the records the other process rewrites: the
  // first rows of the walk (read before the write), rows just after the
  // pause (the scan may hold them already) and its last rows.
  std::vector<int> walk;
  Rows(&walk);
  ASSERT_EQ(walk.size(), static_cast<size_t>(kRecords));
  std::set<int> rewritten;
  for (int i = 0; i < 5; ++i) {
    rewritten.insert(walk[static_cast<size_t>(i)]);
    rewritten.insert(walk[static_cast<size_t>(kPauseAt + 1 + i)]);
    rewritten.insert(walk[static_cast<size_t>(kRecords - 1 - i)]);
  }

  Channel to_child, to_parent;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int status = 1;
    try {
      dataset::TDbfTable mine;
      SetUpTable(mine);
      mine.SetName("tchild");
      mine.Open();
      to_parent.Send('r');
      if (to_child.Receive() == 'w') {
        for (int num = kRecords + 1; num <= kRecords + kAppended; ++num) {
          mine.Append();
          mine.FieldByName("num").SetAsInteger(num);
          mine.FieldByName("cb").SetAsString(Code(num));
          Fill(mine, num, 1);
          mine.Post();
        }
        for (int num : rewritten) {
          if (!mine.Locate("num", zl::data::Variant(num), {})) throw 1;
          mine.Edit();
          Fill(mine, num, 2);
          mine.Post();
        }
        mine.Close();
        status = 0;
      }
    } catch (...) {
      status = 2;
    }
    to_parent.Send(status == 0 ? 'd' : 'x');
    _exit(status);
  }
  ASSERT_EQ(to_parent.Receive(), 'r');

  // The scan stops at row kPauseAt until the other process has written.
  int rows_seen = 0;
  query_.OnCancelQuery = [&](TCustomSqlQuery&, bool&) {
    if (++rows_seen != kPauseAt) return;
    to_child.Send('w');
    EXPECT_EQ(to_parent.Receive(), 'd');
  };
  std::vector<int> order;
  const std::map<int, Row> during = Rows(&order);
  query_.OnCancelQuery = nullptr;
  EXPECT_EQ(zl::test::WaitChild(pid), 0);

  ASSERT_EQ(during.size(), static_cast<size_t>(kRecords + kAppended));
  for (const auto& [num, row] : during) {
    SCOPED_TRACE(num);
    ASSERT_GE(row.quantite, 1);
    ASSERT_LE(row.quantite, 2);
    const std::string whole = "v" + std::to_string(row.quantite) + " " + std::to_string(num);
    EXPECT_EQ(row.lib1, whole);
    EXPECT_EQ(row.lib2, whole);
  }
  // What came before the write is as it was then.
  for (int i = 0; i < kPauseAt; ++i)
    EXPECT_EQ(during.at(order[static_cast<size_t>(i)]).quantite, 1);

  // The next statement sees every rewrite.
  const std::map<int, Row> after = Rows();
  ASSERT_EQ(after.size(), static_cast<size_t>(kRecords + kAppended));
  for (const auto& [num, row] : after)
    EXPECT_EQ(row.quantite, rewritten.count(num) != 0 ? 2 : 1) << num;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScanProcessTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "IndexOrder" : "RecordOrder";
                         });

}  // namespace
}  // namespace zl::sql::test
