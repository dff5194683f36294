// The grid's model over an in-memory dataset: a sequenced dataset is read
// by position within a bounded number of pages, a filtered one in order, a
// page at a time; neither read moves the dataset's cursor.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>

#include "data_grid.h"
#include "platform/data/memdataset.h"

namespace zl::app::test {
namespace {

using zl::data::TFieldType;
using zl::data::TMemoryDataSet;

// A dataset of `count` rows numbered from 1, open on its first row.
void Fill(TMemoryDataSet& ds, int count) {
  ds.FieldDefs().Add("num", TFieldType::ftInteger);
  for (int n = 1; n <= count; ++n) ds.AppendRow({zl::data::Variant(n)});
  ds.Open();
}

// The model following `ds`, its rows read.
void Follow(TDataSetModel& model, TMemoryDataSet& ds) {
  TDBGridColumn column;
  column.FieldName = "num";
  model.SetColumns({column});
  model.SetDataSet(&ds);
  model.Reload();
}

QString Cell(const TDataSetModel& model, int row) { return model.index(row, 0).data().toString(); }

TEST(GridModelTest, SequencedDataSetIsReadByPositionWithinKeptPages) {
  // More rows than the pages kept hold.
  const int count = static_cast<int>(TDataSetModel::kKeptPages + 3) * TDataSetModel::kPageRows + 7;
  TMemoryDataSet ds;
  Fill(ds, count);
  ds.MoveBy(5);
  TDataSetModel model;
  Follow(model, ds);
  EXPECT_TRUE(model.Positional());
  ASSERT_EQ(model.rowCount(), count);
  EXPECT_FALSE(model.canFetchMore({}));
  EXPECT_EQ(model.CurrentRow(), 5);

  // The last row first, then every row in order, and the first again after
  // its page went: each gives its record.
  EXPECT_EQ(Cell(model, count - 1), QString::number(count));
  int wrong = 0;
  for (int row = 0; row < count; ++row) wrong += Cell(model, row) != QString::number(row + 1);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Cell(model, 0), "1");
  EXPECT_LE(model.KeptPages(), TDataSetModel::kKeptPages);
  EXPECT_EQ(ds.RecNo(), 6);

  // Moving to a row far beyond those read moves the cursor there.
  model.MoveTo(count - 2);
  EXPECT_EQ(ds.FieldByName("num").AsInteger(), count - 1);
  EXPECT_EQ(model.CurrentRow(), count - 2);

  // A deleted row: the count follows once the rows are read again.
  ds.Delete();
  QCoreApplication::processEvents();
  EXPECT_EQ(model.rowCount(), count - 1);
  EXPECT_EQ(Cell(model, count - 2), QString::number(count));
}

TEST(GridModelTest, FilteredDataSetIsReadInOrderAPageAtATime) {
  TMemoryDataSet ds;
  ds.OnFilterRecord = [](zl::data::TDataSet& d, bool& accept) {
    accept = d.FieldByName("num").AsInteger() % 2 == 0;
  };
  ds.SetFiltered(true);
  Fill(ds, 1000);
  TDataSetModel model;
  Follow(model, ds);
  EXPECT_FALSE(model.Positional());
  EXPECT_EQ(model.rowCount(), TDataSetModel::kPageRows);
  ASSERT_TRUE(model.canFetchMore({}));
  model.fetchMore({});
  EXPECT_EQ(model.rowCount(), 500);
  EXPECT_FALSE(model.canFetchMore({}));
  EXPECT_EQ(Cell(model, 499), "1000");
  EXPECT_EQ(ds.FieldByName("num").AsInteger(), 2);
  ds.Last();
  EXPECT_EQ(model.CurrentRow(), 499);
  model.MoveTo(10);
  EXPECT_EQ(ds.FieldByName("num").AsInteger(), 22);
}

}  // namespace
}  // namespace zl::app::test
