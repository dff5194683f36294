// The index semaphore file: logins and logouts of several processes and
// work areas, the file left by an earlier day, failed logins, reader
// nesting, the writer's hold and its time-out, and the change counter seen
// by another process. Each process and each work area has its own handles.
#include "storage/index_semaphore.h"

#include <chrono>
#include <ctime>
#include <string>

#include "platform/os/file.h"
#include "process_test_support.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/work_areas.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::Channel;
using test::ItemFields;
using test::LastErrorText;
using test::StartChild;
using test::Wait;
using test::WriteTable;

const char kSemaphoreFile[] = "items.@S@";

// The semaphore record: users, readers and the change counter.
struct SemRecord {
  int users = -1;
  int readers = -1;
  int changes = -1;
};

SemRecord ReadSem() {
  SemRecord r;
  zl::os::File f;
  uint8_t b[4] = {};
  size_t done = 0;
  if (f.Open(kSemaphoreFile, zl::os::kModeReadShared) != 0 || f.ReadAt(0, b, 4, &done) != 0 ||
      done != 4)
    return r;
  r.users = b[0];
  r.readers = b[1];
  r.changes = b[2] | (b[3] << 8);
  return r;
}

// A packed file time of the same hour `days` days ago.
int32_t DaysAgo(int days) {
  std::time_t t = std::time(nullptr) - days * 86400;
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<int32_t>(((tm.tm_year - 80) << 25) | ((tm.tm_mon + 1) << 21) |
                              (tm.tm_mday << 16) | (tm.tm_hour << 11) | (tm.tm_min << 5));
}

class IndexSemaphoreTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteTable("items.dbf", ItemFields(), {{"a", "1"}, {"b", "2"}});
    IndexSemaphores().LockTimeoutMs = 200;
    IndexSemaphores().WriterTimeoutSeconds = 1;
  }
  // Opens the table shared in area n and makes it current.
  void UseIn(int n) {
    Select(n);
    ASSERT_TRUE(USE("items ALIAS A" + std::to_string(n))) << LastErrorText();
  }
  // Runs an action that must fail: ErrorsOn is off, so it raises.
  static std::string FailingAction(int action) {
    try {
      HandleSemafore(action);
    } catch (const EStorageError& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(IndexSemaphoreTest, LoginsOfTwoProcessesCountAndTheLastUserRemovesTheFile) {
  UseIn(1);
  HandleSemafore(saLogin);
  ASSERT_NE(CurrentSemaphoreBlock(), nullptr);
  EXPECT_EQ(ReadSem().users, 1);
  Channel toParent, toChild;
  pid_t child = StartChild([&] {
    if (!USE("items ALIAS OTHER")) return 1;
    HandleSemafore(saLogin);
    toParent.Send('L');
    toChild.Receive();
    HandleSemafore(saLogout);
    toParent.Send('O');
    return Engine().LastError == 0 ? 0 : 2;
  });
  ASSERT_EQ(toParent.Receive(), 'L');
  EXPECT_EQ(ReadSem().users, 2);
  toChild.Send('x');
  ASSERT_EQ(toParent.Receive(), 'O');
  EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(ReadSem().users, 1);
  HandleSemafore(saLogout);
  EXPECT_EQ(CurrentSemaphoreBlock(), nullptr);
  EXPECT_FALSE(FileExists(kSemaphoreFile));
}

TEST_F(IndexSemaphoreTest, AFileOfAnEarlierDayIsRecreatedAndOneOfTodayIsInUse) {
  struct Case {
    int daysOld;
    int usersAfterLogin;
  };
  for (const Case c : {Case{1, 1}, Case{0, 4}}) {
    zl::test::WriteFile(kSemaphoreFile, std::string("\x03\x02\x07\x00", 4));
    ASSERT_EQ(zl::os::SetFileAge(kSemaphoreFile, DaysAgo(c.daysOld)), 0);
    UseIn(1);
    HandleSemafore(saLogin);
    const SemRecord r = ReadSem();
    EXPECT_EQ(r.users, c.usersAfterLogin) << c.daysOld;
    EXPECT_EQ(r.changes, c.daysOld == 0 ? 7 : 0) << c.daysOld;
    Close();
    ResetIndexSemaphores();
  }
}

TEST_F(IndexSemaphoreTest, AFailedLoginKeepsNoBlockAndIsNeverLoggedOut) {
  UseIn(1);
  HandleSemafore(saLogin);
  // Area 2 holds the table's semaphore byte with its own handle.
  UseIn(2);
  ASSERT_TRUE(LockSemaphoreByte());
  UseIn(3);
  const std::string message = FailingAction(saLogin);
  EXPECT_NE(message.find("Cannot lock database for: "), std::string::npos) << message;
  EXPECT_EQ(Engine().LastError, 1202);
  EXPECT_EQ(CurrentSemaphoreBlock(), nullptr);
  Select(2);
  UnlockSemaphoreByte();
  Select(3);
  HandleSemafore(saLogout);  // nothing: area 3 never logged in
  EXPECT_EQ(ReadSem().users, 1);
  Select(1);
  HandleSemafore(saLogout);
  EXPECT_FALSE(FileExists(kSemaphoreFile));
}

TEST_F(IndexSemaphoreTest, ReaderEntriesNestAndAnUnbalancedExitRaises) {
  UseIn(1);
  HandleSemafore(saLogin);
  HandleSemafore(saIncRead);
  HandleSemafore(saIncRead);
  EXPECT_EQ(ReadSem().readers, 1);
  HandleSemafore(saDecRead);
  EXPECT_EQ(ReadSem().readers, 1);
  HandleSemafore(saDecRead);
  EXPECT_EQ(ReadSem().readers, 0);
  EXPECT_NE(FailingAction(saDecRead).find("Unbalanced IncRead/DecRead for semaphore file: "),
            std::string::npos);
  EXPECT_EQ(Engine().LastError, 254);

  SetReadSemaphoreProc(true);
  SetReadSemaphoreProc(true);
  EXPECT_EQ(ReadSem().readers, 1);
  SetReadSemaphoreProc(false);
  SetReadSemaphoreProc(false);
  EXPECT_EQ(ReadSem().readers, 0);
  EXPECT_THROW(SetReadSemaphoreProc(false), EStorageError);
  // A reader still inside is taken out of the file when its area leaves.
  SetReadSemaphoreProc(true);
  HandleSemafore(saLogout);
  EXPECT_FALSE(FileExists(kSemaphoreFile));
}

TEST_F(IndexSemaphoreTest, AWriterWaitsForReadersAndGivesUpNamingTheFileToDelete) {
  UseIn(1);
  HandleSemafore(saLogin);
  SetReadSemaphoreProc(true);
  UseIn(2);
  HandleSemafore(saLogin);
  try {
    SetLockSemaphoreProc(true);
    ADD_FAILURE() << "the writer did not time out";
  } catch (const EStorageError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("1 second timeout, cannot read: "), std::string::npos) << text;
    EXPECT_NE(text.find("then delete "), std::string::npos) << text;
  }
  EXPECT_EQ(Engine().LastError, 1202);
  // The failed entry was not counted: leaving now is unbalanced.
  EXPECT_THROW(SetLockSemaphoreProc(false), EStorageError);
  Select(1);
  SetReadSemaphoreProc(false);
  Select(2);
  SetLockSemaphoreProc(true);
  SetLockSemaphoreProc(true);
  EXPECT_EQ(ReadSem().readers, 1);
  SetLockSemaphoreProc(false);
  EXPECT_EQ(ReadSem().changes, 0);
  SetLockSemaphoreProc(false);
  const SemRecord r = ReadSem();
  EXPECT_EQ(r.readers, 0);
  EXPECT_EQ(r.changes, 1);
  // The writer's own change is not news to it; area 1 sees it once.
  EXPECT_FALSE(TakeSemaphoreChange());
  Select(1);
  SetReadSemaphoreProc(true);
  EXPECT_TRUE(TakeSemaphoreChange());
  EXPECT_FALSE(TakeSemaphoreChange());
  SetReadSemaphoreProc(false);
}

TEST_F(IndexSemaphoreTest, AChangeByAnotherProcessIsSeenOnce) {
  UseIn(1);
  HandleSemafore(saLogin);
  Channel toParent;
  pid_t child = StartChild([&] {
    if (!USE("items ALIAS OTHER")) return 1;
    HandleSemafore(saLogin);
    SetLockSemaphoreProc(true);
    SetLockSemaphoreProc(false);
    HandleSemafore(saLogout);
    toParent.Send('W');
    return Engine().LastError == 0 ? 0 : 2;
  });
  ASSERT_EQ(toParent.Receive(), 'W');
  EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(ReadSem().users, 1);
  SetReadSemaphoreProc(true);
  EXPECT_TRUE(TakeSemaphoreChange());
  SetReadSemaphoreProc(false);
  SetReadSemaphoreProc(true);
  EXPECT_FALSE(TakeSemaphoreChange());
  SetReadSemaphoreProc(false);
}

TEST_F(IndexSemaphoreTest, ExclusiveAreasAndAreasWithoutLoginDoNothing) {
  Select(1);
  ASSERT_TRUE(USE("items EXCLUSIVE"));
  HandleSemafore(saLogin);
  SetReadSemaphoreProc(true);
  SetReadSemaphoreProc(false);
  SetReadSemaphoreProc(false);
  EXPECT_FALSE(FileExists(kSemaphoreFile));
  EXPECT_EQ(Engine().LastError, 0);
  EXPECT_EQ(SemaphoreFileName().substr(SemaphoreFileName().size() - 9), kSemaphoreFile);
}

// A count in byte 1 that no live holder keeps (left by processes that
// stopped inside the index) is taken over once it stood still: a writer
// holds the index with the count as its own, a reader enters as the only
// reader; both count a change, which this area sees as well.
TEST_F(IndexSemaphoreTest, ACountNoLiveHolderKeepsIsTakenOverOnceItStoodStill) {
  for (const bool writer : {true, false}) {
    SCOPED_TRACE(writer ? "writer" : "reader");
    // Two users and two readers, all gone; written today, so in use.
    zl::test::WriteFile(kSemaphoreFile, std::string("\x02\x02\x07\x00", 4));
    UseIn(1);
    HandleSemafore(saLogin);
    const auto start = std::chrono::steady_clock::now();
    if (writer)
      SetLockSemaphoreProc(true);
    else
      SetReadSemaphoreProc(true);
    // The engine counts whole milliseconds of its tick: the wait it sees
    // may be up to one millisecond longer than the wait measured here.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(IndexSemaphores().StaleCountMs - 1));
    SemRecord r = ReadSem();
    EXPECT_EQ(r.readers, 1);
    EXPECT_EQ(r.changes, 8);
    EXPECT_TRUE(TakeSemaphoreChange());
    if (writer)
      SetLockSemaphoreProc(false);
    else
      SetReadSemaphoreProc(false);
    r = ReadSem();
    EXPECT_EQ(r.readers, 0);
    EXPECT_EQ(r.users, 3);
    Close();
    ResetIndexSemaphores();
    IndexSemaphores().LockTimeoutMs = 200;
    IndexSemaphores().WriterTimeoutSeconds = 1;
  }
}

}  // namespace
}  // namespace zl::storage
