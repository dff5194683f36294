// Memo streams of the table component when the memo file cannot be written:
// the row keeps its old memo whether it is posted or cancelled, no two rows
// come to share blocks, and another program still reads the file.
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>

#include "dataset_test_support.h"
#include "platform/data/exceptions.h"
#include "platform/os/testing.h"
#include "storage/engine_errors.h"
#include "storage/memo_ops.h"
#include "storage/work_areas.h"
#include "storage_test_support.h"

namespace zl::dataset::test {
namespace {

namespace st = zl::storage;
using BlockRun = std::pair<std::uint32_t, std::uint32_t>;  // first block, length in blocks

// A text of n characters that shows where each part of it came from.
std::string Text(std::size_t n, char seed) {
  std::string s(n, ' ');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (seed + i) % 26);
  s[0] = seed;
  return s;
}

class BlobStreamTest : public DatasetTest {
 protected:
  // memo.dbf with three rows and their memos, and two memos that no row
  // holds linked as the memo file's free chain, as another program leaves
  // space it freed.
  void MakeFixture() {
    table_.reset();
    std::filesystem::remove("memo.dbf");
    std::filesystem::remove("memo.dbt");
    table_ = MakeTable("memo.dbf", {"n, N, 3, 0", "notes, M, 10, 0"});
    table_->Open();
    texts_ = {kOld, Text(300, 'T'), Text(900, 'R')};
    for (int n = 1; n <= 3; ++n) {
      table_->Append();
      table_->FieldByName("n").SetAsInteger(n);
      table_->FieldByName("notes").SetAsString(texts_[static_cast<std::size_t>(n - 1)]);
      table_->Post();
    }
    table_->Close();
    UseDirectly();
    const auto f2 = static_cast<std::uint32_t>(st::AddMemo(Text(600, 'f')));
    const auto f4 = static_cast<std::uint32_t>(st::AddMemo(Text(1700, 'g')));
    st::TMemoFile& m = st::CurrentMemo()->File;
    std::uint32_t count = 0;
    ASSERT_EQ(st::BlockCount(m, count), 0);
    WriteFreeRun(f2, f4, 2);
    WriteFreeRun(f4, count, 4);
    ASSERT_EQ(st::WriteNextFree(m, f2), 0);
    st::Close();
    chain_before_ = Chain();
    table_->Open();
  }

  // Opens memo.dbf in a work area of the test's own, the component closed.
  void UseDirectly() {
    st::Select(20);
    ASSERT_TRUE(st::USE("memo.dbf EXCLUSIVE")) << st::GetErrorText();
  }

  void WriteFreeRun(std::uint32_t block, std::uint32_t next, std::uint32_t blocks) {
    st::TMemoFile& m = st::CurrentMemo()->File;
    std::uint8_t h[8];
    for (int i = 0; i < 4; ++i) h[i] = static_cast<std::uint8_t>(next >> (8 * i));
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<std::uint8_t>(blocks >> (8 * i));
    ASSERT_EQ(m.File.WriteAt(std::uint64_t{block} * m.BlockSize, h, sizeof h), 0);
  }

  // The runs of the free chain.
  std::vector<BlockRun> Chain() {
    UseDirectly();
    st::TMemoFile& m = st::CurrentMemo()->File;
    std::vector<BlockRun> runs;
    std::uint32_t cur = 0, count = 0;
    EXPECT_EQ(st::ReadNextFree(m, cur), 0);
    EXPECT_EQ(st::BlockCount(m, count), 0);
    while (cur != 0 && cur < count && runs.size() < 100) {
      std::uint8_t h[8];
      std::size_t done = 0;
      EXPECT_EQ(m.File.ReadAt(std::uint64_t{cur} * m.BlockSize, h, sizeof h, &done), 0);
      if (h[0] == 0xFF && h[1] == 0xFF) break;  // a memo ends the walk
      const std::uint32_t next = h[0] | h[1] << 8 | h[2] << 16 | std::uint32_t{h[3]} << 24;
      runs.emplace_back(cur, h[4] | h[5] << 8 | h[6] << 16 | std::uint32_t{h[7]} << 24);
      cur = next;
    }
    st::Close();
    return runs;
  }

  // Every row's memo reads as expected, through the component, in the
  // file, and with python3-dbfread; no two rows and no free run share a
  // block. With `chain`, the free chain is that one.
  void ExpectMemosWhole(const std::vector<BlockRun>* chain = nullptr) {
    table_->First();
    for (const std::string& text : texts_) {
      EXPECT_EQ(table_->FieldByName("notes").AsString(), text) << "row " << table_->RecNo();
      table_->Next();
    }
    table_->Close();
    std::vector<BlockRun> runs = Chain();
    if (chain != nullptr) {
      EXPECT_EQ(runs, *chain);
    }
    UseDirectly();
    st::TMemoFile& m = st::CurrentMemo()->File;
    std::vector<std::string> expected;
    for (std::size_t r = 1; r <= texts_.size(); ++r) {
      const auto block = static_cast<std::uint32_t>(
          std::strtoul(st::Peek(2, static_cast<std::int32_t>(r)).c_str(), nullptr, 10));
      std::uint32_t blocks = 0;
      std::string text;
      EXPECT_EQ(st::MemoRun(m, block, blocks), 0);
      EXPECT_EQ(st::ReadMemoText(m, block, text), 0);
      EXPECT_EQ(text, texts_[r - 1]) << "row " << r;
      runs.emplace_back(block, blocks);
      expected.push_back(std::to_string(r) + "|'" + texts_[r - 1]);
    }
    st::Close();
    for (std::size_t i = 0; i < runs.size(); ++i) {
      for (std::size_t j = i + 1; j < runs.size(); ++j) {
        const auto [a, an] = runs[i];
        const auto [b, bn] = runs[j];
        EXPECT_TRUE(a + an <= b || b + bn <= a) << "blocks " << a << " and " << b << " overlap";
      }
    }
    // That reader takes a headed memo's stored length (text + 8) for the
    // text's, and so reads 8 bytes past its end: each row's value starts
    // with the text.
    std::string read;
    if (st::test::ReadWithDbfread("memo.dbf", read)) {
      std::istringstream lines(read);
      std::string line;
      std::getline(lines, line);
      EXPECT_EQ(line, "139");
      std::getline(lines, line);
      EXPECT_EQ(line, "N:N,NOTES:M");
      for (const std::string& start : expected) {
        std::getline(lines, line);
        EXPECT_EQ(line.substr(0, start.size()), start);
      }
    }
    table_->Open();
  }

  // Stores a later memo in row 2 through the engine's text device, which
  // takes a free run that is large enough.
  void StoreLaterMemo() {
    table_->Close();
    UseDirectly();
    st::GO(2);
    st::TMemoTextFile f;
    st::MemoDriver().AssignMemo(f, 2);
    ASSERT_TRUE(st::MemoRewrite(f));
    texts_[1] = Text(1200, 'L');
    st::MemoWrite(f, texts_[1]);
    ASSERT_TRUE(st::MemoCloseFile(f)) << st::GetErrorText();
    st::Close();
    table_->Open();
  }

  const std::string kOld = Text(300, 'O');
  const std::string kNew = Text(1200, 'N');
  std::unique_ptr<TDbfTable> table_;
  std::vector<std::string> texts_;
  std::vector<BlockRun> chain_before_;
};

// A longer text set through the field, the memo file failing at each of
// its writes in turn (once, or for good as on a full disk). The writer
// sees a failure of its write; a failure at the end of the stream is
// recorded by the engine. Either way the memo is taken back and the row
// keeps its old memo, or the new memo is complete and the row holds it.
TEST_F(BlobStreamTest, FailingMemoWriteKeepsTheOldMemo) {
  for (bool post : {true, false}) {
    for (bool persistent : {false, true}) {
      for (std::uint32_t skip = 0;; ++skip) {
        SCOPED_TRACE(std::string(post ? "post" : "cancel") +
                     (persistent ? ", disk full from write " : ", write ") +
                     std::to_string(skip + 1) + " failing");
        MakeFixture();
        table_->First();
        table_->Edit();
        const std::uint64_t fired = zl::os::WriteFaultsFired();
        zl::os::SetWriteFault(112, skip, persistent, ".dbt");
        bool raised = false;
        try {
          table_->FieldByName("notes").SetAsString(kNew);
        } catch (const zl::data::EStreamError&) {
          raised = true;
        }
        zl::os::ClearWriteFault();
        const bool faulted = zl::os::WriteFaultsFired() != fired;
        // The row holds the new memo only when it is complete.
        const bool replaced = table_->Modified();
        EXPECT_FALSE(raised && replaced);
        if (replaced && !post) {
          // A complete memo cancelled: not a failure of the stream.
          table_->Cancel();
          if (faulted) continue;
          break;
        }
        if (!faulted) {
          // Past the last write: the whole sequence ran.
          EXPECT_FALSE(raised);
          ASSERT_TRUE(replaced);
          EXPECT_GE(skip, 4u);
          table_->Post();
          texts_[0] = kNew;
          ExpectMemosWhole();
          break;
        }
        if (post)
          table_->Post();
        else
          table_->Cancel();
        if (replaced) texts_[0] = kNew;  // only freeing the old memo's blocks failed
        ExpectMemosWhole(replaced || persistent ? nullptr : &chain_before_);
        StoreLaterMemo();
        ExpectMemosWhole();
      }
    }
  }
}

}  // namespace
}  // namespace zl::dataset::test
