// Memos written by the engine are read back by another program: Debian's
// python3-dbfread, for 0x83 (DBT), 0xF5 (FPT) and 0x8B (DBT) tables.
#include <string>

#include "memo_test_support.h"
#include "storage/engine_errors.h"

namespace zl::storage {
namespace {

using test::Pattern;
using MemoDbfreadTest = test::MemoTest;

TEST_F(MemoDbfreadTest, MemosAreReadBack) {
  const std::string longText = Pattern(1500, 'L');
  for (uint8_t version : {0x83, 0x8B, 0xF5}) {
    SCOPED_TRACE(version);
    const std::string name = StartTable("m", version);
    // Through the memo commands.
    AppendRecord("add", static_cast<uint32_t>(AddMemo("caf\xE9 line 1\r\nline 2")));
    AppendRecord("long", static_cast<uint32_t>(AddMemo(longText)));
    AppendRecord("none", 0);
    AppendRecord("device", 0);
    TMemoTextFile f;
    AssignMemo(f, 2);
    ASSERT_TRUE(MemoRewrite(f));
    MemoWrite(f, "written\r\nby lines\r\n");
    ASSERT_TRUE(MemoCloseFile(f)) << GetErrorText();
    // Through blob writes.
    const std::string blob = "blob " + Pattern(700, 'b');
    const int32_t block = CreateBlobDescriptor(false, 0, bmWrite);
    ASSERT_NE(block, 0) << GetErrorText();
    EXPECT_EQ(WriteBlobStream(blob.data(), static_cast<int32_t>(blob.size())),
              static_cast<int32_t>(blob.size()));
    DestroyBlobDescriptor();
    AppendRecord("blob", static_cast<uint32_t>(std::abs(block)));
    ASSERT_TRUE(FlushDbfHeader(Area().Dbf));

    std::string out;
    if (!test::ReadWithDbfread(name + ".DBF", out)) return;
    if (version == 0x8B) {
      // That reader takes the stored length of a headed memo (text + 8) as
      // the text length, and so reads the 8 zero bytes that follow it.
      for (size_t at; (at = out.find("\\x00")) != std::string::npos;) out.erase(at, 4);
    }
    EXPECT_EQ(out, std::to_string(version) + "\nNAME:C,NOTE:M\n" +
                       "'add'|'caf\xC3\xA9 line 1\\r\\nline 2'\n"
                       "'long'|'" +
                       longText + "'\n" + "'none'|None\n" + "'device'|'written\\r\\nby lines'\n" +
                       "'blob'|'" + blob + "'\n");
  }
}

}  // namespace
}  // namespace zl::storage
