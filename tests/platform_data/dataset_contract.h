// The contract every dataset keeps: navigation flags, record numbers,
// bookmarks, editing, a failing post, locate and lookup, filters and the order
// of events. It asks nothing that a table without nulls or with a physical
// record count cannot give: unset fields read '' and 0, and RecordCount is
// checked only where no row was deleted. A test program includes this header
// once (from a sibling folder: #include "../platform_data/dataset_contract.h")
// and instantiates the suite with its own targets:
//
//   INSTANTIATE_TEST_SUITE_P(Table, DataSetContract, ::testing::Values(&my_target),
//                            zl::test::ContractTargetName);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "test_support.h"

namespace zl::test {

// One row of the contract's data: num (integer), cb (text of 20), lib (text
// of 40), qty (float).
struct ContractRow {
  int num;
  std::string cb;
  std::string lib;
  double qty;
};

// A kind of dataset under the contract.
class DataSetContractTarget {
 public:
  virtual ~DataSetContractTarget() = default;
  // A name for the test listing (letters and digits).
  virtual std::string Name() const = 0;
  // An open dataset with the fields num, cb, lib and qty holding the rows in
  // this order, standing on its first row. Runs in the test's own directory.
  virtual std::unique_ptr<zl::data::TDataSet> Make(const std::vector<ContractRow>& rows) = 0;
  // Arranges that the dataset's next post fails in its storage.
  virtual void FailNextPost(zl::data::TDataSet& dataset) = 0;
  // True for a dataset that takes no new rows: Insert and Append raise
  // before any event and change nothing.
  virtual bool RefusesInsert() const { return false; }
  // True for a dataset whose field writes reach its storage at once, so
  // that Cancel shows the values written.
  virtual bool CancelKeepsWrites() const { return false; }
};

inline std::string ContractTargetName(
    const ::testing::TestParamInfo<DataSetContractTarget*>& info) {
  return info.param->Name();
}

class DataSetContract : public TempDirTest,
                        public ::testing::WithParamInterface<DataSetContractTarget*> {
 protected:
  static const std::vector<ContractRow>& FiveRows() {
    static const std::vector<ContractRow> rows = {{1, "AB100", "Alpha", 1.5},
                                                  {2, "ab200", "beta", 2},
                                                  {3, "CD300", "Gamma", 3.25},
                                                  {4, "cd400", "delta", 4},
                                                  {5, "EF500", "Epsilon", 5}};
    return rows;
  }
  std::unique_ptr<zl::data::TDataSet> Make(int count) {
    std::vector<ContractRow> rows(FiveRows().begin(), FiveRows().begin() + count);
    return GetParam()->Make(rows);
  }
  static int Num(zl::data::TDataSet& ds) { return ds.FieldByName("num").AsInteger(); }
  static std::string Lib(zl::data::TDataSet& ds) { return ds.FieldByName("lib").AsString(); }
  // The num of every row shown, from the first; the cursor ends at Eof.
  static std::vector<int> Nums(zl::data::TDataSet& ds) {
    std::vector<int> nums;
    for (ds.First(); !ds.Eof(); ds.Next()) nums.push_back(Num(ds));
    return nums;
  }
  // Moves to the row with this num by walking from the first.
  static void GoTo(zl::data::TDataSet& ds, int num) {
    for (ds.First(); !ds.Eof(); ds.Next()) {
      if (Num(ds) == num) return;
    }
    FAIL() << "no row " << num;
  }
};

TEST_P(DataSetContract, NavigationFlagsOnEmptyOneAndFiveRows) {
  for (int count : {0, 1, 5}) {
    SCOPED_TRACE(count);
    auto ds = Make(count);
    EXPECT_TRUE(ds->Bof());
    EXPECT_EQ(ds->Eof(), count == 0);
    EXPECT_EQ(ds->IsEmpty(), count == 0);
    EXPECT_EQ(ds->RecordCount(), count);

    std::vector<int> expected;
    for (int i = 1; i <= count; ++i) expected.push_back(i);
    EXPECT_EQ(Nums(*ds), expected);
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->MoveBy(1), 0);  // nothing past the end
    if (count > 0) {
      EXPECT_EQ(Num(*ds), count);  // Eof keeps the last row shown
    }

    ds->Last();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->Bof(), count == 0);
    int seen = 0;
    for (; !ds->Bof(); ds->Prior()) {
      EXPECT_EQ(Num(*ds), count - seen);
      ++seen;
    }
    EXPECT_EQ(seen, count);

    ds->First();
    EXPECT_EQ(ds->MoveBy(10), count > 0 ? count - 1 : 0);
    EXPECT_TRUE(ds->Eof());
    if (count > 0) {
      EXPECT_EQ(ds->RecNo(), count);
      EXPECT_EQ(ds->MoveBy(-2), count > 2 ? -2 : -(count - 1));
    }
  }
}

TEST_P(DataSetContract, RecNoSetAndSetPastTheEnd) {
  auto ds = Make(5);
  ds->SetRecNo(3);
  EXPECT_EQ(Num(*ds), 3);
  EXPECT_EQ(ds->RecNo(), 3);
  // A number past the end raises nothing and leaves the cursor on a row.
  EXPECT_NO_THROW(ds->SetRecNo(99));
  ASSERT_FALSE(ds->IsEmpty());
  EXPECT_EQ(ds->RecNo(), Num(*ds));
  ds->Next();
  ds->First();
  EXPECT_EQ(Num(*ds), 1);
}

TEST_P(DataSetContract, BookmarksTakenComparedAndGoneTo) {
  auto ds = Make(5);
  GoTo(*ds, 2);
  zl::data::TBookmark second = ds->GetBookmark();
  GoTo(*ds, 4);
  zl::data::TBookmark fourth = ds->GetBookmark();
  ASSERT_FALSE(second.empty());
  EXPECT_LT(ds->CompareBookmarks(second, fourth), 0);
  EXPECT_GT(ds->CompareBookmarks(fourth, second), 0);
  EXPECT_EQ(ds->CompareBookmarks(second, second), 0);
  EXPECT_EQ(ds->CompareBookmarks({}, {}), 0);
  EXPECT_EQ(ds->CompareBookmarks(second, {}), -1);
  EXPECT_EQ(ds->CompareBookmarks({}, second), 1);
  EXPECT_TRUE(ds->BookmarkValid(second));

  ds->GotoBookmark(second);
  EXPECT_EQ(Num(*ds), 2);
  ds->Next();  // moves on from the bookmarked row
  EXPECT_EQ(Num(*ds), 3);
  ds->GotoBookmark(fourth);
  EXPECT_EQ(Num(*ds), 4);
  ds->Prior();
  EXPECT_EQ(Num(*ds), 3);
}

TEST_P(DataSetContract, InsertAndAppendThenPost) {
  auto ds = Make(5);
  GoTo(*ds, 3);
  if (GetParam()->RefusesInsert()) {
    EXPECT_THROW(ds->Insert(), zl::data::Exception);
    EXPECT_THROW(ds->Append(), zl::data::Exception);
    EXPECT_EQ(ds->State(), zl::data::TDataSetState::dsBrowse);
    EXPECT_EQ(Num(*ds), 3);
    EXPECT_EQ(Nums(*ds), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds->RecordCount(), 5);
    return;
  }
  ds->Insert();
  EXPECT_EQ(ds->State(), zl::data::TDataSetState::dsInsert);
  EXPECT_EQ(ds->FieldByName("cb").AsString(), "");
  ds->FieldByName("num").SetAsInteger(6);
  ds->FieldByName("cb").SetAsString("GH600");
  ds->FieldByName("lib").SetAsString("Eta");
  ds->FieldByName("qty").SetAsFloat(6.5);
  ds->Post();
  EXPECT_EQ(ds->State(), zl::data::TDataSetState::dsBrowse);
  EXPECT_EQ(Num(*ds), 6);  // the cursor stands on the new row
  EXPECT_EQ(ds->FieldByName("cb").AsString(), "GH600");
  EXPECT_DOUBLE_EQ(ds->FieldByName("qty").AsFloat(), 6.5);

  ds->Append();
  ds->FieldByName("num").SetAsInteger(7);
  ds->FieldByName("cb").SetAsString("IJ700");
  ds->Post();
  EXPECT_EQ(Num(*ds), 7);
  EXPECT_EQ(ds->FieldByName("qty").AsFloat(), 0.0);

  std::vector<int> nums = Nums(*ds);
  std::sort(nums.begin(), nums.end());
  EXPECT_EQ(nums, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(ds->RecordCount(), 7);
}

TEST_P(DataSetContract, EditThenCancelOrPost) {
  auto ds = Make(5);
  GoTo(*ds, 2);
  ds->Edit();
  ds->FieldByName("lib").SetAsString("changed");
  EXPECT_TRUE(ds->Modified());
  ds->Cancel();
  EXPECT_EQ(ds->State(), zl::data::TDataSetState::dsBrowse);
  EXPECT_EQ(Num(*ds), 2);
  EXPECT_EQ(Lib(*ds), GetParam()->CancelKeepsWrites() ? "changed" : "beta");

  ds->Edit();
  ds->FieldByName("qty").SetAsFloat(20.25);
  ds->Post();
  EXPECT_EQ(Num(*ds), 2);
  GoTo(*ds, 5);
  GoTo(*ds, 2);
  EXPECT_DOUBLE_EQ(ds->FieldByName("qty").AsFloat(), 20.25);

  // Moving away from a changed row posts it.
  ds->Edit();
  ds->FieldByName("lib").SetAsString("posted by Next");
  ds->Next();
  GoTo(*ds, 2);
  EXPECT_EQ(Lib(*ds), "posted by Next");
}

TEST_P(DataSetContract, DeleteMiddleAndLastRow) {
  auto ds = Make(5);
  GoTo(*ds, 3);
  ds->Delete();
  EXPECT_EQ(Num(*ds), 4);  // the next row
  ds->Last();
  ds->Delete();
  EXPECT_EQ(Num(*ds), 4);  // the previous row when the last went
  EXPECT_FALSE(ds->IsEmpty());
  EXPECT_EQ(Nums(*ds), (std::vector<int>{1, 2, 4}));

  ds->First();
  while (!ds->IsEmpty()) ds->Delete();
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->Eof());
  EXPECT_THROW(ds->Delete(), zl::data::EDatabaseError);
}

TEST_P(DataSetContract, FailedPostRaisesAndLeavesTheDataSetAsItWas) {
  auto ds = Make(5);
  GoTo(*ds, 2);
  ds->Edit();
  ds->FieldByName("lib").SetAsString("lost?");
  GetParam()->FailNextPost(*ds);
  EXPECT_THROW(ds->Post(), zl::data::Exception);
  EXPECT_EQ(ds->State(), zl::data::TDataSetState::dsEdit);
  EXPECT_EQ(Lib(*ds), "lost?");
  ds->Cancel();
  EXPECT_EQ(Num(*ds), 2);
  EXPECT_EQ(Lib(*ds), GetParam()->CancelKeepsWrites() ? "lost?" : "beta");
  if (GetParam()->RefusesInsert()) return;

  ds->Insert();
  ds->FieldByName("num").SetAsInteger(9);
  ds->FieldByName("cb").SetAsString("ZZ900");
  GetParam()->FailNextPost(*ds);
  EXPECT_THROW(ds->Post(), zl::data::Exception);
  EXPECT_EQ(ds->State(), zl::data::TDataSetState::dsInsert);
  EXPECT_EQ(Num(*ds), 9);
  ds->Cancel();
  EXPECT_EQ(Nums(*ds), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_P(DataSetContract, LocateAndLookupWithTwoFieldsCaseAndPartialKeys) {
  using zl::data::Variant;
  auto ds = Make(5);
  struct Case {
    const char* fields;
    std::vector<Variant> keys;
    zl::data::TLocateOptions options;
    int found;  // num of the row found, 0 for none
  };
  const Case cases[] = {
      {"cb;lib", {"ab200", "beta"}, {}, 2},
      {"cb", {"AB200"}, {}, 0},
      {"cb", {"AB200"}, {.CaseInsensitive = true}, 2},
      {"lib", {"Gam"}, {.PartialKey = true}, 3},
      {"lib", {"gam"}, {.PartialKey = true}, 0},
      {"cb;lib", {"cd", "DEL"}, {.CaseInsensitive = true, .PartialKey = true}, 4},
      {"num", {5}, {}, 5},
      {"num;cb", {5, "XX"}, {}, 0},
  };
  GoTo(*ds, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    int before = Num(*ds);
    EXPECT_EQ(ds->Locate(c.fields, c.keys, c.options), c.found != 0);
    EXPECT_EQ(Num(*ds), c.found != 0 ? c.found : before);
    ds->Next();  // the cursor goes on from where it stands
    if (!ds->Eof()) {
      EXPECT_EQ(Num(*ds), (c.found != 0 ? c.found : before) + 1);
    }
  }

  GoTo(*ds, 1);
  std::vector<Variant> values = ds->Lookup("num", {3}, "cb;qty");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].AsString(), "CD300");
  EXPECT_DOUBLE_EQ(values[1].AsFloat(), 3.25);
  EXPECT_EQ(Num(*ds), 1);  // Lookup does not move
  ds->Next();
  EXPECT_EQ(Num(*ds), 2);
  EXPECT_TRUE(ds->Lookup("cb", {"nothing"}, "num").empty());
  EXPECT_TRUE(ds->LookupValue("cb", {"nothing"}, "num").IsNull());
  EXPECT_THROW(ds->Locate("nofield", Variant(1), {}), zl::data::EDatabaseError);
}

TEST_P(DataSetContract, FilterHidesRows) {
  auto ds = Make(5);
  ds->OnFilterRecord = [](zl::data::TDataSet& d, bool& accept) {
    accept = d.FieldByName("num").AsInteger() % 2 == 1;
  };
  ds->SetFiltered(true);
  EXPECT_FALSE(ds->IsSequenced());
  EXPECT_EQ(Num(*ds), 1);
  EXPECT_EQ(Nums(*ds), (std::vector<int>{1, 3, 5}));
  ds->Last();
  ds->Prior();
  EXPECT_EQ(Num(*ds), 3);
  ds->SetFiltered(false);
  EXPECT_EQ(Nums(*ds), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_P(DataSetContract, EventsFireInOrder) {
  auto ds = Make(5);
  ds->Close();
  std::vector<std::string> log;
  auto on = [&log](const char* name) {
    return [&log, name](zl::data::TDataSet&) { log.push_back(name); };
  };
  ds->BeforeOpen = on("BeforeOpen");
  ds->AfterOpen = on("AfterOpen");
  ds->BeforeClose = on("BeforeClose");
  ds->AfterClose = on("AfterClose");
  ds->BeforeInsert = on("BeforeInsert");
  ds->AfterInsert = on("AfterInsert");
  ds->OnNewRecord = on("OnNewRecord");
  ds->BeforeEdit = on("BeforeEdit");
  ds->AfterEdit = on("AfterEdit");
  ds->BeforePost = on("BeforePost");
  ds->AfterPost = on("AfterPost");
  ds->BeforeCancel = on("BeforeCancel");
  ds->AfterCancel = on("AfterCancel");
  ds->BeforeDelete = on("BeforeDelete");
  ds->AfterDelete = on("AfterDelete");
  ds->BeforeScroll = on("BeforeScroll");
  ds->AfterScroll = on("AfterScroll");

  auto step = [&](const std::function<void()>& action) {
    log.clear();
    action();
    std::string joined;
    for (const std::string& name : log) joined += (joined.empty() ? "" : ",") + name;
    return joined;
  };
  EXPECT_EQ(step([&] { ds->Open(); }), "BeforeOpen,AfterOpen,AfterScroll");
  EXPECT_EQ(step([&] { ds->Next(); }), "BeforeScroll,AfterScroll");
  EXPECT_EQ(step([&] { ds->Edit(); }), "BeforeEdit,AfterEdit");
  EXPECT_EQ(step([&] {
              ds->FieldByName("lib").SetAsString("x");
              ds->Post();
            }),
            "BeforePost,AfterPost");
  if (GetParam()->RefusesInsert()) {
    EXPECT_EQ(step([&] { EXPECT_THROW(ds->Insert(), zl::data::Exception); }), "");
  } else {
    EXPECT_EQ(step([&] { ds->Insert(); }),
              "BeforeInsert,BeforeScroll,OnNewRecord,AfterInsert,AfterScroll");
    EXPECT_EQ(step([&] { ds->Cancel(); }), "BeforeCancel,AfterCancel");
  }
  EXPECT_EQ(step([&] { ds->Delete(); }), "BeforeDelete,BeforeScroll,AfterDelete,AfterScroll");
  EXPECT_EQ(step([&] { ds->Close(); }), "BeforeClose,AfterClose");
}

}  // namespace zl::test
