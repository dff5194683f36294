// Two processes sharing the application's table through the table
// component: each sees the other's posts after a refresh.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dataset_test_support.h"
#include "process_support.h"
#include "table_checks.h"

namespace zl::dataset::test {
namespace {

using zl::test::Channel;

// The nums of the rows the table shows, sorted.
std::vector<int> Nums(TDbfTable& table) {
  std::vector<int> nums;
  for (table.First(); !table.Eof(); table.Next()) {
    nums.push_back(table.FieldByName("num").AsInteger());
  }
  std::sort(nums.begin(), nums.end());
  return nums;
}

void AddRow(TDbfTable& table, int num, const std::string& cb) {
  table.Append();
  table.FieldByName("num").SetAsInteger(num);
  table.FieldByName("cb").SetAsString(cb);
  table.Post();
}

// Opens a child's own handle on the article table that, when another
// process holds the append lock, tries again for up to two minutes instead
// of failing at once, so that many appending processes wait for each other.
void OpenPatiently(TDbfTable& table) {
  SetArticleSettings(table);
  table.SetName("tchild");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  table.OnALockFailedOnInsert = [deadline](TDbfFileDataSet&, bool& retry) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    retry = std::chrono::steady_clock::now() < deadline;
  };
  table.Open();
}

using ProcessTest = DatasetTest;

TEST_F(ProcessTest, TwoProcessesSeeEachOthersPosts) {
  TDbfTable table;
  SetArticleSettings(table);
  table.Open();
  AddRow(table, 1, "300");
  Channel to_child, to_parent;

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child opens the table through handles of its own; what it
    // inherited belongs to the parent and is left alone.
    int status = 1;
    try {
      TDbfTable mine;
      SetArticleSettings(mine);
      mine.SetName("tchild");
      mine.Open();
      if (Nums(mine) == std::vector<int>{1}) {
        AddRow(mine, 2, "100");
        to_parent.Send('a');
        if (to_child.Receive() == 'b') {
          mine.Refresh();
          std::vector<int> nums = Nums(mine);
          status = nums == std::vector<int>{1, 2, 3} && IndexValid(mine, 3) ? 0 : 2;
          mine.Locate("num", zl::data::Variant(1), {});
          mine.Edit();
          mine.FieldByName("cb").SetAsString("050");
          mine.Post();
        }
      }
    } catch (...) {
      status = 3;
    }
    to_parent.Send(status == 0 ? 'c' : 'x');
    _exit(status);
  }
  ASSERT_EQ(to_parent.Receive(), 'a');
  table.Refresh();
  EXPECT_EQ(Nums(table), (std::vector<int>{1, 2}));
  AddRow(table, 3, "200");
  to_child.Send('b');
  EXPECT_EQ(to_parent.Receive(), 'c');
  EXPECT_EQ(zl::test::WaitChild(pid), 0);
  table.Refresh();
  table.First();
  EXPECT_EQ(table.FieldByName("cb").AsString(), "050");
  EXPECT_TRUE(IndexValid(table, 3));
}

// Eight processes append 2,000 rows each to one shared table through the
// table component, each taking the append lock per row and waiting for it
// when another holds it: every row arrives once, under its own key. This
// process keeps finding codes through its own open table meanwhile, and
// finds every row through it afterwards: the index nodes it kept between
// its finds are read again after the others' changes.
TEST_F(ProcessTest, EightProcessesAppendingTogetherLoseNothing) {
  constexpr int kProcesses = 8;
  constexpr int kRows = 2000;
  // Distinct 13-digit codes, scattered over the tag.
  auto code = [](int n) {
    return std::to_string(1000000000000 + (static_cast<long long>(n) * 2654435761) % 9000000000000);
  };
  TDbfTable table;
  SetArticleSettings(table);
  table.Open();
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 1;
      try {
        TDbfTable mine;
        OpenPatiently(mine);
        for (int i = 0; i < kRows; ++i) AddRow(mine, p * kRows + i + 1, code(p * kRows + i));
        mine.Close();
        status = 0;
      } catch (...) {
        status = 2;
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  int probes = 0;
  for (size_t running = children.size(); running > 0;) {
    table.FindExact(code((probes++ * 7919) % (kProcesses * kRows)));
    for (pid_t& pid : children) {
      int status = 0;
      if (pid == 0 || waitpid(pid, &status, WNOHANG) != pid) continue;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      pid = 0;
      --running;
    }
  }
  EXPECT_GT(probes, 0);
  EXPECT_EQ(table.RecordCount(), kProcesses * kRows);
  int missing = 0;
  for (int n = 0; n < kProcesses * kRows; ++n) {
    if (!table.FindExact(code(n)) || table.FieldByName("num").AsInteger() != n + 1) ++missing;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_TRUE(IndexValid(table, kProcesses * kRows));
}

// Four processes append to one shared table, two a row at a time and two in
// runs of 25 rows under an append lock held for the run (HoldAppendLock),
// whose appends look at the record count only once: no run writes over a
// row another process appended between two runs, and every row arrives
// once, under its own key.
TEST_F(ProcessTest, RunsUnderAHeldAppendLockLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kRows = 500;
  constexpr int kRun = 25;
  auto code = [](int n) {
    return std::to_string(1000000000000 + (static_cast<long long>(n) * 2654435761) % 9000000000000);
  };
  TDbfTable table;
  SetArticleSettings(table);
  table.Open();
  Channel go;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 1;
      try {
        TDbfTable mine;
        OpenPatiently(mine);
        const bool runs = p % 2 == 1;
        if (go.Receive() == 'g') {
          for (int i = 0; i < kRows; ++i) {
            // A run that cannot have the lock now appends row by row.
            if (runs && i % kRun == 0) mine.HoldAppendLock();
            AddRow(mine, p * kRows + i + 1, code(p * kRows + i));
            if (runs && i % kRun == kRun - 1) mine.ReleaseAppendLock();
          }
          mine.Close();
          status = 0;
        }
      } catch (...) {
        status = 2;
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  for (int p = 0; p < kProcesses; ++p) go.Send('g');
  for (pid_t pid : children) EXPECT_EQ(zl::test::WaitChild(pid), 0);
  table.Refresh();
  EXPECT_EQ(table.RecordCount(), kProcesses * kRows);
  int missing = 0;
  for (int n = 0; n < kProcesses * kRows; ++n) {
    if (!table.FindExact(code(n)) || table.FieldByName("num").AsInteger() != n + 1) ++missing;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_TRUE(IndexValid(table, kProcesses * kRows));

  // Held, the lock keeps this process's other handle from appending;
  // released, it lets it in.
  TDbfTable other;
  SetArticleSettings(other);
  other.SetName("tother");
  other.Open();
  ASSERT_TRUE(table.HoldAppendLock());
  AddRow(table, 9001, "9001");
  int refused = 0;
  other.OnALockFailedOnInsert = [&](TDbfFileDataSet&, bool& retry) {
    ++refused;
    retry = false;
  };
  EXPECT_ANY_THROW(AddRow(other, 9002, "9002"));
  other.Cancel();
  EXPECT_EQ(refused, 1);
  table.ReleaseAppendLock();
  EXPECT_FALSE(table.AppendLockHeld());
  AddRow(other, 9002, "9002");
  AddRow(table, 9003, "9003");
  other.Close();
  table.Refresh();
  EXPECT_EQ(table.RecordCount(), kProcesses * kRows + 3);
  EXPECT_TRUE(IndexValid(table, kProcesses * kRows + 3));
}

}  // namespace
}  // namespace zl::dataset::test
