/*
 * Binds a dataset to a Qt table view through a table model that holds the texts of every row read
 * so far, read forward from the dataset's first row in batches of kBatch and indexed by bookmark,
 * and a grid that keeps its selected row in step with the cursor. Reads move the cursor with
 * controls disabled and put it back, with busy_ muting the dataset's events meanwhile. A change of
 * the rows queues a Reload for the next event-loop turn, while a change of the active record
 * rewrites that one row at once. The grid passes its current-row changes to MoveTo and shows
 * CurrentRowChanged as a selection, and syncing_ keeps the two from looping.
 */
#include "dbgrid.h"

#include <QHeaderView>
#include <QMetaObject>
#include <algorithm>

#include "handlers.h"
#include "qtext.h"

namespace zl::app {

namespace {

using zl::data::TDataEvent;
using zl::data::TDataSetState;

// Rows read at a time.
constexpr std::size_t kBatch = 256;

// Sets a flag for the life of a scope.
class TFlagScope {
 public:
  // The destructor sets the flag to false rather than restoring its earlier value.
  explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagScope() { flag_ = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  // Held by reference, so the flag must outlive the scope object.
  bool& flag_;
};

}  // namespace

// ---- The model --------------------------------------------------------------------------------

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSetModel::~TDataSetModel() {
  if (dataset_ != nullptr) dataset_->RemoveObserver(this);
}

void TDataSetModel::SetDataSet(zl::data::TDataSet* dataset) {
  if (dataset != dataset_) {
    if (dataset_ != nullptr) dataset_->RemoveObserver(this);
    dataset_ = dataset;
    if (dataset_ != nullptr) dataset_->AddObserver(this);
    // Clear runs only on a change of dataset; the same dataset keeps its rows and only queues a
    // reload.
    Clear();
  }
  // Lets the next deUpdateState tell an opening from a change of state while open.
  was_active_ = dataset_ != nullptr && dataset_->Active();
  ScheduleReload();
}

void TDataSetModel::SetColumns(std::vector<TDBGridColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  // Held texts follow the old columns, so they are dropped and read again by the queued reload.
  rows_.clear();
  row_of_bookmark_.clear();
  at_end_ = true;
  endResetModel();
  ScheduleReload();
}

void TDataSetModel::SetColumnTitle(int column, const QString& title) {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return;
  columns_[static_cast<std::size_t>(column)].Title = title;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

bool TDataSetModel::Readable() const { return dataset_ != nullptr && dataset_->Active(); }

// dataset_ must not be null; each call in this file follows a Readable check.
bool TDataSetModel::Editing() const {
  const TDataSetState state = dataset_->State();
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

// Calls before the queued lambda runs give a single Reload. Clearing reload_pending_ elsewhere
// cancels it.
void TDataSetModel::ScheduleReload() {
  if (reload_pending_) return;
  reload_pending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (reload_pending_) Reload();
      },
      Qt::QueuedConnection);
}

// Calls before the queued lambda runs give a single SyncCurrent.
void TDataSetModel::ScheduleSync() {
  if (sync_pending_) return;
  sync_pending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!sync_pending_) return;
        sync_pending_ = false;
        SyncCurrent();
      },
      Qt::QueuedConnection);
}

void TDataSetModel::Clear() {
  // Set even when nothing is held, so canFetchMore reports false.
  at_end_ = true;
  if (rows_.empty()) return;
  beginResetModel();
  rows_.clear();
  row_of_bookmark_.clear();
  endResetModel();
}

// A repeated bookmark keeps its first row number, because emplace does not overwrite.
void TDataSetModel::RebuildIndex() {
  row_of_bookmark_.clear();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    row_of_bookmark_.emplace(rows_[i].Bookmark, static_cast<int>(i));
  }
}

// One text per column, empty for a field the dataset lacks.
TDataSetModel::TRow TDataSetModel::ReadActiveRow() const {
  TRow row;
  row.Bookmark = dataset_->GetBookmark();
  row.Texts.reserve(columns_.size());
  for (const TDBGridColumn& column : columns_) {
    const zl::data::TField* field = dataset_->FindField(column.FieldName);
    row.Texts.push_back(field != nullptr ? field->Text() : std::string());
  }
  return row;
}

std::vector<TDataSetModel::TRow> TDataSetModel::ReadRows(const zl::data::TBookmark& after,
                                                         std::size_t count, bool& at_end) {
  std::vector<TRow> rows;
  zl::data::TDataSet& ds = *dataset_;
  // DataSetEvent, SyncCurrent, FetchBatch and canFetchMore hold back while busy_ is set.
  TFlagScope busy(busy_);
  // TRestore keeps a reference to `here`, so it is declared first.
  const zl::data::TBookmark here = ds.GetBookmark();
  ds.DisableControls();
  // Puts the cursor back and lets events through again, however the reads end.
  struct TRestore {
    zl::data::TDataSet& ds;
    const zl::data::TBookmark& here;
    // The cursor goes back before the controls are enabled again.
    ~TRestore() {
      try {
        if (here.empty()) {
          ds.First();
        } else {
          ds.GotoBookmark(here);
        }
      } catch (...) {
        // The row it stood on is gone: the first row will do.
        try {
          ds.First();
        } catch (...) {
        }
      }
      ds.EnableControls();
    }
  } restore{ds, here};
  // An empty `after` reads from the first row; otherwise the read starts on the row after that
  // bookmark.
  if (after.empty()) {
    ds.First();
  } else {
    ds.GotoBookmark(after);
    ds.Next();
  }
  // Example: count 256 over 300 remaining rows gives 256 rows with at_end false.
  while (!ds.Eof() && rows.size() < count) {
    rows.push_back(ReadActiveRow());
    ds.Next();
  }
  at_end = ds.Eof();
  return rows;
}

void TDataSetModel::Reload() {
  // Cleared first so that later events can queue a new reload.
  reload_pending_ = false;
  if (!Readable()) {
    Clear();
    return;
  }
  // The end of the edit (Post or Cancel) brings a change of its own.
  if (Editing()) return;
  RunHandler([this] {
    bool at_end = true;
    // Rereads as many rows as are held, at least a batch: 1000 held gives 1000, 10 gives 256.
    std::vector<TRow> rows = ReadRows({}, std::max(kBatch, rows_.size()), at_end);
    // An equal, non-empty count allows an update in place that keeps the view's scroll and
    // selection.
    if (rows.size() == rows_.size() && !rows.empty()) {
      // TRow equality compares the bookmarks and every text.
      const bool same = rows == rows_;
      rows_ = std::move(rows);
      at_end_ = at_end;
      // Equal rows mean equal bookmarks, so the index still holds and no signal is needed.
      if (!same) {
        RebuildIndex();
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
      }
    } else {
      // A different count needs a full reset and a new index.
      beginResetModel();
      rows_ = std::move(rows);
      at_end_ = at_end;
      RebuildIndex();
      endResetModel();
    }
  });
  // The view is told where the cursor stands after the rows change.
  SyncCurrent();
}

void TDataSetModel::FetchBatch() {
  if (at_end_ || !Readable() || Editing() || busy_) return;
  RunHandler([this] {
    bool at_end = true;
    // The next batch follows the last row held, or starts at the first when none is held.
    const zl::data::TBookmark after = rows_.empty() ? zl::data::TBookmark() : rows_.back().Bookmark;
    std::vector<TRow> more = ReadRows(after, kBatch, at_end);
    // Stored even when no row came, so fetching stops.
    at_end_ = at_end;
    if (more.empty()) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(more.size()) - 1);
    for (TRow& row : more) {
      // Row numbers continue from those already held.
      row_of_bookmark_.emplace(row.Bookmark, static_cast<int>(rows_.size()));
      rows_.push_back(std::move(row));
    }
    endInsertRows();
  });
}

// Reads further batches until the bookmark turns up or a batch adds nothing, which may read the
// whole dataset.
int TDataSetModel::CurrentRow() {
  if (!Readable()) return -1;
  const zl::data::TBookmark bookmark = dataset_->GetBookmark();
  if (bookmark.empty()) return -1;
  for (;;) {
    auto it = row_of_bookmark_.find(bookmark);
    if (it != row_of_bookmark_.end()) return it->second;
    const std::size_t before = rows_.size();
    FetchBatch();
    if (rows_.size() == before) return -1;
  }
}

void TDataSetModel::SyncCurrent() {
  if (busy_) return;
  emit CurrentRowChanged(CurrentRow());
}

void TDataSetModel::MoveTo(int row) {
  if (!Readable() || busy_ || row < 0 || row >= static_cast<int>(rows_.size())) return;
  const zl::data::TBookmark& bookmark = rows_[static_cast<std::size_t>(row)].Bookmark;
  // Nothing moves when the cursor already stands there.
  if (dataset_->GetBookmark() == bookmark) return;
  const bool was_editing = Editing();
  bool moved = false;
  {
    // moving_ makes DataSetEvent skip the events this move raises.
    TFlagScope moving(moving_);
    RunHandler([&] {
      dataset_->GotoBookmark(bookmark);
      moved = true;
    });
  }
  // A posted edit or a row that is gone: the rows are read again.
  if (was_editing || !moved) ScheduleReload();
}

void TDataSetModel::UpdateCurrentRow() {
  if (!Readable()) return;
  const zl::data::TBookmark bookmark = dataset_->GetBookmark();
  auto it = row_of_bookmark_.find(bookmark);
  // A row not yet read is left as it is.
  if (bookmark.empty() || it == row_of_bookmark_.end()) return;
  const int row = it->second;
  rows_[static_cast<std::size_t>(row)] = ReadActiveRow();
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TDataSetModel::DataSetEvent(zl::data::TDataSet& dataset, TDataEvent event, zl::data::TField*) {
  // busy_ filters out the events raised by the model's own reads.
  if (busy_ || &dataset != dataset_) return;
  switch (event) {
    case TDataEvent::deUpdateState:
      if (!dataset.Active()) {
        // Cancels a queued reload before the rows are dropped.
        reload_pending_ = false;
        Clear();
      } else if (!was_active_) {
        ScheduleReload();
      } else {
        UpdateCurrentRow();
      }
      was_active_ = dataset.Active();
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deLayoutChange:
      // The move started by MoveTo does not reread the rows.
      if (!moving_) ScheduleReload();
      break;
    case TDataEvent::deDataSetScroll:
      // While a reload is pending, the index may name other rows.
      if (moving_ || reload_pending_) break;
      if (auto it = row_of_bookmark_.find(dataset.GetBookmark()); it != row_of_bookmark_.end()) {
        emit CurrentRowChanged(it->second);
      } else {
        // The search may read further batches, so it waits for the next event-loop turn.
        ScheduleSync();
      }
      break;
    case TDataEvent::deRecordChange:
    case TDataEvent::deFieldChange:
    case TDataEvent::deUpdateRecord:
      UpdateCurrentRow();
      break;
    default:
      break;
  }
}

void TDataSetModel::DataSetDestroying(zl::data::TDataSet& dataset) {
  if (&dataset != dataset_) return;
  // With dataset_ null, the destructor does not call the dataset that is going away.
  dataset_ = nullptr;
  reload_pending_ = false;
  Clear();
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
    return {};
  }
  const auto column = static_cast<std::size_t>(index.column());
  if (role == Qt::FontRole && columns_[column].Font) return *columns_[column].Font;
  if (role != Qt::DisplayRole) return {};
  const std::string& text = rows_[static_cast<std::size_t>(index.row())].Texts[column];
  if (!CellText) return zl::dataset::AnsiToQString(text);
  try {
    return zl::dataset::AnsiToQString(CellText(index.column(), columns_[column], text));
  } catch (...) {
    return QString();
  }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const TDBGridColumn& column = columns_[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) return column.Title;
  return {};
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool TDataSetModel::canFetchMore(const QModelIndex& parent) const {
  // Says no while a read is running or the dataset is closed or being edited.
  return !parent.isValid() && !at_end_ && !busy_ && Readable() && !Editing();
}

void TDataSetModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid()) FetchBatch();
}

// ---- The grid ---------------------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new TDataSetModel(this)) {
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  verticalHeader()->hide();
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  // The selected row stays marked while another control has the focus.
  QPalette colours = palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  }
  setPalette(colours);

  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (OnTitleClick) RunHandler([&] { OnTitleClick(section); });
  });
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
    if (OnDblClick) RunHandler([&] { OnDblClick(); });
  });
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            // syncing_ stops the selection set by ShowRow from moving the cursor again.
            if (!syncing_ && current.isValid()) model_->MoveTo(current.row());
          });
  connect(model_, &TDataSetModel::CurrentRowChanged, this, [this](int row) { ShowRow(row); });
}

void TDBGrid::SetColumns(std::vector<TDBGridColumn> columns) {
  model_->SetColumns(std::move(columns));
  // Uses the model's copy, after its reset, so the columns exist in the view.
  const std::vector<TDBGridColumn>& set = model_->Columns();
  for (std::size_t i = 0; i < set.size(); ++i) {
    const int column = static_cast<int>(i);
    setColumnHidden(column, !set[i].Visible);
    setColumnWidth(column, set[i].Width);
  }
}

void TDBGrid::ShowRow(int row) {
  TFlagScope syncing(syncing_);
  if (row < 0) {
    selectionModel()->clearSelection();
    // Clears the current index without selecting anything.
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return;
  }
  // The first visible column, falling back to the last when all are hidden.
  int column = 0;
  while (column < model_->columnCount() - 1 && isColumnHidden(column)) ++column;
  const QModelIndex index = model_->index(row, column);
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

}  // namespace zl::app
