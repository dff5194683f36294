/*
 * TempDirTest gives each test a fresh mkdtemp directory and makes it the working directory.
 * TearDown restores the old one and deletes the tree. WriteFile and ReadFile report I/O problems
 * as non-fatal test failures.
 */
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace zl::test {

void TempDirTest::SetUp() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zltest-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  dir_ = tmpl;
  old_cwd_ = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
}

void TempDirTest::TearDown() {
  std::error_code ec;
  // The old directory is restored before removal, since the tree being removed is the current
  // directory.
  std::filesystem::current_path(old_cwd_, ec);
  std::filesystem::remove_all(dir_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace zl::test
