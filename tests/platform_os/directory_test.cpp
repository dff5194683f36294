// Directories held open: entries found ignoring case, links refused rather
// than followed, and the share checks of rename and delete.
#include "platform/os/directory.h"

#include <unistd.h>

#include <filesystem>

#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "test_support.h"

namespace zl::os {
namespace {

namespace fs = std::filesystem;
using DirectoryTest = test::TempDirTest;

TEST_F(DirectoryTest, EntriesBeneathWithoutFollowingLinks) {
  fs::create_directories("root/Sub");
  fs::create_directories("outside");
  fs::create_directory_symlink("../outside", "root/link");
  fs::create_symlink("../outside/x", "root/dangling");
  test::WriteFile("root/Sub/Data.txt", "data");

  Directory root, sub, other;
  ASSERT_EQ(root.Open("ROOT"), kOk);  // the caller's own name, resolved
  EXPECT_EQ(root.Find("sub"), "Sub");
  EXPECT_EQ(root.Find("new"), "new");
  EXPECT_EQ(root.Find("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");  // Windows-1252 text
  ASSERT_EQ(sub.OpenChild(root, "Sub"), kOk);
  int32_t age = 0;
  EXPECT_EQ(sub.Kind(sub.Find("DATA.TXT"), &age), EntryKind::kFile);
  EXPECT_EQ(age, FileAge("root/Sub/Data.txt"));
  EXPECT_EQ(root.Kind("link"), EntryKind::kLink);
  EXPECT_EQ(root.Kind("Sub"), EntryKind::kDirectory);
  EXPECT_EQ(root.Kind("none"), EntryKind::kMissing);

  // A link is never gone through, whether it leads to a folder or a file.
  EXPECT_EQ(other.OpenChild(root, "link"), kStoppedOnLink);
  EXPECT_EQ(other.OpenChild(root, "link", true), kStoppedOnLink);
  EXPECT_EQ(other.OpenChild(root, "none"), kPathNotFound);
  int fd = -1;
  EXPECT_EQ(root.CreateFile("dangling", &fd), kFileExists);
  EXPECT_EQ(root.OpenFile("dangling", &fd), kStoppedOnLink);
  EXPECT_EQ(fd, -1);
  EXPECT_FALSE(fs::exists("outside/x"));
  for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) {
    EXPECT_EQ(other.OpenChild(root, bad, true), kInvalidParameter) << bad;
    EXPECT_EQ(root.CreateFile(bad, &fd), kInvalidParameter) << bad;
  }

  // Folders are made one at a time; a new file must be new.
  ASSERT_EQ(other.OpenChild(root, "made", true), kOk);
  ASSERT_EQ(other.CreateFile("f.txt", &fd), kOk);
  ASSERT_EQ(write(fd, "xyz", 3), 3);
  close(fd);
  EXPECT_EQ(test::ReadFile("root/made/f.txt"), "xyz");
  EXPECT_EQ(other.CreateFile("f.txt", &fd), kFileExists);
  ASSERT_EQ(other.SetAge("f.txt", FileAge("root/Sub/Data.txt")), kOk);
  EXPECT_EQ(FileAge("root/made/f.txt"), FileAge("root/Sub/Data.txt"));
}

// Rename and delete keep the share rules of the file layer: refused while a
// handle holds the file.
TEST_F(DirectoryTest, RenameAndDeleteRespectOpenHandles) {
  fs::create_directory("d");
  test::WriteFile("d/a.txt", "a");
  Directory d;
  ASSERT_EQ(d.Open("d"), kOk);
  {
    File held;
    ASSERT_EQ(held.Open("d/a.txt", kModeReadShared), kOk);
    EXPECT_EQ(d.Rename("a.txt", "b.txt"), kSharingViolation);
    EXPECT_EQ(d.Delete("a.txt"), kSharingViolation);
  }
  test::WriteFile("d/c.txt", "c");
  EXPECT_EQ(d.Rename("a.txt", "c.txt"), kAlreadyExists);
  ASSERT_EQ(d.Rename("a.txt", "c.txt", true), kOk);
  EXPECT_EQ(test::ReadFile("d/c.txt"), "a");
  EXPECT_EQ(d.Rename("a.txt", "x.txt"), kFileNotFound);
  ASSERT_EQ(d.Delete("c.txt"), kOk);
  EXPECT_EQ(d.Delete("c.txt"), kFileNotFound);
}

}  // namespace
}  // namespace zl::os
