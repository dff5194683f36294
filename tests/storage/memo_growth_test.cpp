// Growing a headed memo never destroys it: the new memo is written first,
// then the record points at it, then the old blocks are freed. A write
// failing at any point of that sequence leaves either the old memo with the
// record and the free chain as they were, or the new memo complete; never a
// record pointing at freed blocks. The same holds for a memo written
// through a blob stream.
#include <string>
#include <utility>
#include <vector>

#include "memo_test_support.h"
#include "platform/os/testing.h"
#include "storage/engine_errors.h"
#include "storage/memo_ops.h"

namespace zl::storage {
namespace {

using test::Pattern;
using FreeRun = std::pair<uint32_t, uint32_t>;  // first block, length in blocks

class MemoGrowthTest : public test::MemoTest {
 protected:
  // Record 1 holds a one-block memo, records 2 and 3 neighbours; three
  // memos that no record holds (2, 4 and 1 blocks long) stand for space a
  // program freed: with `fits` the chain links the runs of 2 and 4 blocks
  // (the grown memo, 3 blocks, takes the second), else those of 2 and 1
  // (it goes to the file end).
  void MakeFixture(bool fits) {
    StartTable("g", 0x8B);
    old_ = static_cast<uint32_t>(AddMemo(kOld));
    AppendRecord("one", old_);
    const uint32_t two = static_cast<uint32_t>(AddMemo(Pattern(300, 'T')));
    AppendRecord("two", two);
    const auto f2 = static_cast<uint32_t>(AddMemo(Pattern(600, 'f')));
    const auto f4 = static_cast<uint32_t>(AddMemo(Pattern(1700, 'g')));
    const auto f1 = static_cast<uint32_t>(AddMemo(Pattern(300, 'h')));
    const uint32_t three = static_cast<uint32_t>(AddMemo(Pattern(900, 'R')));
    AppendRecord("three", three);
    uint32_t count = 0;
    ASSERT_EQ(BlockCount(File(), count), 0);
    const uint32_t second = fits ? f4 : f1;
    ASSERT_EQ(WriteFree(f2, second, 2), 0);
    ASSERT_EQ(WriteFree(second, count, fits ? 4 : 1), 0);
    ASSERT_EQ(WriteNextFree(File(), f2), 0);
    live_ = {{1, kOld}, {2, Pattern(300, 'T')}, {3, Pattern(900, 'R')}};
  }

  TMemoFile& File() { return CurrentMemo()->File; }

  int WriteFree(uint32_t block, uint32_t next, uint32_t blocks) {
    uint8_t h[8];
    for (int i = 0; i < 4; ++i) h[i] = static_cast<uint8_t>(next >> (8 * i));
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<uint8_t>(blocks >> (8 * i));
    return File().File.WriteAt(uint64_t{block} * File().BlockSize, h, sizeof h);
  }

  // The runs of the free chain, as an allocation walks it.
  std::vector<FreeRun> Chain() {
    std::vector<FreeRun> runs;
    uint32_t cur = 0, count = 0;
    EXPECT_EQ(ReadNextFree(File(), cur), 0);
    EXPECT_EQ(BlockCount(File(), count), 0);
    while (cur != 0 && cur < count && runs.size() < 100) {
      uint8_t h[8];
      size_t done = 0;
      EXPECT_EQ(File().File.ReadAt(uint64_t{cur} * File().BlockSize, h, sizeof h, &done), 0);
      if (h[0] == 0xFF && h[1] == 0xFF) break;  // a memo ends the walk
      const uint32_t next = h[0] | h[1] << 8 | h[2] << 16 | uint32_t{h[3]} << 24;
      const uint32_t len = h[4] | h[5] << 8 | h[6] << 16 | uint32_t{h[7]} << 24;
      runs.emplace_back(cur, len);
      cur = next;
    }
    return runs;
  }

  // Every record's memo reads as expected and no free run overlaps one.
  void ExpectLiveMemosWhole() {
    const std::vector<FreeRun> chain = Chain();
    for (const auto& [record, text] : live_) {
      SCOPED_TRACE("record " + std::to_string(record));
      const uint32_t block = MemoBlock(record);
      EXPECT_EQ(MemoAt(block), text);
      uint32_t run = 0;
      ASSERT_EQ(MemoRun(File(), block, run), 0);
      for (const auto& [start, len] : chain)
        EXPECT_TRUE(start + len <= block || block + run <= start) << "free run at " << start;
    }
  }

  // Later memos go elsewhere: nothing is written over a live memo.
  void StoreLaterMemos() {
    ASSERT_TRUE(Edit(2, Pattern(1000, 'L'))) << GetErrorText();
    live_[1].second = Pattern(1000, 'L');
    AppendRecord("four", static_cast<uint32_t>(AddMemo(Pattern(2000, 'A'))));
    live_.emplace_back(4, Pattern(2000, 'A'));
    ExpectLiveMemosWhole();
  }

  // Rewrites record r's memo through the text-file device.
  bool Edit(int32_t r, const std::string& text) {
    GO(r);
    TMemoTextFile f;
    MemoDriver().AssignMemo(f, 2);
    EXPECT_TRUE(MemoRewrite(f));
    MemoWrite(f, text);
    return MemoCloseFile(f);
  }

  const std::string kOld = Pattern(300, 'O');
  const std::string kNew = Pattern(1200, 'N');
  uint32_t old_ = 0;
  std::vector<std::pair<int32_t, std::string>> live_;
};

TEST_F(MemoGrowthTest, FailingWriteAtEachStepLosesNothing) {
  for (bool fits : {true, false}) {
    for (bool persistent : {false, true}) {
      uint32_t grown = 0;
      for (uint32_t skip = 0;; ++skip) {
        SCOPED_TRACE(std::string(fits ? "free run" : "file end") +
                     (persistent ? ", disk full from write " : ", write ") +
                     std::to_string(skip + 1) + " failing");
        MakeFixture(fits);
        const std::vector<FreeRun> chainBefore = Chain();
        const uint64_t fired = zl::os::WriteFaultsFired();
        zl::os::SetWriteFault(112, skip, persistent);
        const bool edited = Edit(1, kNew);
        zl::os::ClearWriteFault();
        if (zl::os::WriteFaultsFired() == fired) {
          // Past the last write: the whole sequence ran.
          ASSERT_TRUE(edited) << GetErrorText();
          grown = MemoBlock(1);
          EXPECT_GE(skip, 4u);
          break;
        }
        EXPECT_FALSE(edited);
        if (MemoBlock(1) == old_) {
          if (!persistent) {
            EXPECT_EQ(Chain(), chainBefore);
          }
        } else {
          live_[0].second = kNew;  // pointed at the new memo, which is whole
        }
        ExpectLiveMemosWhole();
        StoreLaterMemos();
      }
      // Without a fault the memo lands in the free run of 4 blocks, or at
      // the file end.
      uint32_t count = 0;
      ASSERT_EQ(BlockCount(File(), count), 0);
      EXPECT_EQ(fits, grown + 4 < count);
      EXPECT_EQ(MemoAt(grown), kNew);
    }
  }
}

// A blob stream placed, by its size hint, in the old memo's own run, in a
// free run or at the file end: a write failing at any point takes the new
// memo back (DestroyBlobDescriptor says so), and the record keeps the old
// memo whole; a later memo never lands on it.
TEST_F(MemoGrowthTest, FailingBlobWriteKeepsTheOldMemo) {
  enum Place { kOwnRun, kFreeRun, kFileEnd };
  struct Case {
    const char* name;
    bool fits;
    int32_t hint;
    size_t length;
    Place place;
  };
  const Case cases[] = {{"own run", true, 400, 400, kOwnRun},
                        {"free run", true, 1200, 1200, kFreeRun},
                        {"file end", false, 1200, 1200, kFileEnd},
                        {"no hint", true, 0, 1200, kFileEnd}};
  for (const Case& c : cases) {
    const std::string text = Pattern(c.length, 'N');
    const auto size = static_cast<int32_t>(text.size());
    for (bool persistent : {false, true}) {
      uint32_t grown = 0;
      for (uint32_t skip = 0;; ++skip) {
        SCOPED_TRACE(std::string(c.name) + (persistent ? ", disk full from write " : ", write ") +
                     std::to_string(skip + 1) + " failing");
        MakeFixture(c.fits);
        const std::vector<FreeRun> chainBefore = Chain();
        const uint64_t fired = zl::os::WriteFaultsFired();
        zl::os::SetWriteFault(112, skip, persistent, ".dbt");
        const int32_t block =
            CreateBlobDescriptor(false, static_cast<int32_t>(old_), bmWrite, c.hint);
        const int32_t written = block == 0 ? 0 : WriteBlobStream(text.data(), size);
        const bool stands = DestroyBlobDescriptor();
        zl::os::ClearWriteFault();
        if (zl::os::WriteFaultsFired() == fired) {
          ASSERT_NE(block, 0);
          EXPECT_TRUE(stands);
          EXPECT_EQ(written, size);
          grown = static_cast<uint32_t>(block);
          SetMemoBlock(1, grown);
          break;
        }
        if (block != 0 && stands) {
          // Complete; only freeing the old blocks failed, which is recorded.
          EXPECT_EQ(written, size);
          EXPECT_EQ(Engine().LastError, 101);
          Engine().LastError = 0;
          SetMemoBlock(1, static_cast<uint32_t>(block));
          live_[0].second = text;
        } else if (!persistent) {
          EXPECT_EQ(Chain(), chainBefore);
        }
        ExpectLiveMemosWhole();
        StoreLaterMemos();
      }
      EXPECT_EQ(MemoAt(grown), text);
      uint32_t count = 0;
      ASSERT_EQ(BlockCount(File(), count), 0);
      EXPECT_EQ(c.place == kOwnRun, grown == old_);
      EXPECT_EQ(c.place == kFileEnd, grown + 3 == count);
    }
  }
  // A memo that outgrows the free run it was given: the run goes back to
  // the chain.
  MakeFixture(true);
  const std::vector<FreeRun> chainBefore = Chain();
  ASSERT_NE(CreateBlobDescriptor(false, static_cast<int32_t>(old_), bmWrite, 1200), 0);
  const std::string big = Pattern(2100, 'B');
  EXPECT_EQ(WriteBlobStream(big.data(), static_cast<int32_t>(big.size())), 0);
  EXPECT_EQ(Engine().LastError, 1005);
  EXPECT_FALSE(DestroyBlobDescriptor());
  EXPECT_EQ(Chain(), chainBefore);
  ExpectLiveMemosWhole();
}

}  // namespace
}  // namespace zl::storage
