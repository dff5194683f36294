// PackMemofile: only referenced memos stay, and no failure on the way loses
// or mismatches one.
#include <filesystem>
#include <string>

#include "memo_test_support.h"
#include "platform/os/file.h"
#include "platform/os/testing.h"
#include "storage/engine_errors.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::Pattern;
using zl::test::ReadFile;

class MemoPackTest : public test::MemoTest {
 protected:
  // A table of the version with live memos, dead ones and two records
  // sharing one memo.
  void Build(uint8_t version) {
    MakeTable("p", version);
    OpenArea(1, "p");
    for (int i = 0; i < 6; ++i) {
      AddMemo(Pattern(700, static_cast<char>('D' + i)));  // dead
      const std::string text = Pattern(100 + 300 * i, static_cast<char>('a' + i));
      AppendRecord("r" + std::to_string(i), static_cast<uint32_t>(AddMemo(text)));
      texts_.push_back(text);
    }
    AppendRecord("empty", 0);
    texts_.push_back("");
    AppendRecord("shared", MemoBlock(2));
    texts_.push_back(texts_[1]);
    GO(3);
  }
  // Every record still finds its own memo.
  void ExpectEveryMemo() {
    for (size_t r = 1; r <= texts_.size(); ++r) {
      SCOPED_TRACE(r);
      const uint32_t block = MemoBlock(static_cast<int32_t>(r));
      EXPECT_EQ(MemoAt(block), texts_[r - 1]);
      EXPECT_EQ(block == 0, texts_[r - 1].empty());
    }
  }
  std::vector<std::string> texts_;
};

TEST_F(MemoPackTest, KeepsEveryReferencedMemo) {
  for (uint8_t version : {0x83, 0x8B, 0xF5}) {
    SCOPED_TRACE(version);
    texts_.clear();
    Build(version);
    const std::string memoName = CurrentMemo()->File.Name;
    const size_t before = ReadFile(memoName).size();
    MemoDriver().PackMemofile();
    ASSERT_EQ(Engine().LastError, 0) << GetErrorText();
    // The work area stays on its record.
    EXPECT_EQ(RecNo(), 3);
    const auto native = static_cast<uint32_t>(test::GetInt(2));
    EXPECT_EQ(native, MemoBlock(3));
    EXPECT_LT(ReadFile(memoName).size(), before * 2 / 3);
    ExpectEveryMemo();
    EXPECT_EQ(MemoBlock(8), MemoBlock(2));
    EXPECT_FALSE(std::filesystem::exists("p.$$$"));
    EXPECT_FALSE(std::filesystem::exists("p.$$O"));
    // The packed file takes new memos.
    const int32_t block = AddMemo("after the pack");
    EXPECT_EQ(MemoAt(static_cast<uint32_t>(block)), "after the pack");
    CloseAreas();
    std::filesystem::remove("p.DBF");
  }
}

TEST_F(MemoPackTest, AnAreaAtTheEndStaysThere) {
  Build(0x8B);
  GO(static_cast<int32_t>(texts_.size()));
  SKIP(1);
  ASSERT_TRUE(dEOF());
  PackMemofile();
  ASSERT_EQ(Engine().LastError, 0) << GetErrorText();
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(RecNo(), static_cast<int32_t>(texts_.size()) + 1);
}

// Which rename to make fail (1 moving the old file aside, 2 putting the
// new one in its place), counted from the start of the pack.
int g_failRename = 0;
int g_renames = 0;
int FailingRename(std::string_view from, std::string_view to, bool replace) {
  if (++g_renames == g_failRename) return 5;
  return zl::os::RenameFile(from, to, replace);
}

TEST_F(MemoPackTest, FailedRenameKeepsTheOldFile) {
  Build(0x8B);
  const std::string memo = ReadFile("p.DBT");
  const std::string table = ReadFile("p.DBF");
  MemoState().RenameFile = FailingRename;
  for (int fail : {1, 2}) {
    SCOPED_TRACE(fail);
    g_renames = 0;
    g_failRename = fail;
    PackMemofile();
    EXPECT_EQ(Engine().LastError, 5);
    EXPECT_EQ(ReadFile("p.DBT"), memo);
    EXPECT_EQ(ReadFile("p.DBF"), table);
    EXPECT_FALSE(std::filesystem::exists("p.$$$"));
    EXPECT_FALSE(std::filesystem::exists("p.$$O"));
    ExpectEveryMemo();
  }
  const int32_t block = AddMemo("still open");
  EXPECT_EQ(MemoAt(static_cast<uint32_t>(block)), "still open");
}

// A record that cannot be rewritten: the old numbers and the old file come
// back.
TEST_F(MemoPackTest, FailedRecordUpdateRestoresEverything) {
  Build(0x83);
  const std::string memo = ReadFile("p.DBT");
  zl::os::SetWriteFault(29, 2, false, ".DBF");
  PackMemofile();
  zl::os::ClearWriteFault();
  EXPECT_EQ(Engine().LastError, 29);
  EXPECT_EQ(ReadFile("p.DBT"), memo);
  ExpectEveryMemo();
  EXPECT_FALSE(std::filesystem::exists("p.$$O"));
}

TEST_F(MemoPackTest, NeedsTheMemoFileSizeInFreeSpace) {
  Build(0xF5);
  const std::string memo = ReadFile("p.FPT");
  zl::os::SetDiskFreeOverride(static_cast<int64_t>(memo.size()) - 1);
  PackMemofile();
  EXPECT_EQ(Engine().LastError, 1012);
  EXPECT_EQ(ReadFile("p.FPT"), memo);
}

}  // namespace
}  // namespace zl::storage
