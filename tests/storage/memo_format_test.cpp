// Memo files on disk: the bytes of each form, reading, appending, and the
// block runs of the headed DBT form.
#include <string>

#include "memo_test_support.h"
#include "platform/os/testing.h"
#include "storage/engine_errors.h"
#include "storage/memo_file.h"

namespace zl::storage {
namespace {

using test::Pattern;
using zl::test::ReadFile;
using zl::test::WriteFile;
using MemoFormatTest = test::EngineTest;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Creates a memo file and opens it.
void Make(TMemoFile& m, const std::string& name, uint8_t type, uint16_t blockSize) {
  ASSERT_EQ(CreateMemoFileBytes(name, type, blockSize), 0);
  ASSERT_EQ(OpenMemoFile(m, name, type, zl::os::kModeReadWriteExclusive), 0);
}

TEST_F(MemoFormatTest, NewFileHeaders) {
  ASSERT_EQ(CreateMemoFileBytes("a.dbt", 0x83, 1024), 0);
  std::string expected(513, '\0');
  expected[0] = 1;
  expected[512] = 0x1A;
  EXPECT_EQ(ReadFile("a.dbt"), expected);

  ASSERT_EQ(CreateMemoFileBytes("article.dbt", 0x8B, 512), 0);
  EXPECT_EQ(ReadFile("article.dbt"), Bytes({1,   0,   0,   0, 0, 0, 0, 0, 'A', 'R', 'T', 'I',
                                            'C', 'L', 'E', 0, 0, 0, 2, 1, 0,   2,   0,   0}));

  ASSERT_EQ(CreateMemoFileBytes("b.fpt", 0xF5, 64), 0);
  expected.assign(512, '\0');
  expected[3] = 8;  // 511 div 64 + 1
  expected[7] = 64;
  EXPECT_EQ(ReadFile("b.fpt"), expected);

  TMemoFile m;
  ASSERT_EQ(OpenMemoFile(m, "b.fpt", 0xF5, zl::os::kModeReadWriteExclusive), 0);
  EXPECT_EQ(m.BlockSize, 64);
}

TEST_F(MemoFormatTest, NamesAndTypes) {
  EXPECT_EQ(MemoFileName("dir/article", 0xF5), "dir/article.FPT");
  EXPECT_EQ(MemoFileName("article.dbf", 0x30), "article.FPT");
  EXPECT_EQ(MemoFileName("article", 0x83), "article.DBT");
  EXPECT_EQ(MemoFileName("article", 0x42), "article.DBT");
  EXPECT_EQ(MemoTypeOfVersion(0x8C), 0x8C);
  EXPECT_EQ(MemoTypeOfVersion(0x03), 0x8B);
}

// One memo of each form, byte by byte, and read back.
TEST_F(MemoFormatTest, OneMemoOfEachForm) {
  TMemoFile db3, db4, fox;
  Make(db3, "a.dbt", 0x83, 512);
  Make(db4, "b.dbt", 0x8B, 512);
  Make(fox, "c.fpt", 0xF5, 64);
  uint32_t block = 0;

  ASSERT_EQ(AppendMemoText(db3, "0123456789", block), 0);
  EXPECT_EQ(block, 1u);
  std::string file = ReadFile("a.dbt");
  ASSERT_EQ(file.size(), 1024u);
  EXPECT_EQ(file.substr(0, 4), Bytes({2, 0, 0, 0}));
  EXPECT_EQ(file.substr(512), "0123456789\x1A" + std::string(501, '\0'));
  ASSERT_EQ(AppendMemoText(db3, Pattern(510, 'x'), block), 0);
  EXPECT_EQ(block, 2u);

  ASSERT_EQ(AppendMemoText(db4, "Hello", block), 0);
  EXPECT_EQ(block, 1u);
  file = ReadFile("b.dbt");
  ASSERT_EQ(file.size(), 525u);
  EXPECT_EQ(file.substr(0, 4), Bytes({2, 0, 0, 0}));
  EXPECT_EQ(file.substr(24, 488), std::string(488, '\0'));
  EXPECT_EQ(file.substr(512), Bytes({0xFF, 0xFF, 8, 0, 13, 0, 0, 0}) + "Hello");

  ASSERT_EQ(AppendMemoText(fox, "Hello", block), 0);
  EXPECT_EQ(block, 8u);
  file = ReadFile("c.fpt");
  ASSERT_EQ(file.size(), 525u);
  EXPECT_EQ(file.substr(0, 4), Bytes({0, 0, 0, 9}));
  EXPECT_EQ(file.substr(512), Bytes({0, 0, 0, 1, 0, 0, 0, 5}) + "Hello");

  std::string text;
  for (TMemoFile* m : {&db3, &db4, &fox}) {
    ASSERT_EQ(ReadMemoText(*m, m == &db3 ? 1 : m == &db4 ? 1 : 8, text), 0);
    EXPECT_EQ(text, m == &db3 ? "0123456789" : "Hello");
    // Blocks past the end and block 0 read as empty memos.
    ASSERT_EQ(ReadMemoText(*m, 500, text), 0);
    EXPECT_EQ(text, "");
    ASSERT_EQ(ReadMemoText(*m, 0, text), 0);
    EXPECT_EQ(text, "");
  }
}

// The first bytes of a block decide a DBT memo's form, whatever the table
// says; a headed file never reads a block without a memo header as text.
TEST_F(MemoFormatTest, FormOfADbtMemoComesFromItsBlock) {
  TMemoFile headed;
  Make(headed, "h.dbt", 0x8B, 512);
  uint32_t block = 0;
  ASSERT_EQ(AppendMemoText(headed, "headed text", block), 0);
  headed.File.Close();
  TMemoFile asDb3;
  ASSERT_EQ(OpenMemoFile(asDb3, "h.dbt", 0x83, zl::os::kModeReadWriteExclusive), 0);
  std::string text;
  ASSERT_EQ(ReadMemoText(asDb3, block, text), 0);
  EXPECT_EQ(text, "headed text");

  std::string file(512, '\0');
  file[18] = 2;
  file[19] = 1;
  file[21] = 2;
  WriteFile("f.dbt", file + "plain text\x1A" + std::string(501, '\0'));
  TMemoFile plain, free;
  ASSERT_EQ(OpenMemoFile(plain, "f.dbt", 0x83, zl::os::kModeReadWriteExclusive), 0);
  ASSERT_EQ(ReadMemoText(plain, 1, text), 0);
  EXPECT_EQ(text, "plain text");
  plain.File.Close();
  ASSERT_EQ(OpenMemoFile(free, "f.dbt", 0x8B, zl::os::kModeReadWriteExclusive), 0);
  ASSERT_EQ(ReadMemoText(free, 1, text), 0);
  EXPECT_EQ(text, "");
}

// A stored length beyond the file end reads what is there.
TEST_F(MemoFormatTest, DamagedLengthsAreCutAtTheFileEnd) {
  std::string header(512, '\0');
  header[7] = 64;
  WriteFile("d.fpt", header + Bytes({0, 0, 0, 1, 0x7F, 0, 0, 0}) + "abc");
  TMemoFile m;
  ASSERT_EQ(OpenMemoFile(m, "d.fpt", 0xF5, zl::os::kModeReadWriteExclusive), 0);
  std::string text;
  ASSERT_EQ(ReadMemoText(m, 8, text), 0);
  EXPECT_EQ(text, "abc");
}

class HeadedRunTest : public MemoFormatTest {
 protected:
  void SetUp() override {
    MemoFormatTest::SetUp();
    Make(m_, "r.dbt", 0x8B, 512);
  }
  uint32_t Append(const std::string& text) {
    uint32_t block = 0;
    EXPECT_EQ(AppendMemoText(m_, text, block), 0);
    return block;
  }
  std::string Read(uint32_t block) {
    std::string text;
    EXPECT_EQ(ReadMemoText(m_, block, text), 0);
    return text;
  }
  TMemoFile m_;
};

// Memos of 504, 505 and 1016 bytes (1, 2 and 2 blocks with their header),
// edited larger and smaller, never touch the memos around them.
TEST_F(HeadedRunTest, EditsLeaveNeighboursIntact) {
  for (size_t size : {504u, 505u, 1016u}) {
    for (size_t edited : {1u, 503u, 504u, 505u, 1016u, 1017u, 3000u}) {
      SCOPED_TRACE(std::to_string(size) + " -> " + std::to_string(edited));
      const std::string before = Pattern(300, 'B'), after = Pattern(700, 'A');
      const uint32_t b1 = Append(before);
      uint32_t memo = Append(Pattern(size, 'M'));
      const uint32_t b2 = Append(after);
      uint32_t edit = 0;
      ASSERT_EQ(StoreHeadedMemo(m_, memo, Pattern(edited, 'E'), edit), 0);
      EXPECT_EQ(Read(b1), before);
      EXPECT_EQ(Read(b2), after);
      EXPECT_EQ(Read(edit), Pattern(edited, 'E'));
      // Rewritten in place exactly when the old run is large enough.
      EXPECT_EQ(edit == memo, BlocksFor(m_, edited) <= BlocksFor(m_, size));
      // And back to the first size.
      ASSERT_EQ(StoreHeadedMemo(m_, edit, Pattern(size, 'N'), memo), 0);
      EXPECT_EQ(Read(b1), before);
      EXPECT_EQ(Read(b2), after);
      EXPECT_EQ(Read(memo), Pattern(size, 'N'));
    }
  }
  EXPECT_EQ(BlocksFor(m_, 504), 1u);
  EXPECT_EQ(BlocksFor(m_, 505), 2u);
  EXPECT_EQ(BlocksFor(m_, 1016), 2u);
}

TEST_F(HeadedRunTest, EmptyTextReleasesTheMemo) {
  const uint32_t memo = Append("some text");
  uint32_t block = 99;
  ASSERT_EQ(StoreHeadedMemo(m_, memo, "", block), 0);
  EXPECT_EQ(block, 0u);
}

// A hand-made chain: header -> run at 3 (2 blocks) -> run at 7 (3 blocks)
// -> the block count (end of the chain).
TEST_F(HeadedRunTest, FreeChainRunsAreTakenAndSplit) {
  std::vector<uint32_t> blocks;
  for (char c = 'a'; c < 'a' + 9; ++c) blocks.push_back(Append(Pattern(400, c)));  // 1..9
  uint32_t count = 0;
  ASSERT_EQ(BlockCount(m_, count), 0);
  ASSERT_EQ(count, 10u);
  auto freeRun = [&](uint32_t at, uint32_t next, uint32_t len) {
    uint8_t h[8];
    for (int i = 0; i < 4; ++i) h[i] = static_cast<uint8_t>(next >> (8 * i));
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<uint8_t>(len >> (8 * i));
    ASSERT_EQ(m_.File.WriteAt(at * 512, h, 8), 0);
  };
  freeRun(3, 7, 2);
  freeRun(7, 10, 3);
  ASSERT_EQ(WriteNextFree(m_, 3), 0);

  // Two blocks: the first run, whole.
  uint32_t block = 0;
  ASSERT_EQ(StoreHeadedMemo(m_, 0, Pattern(900, 'X'), block), 0);
  EXPECT_EQ(block, 3u);
  uint32_t head = 0;
  ASSERT_EQ(ReadNextFree(m_, head), 0);
  EXPECT_EQ(head, 7u);
  // One block: the head of the second run; its other two stay free.
  ASSERT_EQ(StoreHeadedMemo(m_, 0, "Y", block), 0);
  EXPECT_EQ(block, 7u);
  ASSERT_EQ(ReadNextFree(m_, head), 0);
  EXPECT_EQ(head, 8u);
  // A run released below links in block order: header -> 5 -> 8 -> end.
  ASSERT_EQ(ReleaseRun(m_, 5, 1), 0);
  ASSERT_EQ(ReadNextFree(m_, head), 0);
  EXPECT_EQ(head, 5u);
  ASSERT_EQ(StoreHeadedMemo(m_, 0, "Z", block), 0);
  EXPECT_EQ(block, 5u);
  // Three blocks: nothing fits; the memo goes to the end, the chain ends there.
  ASSERT_EQ(StoreHeadedMemo(m_, 0, Pattern(1200, 'W'), block), 0);
  EXPECT_EQ(block, 10u);
  for (uint32_t b : {1u, 2u, 6u}) EXPECT_EQ(Read(b), Pattern(400, static_cast<char>('a' + b - 1)));
  EXPECT_EQ(Read(3), Pattern(900, 'X'));
  EXPECT_EQ(Read(7), "Y");
  EXPECT_EQ(Read(5), "Z");
  EXPECT_EQ(Read(10), Pattern(1200, 'W'));
}

// While the chain is empty (next-free = block count) a release links
// nothing, so the next memo goes to the end.
TEST_F(HeadedRunTest, ReleaseOnAnEmptyChainLinksNothing) {
  const uint32_t a = Append(Pattern(600, 'a'));
  Append("b");
  ASSERT_EQ(ReleaseRun(m_, a, 2), 0);
  uint32_t head = 0, count = 0;
  ASSERT_EQ(ReadNextFree(m_, head), 0);
  ASSERT_EQ(BlockCount(m_, count), 0);
  EXPECT_EQ(head, count);
  EXPECT_EQ(Read(a), Pattern(600, 'a'));
}

TEST_F(MemoFormatTest, FailedAppendLeavesTheFileAsItWas) {
  TMemoFile m;
  Make(m, "a.dbt", 0x83, 512);
  const std::string before = ReadFile("a.dbt");
  zl::os::SetWriteFault(112, 0, true);
  uint32_t block = 7;
  EXPECT_EQ(AppendMemoText(m, "text", block), 112);
  zl::os::ClearWriteFault();
  EXPECT_EQ(block, 0u);
  EXPECT_EQ(ReadFile("a.dbt"), before);
}

}  // namespace
}  // namespace zl::storage
