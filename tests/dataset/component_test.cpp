// The table component: writes under lock with the retry events, restore,
// memo streams, the exclusive switch and the IndexList format.
#include "dataset_test_support.h"
#include "platform/os/hooks.h"
#include "storage/engine_errors.h"
#include "storage/work_areas.h"

namespace zl::dataset::test {
namespace {

namespace st = zl::storage;

// Opens `file` in a work area of its own (the dataset's are untouched) and
// takes the lock of `record`, or the append lock when it is 0.
class LockHolder {
 public:
  // The current work area is saved and restored around the USE so that the dataset's own storage
  // calls still act on their own area afterwards.
  LockHolder(const std::string& file, std::int32_t record) {
    const std::uint8_t saved = st::CurrentWorkArea();
    st::Select(20);
    EXPECT_TRUE(st::USE(file + " ALIAS HOLDER"));
    if (record == 0) {
      EXPECT_TRUE(st::ALock());
    } else {
      // RLock locks the current record, so GO has to position on it first.
      st::GO(record);
      EXPECT_TRUE(st::RLock());
    }
    st::Select(saved);
  }
  // Only the lock is dropped, and the HOLDER alias stays open in area 20.
  void Release() {
    const std::uint8_t saved = st::CurrentWorkArea();
    st::Select(20);
    st::Unlock();
    st::Select(saved);
  }
};

class ComponentTest : public DatasetTest {
 protected:
  // Three rows are posted, n 1 to 3 with lib row1 to row3, and the cursor ends on row 1, the row
  // that LockHolder(..., 1) locks.
  void SetUp() override {
    DatasetTest::SetUp();
    table_ = MakeTable("locks.dbf", {"n, N, 3, 0", "lib, C, 10, 0"});
    table_->Open();
    for (int i = 1; i <= 3; ++i) {
      table_->Append();
      table_->FieldByName("n").SetAsInteger(i);
      table_->FieldByName("lib").SetAsString("row" + std::to_string(i));
      table_->Post();
    }
    table_->First();
    // Messages from setting up the table are dropped, so Warnings() shows only what the test
    // itself produced.
    zl::os::DefaultSilentHost().messages.clear();
  }
  std::string Lib() { return table_->FieldByName("lib").AsString(); }
  std::vector<std::string> Warnings() {
    std::vector<std::string> texts;
    for (const auto& m : zl::os::DefaultSilentHost().messages) texts.push_back(m.text);
    return texts;
  }
  // Edits row 1's text and posts; true when the post went through.
  bool EditAndPost(const std::string& text) {
    table_->First();
    table_->Edit();
    table_->FieldByName("lib").SetAsString(text);
    // On a failed post, Cancel leaves edit state and throws away the typed text, so Lib() then
    // reads the stored value.
    try {
      table_->Post();
      return true;
    } catch (const zl::data::Exception& e) {
      error_ = e.what();
      table_->Cancel();
      return false;
    }
  }
  std::unique_ptr<TDbfTable> table_;
  std::string error_;
};

TEST_F(ComponentTest, RefusedRecordLockWithoutHandlerWarnsAndPostRaises) {
  LockHolder holder("locks.dbf", 1);
  EXPECT_FALSE(EditAndPost("changed"));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Lock failed [Post]"});
  // rfind from position 0 checks that the message starts with this text.
  EXPECT_EQ(error_.rfind("Dataset error: Error # 1200 (Record not locked)", 0), 0u) << error_;
  EXPECT_EQ(Lib(), "row1");  // nothing written
}

TEST_F(ComponentTest, RetryEventRetriesUntilTheLockIsFree) {
  LockHolder holder("locks.dbf", 1);
  int calls = 0;
  // The handler is called once per refused attempt, and retry arrives false each time.
  table_->OnRLockFailedOnPost = [&](TDbfFileDataSet& sender, bool& retry) {
    EXPECT_EQ(&sender, table_.get());
    EXPECT_FALSE(retry);
    // The third call frees the lock, so the fourth attempt succeeds and calls ends at 3, with no
    // warning because a handler exists.
    if (++calls == 3) holder.Release();
    retry = true;
  };
  EXPECT_TRUE(EditAndPost("changed"));
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(Warnings().empty());
  // Refresh reads the row back from the file, which shows the write reached it.
  table_->Refresh();
  EXPECT_EQ(Lib(), "changed");
}

TEST_F(ComponentTest, EventThatGivesUpDropsTheWriteAndPostRaises) {
  LockHolder holder("locks.dbf", 1);
  int calls = 0;
  // The handler leaves retry false, so the post gives up after one call and raises.
  table_->OnRLockFailedOnPost = [&](TDbfFileDataSet&, bool&) { ++calls; };
  EXPECT_FALSE(EditAndPost("changed"));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Warnings().empty());
  EXPECT_EQ(Lib(), "row1");
}

TEST_F(ComponentTest, RefusedAppendAndDeleteLocksReportFailure) {
  {
    LockHolder holder("locks.dbf", 0);
    int calls = 0;
    table_->OnALockFailedOnInsert = [&](TDbfFileDataSet&, bool&) { ++calls; };
    table_->Append();
    table_->FieldByName("n").SetAsInteger(4);
    EXPECT_THROW(table_->Post(), zl::data::Exception);
    EXPECT_EQ(calls, 1);
    table_->Cancel();
    // An append that did not happen leaves the dataset on the last row,
    // where the append's move to the end put it.
    EXPECT_EQ(Lib(), "row3");
    // Starting from row 1 shows that the move to the end comes from Append itself.
    table_->First();
    table_->Append();
    table_->Cancel();
    EXPECT_EQ(Lib(), "row3");
    // The append lock is released before the second holder reopens area 20.
    holder.Release();
  }
  LockHolder holder("locks.dbf", 1);
  table_->First();
  // No delete handler is set, so the refusal is reported as a warning and the row count stays at
  // 3.
  EXPECT_THROW(table_->Delete(), zl::data::Exception);
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Lock failed [Delete]"});
  EXPECT_EQ(table_->RecordCount(), 3);
  table_->First();
  EXPECT_EQ(table_->FieldByName("n").AsInteger(), 1);
}

TEST_F(ComponentTest, RestoreUsesItsOwnEvent) {
  // Deleted rows stay visible, so First can land on the deleted row 1 for Restore.
  table_->SetHideDeletedRecs(false);
  table_->First();
  table_->Delete();
  table_->First();
  st::Select(table_->WorkAreaNumber());
  // The first byte of the current record is nonzero once the row is marked deleted.
  ASSERT_TRUE(st::CurrentArea()->Native[0] != 0);

  LockHolder holder("locks.dbf", 1);
  int delete_calls = 0;
  // This handler must not be called, because Restore has its own event and the warning names
  // Restore.
  table_->OnRLockFailedOnDelete = [&](TDbfFileDataSet&, bool&) { ++delete_calls; };
  EXPECT_THROW(table_->Restore(), zl::data::Exception);
  EXPECT_EQ(delete_calls, 0);
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Lock failed [Restore]"});

  int restore_calls = 0;
  // Freeing the lock before the retry makes the second attempt succeed after exactly one call.
  table_->OnRLockFailedOnRestore = [&](TDbfFileDataSet&, bool& retry) {
    ++restore_calls;
    holder.Release();
    retry = true;
  };
  std::vector<std::string> events;
  table_->BeforeRestore = [&](zl::data::TDataSet&) { events.push_back("before"); };
  table_->AfterRestore = [&](zl::data::TDataSet&) { events.push_back("after"); };
  table_->Restore();
  EXPECT_EQ(restore_calls, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
  st::Select(table_->WorkAreaNumber());
  // Byte 0 of record 1 is blank again once the deletion mark is cleared.
  EXPECT_EQ(st::Peek(0, 1), " ");
}

TEST_F(ComponentTest, MemoStreamsWriteReadAndEmpty) {
  auto memo = MakeTable("memo.dbf", {"n, N, 3, 0", "notes, M, 10, 0"});
  memo->Open();
  memo->Append();
  memo->FieldByName("n").SetAsInteger(1);
  memo->FieldByName("notes").SetAsString("first memo\r\nsecond line");
  memo->Post();
  memo->Close();
  memo->Open();
  zl::data::TField& notes = memo->FieldByName("notes");
  EXPECT_EQ(notes.AsString(), "first memo\r\nsecond line");
  EXPECT_FALSE(notes.IsNull());

  // A write stream freed without a write empties the memo.
  memo->Edit();
  // Freeing a write stream without writing to it empties the memo and marks the record modified,
  // so after reopening the field reads as null and empty.
  memo->CreateBlobStream(notes, zl::data::TBlobStreamMode::bmWrite).reset();
  EXPECT_TRUE(memo->Modified());
  memo->Post();
  memo->Close();
  memo->Open();
  EXPECT_TRUE(memo->FieldByName("notes").IsNull());
  EXPECT_EQ(memo->FieldByName("notes").AsString(), "");
}

TEST_F(ComponentTest, ExclusiveSwitchReopensTheTable) {
  // The cursor is on row 2, yet after the switch n reads 1, because the reopen lands on the first
  // row.
  table_->Next();
  table_->SetExclusive(true);
  EXPECT_TRUE(table_->Active());
  EXPECT_EQ(table_->FieldByName("n").AsInteger(), 1);
  st::Select(20);
  // While the table is open exclusively, a second open of the same file fails.
  EXPECT_FALSE(st::USE("locks.dbf ALIAS OTHER"));
  table_->SetExclusive(false);
  st::Select(20);
  EXPECT_TRUE(st::USE("locks.dbf ALIAS OTHER"));
}

// Lines pair up as a tag line (name, descending flag, unique flag, key) followed by its FOR line.
// Spaces around the name and flags are ignored, commas after the third field stay in the key, and
// a lone last line such as ODD gives no tag.
TEST(IndexListTest, PairsOfLinesGiveTags) {
  zl::data::TStringList lines;
  for (const char* line : {"NUM,F,T,num", "", "NAME, T ,F,upper(a,b),c", "num > 3", "ODD"}) {
    lines.Add(line);
  }
  const std::vector<TIndexListTag> tags = ParseIndexList(lines);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].Name, "NUM");
  EXPECT_EQ(tags[0].KeyExpression, "num");
  EXPECT_FALSE(tags[0].Descending);
  EXPECT_TRUE(tags[0].Unique);
  EXPECT_EQ(tags[0].ForExpression, "");
  EXPECT_EQ(tags[1].Name, "NAME");
  EXPECT_TRUE(tags[1].Descending);
  EXPECT_FALSE(tags[1].Unique);
  EXPECT_EQ(tags[1].KeyExpression, "upper(a,b),c");
  EXPECT_EQ(tags[1].ForExpression, "num > 3");
}

}  // namespace
}  // namespace zl::dataset::test
