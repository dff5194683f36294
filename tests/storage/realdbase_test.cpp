// Tables written by another program: every one opens, or is refused with the
// engine's error; every record of an opened table reads and converts.
#include <filesystem>

#include "storage/tzcommon.h"
#include "storage/tzdbflow.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

namespace fs = std::filesystem;
using RealDbaseTest = test::EngineTest;

TEST_F(RealDbaseTest, EveryTableOpensOrIsRefused) {
  const fs::path source = fs::path(ZL_FIXTURES_DIR) / "real-dbase";
  ASSERT_TRUE(fs::is_directory(source)) << source;
  // Work on a writable copy: the engine opens tables for reading and writing.
  fs::copy(source, dir() / "copy", fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(dir() / "copy"))
    fs::permissions(entry.path(),
                    fs::perms::owner_read | fs::perms::owner_write |
                        (entry.is_directory() ? fs::perms::owner_exec : fs::perms::none));
  int opened = 0, refused = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir() / "copy")) {
    std::string ext = entry.path().extension().string();
    if (ext != ".DBF" && ext != ".dbf") continue;
    SCOPED_TRACE(entry.path().string());
    Engine().LastError = 0;
    TDbfFile block;
    block.Name = entry.path().string();
    if (!OpenDbf(block)) {
      ++refused;
      EXPECT_TRUE(Engine().LastError == 210 || Engine().LastError == 211) << GetErrorText();
      EXPECT_FALSE(block.File.IsOpen());
      continue;
    }
    ++opened;
    std::vector<uint8_t> native(NativeRecordSize(block));
    for (int32_t n = 1; n <= block.RecordCount; ++n) {
      if (!GetDbfRecord(block, n)) {
        EXPECT_EQ(Engine().LastError, 213) << GetErrorText();
        break;
      }
      RawToNative(block, native.data());
    }
    EXPECT_TRUE(CloseDbf(block)) << GetErrorText();
  }
  EXPECT_GT(opened, 0);
  std::printf("real-dbase: %d opened, %d refused\n", opened, refused);
}

}  // namespace
}  // namespace zl::storage
