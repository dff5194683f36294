// The fixture of the backup tests: a temporary directory, a component whose
// errors are recorded, and helpers to compare restored files.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "backup/backup.h"
#include "backup_test_util.h"
#include "platform/data/strings.h"
#include "test_support.h"

namespace zl::backup::test {

class BackupTest : public zl::test::TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The list of patterns.
  static data::TStringList List(std::initializer_list<std::string> patterns);
  // The name a file's entry carries: its full name in lower case.
  std::string Stored(const std::string& name) const;
  // Expects `restored` to hold the bytes and the date of `original`.
  static void ExpectSameFile(const std::string& original, const std::string& restored);

  TBackupFile bf_;
  std::vector<std::uint32_t> errors_;  // codes reported through OnError
};

}  // namespace zl::backup::test
