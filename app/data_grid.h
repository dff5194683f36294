// The data grid: a table view whose model follows a dataset (any TDataSet:
// the table component, later the list query) and keeps the view's current
// row and the dataset's cursor in step.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/dataset.h"

namespace zl::app {

// One column of the grid.
struct TDBGridColumn {
  std::string FieldName;
  QString Title;
  int Width = 64;
  bool Visible = true;
  // The cells' own font; without one the grid's font is used.
  std::optional<QFont> Font;
};

// The link between a dataset and the grid (the form's data source). Rows
// are read a page at a time, as the view needs them, by moving the dataset's
// cursor with its controls disabled and putting it back where it was, so
// that reads for display never move the cursor. A dataset that is sequenced
// (the list query) is read by position: the model reports its whole record
// count at once, reads any page by record number and keeps the pages last
// used, so that the end of a large list is one step away. Any other dataset
// (a filtered one) is read in order from its first row, a page at a time as
// the view scrolls, and the model reports the rows read so far. Row reads
// after a change of the rows wait for the next turn of the event loop, so
// that they never run inside an operation of the dataset; a change of the
// active record alone is shown at once.
class TDataSetModel : public QAbstractTableModel, public zl::data::TDataSetObserver {
  Q_OBJECT

 public:
  // Rows read at a time.
  static constexpr int kPageRows = 256;
  // Pages a positional model keeps; the one used longest ago goes first.
  static constexpr std::size_t kKeptPages = 64;

  // Turns the text of a field into the text of its cell; `data_col` is the
  // column's index in the grid.
  using TCellTextHook = std::function<std::string(int data_col, const TDBGridColumn& column,
                                                  const std::string& text)>;

  explicit TDataSetModel(QObject* parent = nullptr);
  ~TDataSetModel() override;

  // Follows `dataset` (nullptr: none) and reads its rows again.
  void SetDataSet(zl::data::TDataSet* dataset);
  zl::data::TDataSet* DataSet() const { return dataset_; }
  void SetColumns(std::vector<TDBGridColumn> columns);
  const std::vector<TDBGridColumn>& Columns() const { return columns_; }
  void SetColumnTitle(int column, const QString& title);

  // Cell texts go through this hook when it is set; an exception in it
  // gives an empty cell.
  TCellTextHook CellText;

  // The row of the dataset's active record (reading further rows when
  // needed); -1 when it has none.
  int CurrentRow();
  // Moves the dataset's cursor onto a row.
  void MoveTo(int row);
  // Reads the rows again now rather than at the next turn of the event loop.
  void Reload();
  // True when the model reports the dataset's whole record count.
  bool Positional() const { return positional_; }
  // Pages held at the moment.
  std::size_t KeptPages() const { return pages_.size(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 signals:
  // The dataset's cursor stands on another row (-1: none).
  void CurrentRowChanged(int row);

 private:
  struct TRow {
    zl::data::TBookmark Bookmark;
    std::vector<std::string> Texts;
    bool operator==(const TRow&) const = default;
  };
  // The rows from row number * kPageRows (fewer in the last page).
  struct TPage {
    std::vector<TRow> Rows;
    std::uint64_t LastUse = 0;
  };

  void DataSetEvent(zl::data::TDataSet& dataset, zl::data::TDataEvent event,
                    zl::data::TField* field) override;
  void DataSetDestroying(zl::data::TDataSet& dataset) override;

  bool Readable() const;
  bool Editing() const;
  // True when the dataset's cursor may be moved to read rows now.
  bool CanRead() const;
  void ScheduleReload();
  void ScheduleSync();
  void Clear();
  // Reads up to `count` rows from where `position` puts the cursor; the
  // cursor is put back where it stood. `at_end` tells whether the rows ran
  // out.
  std::vector<TRow> ReadRows(const std::function<bool()>& position, std::size_t count,
                             bool& at_end);
  TRow ReadActiveRow() const;
  // The row if its page is held, else null.
  TRow* HeldRow(int row);
  // The row, reading its page when it is not held and reading is possible
  // now (positional models only); null otherwise.
  const TRow* RowAt(int row);
  // Reads page `page` by record number and keeps it, letting the page used
  // longest ago go.
  TPage* ReadPage(int page);
  // Sequential models: the next page after the rows read so far.
  void FetchBatch();
  // Sequential models: stores `rows` after the rows held.
  void AppendRows(std::vector<TRow> rows);
  // Sequential models: the row of a bookmark among the rows read, or -1.
  int RowOfBookmark(const zl::data::TBookmark& bookmark) const;
  void UpdateCurrentRow();
  void SyncCurrent();

  zl::data::TDataSet* dataset_ = nullptr;
  std::vector<TDBGridColumn> columns_;
  bool positional_ = false;
  int row_count_ = 0;
  std::unordered_map<int, TPage> pages_;  // by page number
  std::uint64_t use_clock_ = 0;
  std::unordered_map<std::string, int> row_of_bookmark_;  // sequential models
  bool at_end_ = true;                                    // sequential models
  bool was_active_ = false;
  bool reload_pending_ = false;
  bool sync_pending_ = false;
  bool busy_ = false;    // the model itself moves the cursor
  bool moving_ = false;  // MoveTo is moving the cursor
};

// The grid. Rows are selected whole, the selection shows without focus,
// nothing is edited in place.
class TDBGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TDBGrid(QWidget* parent = nullptr);

  TDataSetModel& DataSource() { return *model_; }
  void SetColumns(std::vector<TDBGridColumn> columns);
  void SetDataSet(zl::data::TDataSet* dataset) { model_->SetDataSet(dataset); }

  // A click on a column title (the column's index).
  std::function<void(int column)> OnTitleClick;
  // A double click on a cell.
  std::function<void()> OnDblClick;

 private:
  void ShowRow(int row);

  TDataSetModel* model_;
  bool syncing_ = false;
};

}  // namespace zl::app
