// Share modes and byte-range locks between handles and between processes.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "process_support.h"
#include "test_support.h"

namespace zl::os {
namespace {

// Runs `body` in a child process made with fork and returns its result (the
// child's exit status; 255 when it did not end normally). The child opens
// its own handles: the parent's are shared with it.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return zl::test::WaitChild(pid);
}

// Opens `name` in a new handle with `mode` and returns the code.
int TryOpen(const std::string& name, int mode) {
  File f;
  return f.Open(name, mode);
}

// A child process that runs `setup` on a handle of its own, reports the
// code, and keeps the handle (with its share mode and locks) until Release.
class HoldingChild {
 public:
  explicit HoldingChild(const std::function<int(File&)>& setup) {
    if (pipe(to_child_) != 0 || pipe(to_parent_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      File f;
      char code = static_cast<char>(setup(f));
      char go;
      if (write(to_parent_[1], &code, 1) != 1 || read(to_child_[0], &go, 1) != 1) _exit(1);
      _exit(0);
    }
    char code = 1;
    if (pid_ > 0 && read(to_parent_[0], &code, 1) == 1) code_ = code;
  }
  ~HoldingChild() {
    Release();
    for (int fd : {to_child_[0], to_child_[1], to_parent_[0], to_parent_[1]}) close(fd);
  }
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;

  // The code `setup` returned (-1 when the child could not start).
  int code() const { return code_; }
  // Lets the child exit, closing its handle, and waits for it.
  void Release() {
    if (pid_ <= 0) return;
    char go = 'x';
    if (write(to_child_[1], &go, 1) == 1) {
      int status;
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  int to_child_[2] = {-1, -1};
  int to_parent_[2] = {-1, -1};
  pid_t pid_ = -1;
  int code_ = -1;
};

class ShareLockTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    test::WriteFile(path("t.dbf"), std::string(100, 'x'));
    name_ = path("t.dbf");
  }
  std::string name_;
};

// Mode held by the first handle, mode asked by the second, expected code.
struct ShareCase {
  int held, asked, expected;
};

TEST_F(ShareLockTest, ShareModesBetweenHandlesAndProcesses) {
  const ShareCase cases[] = {
      {kModeReadWriteExclusive, kModeReadWriteShared, kSharingViolation},
      {kModeReadWriteExclusive, kModeReadShared, kSharingViolation},
      {kModeReadWriteShared, kModeReadWriteShared, kOk},
      {kModeReadShared, kModeReadWriteShared, kOk},
      {kModeReadWriteShared, kModeReadWriteExclusive, kSharingViolation},
      {kModeReadShared, kModeReadExclusive, kSharingViolation},
      {kOpenRead | kShareCompat, kModeReadShared, kSharingViolation},
      // Deny-write: refuses writers, admits readers; and is refused by one.
      {kOpenRead | kShareDenyWrite, kModeReadShared, kOk},
      {kOpenRead | kShareDenyWrite, kModeReadWriteShared, kSharingViolation},
      {kModeReadShared, kOpenRead | kShareDenyWrite, kOk},
      {kModeReadWriteShared, kOpenRead | kShareDenyWrite, kSharingViolation},
      // Deny-read refuses readers but admits a writer.
      {kOpenWrite | kShareDenyRead, kOpenWrite | kShareDenyNone, kOk},
      {kOpenWrite | kShareDenyRead, kModeReadShared, kSharingViolation},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "held " << c.held << " asked " << c.asked);
    File held;
    ASSERT_EQ(held.Open(name_, c.held), kOk);
    EXPECT_EQ(TryOpen(name_, c.asked), c.expected);
    EXPECT_EQ(InChild([&] { return TryOpen(name_, c.asked); }), c.expected);
  }
  // Once the handle is closed the file is free again.
  EXPECT_EQ(TryOpen(name_, kModeReadWriteExclusive), kOk);
}

TEST_F(ShareLockTest, RefusedCreateLeavesTheFileAlone) {
  File held;
  ASSERT_EQ(held.Open(name_, kModeReadWriteExclusive), kOk);
  File other;
  EXPECT_EQ(other.Create(name_, kModeReadWriteExclusive), kSharingViolation);
  EXPECT_FALSE(other.IsOpen());
  EXPECT_EQ(test::ReadFile(name_).size(), 100u);
}

TEST_F(ShareLockTest, LockBlocksOtherHandlesAndProcessesAndSurvivesOtherCloses) {
  const uint64_t base = 0x40000000;
  File a, b;
  ASSERT_EQ(a.Open(name_, kModeReadWriteShared), kOk);
  ASSERT_EQ(b.Open(name_, kModeReadWriteShared), kOk);
  // A lock far beyond the end of a 100-byte file.
  ASSERT_EQ(a.Lock(base, 1), kOk);
  ASSERT_EQ(a.Lock(base + 97, 40), kOk);
  uint64_t size = 0;
  ASSERT_EQ(a.GetSize(&size), kOk);
  EXPECT_EQ(size, 100u);

  EXPECT_EQ(b.Lock(base, 1), kLockViolation);
  EXPECT_EQ(b.Lock(base + 100, 1), kLockViolation);  // overlaps inside the range
  EXPECT_EQ(b.Lock(base + 1, 1), kOk);               // next to the lock: free
  auto child_lock = [&](uint64_t offset, uint64_t length) {
    return InChild([&] {
      File c;
      if (int code = c.Open(name_, kModeReadWriteShared); code != kOk) return code;
      return c.Lock(offset, length);
    });
  };
  EXPECT_EQ(child_lock(base, 1), kLockViolation);
  EXPECT_EQ(child_lock(base + 2, 1), kOk);

  // Closing a third handle of the same file keeps a's locks.
  {
    File third;
    ASSERT_EQ(third.Open(name_, kModeReadWriteShared), kOk);
  }
  EXPECT_EQ(b.Lock(base, 1), kLockViolation);
  EXPECT_EQ(child_lock(base, 1), kLockViolation);

  // After the unlock the others get the byte; closing a releases the rest.
  EXPECT_EQ(a.Unlock(base, 1), kOk);
  EXPECT_EQ(child_lock(base, 1), kOk);
  EXPECT_EQ(b.Lock(base, 1), kOk);
  a.Close();
  EXPECT_EQ(b.Lock(base + 97, 1), kOk);
}

TEST_F(ShareLockTest, LockOfAChildBlocksTheParentWhileTheChildHoldsIt) {
  HoldingChild child([&](File& f) {
    int code = f.Open(name_, kModeReadWriteShared);
    return code != kOk ? code : f.Lock(0x40000010, 4);
  });
  ASSERT_EQ(child.code(), kOk);
  File p;
  ASSERT_EQ(p.Open(name_, kModeReadWriteShared), kOk);
  EXPECT_EQ(p.Lock(0x40000012, 1), kLockViolation);
  child.Release();
  EXPECT_EQ(p.Lock(0x40000012, 1), kOk);  // released when the child's handle closed
}

TEST_F(ShareLockTest, LocksOfOneHandleFollowWindowsRules) {
  File a;
  ASSERT_EQ(a.Open(name_, kModeReadWriteShared), kOk);
  ASSERT_EQ(a.Lock(1000, 10), kOk);
  EXPECT_EQ(a.Lock(1005, 10), kLockViolation);  // overlaps its own lock
  EXPECT_EQ(a.Unlock(1000, 5), kNotLocked);     // not the range that was locked
  EXPECT_EQ(a.Unlock(2000, 1), kNotLocked);
  EXPECT_EQ(a.Lock(5, 0), kOk);  // an empty range always succeeds
  EXPECT_EQ(a.Unlock(5, 0), kOk);
  EXPECT_EQ(a.Lock(kReservedLockBase, 1), kInvalidParameter);
  EXPECT_EQ(a.Lock(kReservedLockBase - 1, 2), kInvalidParameter);
  EXPECT_EQ(a.Unlock(1000, 10), kOk);
  EXPECT_EQ(a.Unlock(1000, 10), kNotLocked);
  // Locks do not stop reading or writing the bytes.
  File b;
  ASSERT_EQ(b.Open(name_, kModeReadWriteShared), kOk);
  ASSERT_EQ(a.Lock(0, 100), kOk);
  EXPECT_EQ(b.WriteAt(0, "y", 1), kOk);
}

TEST_F(ShareLockTest, DeleteAndRenameRefusedWhileAHandleHoldsTheFile) {
  File held;
  ASSERT_EQ(held.Open(name_, kModeReadWriteExclusive), kOk);
  EXPECT_EQ(DeleteFile(name_), kSharingViolation);
  EXPECT_EQ(RenameFile(name_, path("u.dbf")), kSharingViolation);
  EXPECT_EQ(InChild([&] { return DeleteFile(name_); }), kSharingViolation);
  // A target held open cannot be replaced either.
  test::WriteFile(path("v.dbf"), "v");
  EXPECT_EQ(RenameFile(path("v.dbf"), name_, true), kSharingViolation);
  EXPECT_EQ(test::ReadFile(name_).size(), 100u);
  held.Close();

  // Held by another process only, even with deny-none.
  HoldingChild child([&](File& f) { return f.Open(name_, kModeReadShared); });
  ASSERT_EQ(child.code(), kOk);
  EXPECT_EQ(DeleteFile(name_), kSharingViolation);
  EXPECT_EQ(RenameFile(name_, path("u.dbf")), kSharingViolation);
  child.Release();
  EXPECT_EQ(RenameFile(name_, path("u.dbf")), kOk);
  EXPECT_EQ(RenameFile(path("u.dbf"), name_), kOk);
  EXPECT_EQ(DeleteFile(name_), kOk);
  EXPECT_EQ(DeleteFile(name_), kFileNotFound);
}

TEST_F(ShareLockTest, ChangeModeChecksOnlyOtherHandles) {
  File a;
  ASSERT_EQ(a.Open(name_, kModeReadWriteShared), kOk);
  ASSERT_EQ(a.Lock(0x40000001, 1), kOk);
  // Alone: the exclusive re-open succeeds and keeps the lock.
  ASSERT_EQ(a.ChangeMode(kModeReadWriteExclusive), kOk);
  EXPECT_EQ(a.mode(), kModeReadWriteExclusive);
  EXPECT_EQ(TryOpen(name_, kModeReadShared), kSharingViolation);
  EXPECT_EQ(InChild([&] { return TryOpen(name_, kModeReadShared); }), kSharingViolation);
  ASSERT_EQ(a.ChangeMode(kModeReadWriteShared), kOk);

  // With another handle open (here or in another process) it fails and the
  // old mode stays in force.
  {
    File b;
    ASSERT_EQ(b.Open(name_, kModeReadShared), kOk);
    EXPECT_EQ(a.ChangeMode(kModeReadWriteExclusive), kSharingViolation);
    EXPECT_EQ(a.mode(), kModeReadWriteShared);
    EXPECT_EQ(TryOpen(name_, kModeReadWriteShared), kOk);
  }
  HoldingChild child([&](File& f) { return f.Open(name_, kModeReadWriteShared); });
  ASSERT_EQ(child.code(), kOk);
  EXPECT_EQ(a.ChangeMode(kModeReadWriteExclusive), kSharingViolation);
  EXPECT_EQ(a.mode(), kModeReadWriteShared);
  child.Release();
  EXPECT_EQ(a.ChangeMode(kModeReadWriteExclusive), kOk);
}

// Shared locks admit each other and refuse exclusive ones, between handles
// and processes; a probe sees the locks of every other handle, not its own,
// and a shared lock of a process that ended is gone with it.
TEST_F(ShareLockTest, SharedLocksAndTheProbeOfOtherHandles) {
  const uint64_t byte = 8;
  File a, b;
  ASSERT_EQ(a.Open(name_, kModeReadWriteShared), kOk);
  ASSERT_EQ(b.Open(name_, kModeReadWriteShared), kOk);
  EXPECT_EQ(a.ProbeLock(byte, 1), kOk);
  ASSERT_EQ(a.LockShared(byte, 1), kOk);
  EXPECT_EQ(a.ProbeLock(byte, 1), kOk);              // its own lock does not count
  EXPECT_EQ(a.LockShared(byte, 1), kLockViolation);  // this handle's rules as for Lock
  EXPECT_EQ(b.ProbeLock(byte, 1), kLockViolation);
  EXPECT_EQ(b.ProbeLock(0, 100), kLockViolation);  // a range around it
  EXPECT_EQ(b.ProbeLock(byte + 1, 1), kOk);
  EXPECT_EQ(b.Lock(byte, 1), kLockViolation);
  EXPECT_EQ(b.LockShared(byte, 1), kOk);
  EXPECT_EQ(a.Unlock(byte, 1), kOk);
  EXPECT_EQ(a.ProbeLock(byte, 1), kLockViolation);  // b still holds it
  {
    // A shared lock held by another process, here a child that is killed.
    HoldingChild child([&](File& f) {
      const int code = f.Open(name_, kModeReadShared);
      return code != kOk ? code : f.LockShared(byte, 1);
    });
    ASSERT_EQ(child.code(), kOk);
    EXPECT_EQ(b.Unlock(byte, 1), kOk);
    EXPECT_EQ(a.ProbeLock(byte, 1), kLockViolation);
    EXPECT_EQ(a.Lock(byte, 1), kLockViolation);
    child.Release();
  }
  EXPECT_EQ(a.ProbeLock(byte, 1), kOk);
  EXPECT_EQ(a.Lock(byte, 1), kOk);
  EXPECT_EQ(b.LockShared(byte, 1), kLockViolation);
  EXPECT_EQ(b.ProbeLock(kReservedLockBase, 1), kInvalidParameter);
}

}  // namespace
}  // namespace zl::os
