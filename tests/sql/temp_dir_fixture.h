// What the tests of the mapped file, the sort lists and the result sets
// share: a test directory that is also TMPDIR, so the "~xq" files each test
// makes (and must delete) are its own; '.' as the decimal separator; and a
// check of an ExQueryError's text.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/data/format_settings.h"
#include "platform/os/testing.h"
#include "sql/sql_helpers.h"
#include "test_support.h"

namespace zl::sql::test {

class SqlTempTest : public zl::test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    setenv("TMPDIR", dir().c_str(), 1);
    settings_ = std::make_unique<data::FormatSettingsGuard>('.', ',');
  }
  void TearDown() override {
    settings_.reset();
    os::ResetOsState();
    if (old_tmpdir_)
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    TempDirTest::TearDown();
  }

  // The "~xq" files in the temporary directory.
  int TempFileCount() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir()))
      if (entry.path().filename().string().starts_with(kTempFilePrefix)) ++count;
    return count;
  }

 private:
  std::optional<std::string> old_tmpdir_;
  std::unique_ptr<data::FormatSettingsGuard> settings_;
};

// Runs `action` and returns the text of the ExQueryError it raises ("" when
// it raises none).
template <typename F>
std::string QueryErrorOf(F&& action) {
  try {
    action();
  } catch (const ExQueryError& e) {
    return e.what();
  }
  return "";
}

}  // namespace zl::sql::test
