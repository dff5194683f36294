// Byte-stream access to memos: reading, writing in each form, OEM text
// translation, and the room a memo may take.
#include <string>

#include "memo_test_support.h"
#include "platform/os/codepage.h"
#include "platform/os/testing.h"
#include "storage/engine_errors.h"

namespace zl::storage {
namespace {

using test::Pattern;
using zl::test::ReadFile;
using MemoBlobTest = test::MemoTest;

// Reads the whole stream in pieces of `piece` bytes.
std::string ReadAll(int32_t piece = 7) {
  std::string out;
  std::string buf(static_cast<size_t>(piece), '\0');
  for (int32_t n; (n = ReadBlobStream(buf.data(), piece)) > 0;) out.append(buf.data(), n);
  return out;
}

// Writes a memo through a blob stream; returns what CreateBlobDescriptor gave.
int32_t WriteBlob(int32_t old, const std::string& data, bool oem = false, int32_t hint = 0) {
  const int32_t block = CreateBlobDescriptor(oem, old, bmWrite, hint);
  if (block != 0 && !data.empty()) {
    EXPECT_EQ(WriteBlobStream(data.data(), static_cast<int32_t>(data.size())),
              static_cast<int32_t>(data.size()));
  }
  DestroyBlobDescriptor();
  return block;
}

TEST_F(MemoBlobTest, ReadStopsBeforeTheEndMarkOfA0x83Memo) {
  MakeTable("t", 0x83);
  OpenArea(1, "t");
  AddMemo("filler");
  const int32_t block = AddMemo("plain text");
  const int32_t opened = CreateBlobDescriptor(false, block, bmRead);
  EXPECT_EQ(opened, -block);
  EXPECT_EQ(ReadAll(3), "plain text");
  EXPECT_EQ(SeekBlobStream(0, 2), 10);
  EXPECT_EQ(SeekBlobStream(-4, 1), 6);
  EXPECT_EQ(ReadAll(), "text");
  DestroyBlobDescriptor();
  // The size is also found by a seek from the end before any read.
  ASSERT_EQ(CreateBlobDescriptor(false, -block, bmRead), -block);
  EXPECT_EQ(SeekBlobStream(0, 2), 10);
  DestroyBlobDescriptor();
  // A block past the file end.
  EXPECT_EQ(CreateBlobDescriptor(false, 40, bmRead), 0);
  EXPECT_EQ(Engine().LastError, 1003);
  EXPECT_EQ(SeekBlobStream(0, 0), 0);
}

// A blob written to each form is a memo of that form: readers of the
// table, and GetMemo, find it.
TEST_F(MemoBlobTest, WrittenMemosKeepTheFormOfTheirFile) {
  for (uint8_t version : {0x83, 0x8B, 0xF5}) {
    SCOPED_TRACE(version);
    StartTable("t", version);
    const int32_t first = AddMemo("first");
    const std::string data = "blob text\r\n" + Pattern(600, 'p');
    const int32_t block = WriteBlob(0, data);
    ASSERT_NE(block, 0) << GetErrorText();
    EXPECT_EQ(block < 0, version == 0x83);
    // The record stores the block itself, never a negative number.
    AppendRecord("blob", static_cast<uint32_t>(block));
    EXPECT_EQ(MemoBlock(1), static_cast<uint32_t>(std::abs(block)));
    EXPECT_EQ(MemoAt(static_cast<uint32_t>(std::abs(block))), data);
    EXPECT_EQ(MemoAt(static_cast<uint32_t>(first)), "first");
    ASSERT_EQ(CreateBlobDescriptor(false, block, bmRead), block);
    EXPECT_EQ(ReadAll(100), data);
    DestroyBlobDescriptor();
    // The header's next-free value follows the append.
    const int32_t next = AddMemo("next");
    EXPECT_GT(next, std::abs(block));
    uint32_t head = 0, count = 0;
    ASSERT_EQ(ReadNextFree(CurrentMemo()->File, head), 0);
    ASSERT_EQ(BlockCount(CurrentMemo()->File, count), 0);
    EXPECT_EQ(head, count);
  }
  // No block header in a 0x83 file: the text, 0x1A, zero bytes.
  const std::string file = ReadFile("t131.DBT");
  EXPECT_EQ(file.substr(1024, 11), "blob text\r\n");
  EXPECT_EQ(file[1024 + 611], '\x1A');
  EXPECT_EQ(file.size() % 512, 0u);
}

TEST_F(MemoBlobTest, OemTranslationOfTextOnly) {
  MakeTable("t", 0x8B);
  OpenArea(1, "t");
  const std::string text = "caf\xE9 cr\xE8me\r\n";
  const std::string binary = "caf\xE9\x07";
  const int32_t t = WriteBlob(0, text, true);
  const int32_t b = WriteBlob(0, binary, true);
  EXPECT_EQ(MemoAt(static_cast<uint32_t>(t)), zl::os::AnsiToOem(text));
  EXPECT_EQ(MemoAt(static_cast<uint32_t>(b)), binary);
  for (auto [block, expected] : {std::pair{t, text}, std::pair{b, binary}}) {
    ASSERT_EQ(CreateBlobDescriptor(true, block, bmRead), block);
    EXPECT_EQ(ReadAll(), expected);
    DestroyBlobDescriptor();
  }
}

// With a size hint a headed memo keeps its blocks, and never writes past
// them: a write that does not fit fails the stream, and the old memo stays
// whole, also where the stream had already written over its blocks.
TEST_F(MemoBlobTest, HintedWritesStayInTheirRun) {
  MakeTable("t", 0x8B);
  OpenArea(1, "t");
  const int32_t memo = AddMemo(Pattern(1000, 'm'));  // two blocks
  const int32_t neighbour = AddMemo("neighbour");
  const std::string kept = Pattern(600, 'n');
  EXPECT_EQ(WriteBlob(memo, kept, false, 600), memo);
  EXPECT_EQ(MemoAt(static_cast<uint32_t>(memo)), kept);
  const std::string big = Pattern(2000, 'b');
  ASSERT_EQ(CreateBlobDescriptor(false, memo, bmWrite, 900), memo);
  EXPECT_EQ(WriteBlobStream(big.data(), 500), 500);
  EXPECT_EQ(WriteBlobStream(big.data() + 500, 1500), 0);
  EXPECT_EQ(Engine().LastError, 1005);
  EXPECT_EQ(WriteBlobStream("x", 1), 0);  // a failed stream writes nothing more
  EXPECT_FALSE(DestroyBlobDescriptor());
  EXPECT_EQ(MemoAt(static_cast<uint32_t>(memo)), kept);
  EXPECT_EQ(MemoAt(static_cast<uint32_t>(neighbour)), "neighbour");
  // Bytes the stream skips over keep what the run held, as when the memo
  // is written in place.
  ASSERT_EQ(CreateBlobDescriptor(false, memo, bmWrite, 900), memo);
  EXPECT_EQ(WriteBlobStream("abc", 3), 3);
  EXPECT_EQ(SeekBlobStream(10, 0), 10);
  EXPECT_EQ(WriteBlobStream("xyz", 3), 3);
  EXPECT_TRUE(DestroyBlobDescriptor());
  EXPECT_EQ(MemoAt(static_cast<uint32_t>(memo)), "abc" + kept.substr(3, 7) + "xyz");
  // Without a hint the memo goes to the end.
  const int32_t moved = WriteBlob(memo, big);
  EXPECT_GT(moved, neighbour);
  EXPECT_EQ(MemoAt(static_cast<uint32_t>(moved)), big);
  EXPECT_EQ(MemoAt(static_cast<uint32_t>(neighbour)), "neighbour");
}

// A write failing in each form of memo file, after a first piece went to
// the file: the stream's memo is taken back and the file is as it was, but
// for zero bytes that pad its end to a block; with no memo yet, a 0x83 file
// keeps its end-of-text byte.
TEST_F(MemoBlobTest, FailedWriteLeavesTheFileAsItWas) {
  for (uint8_t version : {0x83, 0x8B, 0xF5}) {
    for (bool first : {true, false}) {
      SCOPED_TRACE(std::to_string(version) + (first ? ", first memo" : ", second memo"));
      const std::string name = StartTable("f", version) + (version == 0xF5 ? ".FPT" : ".DBT");
      const int32_t old = first ? 0 : AddMemo("kept");
      const std::string before = ReadFile(name);
      ASSERT_NE(CreateBlobDescriptor(false, old, bmWrite), 0);
      zl::os::SetWriteFault(112, 1);
      const std::string data = Pattern(40000, 'w');
      EXPECT_EQ(WriteBlobStream(data.data(), static_cast<int32_t>(data.size())), 32767);
      zl::os::ClearWriteFault();
      EXPECT_EQ(Engine().LastError, 101);
      EXPECT_FALSE(DestroyBlobDescriptor());
      const std::string after = ReadFile(name);
      ASSERT_GE(after.size(), before.size());
      EXPECT_EQ(after.substr(0, before.size()), before);
      EXPECT_EQ(after.substr(before.size()), std::string(after.size() - before.size(), '\0'));
      if (!first) {
        EXPECT_EQ(MemoAt(static_cast<uint32_t>(std::abs(old))), "kept");
      }
    }
  }
}

TEST_F(MemoBlobTest, HintNeedsDiskSpace) {
  MakeTable("t", 0x8B);
  OpenArea(1, "t");
  zl::os::SetDiskFreeOverride(10 * 1024);
  EXPECT_EQ(CreateBlobDescriptor(false, 0, bmWrite, 20 * 1024), 0);
  EXPECT_EQ(Engine().LastError, 1004);
}

}  // namespace
}  // namespace zl::storage
