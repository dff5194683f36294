// Every memo of the real dBASE IV tables reads without error, through the
// line buffer and through a blob stream, and both give the same bytes.
#include <string>

#include "memo_test_support.h"
#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"

namespace zl::storage {
namespace {

using MemoRealDbaseTest = test::MemoTest;

TEST_F(MemoRealDbaseTest, EveryMemoReads) {
  int tables = 0, memos = 0;
  for (const std::string& name : test::CopyRealDbaseTables(dir())) {
    SCOPED_TRACE(name);
    TDbfFile probe;
    probe.Name = name;
    if (!OpenDbf(probe)) continue;  // field types the engine refuses
    const bool hasMemo = probe.HasMemo;
    CloseDbf(probe);
    if (!hasMemo) continue;
    OpenArea(1, StripExtension(name));
    ++tables;
    TWorkArea& a = Area();
    for (int32_t r = 1; r <= a.Dbf.RecordCount; ++r) {
      ASSERT_TRUE(GetDbfRecord(a.Dbf, r));
      RawToNative(a.Dbf, a.Native);
      for (int f = 1; f <= static_cast<int>(a.Dbf.Fields.size()); ++f) {
        if (a.Dbf.Fields[f - 1].Type != 'M') continue;
        const auto block = static_cast<int32_t>(GetLE32(a.Native + a.NativeOffsets[f - 1]));
        ASSERT_TRUE(GetMemo(f)) << GetErrorText();
        if (block == 0) continue;
        ++memos;
        // The blob gives the whole memo, binary bytes included.
        ASSERT_EQ(CreateBlobDescriptor(false, block, bmRead), block) << GetErrorText();
        std::string data(4096, '\0');
        data.resize(static_cast<size_t>(ReadBlobStream(data.data(), 4096)));
        DestroyBlobDescriptor();
        EXPECT_EQ(data, MemoAt(static_cast<uint32_t>(block)));
        EXPECT_FALSE(data.empty());
        EXPECT_EQ(Engine().LastError, 0) << GetErrorText();
      }
    }
    CloseAreas();
  }
  EXPECT_GT(tables, 0);
  EXPECT_GT(memos, 0);
  std::printf("real-dbase: %d memos in %d tables\n", memos, tables);
}

}  // namespace
}  // namespace zl::storage
