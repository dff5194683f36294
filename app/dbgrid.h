// The data grid: a table view whose model follows a dataset (any TDataSet:
// the table component, later the list query) and keeps the view's current
// row and the dataset's cursor in step.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QTableView>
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

// The link between a dataset and the grid (the form's data source). It
// reads rows in batches, as the view needs them, by moving the dataset's
// cursor with its controls disabled and putting it back where it was, so
// that reads for display never move the cursor. Row reads after a change of
// the rows wait for the next turn of the event loop, so that they never run
// inside an operation of the dataset; a change of the active record alone
// is shown at once.
class TDataSetModel : public QAbstractTableModel, public zl::data::TDataSetObserver {
  Q_OBJECT

 public:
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

  void DataSetEvent(zl::data::TDataSet& dataset, zl::data::TDataEvent event,
                    zl::data::TField* field) override;
  void DataSetDestroying(zl::data::TDataSet& dataset) override;

  bool Readable() const;
  bool Editing() const;
  void ScheduleReload();
  void ScheduleSync();
  void Clear();
  // Reads up to `count` rows after the row of `after` (from the first row
  // when empty); the cursor is put back where it stood.
  std::vector<TRow> ReadRows(const zl::data::TBookmark& after, std::size_t count, bool& at_end);
  TRow ReadActiveRow() const;
  void FetchBatch();
  void RebuildIndex();
  void UpdateCurrentRow();
  void SyncCurrent();

  zl::data::TDataSet* dataset_ = nullptr;
  std::vector<TDBGridColumn> columns_;
  std::vector<TRow> rows_;
  std::unordered_map<std::string, int> row_of_bookmark_;
  bool at_end_ = true;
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
