// The file layer: errors, reads and writes, names, temporary files, faults.
#include "platform/os/file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <set>

#include "platform/os/errors.h"
#include "platform/os/mapping.h"
#include "platform/os/path.h"
#include "platform/os/temp.h"
#include "platform/os/testing.h"
#include "test_support.h"

namespace zl::os {
namespace {

class FileTest : public test::TempDirTest {
 protected:
  void TearDown() override {
    ResetOsState();
    TempDirTest::TearDown();
  }
};

TEST_F(FileTest, OpenErrorsAreWindowsCodes) {
  mkdir("sub", 0777);
  File f;
  EXPECT_EQ(f.Open("missing.dbf", kModeReadShared), kFileNotFound);
  EXPECT_EQ(f.Open("nodir/missing.dbf", kModeReadShared), kPathNotFound);
  EXPECT_EQ(f.Open("sub", kModeReadShared), kAccessDenied);
  EXPECT_EQ(f.Create("nodir/new.dbf"), kPathNotFound);
  test::WriteFile("a.dbf", "abc");
  EXPECT_EQ(f.Open("a.dbf", 0x03), kInvalidAccessCode);
  EXPECT_EQ(f.Open("a.dbf", 0x50), kInvalidAccessCode);
  EXPECT_EQ(f.CreateNew("a.dbf"), kFileExists);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.ReadAt(0, nullptr, 0, nullptr), kInvalidHandle);
  EXPECT_EQ(f.Close(), kInvalidHandle);
}

TEST_F(FileTest, ReadWriteSizeTruncate) {
  File f;
  ASSERT_EQ(f.Create("t.dat"), kOk);
  ASSERT_EQ(f.WriteAt(0, "hello", 5), kOk);
  // Writing beyond the end extends the file with zeros.
  size_t done = 0;
  ASSERT_EQ(f.WriteAt(10, "xy", 2, &done), kOk);
  EXPECT_EQ(done, 2u);
  uint64_t size = 0;
  ASSERT_EQ(f.GetSize(&size), kOk);
  EXPECT_EQ(size, 12u);
  char buf[20] = {};
  // A read past the end gives what is there, without error.
  ASSERT_EQ(f.ReadAt(8, buf, 10, &done), kOk);
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(std::string(buf, 4), std::string("\0\0xy", 4));
  // Sequential access through the handle's position.
  ASSERT_EQ(f.Seek(1), kOk);
  ASSERT_EQ(f.Read(buf, 3, &done), kOk);
  EXPECT_EQ(std::string(buf, 3), "ell");
  ASSERT_EQ(f.Write("LO", 2), kOk);
  EXPECT_EQ(f.position(), 6u);
  ASSERT_EQ(f.Truncate(5), kOk);
  ASSERT_EQ(f.Flush(), kOk);
  f.Close();
  EXPECT_EQ(test::ReadFile("t.dat"), "hellL");

  // Create truncates an existing file.
  ASSERT_EQ(f.Create("t.dat"), kOk);
  ASSERT_EQ(f.GetSize(&size), kOk);
  EXPECT_EQ(size, 0u);
}

TEST_F(FileTest, AccessOfTheHandleIsEnforced) {
  test::WriteFile("r.dat", "abc");
  File f;
  ASSERT_EQ(f.Open("r.dat", kModeReadShared), kOk);
  EXPECT_EQ(f.WriteAt(0, "x", 1), kAccessDenied);
  EXPECT_EQ(f.Truncate(0), kAccessDenied);
  ASSERT_EQ(f.Open("r.dat", kOpenWrite | kShareDenyNone), kOk);
  char c;
  size_t done;
  EXPECT_EQ(f.ReadAt(0, &c, 1, &done), kAccessDenied);
  f.Close();
  // A file the user may only read opens for reading, not for writing.
  chmod("r.dat", 0444);
  if (geteuid() != 0) {
    EXPECT_EQ(f.Open("r.dat", kModeReadWriteShared), kAccessDenied);
    ASSERT_EQ(f.Open("r.dat", kModeReadShared), kOk);
    EXPECT_EQ(f.ReadAt(0, &c, 1, &done), kOk);
    EXPECT_EQ(f.ChangeMode(kModeReadWriteExclusive), kAccessDenied);
  }
}

TEST_F(FileTest, NamesResolveIgnoringCaseWithEitherSeparator) {
  mkdir("Data", 0777);
  test::WriteFile("Data/Article.DBF", "a");
  File f;
  ASSERT_EQ(f.Open("data\\ARTICLE.dbf", kModeReadShared), kOk);
  EXPECT_EQ(f.name(), path("Data/Article.DBF").substr(dir().string().size() + 1));
  EXPECT_TRUE(FileExists("DATA/article.dbf"));
  EXPECT_TRUE(DirectoryExists("dAtA"));
  EXPECT_FALSE(FileExists("data"));
  f.Close();
  // Creating under another case writes the existing file.
  ASSERT_EQ(f.Create("DATA\\article.dbf"), kOk);
  f.Close();
  EXPECT_TRUE(std::filesystem::exists("Data/Article.DBF"));
  EXPECT_EQ(std::filesystem::file_size("Data/Article.DBF"), 0u);
  // Two names that differ only by case: no single match, so not found.
  test::WriteFile("Data/x.txt", "1");
  test::WriteFile("Data/X.TXT", "2");
  EXPECT_EQ(f.Open("data/x.Txt", kModeReadShared), kFileNotFound);
  EXPECT_EQ(f.Open("data/x.txt", kModeReadShared), kOk);  // the exact name wins
  // A Windows-1252 name finds the UTF-8 file.
  test::WriteFile("\xC3\xA9t\xC3\xA9.dbf", "e");
  EXPECT_TRUE(FileExists("\xC9T\xC9.DBF"));
  EXPECT_EQ(ExpandFileName("Data\\..\\.\\data\\x.txt"), dir().string() + "/Data/x.txt");
  EXPECT_EQ(ForceDirectories("Data/a/b"), kOk);
  EXPECT_TRUE(DirectoryExists("data\\A\\B"));
}

TEST_F(FileTest, RenameReplaceAndCase) {
  test::WriteFile("a.dbf", "a");
  test::WriteFile("b.dbf", "b");
  EXPECT_EQ(RenameFile("a.dbf", "B.DBF"), kAlreadyExists);
  EXPECT_EQ(RenameFile("A.DBF", "b.dbf", true), kOk);
  EXPECT_FALSE(std::filesystem::exists("a.dbf"));
  EXPECT_EQ(test::ReadFile("b.dbf"), "a");
  // Renaming to another case of the same name changes the spelling.
  EXPECT_EQ(RenameFile("b.dbf", "B.DBF"), kOk);
  EXPECT_TRUE(std::filesystem::exists("B.DBF"));
  EXPECT_FALSE(std::filesystem::exists("b.dbf"));
  EXPECT_EQ(RenameFile("none.dbf", "c.dbf"), kFileNotFound);
  EXPECT_EQ(RenameFile("B.DBF", "nodir/c.dbf"), kPathNotFound);
  mkdir("d", 0777);
  EXPECT_EQ(DeleteFile("d"), kAccessDenied);
}

TEST_F(FileTest, FileAgeRoundTrip) {
  test::WriteFile("a.dbf", "a");
  // 2024-02-29 13:45:58 as a packed date and time.
  const int32_t age = ((2024 - 1980) << 25) | (2 << 21) | (29 << 16) | (13 << 11) | (45 << 5) | 29;
  ASSERT_EQ(SetFileAge("A.DBF", age), kOk);
  EXPECT_EQ(FileAge("a.dbf"), age);
  EXPECT_EQ(FileAge("missing"), -1);
  EXPECT_EQ(SetFileAge("a.dbf", (2024 - 1980) << 25 | (13 << 21) | (1 << 16)), kInvalidParameter);
}

TEST_F(FileTest, TemporaryFilesAreCreatedAtOnceWithTheirPrefix) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string name;
    ASSERT_EQ(CreateTempFile("~xqz", &name, dir().string()), kOk);
    std::string base = name.substr(name.find_last_of('/') + 1);
    EXPECT_EQ(base.size(), 11u) << base;
    EXPECT_EQ(base.substr(0, 3), "~xq");
    EXPECT_EQ(base.substr(7), ".TMP");
    EXPECT_TRUE(std::filesystem::exists(name));
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(TempDirectory().back(), '/');
  std::string kept;
  {
    TempFile t;
    ASSERT_EQ(t.Create("TZP"), kOk);
    EXPECT_EQ(t.name().rfind(TempDirectory(), 0), 0u);
    kept = t.name();
    EXPECT_TRUE(std::filesystem::exists(kept));
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
  std::string none;
  EXPECT_EQ(CreateTempFile("FID", &none, "nodir"), kPathNotFound);
}

TEST_F(FileTest, InjectedWriteFaults) {
  File f;
  ASSERT_EQ(f.Create("t.dbf"), kOk);
  // The second write fails, once, and writes nothing.
  SetWriteFault(kDiskFull, 1);
  EXPECT_EQ(f.WriteAt(0, "ab", 2), kOk);
  size_t done = 99;
  EXPECT_EQ(f.WriteAt(2, "cd", 2, &done), kDiskFull);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(f.WriteAt(2, "ef", 2), kOk);
  EXPECT_EQ(WriteFaultsFired(), 1u);
  // A full disk: every write from now on fails, extending truncates too;
  // only files with the chosen ending count.
  SetWriteFault(kDiskFull, 0, true, ".DBT");
  File memo;
  ASSERT_EQ(memo.Create("t.dbt"), kOk);
  EXPECT_EQ(f.WriteAt(4, "gh", 2), kOk);
  EXPECT_EQ(memo.WriteAt(0, "x", 1), kDiskFull);
  EXPECT_EQ(memo.Write("x", 1), kDiskFull);
  EXPECT_EQ(memo.position(), 0u);
  EXPECT_EQ(memo.Truncate(10), kDiskFull);
  EXPECT_EQ(memo.Truncate(0), kOk);
  ClearWriteFault();
  EXPECT_EQ(memo.WriteAt(0, "x", 1), kOk);
  f.Close();
  EXPECT_EQ(test::ReadFile("t.dbf"), "abefgh");
}

// A crash injected at a write ends the process there: the writes before it
// are in the file, the one it hit and everything after are not.
TEST_F(FileTest, InjectedWriteCrashKillsTheProcessAtThatWrite) {
  const pid_t pid = fork();
  if (pid == 0) {
    File f;
    if (f.Create("t.dbf") != kOk) _exit(1);
    File memo;
    if (memo.Create("t.dbt") != kOk) _exit(1);
    SetWriteCrash(1, ".dbf");
    memo.WriteAt(0, "m", 1);
    f.WriteAt(0, "ab", 2);
    f.WriteAt(2, "cd", 2);
    f.WriteAt(4, "ef", 2);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(test::ReadFile("t.dbf"), "ab");
  EXPECT_EQ(test::ReadFile("t.dbt"), "m");
}

TEST_F(FileTest, DiskFreeSpace) {
  EXPECT_GT(DiskFreeBytes(""), 0);
  EXPECT_GT(DiskFreeBytes("not-yet-there.dbf"), 0);
  SetDiskFreeOverride(4096);
  EXPECT_EQ(DiskFreeBytes("x"), 4096);
  SetDiskFreeOverride(-1);
  // A path whose directories are missing is measured on the nearest existing
  // ancestor (the free space itself changes as other programs write).
  EXPECT_GT(DiskFreeBytes("/nonexistent-root-dir/x"), 0);
}

TEST_F(FileTest, MappedViewWritesThroughToTheFile) {
  File f;
  ASSERT_EQ(f.Create("m.tmp"), kOk);
  MappedFile view;
  ASSERT_EQ(view.Map(f, 4096, true), kOk);
  uint64_t size = 0;
  ASSERT_EQ(f.GetSize(&size), kOk);
  EXPECT_EQ(size, 4096u);
  std::memcpy(view.data() + 100, "mapped", 6);
  view.Unmap();
  char buf[6];
  size_t done;
  ASSERT_EQ(f.ReadAt(100, buf, 6, &done), kOk);
  EXPECT_EQ(std::string(buf, 6), "mapped");
  f.Close();
  File r;
  ASSERT_EQ(r.Open("m.tmp", kModeReadShared), kOk);
  EXPECT_EQ(view.Map(r, 0, true), kAccessDenied);
  EXPECT_EQ(view.Map(r, 8192, false), kInvalidParameter);
  ASSERT_EQ(view.Map(r, 0, false), kOk);
  EXPECT_EQ(view.size(), 4096u);
  EXPECT_EQ(std::memcmp(view.data() + 100, "mapped", 6), 0);
}

TEST_F(FileTest, WritableViewReservesItsBlocks) {
  constexpr uint64_t kMiB = 1 << 20;
  File f;
  ASSERT_EQ(f.Create("m.tmp"), kOk);
  MappedFile view;
  ASSERT_EQ(view.Map(f, kMiB, true), kOk);
  // The extension holds real blocks, not a hole that a store could fault on.
  struct stat st;
  ASSERT_EQ(stat("m.tmp", &st), 0);
  EXPECT_GE(static_cast<uint64_t>(st.st_blocks) * 512, kMiB);
  view.data()[kMiB - 1] = 'z';

  // A full disk refuses a larger view before it exists; the file keeps its
  // size and the view held before stays usable.
  SetWriteFault(kDiskFull);
  MappedFile larger;
  EXPECT_EQ(larger.Map(f, 2 * kMiB, true), kDiskFull);
  EXPECT_FALSE(larger.IsMapped());
  uint64_t size = 0;
  ASSERT_EQ(f.GetSize(&size), kOk);
  EXPECT_EQ(size, kMiB);
  ClearWriteFault();
  view.data()[0] = 'a';
  ASSERT_EQ(larger.Map(f, 2 * kMiB, true), kOk);
  EXPECT_EQ(larger.data()[0], 'a');
  EXPECT_EQ(larger.data()[kMiB - 1], 'z');
  EXPECT_EQ(f.Reserve(kMiB), kOk);  // already that long: nothing to do
  ASSERT_EQ(f.GetSize(&size), kOk);
  EXPECT_EQ(size, 2 * kMiB);
}

}  // namespace
}  // namespace zl::os
