// Table locking: lock ranges, the lock state of a work area, conflicts
// between work areas and between processes (each process opens its own
// handles), retries, appends by several processes, the exclusive re-open.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "index_test_support.h"
#include "platform/os/file.h"
#include "process_test_support.h"
#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/index_driver.h"
#include "storage/work_areas.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::Channel;
using test::GetText;
using test::ItemFields;
using test::LastErrorText;
using test::SetText;
using test::StartChild;
using test::Wait;
using test::WriteTable;

class WorkAreasLockTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteTable("items.dbf", ItemFields(), {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  }
  void Use(const std::string& command) { ASSERT_TRUE(USE(command)) << LastErrorText(); }
};

TEST_F(WorkAreasLockTest, RecordLockCoversTheRecordsRangeAboveLockBase) {
  // Header length 97 (two fields), record length 40.
  std::vector<std::vector<std::string>> rows(6, std::vector<std::string>{"x"});
  WriteTable("r.dbf", {{"A", 'C', 20}, {"B", 'C', 19}}, rows);
  Use("r");
  GO(5);
  ASSERT_TRUE(RLock());
  zl::os::File other;
  ASSERT_EQ(other.Open("r.dbf", zl::os::kModeReadWriteShared), 0);
  const uint64_t start = 0x40000000ull + 97 + 160;
  EXPECT_EQ(other.Lock(start, 1), 33);
  EXPECT_EQ(other.Lock(start + 39, 1), 33);
  EXPECT_EQ(other.Lock(start - 1, 1), 0);
  EXPECT_EQ(other.Lock(start + 40, 1), 0);
  // The append byte and the semaphore byte are free until taken.
  EXPECT_EQ(other.Lock(0x40000001, 1), 0);
  EXPECT_EQ(other.Unlock(0x40000001, 1), 0);
  Unlock();
  ASSERT_TRUE(ALock());
  EXPECT_EQ(other.Lock(0x40000001, 1), 33);
  ASSERT_TRUE(LockSemaphoreByte());
  EXPECT_EQ(other.Lock(0x40000000, 1), 33);
  UnlockSemaphoreByte();
  EXPECT_EQ(other.Lock(0x40000000, 1), 0);
}

TEST_F(WorkAreasLockTest, LockStateOfAWorkArea) {
  Use("items");
  GO(1);
  ASSERT_TRUE(RLock());
  EXPECT_TRUE(RLock());  // already held: no second platform lock
  EXPECT_EQ(CurrentArea()->RecordLocks.size(), 1u);
  EXPECT_EQ(CurrentArea()->LockMode, lmRecord);
  EXPECT_FALSE(ALock());
  GO(2);
  ASSERT_TRUE(RLock());
  GO(3);
  ASSERT_TRUE(RLock());
  EXPECT_TRUE(IsLocked(2));
  EXPECT_FALSE(UnlockRec(7));
  EXPECT_EQ(Engine().LastError, 220);
  EXPECT_EQ(Engine().ErrorContext, "Record not locked. [UnlockRec(7)]");
  EXPECT_FALSE(UnlockRec(-4));
  EXPECT_EQ(Engine().ErrorContext, "[UnlockRec(-4)]");
  EXPECT_TRUE(UnlockRec(-1));  // the oldest: record 1
  EXPECT_FALSE(IsLocked(1));
  EXPECT_TRUE(UnlockRec(-2));  // the newest: record 3
  EXPECT_FALSE(IsLocked(3));
  EXPECT_TRUE(IsLocked(2));
  EXPECT_TRUE(UnlockRec(2));
  EXPECT_EQ(CurrentArea()->LockMode, lmNone);
  ASSERT_TRUE(ALock());
  EXPECT_TRUE(ALock());
  EXPECT_FALSE(RLock());
  Unlock();
  EXPECT_EQ(CurrentArea()->LockMode, lmNone);
  EXPECT_TRUE(RLock());
}

TEST_F(WorkAreasLockTest, AtMostThirtyRecordLocks) {
  std::vector<std::vector<std::string>> rows(31, std::vector<std::string>{"x"});
  WriteTable("many.dbf", ItemFields(), rows);
  Use("many");
  for (int n = 1; n <= 30; ++n) {
    GO(n);
    ASSERT_TRUE(RLock()) << n;
  }
  GO(31);
  EXPECT_FALSE(RLock());
  EXPECT_EQ(Engine().LastError, 212);
  EXPECT_EQ(Engine().ErrorContext, "Voziv record lock limit exceeded [RLock]");
  EXPECT_EQ(CurrentArea()->RecordLocks.size(), 30u);
  // The 30 stay held against every other handle.
  zl::os::File other;
  ASSERT_EQ(other.Open("many.dbf", zl::os::kModeReadWriteShared), 0);
  const TDbfFile& b = CurrentArea()->Dbf;
  EXPECT_EQ(other.Lock(0x40000000ull + b.HeaderLength, 1), 33);
  EXPECT_EQ(other.Lock(0x40000000ull + b.HeaderLength + 29ull * b.RecordLength, 1), 33);
}

TEST_F(WorkAreasLockTest, TwoWorkAreasOfOneProcessConflict) {
  Use("items ALIAS ONE");
  GO(1);
  ASSERT_TRUE(RLock());
  Select(2);
  Use("items ALIAS TWO");
  GO(1);
  EXPECT_FALSE(RLock());
  GO(2);
  EXPECT_TRUE(RLock());
  Select(1);
  Unlock();
  Select(2);
  GO(1);
  EXPECT_TRUE(RLock());
  // The append lock conflicts the same way.
  Unlock();
  ASSERT_TRUE(ALock());
  Select(1);
  EXPECT_FALSE(ALock());
  Select(2);
  Unlock();
  Select(1);
  EXPECT_TRUE(ALock());
}

TEST_F(WorkAreasLockTest, ExclusiveAreasAndLockingOffTakeNoPlatformLocks) {
  Use("items EXCLUSIVE");
  GO(1);
  EXPECT_TRUE(RLock());
  Unlock();
  ClearRecord();
  Append();  // no append lock needed
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
  Close();
  Use("items");
  Engine().LockingOn = false;
  GO(1);
  EXPECT_TRUE(RLock());
  zl::os::File other;
  ASSERT_EQ(other.Open("items.dbf", zl::os::kModeReadWriteShared), 0);
  const TDbfFile& b = CurrentArea()->Dbf;
  EXPECT_EQ(other.Lock(0x40000000ull + b.HeaderLength, b.RecordLength), 0);
  Unlock();
  Append();
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
  EXPECT_EQ(RecCount(), 5);
}

TEST_F(WorkAreasLockTest, ChildRecordLockBlocksTheParentUntilReleased) {
  Use("items");
  GO(2);
  Channel toParent, toChild;
  pid_t child = StartChild([&] {
    if (!USE("items ALIAS CHILD")) return 1;
    GO(2);
    if (!RLock()) return 2;
    toParent.Send('L');
    toChild.Receive();
    if (!UnlockRec(2)) return 3;
    toParent.Send('U');
    toChild.Receive();
    return 0;
  });
  ASSERT_EQ(toParent.Receive(), 'L');
  EXPECT_FALSE(RLock());
  EXPECT_FALSE(IsLocked(2));
  GO(3);
  EXPECT_TRUE(RLock());  // other records stay free
  toChild.Send('g');
  ASSERT_EQ(toParent.Receive(), 'U');
  GO(2);
  EXPECT_TRUE(RLock());
  toChild.Send('g');
  EXPECT_EQ(Wait(child), 0);
}

TEST_F(WorkAreasLockTest, RetriesWaitForALockThatIsReleased) {
  Use("items");
  GO(1);
  Channel toParent, toChild;
  pid_t child = StartChild([&] {
    if (!USE("items ALIAS CHILD")) return 1;
    GO(1);
    if (!RLock()) return 2;
    toParent.Send('L');
    usleep(300 * 1000);
    Unlock();
    toChild.Receive();
    return 0;
  });
  ASSERT_EQ(toParent.Receive(), 'L');
  // Up to 200 tries with the shortest pause between them.
  Engine().LockRetries = 200;
  EXPECT_TRUE(RLock());
  toChild.Send('x');
  EXPECT_EQ(Wait(child), 0);
  // A retry procedure is asked once the tries are used up.
  Unlock();
  Engine().LockRetries = 1;
  static int asked = 0;
  asked = 0;
  Engine().LockRetryProc = [] { return ++asked < 3; };
  Select(2);
  Use("items ALIAS SECOND");
  GO(1);
  Select(1);
  ASSERT_TRUE(RLock());
  Select(2);
  EXPECT_FALSE(RLock());
  EXPECT_EQ(asked, 3);
}

TEST_F(WorkAreasLockTest, ParentSeesTheChildsAppendAfterTheCountRefresh) {
  Use("items");
  EXPECT_EQ(RecCount(), 3);
  pid_t child = StartChild([] {
    if (!USE("items ALIAS CHILD")) return 1;
    if (!ALock()) return 2;
    ClearRecord();
    SetText(1, "child");
    Append();
    if (Engine().LastError != 0) return 3;
    Unlock();
    return 0;  // exits without closing: the header still says 3
  });
  ASSERT_EQ(Wait(child), 0);
  GoBottom();
  EXPECT_EQ(RecNo(), 4);
  EXPECT_EQ(GetText(1), "child     ");
  EXPECT_EQ(RecCount(), 4);
}

TEST_F(WorkAreasLockTest, FourProcessesAppendUnderTheAppendLock) {
  constexpr int kProcesses = 4;
  constexpr int kAppends = 1000;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(StartChild([p] {
      Engine().LockRetries = 255;
      if (!USE("items ALIAS P" + std::to_string(p))) return 1;
      for (int i = 0; i < kAppends; ++i) {
        while (!ALock()) {
        }
        ClearRecord();
        SetText(1, "P" + std::to_string(p) + "-" + std::to_string(i));
        Append();
        if (Engine().LastError != 0) return 2;
        Unlock();
      }
      Close();
      return Engine().LastError == 0 ? 0 : 3;
    }));
  }
  for (pid_t c : children) EXPECT_EQ(Wait(c), 0);
  // The header holds the full count, whichever process closed last.
  const std::string bytes = zl::test::ReadFile("items.dbf");
  EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4),
            uint32_t{3 + kProcesses * kAppends});
  EXPECT_EQ(bytes.back(), '\x1A');
  Use("items EXCLUSIVE");
  ASSERT_EQ(RecCount(), 3 + kProcesses * kAppends);
  std::set<std::string> seen;
  for (GoTop(); !dEOF(); SKIP(1)) seen.insert(GetText(1));
  EXPECT_EQ(seen.size(), size_t{3 + kProcesses * kAppends});
  EXPECT_EQ(seen.count("P3-999    "), 1u);
}

// Closing a table after an append rewrites its header and end-of-file byte
// under the append lock: while another process appends, the close waits
// for it instead of writing over the record being appended.
TEST_F(WorkAreasLockTest, CloseAfterAnAppendWaitsForAnotherProcesssAppend) {
  Use("items");
  ASSERT_TRUE(ALock());
  ClearRecord();
  SetText(1, "mine");
  Append();
  ASSERT_EQ(Engine().LastError, 0);
  Unlock();
  Channel toParent;
  const std::string appended = path("child-appended");
  pid_t child = StartChild([&] {
    if (!USE("items ALIAS CHILD")) return 1;
    if (!ALock()) return 2;
    toParent.Send('L');
    usleep(300 * 1000);
    ClearRecord();
    SetText(1, "child");
    Append();
    if (Engine().LastError != 0) return 3;
    zl::test::WriteFile(appended, "");
    Unlock();
    return 0;
  });
  ASSERT_EQ(toParent.Receive(), 'L');
  Close();
  // The close went on only once the child's append was done.
  EXPECT_TRUE(std::filesystem::exists(appended));
  EXPECT_EQ(Wait(child), 0);
  // Both records whole, the child's not marked by an end-of-file byte.
  const std::string bytes = zl::test::ReadFile(path("items.dbf"));
  const size_t header = GetLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + 8);
  const size_t record = GetLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + 10);
  ASSERT_GE(bytes.size(), header + 5 * record);
  EXPECT_EQ(bytes[header + 4 * record], ' ');
  Use("items");
  EXPECT_EQ(RecCount(), 5);
  GO(5);
  EXPECT_EQ(GetText(1), "child     ");
}

TEST_F(WorkAreasLockTest, ReopenExclusiveReleasesLocksAndKeepsTheTableOnRefusal) {
  Use("items");
  GO(1);
  ASSERT_TRUE(RLock());
  Select(2);
  Use("items ALIAS OTHER");
  Select(1);
  // Another handle is open: refused, and everything stays as it was.
  EXPECT_EQ(ReopenExclusive(true), 32);
  EXPECT_TRUE(IsLocked(1));
  EXPECT_FALSE(CurrentArea()->Exclusive);
  Select(2);
  GO(1);
  EXPECT_FALSE(RLock());
  Close();
  Select(1);
  ASSERT_EQ(ReopenExclusive(true), 0);
  EXPECT_TRUE(CurrentArea()->Exclusive);
  EXPECT_TRUE(Engine().ExclusiveReopen);
  EXPECT_TRUE(CurrentArea()->RecordLocks.empty());
  EXPECT_EQ(CurrentArea()->LockMode, lmNone);
  for (GoTop(); !dEOF(); SKIP(1)) {
  }
  zl::os::File other;
  EXPECT_EQ(other.Open("items.dbf", zl::os::kModeReadWriteShared), 32);
  ASSERT_EQ(ReopenExclusive(false), 0);
  EXPECT_FALSE(CurrentArea()->Exclusive);
  ASSERT_EQ(other.Open("items.dbf", zl::os::kModeReadWriteShared), 0);
  // Another handle's change while the table was shared shows once it is
  // exclusive again: nothing read before is taken as current.
  ASSERT_EQ(
      other.WriteAt(CurrentArea()->Dbf.HeaderLength + CurrentArea()->Dbf.RecordLength + 1, "z", 1),
      0);
  other.Close();
  ASSERT_EQ(ReopenExclusive(true), 0);
  GO(2);
  EXPECT_EQ(GetText(1).substr(0, 1), "z");
  ASSERT_EQ(ReopenExclusive(false), 0);
  ASSERT_EQ(other.Open("items.dbf", zl::os::kModeReadWriteShared), 0);
  // The range of record 1 was released with the list.
  EXPECT_EQ(other.Lock(0x40000000ull + CurrentArea()->Dbf.HeaderLength, 1), 0);
  other.Close();
  Close();
  Use("items EXCLUSIVE");
  EXPECT_EQ(ReopenExclusive(false), 5);
}

// A change of a record that another handle deleted after this area read it
// writes nothing and fails: the record stays deleted (a Replace would
// otherwise bring it back) and the caller learns that nothing changed. With
// and without an index, whose writes take another path.
class DeletedElsewhereTest : public test::IndexTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DeletedElsewhereTest, ReplaceAndDeleteOfTheRecordWriteNothing) {
  const bool indexed = GetParam();
  WriteTable("items.dbf", ItemFields(), {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  if (indexed) {
    ASSERT_TRUE(USE("items EXCLUSIVE"));
    ASSERT_TRUE(MakeIndex({test::MakeTag("NAME", "NAME")})) << LastErrorText();
    Close();
  }
  auto open = [indexed](const std::string& alias) {
    ASSERT_TRUE(USE("items ALIAS " + alias)) << LastErrorText();
    if (indexed) {
      ASSERT_TRUE(SetIndexTo()) << LastErrorText();
    }
  };
  open("MINE");
  GO(2);
  Select(2);
  open("OTHER");
  GO(2);
  ASSERT_TRUE(RLock());
  DeleteRec();
  ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  Unlock();

  Select(1);
  ASSERT_TRUE(RLock());
  SetText(1, "changed");
  Engine().LastError = 0;
  Replace();
  EXPECT_EQ(Engine().LastError, kErrRecordDeletedElsewhere);
  EXPECT_EQ(Peek(0, 2), "*");
  EXPECT_EQ(Peek(1, 2), "b         ");
  Engine().LastError = 0;
  DeleteRec();
  EXPECT_EQ(Engine().LastError, kErrRecordDeletedElsewhere);
  Unlock();
  // Read again, the record shows deleted; changes of it go through.
  GO(2);
  ASSERT_TRUE(RLock());
  Engine().LastError = 0;
  Replace();
  DeleteRec();
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
  Unlock();
  // The other records are untouched.
  EXPECT_EQ(Peek(1, 1), "a         ");
  EXPECT_EQ(Peek(0, 3), " ");
}

INSTANTIATE_TEST_SUITE_P(, DeletedElsewhereTest, ::testing::Bool());

}  // namespace
}  // namespace zl::storage
