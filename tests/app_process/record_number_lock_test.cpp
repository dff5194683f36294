// The lock of the record numbers between processes that share the article
// table: a second copy waits for it within its time limit, and two copies
// adding at once never give two records the same number. No window is
// needed; each child opens handles of its own.
#include "record_number_lock.h"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app_state.h"
#include "app_units_test.h"
#include "dataset/table_component.h"
#include "dataset/table_dataset.h"
#include "platform/data/format_settings.h"
#include "platform/os/testing.h"
#include "process_support.h"
#include "sql_text.h"
#include "storage/work_areas.h"
#include "test_support.h"

namespace zl::app::test {
namespace {

using zl::test::Channel;

class RecordNumberLockTest : public AppUnitsTest {
 protected:
  void SetUp() override {
    AppUnitsTest::SetUp();
    table_file_ = path("article.dbf");
    // The table and its index exist before any process adds to them.
    zl::dataset::TDbfTable table;
    SetUpArticleTable(table);
    table.SetDbfFileName(table_file_);
    table.Open();
    table.Close();
  }

  std::string table_file_;
};

TEST_F(RecordNumberLockTest, SecondHolderWaitsWithinItsLimit) {
  Channel to_child, to_parent;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TRecordNumberLock lock(table_file_);
    const bool held = lock.Acquire();
    to_parent.Send(held ? 'h' : 'x');
    // Holds the lock until the parent has tried, then lets it go.
    if (to_child.Receive() == 'r') lock.Release();
    to_parent.Send('d');
    _exit(held ? 0 : 1);
  }
  ASSERT_EQ(to_parent.Receive(), 'h');
  TRecordNumberLock lock(table_file_);
  lock.SetTimeoutMs(300);
  std::string message;
  EXPECT_FALSE(lock.Acquire(&message));
  EXPECT_EQ(message, GetExtraText(TExtraText::kRecordNumbersBusy));
  EXPECT_FALSE(lock.Held());
  to_child.Send('r');
  ASSERT_EQ(to_parent.Receive(), 'd');
  EXPECT_TRUE(lock.Acquire(&message));
  EXPECT_TRUE(lock.Held());
  EXPECT_EQ(zl::test::WaitChild(pid), 0);

  // Held, it keeps others out within this process too; released, it lets
  // them in.
  TRecordNumberLock other(table_file_);
  other.SetTimeoutMs(50);
  EXPECT_FALSE(other.Acquire());
  lock.Release();
  EXPECT_TRUE(other.Acquire());
}

TEST_F(RecordNumberLockTest, MissingTableIsReportedNotWaitedFor) {
  TRecordNumberLock lock(path("none/article.dbf"));
  std::string message;
  EXPECT_FALSE(lock.Acquire(&message));
  EXPECT_NE(message.find("none/article.dbf"), std::string::npos) << message;
}

// Adds `count` records the way the record editor does: under the lock, the
// next number, then the INSERT. 0 when every one was added.
int AddRecords(const std::string& table_file, char tag, int count) {
  zl::dataset::TDbfTable table;
  SetUpArticleTable(table);
  table.SetName("tarticle");
  table.SetDbfFileName(table_file);
  table.Open();
  zl::sql::TSqlQuery query;
  zl::sql::TQueryDataSetItem& item = query.DataSets().Add();
  item.SetAlias("article");
  item.SetDataSet(&table);
  for (int i = 0; i < count; ++i) {
    TRecordNumberLock lock(table_file);
    std::string message;
    if (!lock.Acquire(&message)) return 2;
    const int num = QueryNextRecordNumber(query);
    const std::string cb = tag + std::to_string(i);
    if (!RunStatement(query, InsertArticleStatement(num, cb, "", "", 1, "N"), &message)) return 3;
  }
  table.Close();
  return 0;
}

TEST_F(RecordNumberLockTest, TwoProcessesAddingAtOnceGetDistinctNumbers) {
  constexpr int kEach = 100;
  Channel go;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      // Both start together, so that their additions interleave.
      int status = 4;
      if (go.Receive() == 'g') {
        try {
          status = AddRecords(table_file_, static_cast<char>('A' + c), kEach);
        } catch (...) {
          status = 5;
        }
      }
      _exit(status);
    }
  }
  go.Send('g');
  go.Send('g');
  EXPECT_EQ(zl::test::WaitChild(children[0]), 0);
  EXPECT_EQ(zl::test::WaitChild(children[1]), 0);

  zl::dataset::TDbfTable table;
  SetUpArticleTable(table);
  table.SetDbfFileName(table_file_);
  table.Open();
  std::set<int> nums;
  int rows = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    nums.insert(table.FieldByName("num").AsInteger());
    ++rows;
  }
  EXPECT_EQ(rows, 2 * kEach);
  ASSERT_EQ(nums.size(), static_cast<std::size_t>(2 * kEach));
  EXPECT_EQ(*nums.begin(), 1);
  EXPECT_EQ(*nums.rbegin(), 2 * kEach);
}

}  // namespace
}  // namespace zl::app::test
