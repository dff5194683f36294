// The in-memory dataset beyond the contract, and the dataset services that
// the contract does not reach: observers and controls, error events, read-only
// datasets, record numbers under a filter.
#include <gtest/gtest.h>

#include "platform/data/memdataset.h"

namespace zl::data {
namespace {

// The fixture holds five rows, num 1 to 5 with cb "C1" to "C5", and is left closed. Nums walks
// from First to Eof, so it leaves the cursor past the last row.
class MemoryDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.FieldDefs().Add("num", TFieldType::ftInteger);
    ds.FieldDefs().Add("cb", TFieldType::ftString, 4);
    // With cb sized 4, "C1" to "C5" fit, while longer text is cut, as the next test shows.
    for (int i = 1; i <= 5; ++i) ds.AppendRow({i, "C" + std::to_string(i)});
  }
  int Num() { return ds.FieldByName("num").AsInteger(); }
  std::vector<int> Nums() {
    std::vector<int> nums;
    for (ds.First(); !ds.Eof(); ds.Next()) nums.push_back(Num());
    return nums;
  }

  TMemoryDataSet ds;
};

// AppendRow converts values to the field types: 2.6 rounds to 3 and "toolong" is cut to "tool".
// Values missing from the initializer stay null. A delete through the cursor removes the stored
// row (7 becomes 6). Row past the end raises EListError.
TEST_F(MemoryDataSetTest, RowsAreConvertedAndOutliveTheCursor) {
  ds.AppendRow({2.6, "toolong"});  // an integer field rounds, a text is cut
  EXPECT_EQ(ds.Row(5)[0].AsInteger(), 3);
  EXPECT_EQ(ds.Row(5)[1].AsString(), "tool");
  ds.AppendRow({Variant::Null()});
  EXPECT_TRUE(ds.Row(6)[1].IsNull());
  ds.Open();
  ds.Last();
  ds.Delete();
  ds.Close();
  EXPECT_EQ(ds.RowCount(), 6);
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 6);
  ds.EmptyRows();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Eof());
  EXPECT_THROW((void)ds.Row(0), EListError);
}

// Insert at RecNo 3 puts the new row at position 3 and shifts the old third row to 4. An insert
// left with Next and no writes is dropped. Edit on an empty dataset switches to insert.
TEST_F(MemoryDataSetTest, InsertGoesBeforeTheActiveRowAndEditOnEmptyInserts) {
  ds.Open();
  ds.SetRecNo(3);
  ds.Insert();
  ds.FieldByName("num").SetAsInteger(9);
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(Nums(), (std::vector<int>{1, 2, 9, 3, 4, 5}));

  // Leaving an insert that nothing was written to drops it.
  ds.First();
  ds.Insert();
  ds.Next();
  EXPECT_EQ(ds.RecordCount(), 6);

  ds.EmptyRows();
  ds.Edit();
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
  ds.Cancel();
  EXPECT_TRUE(ds.IsEmpty());
}

// Refresh picks up rows appended after Open and keeps the cursor on row 2.
TEST_F(MemoryDataSetTest, RefreshRereadsTheActiveRow) {
  ds.Open();
  ds.SetRecNo(2);
  ds.AppendRow({6, "C6"});
  ds.Refresh();
  EXPECT_EQ(Num(), 2);
  EXPECT_EQ(ds.RecordCount(), 6);
  ds.Last();
  EXPECT_EQ(Num(), 6);
}

// After Delete, the cursor moves to the following row, num 3. A stored row's bookmark is 4 bytes
// long, while an unposted insert has an empty bookmark.
TEST_F(MemoryDataSetTest, BookmarksOfDeletedRowsAreGone) {
  ds.Open();
  ds.SetRecNo(2);
  TBookmark second = ds.GetBookmark();
  ds.Delete();
  EXPECT_FALSE(ds.BookmarkValid(second));
  EXPECT_THROW(ds.GotoBookmark(second), EDatabaseError);
  EXPECT_EQ(Num(), 3);  // a failed jump leaves the row shown
  EXPECT_TRUE(ds.GetBookmark().size() == 4);
  ds.Insert();
  EXPECT_TRUE(ds.GetBookmark().empty());  // a new row has none yet
  ds.Cancel();
}

// With the filter set, RecordCount and RecNo count only rows with num of 3 or more: num 3 is RecNo
// 1 and num 4 is RecNo 2. Locate and the Find calls skip hidden rows. Posting num 0 hides the
// edited row, so the count drops to 2.
TEST_F(MemoryDataSetTest, FilteredRecordNumbersCountOnlyShownRows) {
  ds.Open();
  ds.OnFilterRecord = [](TDataSet& d, bool& accept) {
    accept = d.FieldByName("num").AsInteger() >= 3;
  };
  ds.SetFiltered(true);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(Num(), 3);
  EXPECT_EQ(ds.RecNo(), 1);
  ds.SetRecNo(2);
  EXPECT_EQ(Num(), 4);
  EXPECT_FALSE(ds.Locate("num", Variant(1), {}));  // hidden rows are not found
  EXPECT_EQ(Num(), 4);
  ds.FindFirst();
  EXPECT_EQ(Num(), 3);
  EXPECT_TRUE(ds.FindNext());
  EXPECT_EQ(Num(), 4);
  EXPECT_TRUE(ds.FindLast());
  EXPECT_EQ(Num(), 5);
  EXPECT_TRUE(ds.FindPrior());
  EXPECT_EQ(Num(), 4);

  // A row posted out of the filter leaves the cursor on a shown neighbour.
  ds.Edit();
  ds.FieldByName("num").SetAsInteger(0);
  ds.Post();
  EXPECT_EQ(Num(), 5);
  EXPECT_EQ(ds.RecordCount(), 2);
}

// Records what a dataset tells its observers.
class Recorder : public TDataSetObserver {
 public:
  void DataSetEvent(TDataSet&, TDataEvent event, TField*) override { events.push_back(event); }
  void DataSetDestroying(TDataSet& dataset) override { destroyed = &dataset; }
  std::vector<TDataEvent> events;
  TDataSet* destroyed = nullptr;
};

// DisableControls nests: after two calls, one EnableControls still leaves controls disabled.
// Events in between are dropped, and the last enable sends a single deDataSetChange. Once removed,
// the recorder hears nothing more.
TEST_F(MemoryDataSetTest, ObserversHearEventsUnlessControlsAreDisabled) {
  Recorder recorder;
  ds.AddObserver(&recorder);
  ds.Open();
  ds.Next();
  EXPECT_EQ(recorder.events.back(), TDataEvent::deDataSetScroll);
  ds.Edit();
  ds.FieldByName("cb").SetAsString("X");
  EXPECT_EQ(recorder.events.back(), TDataEvent::deFieldChange);
  ds.Post();

  recorder.events.clear();
  ds.DisableControls();
  ds.DisableControls();
  ds.Next();
  ds.Next();
  ds.EnableControls();
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_TRUE(ds.ControlsDisabled());
  ds.EnableControls();
  EXPECT_EQ(recorder.events, std::vector<TDataEvent>{TDataEvent::deDataSetChange});

  ds.RemoveObserver(&recorder);
  ds.Next();
  EXPECT_EQ(recorder.events.size(), 1u);
}

// The destroyed pointer is only compared after the scope ends, never dereferenced.
TEST(MemoryDataSetLife, ObserversAreToldOfTheDestruction) {
  Recorder recorder;
  TDataSet* address;
  {
    TMemoryDataSet ds;
    ds.FieldDefs().Add("num", TFieldType::ftInteger);
    ds.Open();
    ds.AddObserver(&recorder);
    address = &ds;
  }
  EXPECT_EQ(recorder.destroyed, address);
}

// FailNextWrite fails only the next write, so daRetry reposts successfully and the handler runs
// once. daAbort turns the delete error into EAbort and leaves all 5 rows.
TEST_F(MemoryDataSetTest, ErrorEventsRetryOrAbort) {
  ds.Open();
  int calls = 0;
  ds.OnPostError = [&](TDataSet&, Exception& e, TDataAction& action) {
    ++calls;
    EXPECT_STREQ(e.what(), "disk full");
    action = TDataAction::daRetry;
  };
  ds.Edit();
  ds.FieldByName("cb").SetAsString("R");
  ds.FailNextWrite("disk full");
  ds.Post();  // the retry finds the storage writable again
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds.Row(0)[1].AsString(), "R");

  ds.OnDeleteError = [](TDataSet&, Exception&, TDataAction& action) {
    action = TDataAction::daAbort;
  };
  ds.FailNextWrite("locked");
  EXPECT_THROW(ds.Delete(), EAbort);
  EXPECT_EQ(ds.RowCount(), 5);
}

// A read-only dataset still opens, but Insert, Edit and Delete throw and the state stays browse.
TEST_F(MemoryDataSetTest, ReadOnlyDataSetRefusesChanges) {
  ds.SetReadOnly(true);
  ds.Open();
  EXPECT_FALSE(ds.CanModify());
  EXPECT_FALSE(ds.FieldByName("cb").CanModify());
  EXPECT_THROW(ds.Insert(), EDatabaseError);
  EXPECT_THROW(ds.Edit(), EDatabaseError);
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

// A closed dataset refuses navigation and Post, and UpdateRecord needs an edit state. Close
// discards the pending edit, so cb reads "C1" again.
TEST_F(MemoryDataSetTest, ClosedDataSetRefusesWork) {
  EXPECT_THROW(ds.First(), EDatabaseError);
  EXPECT_THROW(ds.Post(), EDatabaseError);
  ds.Open();
  EXPECT_THROW(ds.UpdateRecord(), EDatabaseError);  // not editing
  ds.Edit();
  ds.FieldByName("cb").SetAsString("Z");
  ds.Close();  // drops the edit
  ds.Open();
  EXPECT_EQ(ds.FieldByName("cb").AsString(), "C1");
}

// A persistent field with no matching definition makes Open throw and leaves the dataset inactive.
// Once Fields is cleared, Open builds default fields again.
TEST_F(MemoryDataSetTest, FailedOpenLeavesTheDataSetClosed) {
  auto field = std::make_unique<TStringField>();
  field->SetFieldName("missing");
  ds.Fields().Add(std::move(field));
  EXPECT_THROW(ds.Open(), EDatabaseError);
  EXPECT_FALSE(ds.Active());
  ds.Fields().Clear();
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 5);
}

}  // namespace
}  // namespace zl::data
