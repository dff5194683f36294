// Support shared by the test programs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zl::test {

// A test fixture that runs each test in a fresh temporary directory, which is
// the current directory while the test runs and is removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The test's own directory.
  const std::filesystem::path& dir() const { return dir_; }
  // A path inside the test's directory.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
  std::filesystem::path old_cwd_;
};

// Writes bytes to a file, replacing it.
void WriteFile(const std::string& path, const std::string& bytes);
// Reads a whole file; fails the test when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace zl::test
