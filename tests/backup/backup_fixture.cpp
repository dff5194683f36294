/*
 * Runs every backup test inside a fresh temporary directory with the OS layer reset at both ends,
 * so that hooks, faults and shown messages do not leak between tests. Each error the component
 * raises is checked against its standard text and then appended to errors_ in order. Tests can
 * therefore compare that vector with the exact codes they expect.
 */
#include "backup_fixture.h"

#include <filesystem>

#include "platform/os/codepage.h"
#include "platform/os/testing.h"

namespace zl::backup::test {

void BackupTest::SetUp() {
  TempDirTest::SetUp();
  os::ResetOsState();
  // Checking the text here lets every test assert on codes alone; an OnError reset to nullptr by a
  // test sends errors to a message box instead.
  bf_.OnError = [this](TBackupFile&, std::uint32_t code, const std::string& text) {
    EXPECT_EQ(text, BackupErrorText(code));
    errors_.push_back(code);
  };
}

void BackupTest::TearDown() {
  os::ResetOsState();
  TempDirTest::TearDown();
}

data::TStringList BackupTest::List(std::initializer_list<std::string> patterns) {
  data::TStringList list;
  for (const std::string& p : patterns) list.Add(p);
  return list;
}

std::string BackupTest::Stored(const std::string& name) const { return os::LowerCase(path(name)); }

void BackupTest::ExpectSameFile(const std::string& original, const std::string& restored) {
  ASSERT_TRUE(std::filesystem::exists(restored)) << restored;
  EXPECT_TRUE(zl::test::ReadFile(original) == zl::test::ReadFile(restored)) << restored;
  EXPECT_EQ(MTime(original), MTime(restored)) << restored;
}

}  // namespace zl::backup::test
