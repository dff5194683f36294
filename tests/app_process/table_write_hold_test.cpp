// The hold a backup takes on the article table: it waits for an addition in
// progress in another copy (and gives up with the message when that takes
// too long), and while it is held another copy's change of a record waits
// for it and then goes through. Each process opens handles of its own.
#include "table_write_hold.h"

#include <unistd.h>

#include <string>

#include "app_state.h"
#include "app_units_test.h"
#include "dataset/table_dataset.h"
#include "platform/data/format_settings.h"
#include "platform/os/clock.h"
#include "platform/os/testing.h"
#include "process_support.h"
#include "record_number_lock.h"
#include "storage/work_areas.h"
#include "test_support.h"

namespace zl::app::test {
namespace {

using zl::test::Channel;

class TableWriteHoldTest : public AppUnitsTest {
 protected:
  void SetUp() override {
    AppUnitsTest::SetUp();
    table_file_ = path("article.dbf");
    zl::dataset::TDbfTable table;
    SetUpArticleTable(table);
    table.SetDbfFileName(table_file_);
    table.Open();
    table.Append();
    table.FieldByName("num").SetAsInteger(1);
    table.FieldByName("cb").SetAsString("111");
    table.Post();
    table.Close();
  }

  std::string table_file_;
};

TEST_F(TableWriteHoldTest, WaitsForAnAdditionAndKeepsAnotherCopysChangeWaiting) {
  Channel to_child, to_parent;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int status = 1;
    try {
      zl::dataset::TDbfTable table;
      SetUpArticleTable(table);
      table.SetDbfFileName(table_file_);
      table.Open();
      // An addition in progress: the record numbers are locked.
      {
        TRecordNumberLock adding(table_file_);
        to_parent.Send(adding.Acquire() ? 'a' : 'x');
        to_child.Receive();
      }
      to_parent.Send('r');
      // Then a change of a record, while the parent holds the table.
      to_child.Receive();
      to_parent.Send('w');
      table.First();
      table.Edit();
      table.FieldByName("cb").SetAsString("222");
      table.Post();
      table.Close();
      status = 0;
    } catch (...) {
      status = 3;
    }
    _exit(status);
  }
  ASSERT_EQ(to_parent.Receive(), 'a');
  TTableWriteHold hold(table_file_);
  hold.SetTimeoutMs(200);
  std::string message;
  EXPECT_FALSE(hold.Acquire(&message));
  EXPECT_EQ(message, GetExtraText(TExtraText::kRecordNumbersBusy));
  to_child.Send('g');
  ASSERT_EQ(to_parent.Receive(), 'r');
  ASSERT_TRUE(hold.Acquire(&message)) << message;
  // Held, it keeps additions out too.
  TRecordNumberLock adding(table_file_);
  adding.SetTimeoutMs(50);
  EXPECT_FALSE(adding.Acquire());

  // The change is under way for a while: nothing reaches the file until
  // the hold goes, then it does.
  const std::string before = zl::test::ReadFile(table_file_);
  to_child.Send('e');
  ASSERT_EQ(to_parent.Receive(), 'w');
  zl::os::SleepMs(300);
  EXPECT_TRUE(zl::test::ReadFile(table_file_) == before);
  hold.Release();
  EXPECT_EQ(zl::test::WaitChild(pid), 0);
  EXPECT_TRUE(adding.Acquire());

  zl::dataset::TDbfTable table;
  SetUpArticleTable(table);
  table.SetDbfFileName(table_file_);
  table.Open();
  EXPECT_TRUE(table.FindExact("222"));
  EXPECT_FALSE(table.FindExact("111"));
}

}  // namespace
}  // namespace zl::app::test
