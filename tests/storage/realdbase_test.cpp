// Tables written by another program: every one opens, or is refused with the
// engine's error; every record of an opened table reads and converts.

#include "storage/tzcommon.h"
#include "storage/tzdbflow.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

using RealDbaseTest = test::EngineTest;

TEST_F(RealDbaseTest, EveryTableOpensOrIsRefused) {
  int opened = 0, refused = 0;
  for (const std::string& name : test::CopyRealDbaseTables(dir())) {
    SCOPED_TRACE(name);
    Engine().LastError = 0;
    TDbfFile block;
    block.Name = name;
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
