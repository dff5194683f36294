/*
 * Binds a dataset to a Qt table view through a table model that reads row texts off the dataset's
 * cursor, and a grid that keeps its selected row in step with that cursor. A sequenced dataset is
 * read by record number, in pages of kPageRows kept under a least-recently-used limit of
 * kKeptPages. Any other dataset is read forward from its first row, a batch at a time, with each
 * row's bookmark indexed. Dataset events reach the model through its observer callback and either
 * refresh the active row at once or queue a reload or a sync for the next event-loop turn. The
 * grid turns a change of its current row into MoveTo and the model's CurrentRowChanged back into a
 * selection, and syncing_ keeps the two from feeding each other.
 */
#include "data_grid.h"

#include <QHeaderView>
#include <QMetaObject>
#include <algorithm>

#include "handlers.h"
#include "qtext.h"

namespace zl::app {

namespace {

using zl::data::TDataEvent;
using zl::data::TDataSetState;

// Sets a flag for the life of a scope.
class TFlagScope {
 public:
  // The destructor sets the flag to false rather than restoring its earlier value, so these scopes
  // suit flags that are false outside them.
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

// After DataSetDestroying has set dataset_ to null, there is no observer left to remove here.
TDataSetModel::~TDataSetModel() {
  if (dataset_ != nullptr) dataset_->RemoveObserver(this);
}

void TDataSetModel::SetDataSet(zl::data::TDataSet* dataset) {
  if (dataset != dataset_) {
    if (dataset_ != nullptr) dataset_->RemoveObserver(this);
    dataset_ = dataset;
    if (dataset_ != nullptr) dataset_->AddObserver(this);
    // Clear runs only when the dataset itself changes. Calling again with the same dataset keeps
    // the rows held and only queues a reload.
    Clear();
  }
  // Seeding was_active_ here lets the next deUpdateState tell an opening from a change of state
  // while open.
  was_active_ = dataset_ != nullptr && dataset_->Active();
  ScheduleReload();
}

void TDataSetModel::SetColumns(std::vector<TDBGridColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  // Held rows carry one text per old column, so they are dropped. positional_ goes false so that
  // the queued Reload takes its full-reset branch rather than only repainting.
  positional_ = false;
  row_count_ = 0;
  pages_.clear();
  row_of_bookmark_.clear();
  at_end_ = true;
  endResetModel();
  ScheduleReload();
}

// An index out of range is ignored without a signal.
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

bool TDataSetModel::CanRead() const {
  // Moving the cursor would post an edit; while the rows changed and are not
  // read again, a row number may name another row.
  return Readable() && !busy_ && !reload_pending_ && !Editing();
}

// Calls before the queued lambda runs give a single Reload. Setting reload_pending_ false
// elsewhere cancels it, because the lambda checks the flag first.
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

// Any number of calls before the queued lambda runs give a single SyncCurrent.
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
  // at_end_ is set even when nothing is held, so canFetchMore reports false without a reset being
  // sent.
  at_end_ = true;
  if (row_count_ == 0 && pages_.empty()) {
    positional_ = false;
    return;
  }
  beginResetModel();
  positional_ = false;
  row_count_ = 0;
  pages_.clear();
  row_of_bookmark_.clear();
  endResetModel();
}

// Texts follow columns_ by index, and a field the dataset lacks gives an empty text, so
// Texts.size() equals columns_.size() when the row is read.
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

std::vector<TDataSetModel::TRow> TDataSetModel::ReadRows(const std::function<bool()>& position,
                                                         std::size_t count, bool& at_end) {
  std::vector<TRow> rows;
  zl::data::TDataSet& ds = *dataset_;
  // While busy_ is set, DataSetEvent ignores the events these moves raise, CanRead reports false
  // and SyncCurrent does nothing.
  TFlagScope busy(busy_);
  // TRestore holds `here` by reference, so it must be declared before `restore` and outlive it.
  const zl::data::TBookmark here = ds.GetBookmark();
  ds.DisableControls();
  // Puts the cursor back and lets events through again, however the reads end.
  struct TRestore {
    zl::data::TDataSet& ds;
    const zl::data::TBookmark& here;
    // The cursor goes back before the controls are enabled, so observers see only the position it
    // had before the read.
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
  // If `position` reports failure, the read returns no rows and reports the end.
  at_end = true;
  if (!position()) return rows;
  // Example: count 256 on 300 rows read from the first gives 256 rows with at_end false; the next
  // read gives 44 rows with at_end true.
  while (!ds.Eof() && rows.size() < count) {
    rows.push_back(ReadActiveRow());
    ds.Next();
  }
  at_end = ds.Eof();
  return rows;
}

// Example: row 600 is page 600/256 = 2, offset 88. An offset past the page's rows is possible in a
// short page. Each hit advances LastUse, so pages in view are not the first evicted.
TDataSetModel::TRow* TDataSetModel::HeldRow(int row) {
  if (row < 0 || row >= row_count_) return nullptr;
  auto it = pages_.find(row / kPageRows);
  if (it == pages_.end()) return nullptr;
  const auto offset = static_cast<std::size_t>(row % kPageRows);
  if (offset >= it->second.Rows.size()) return nullptr;
  it->second.LastUse = ++use_clock_;
  return &it->second.Rows[offset];
}

const TDataSetModel::TRow* TDataSetModel::RowAt(int row) {
  if (const TRow* held = HeldRow(row)) return held;
  // A sequential model holds every row it has read, so a row it misses is not read here.
  if (!positional_ || row < 0 || row >= row_count_ || !CanRead()) return nullptr;
  const TPage* page = ReadPage(row / kPageRows);
  if (page == nullptr) return nullptr;
  const auto offset = static_cast<std::size_t>(row % kPageRows);
  return offset < page->Rows.size() ? &page->Rows[offset] : nullptr;
}

TDataSetModel::TPage* TDataSetModel::ReadPage(int page) {
  const int first = page * kPageRows;
  // Example: with row_count_ 600, page 2 starts at 512 and wants min(256, 88) = 88 rows.
  const int wanted = std::min(kPageRows, row_count_ - first);
  std::vector<TRow> rows;
  // Stays true unless the read runs to its end.
  bool failed = true;
  RunHandler([&] {
    bool at_end = true;
    rows = ReadRows(
        [&] {
          // Record numbers start at 1. If the dataset does not land on the wanted number, the read
          // gives no rows.
          dataset_->SetRecNo(first + 1);
          return dataset_->RecNo() == first + 1;
        },
        static_cast<std::size_t>(wanted), at_end);
    failed = false;
  });
  if (static_cast<int>(rows.size()) != wanted) {
    // The rows are not where their count said: they changed without a
    // word, and are read again. A failed read shows empty rows until then,
    // rather than asking again at every paint.
    if (!failed) ScheduleReload();
    // Padding with empty rows keeps each offset on its own row number.
    rows.resize(static_cast<std::size_t>(wanted));
  }
  // The scan over at most kKeptPages entries finds the page with the smallest LastUse.
  if (pages_.size() >= kKeptPages) {
    auto oldest = pages_.begin();
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
      if (it->second.LastUse < oldest->second.LastUse) oldest = it;
    }
    pages_.erase(oldest);
  }
  TPage& stored = pages_[page];
  stored.Rows = std::move(rows);
  stored.LastUse = ++use_clock_;
  return &stored;
}

// Rows are stored in the same page layout HeldRow reads. ReadPage is the only place that evicts
// pages, so a sequential model keeps all the rows it has read.
void TDataSetModel::AppendRows(std::vector<TRow> rows) {
  for (TRow& row : rows) {
    // emplace keeps the first row number for a repeated bookmark.
    row_of_bookmark_.emplace(row.Bookmark, row_count_);
    pages_[row_count_ / kPageRows].Rows.push_back(std::move(row));
    ++row_count_;
  }
}

int TDataSetModel::RowOfBookmark(const zl::data::TBookmark& bookmark) const {
  auto it = row_of_bookmark_.find(bookmark);
  return it != row_of_bookmark_.end() ? it->second : -1;
}

void TDataSetModel::Reload() {
  // Cleared first so that the queued lambda does not run this again and later events can queue a
  // new reload.
  reload_pending_ = false;
  if (!Readable()) {
    Clear();
    return;
  }
  // The end of the edit (Post or Cancel) brings a change of its own.
  if (Editing()) return;
  RunHandler([this] {
    zl::data::TDataSet& ds = *dataset_;
    // -1 marks a dataset that is not sequenced and is read in order.
    const int count = ds.IsSequenced() ? ds.RecordCount() : -1;
    if (count >= 0) {
      // The rows are read again as the view asks for them.
      if (positional_ && count == row_count_) {
        pages_.clear();
        if (count > 0) emit dataChanged(index(0, 0), index(count - 1, columnCount() - 1));
      } else {
        beginResetModel();
        positional_ = true;
        row_count_ = count;
        pages_.clear();
        row_of_bookmark_.clear();
        at_end_ = true;
        endResetModel();
      }
      return;
    }
    // As many rows as were shown, at least a page, from the first.
    bool at_end = true;
    std::vector<TRow> rows = ReadRows(
        [&ds] {
          ds.First();
          return true;
        },
        static_cast<std::size_t>(std::max(positional_ ? 0 : row_count_, kPageRows)), at_end);
    beginResetModel();
    positional_ = false;
    row_count_ = 0;
    pages_.clear();
    row_of_bookmark_.clear();
    AppendRows(std::move(rows));
    at_end_ = at_end;
    endResetModel();
  });
  // After the reset, the view is told which row the cursor stands on.
  SyncCurrent();
}

// A positional model reports its whole count, so it never fetches more.
void TDataSetModel::FetchBatch() {
  if (positional_ || at_end_ || !CanRead()) return;
  RunHandler([this] {
    bool at_end = true;
    // The read starts after the last row held, or from the first row when none is held.
    const TRow* last = HeldRow(row_count_ - 1);
    const zl::data::TBookmark after = last != nullptr ? last->Bookmark : zl::data::TBookmark();
    zl::data::TDataSet& ds = *dataset_;
    std::vector<TRow> more = ReadRows(
        [&] {
          if (after.empty()) {
            ds.First();
          } else {
            ds.GotoBookmark(after);
            ds.Next();
          }
          return true;
        },
        kPageRows, at_end);
    // Stored even when no row came, so canFetchMore stops asking.
    at_end_ = at_end;
    if (more.empty()) return;
    beginInsertRows(QModelIndex(), row_count_, row_count_ + static_cast<int>(more.size()) - 1);
    AppendRows(std::move(more));
    endInsertRows();
  });
}

// Positional models take the row from RecNo. Sequential models look up the bookmark and read
// further batches until it turns up or a batch adds nothing, which may read the whole dataset.
int TDataSetModel::CurrentRow() {
  if (!Readable()) return -1;
  const zl::data::TBookmark bookmark = dataset_->GetBookmark();
  if (bookmark.empty()) return -1;
  if (positional_) {
    const int row = dataset_->RecNo() - 1;
    return row >= 0 && row < row_count_ ? row : -1;
  }
  for (;;) {
    if (const int row = RowOfBookmark(bookmark); row >= 0) return row;
    const int before = row_count_;
    FetchBatch();
    if (row_count_ == before) return -1;
  }
}

void TDataSetModel::SyncCurrent() {
  // During the model's own reads, the cursor stands on rows that are not the active one.
  if (busy_) return;
  emit CurrentRowChanged(CurrentRow());
}

void TDataSetModel::MoveTo(int row) {
  if (!Readable() || busy_ || row < 0 || row >= row_count_) return;
  const bool was_editing = Editing();
  bool moved = false;
  if (positional_) {
    // Nothing moves when the cursor already stands there, so no reload is queued.
    if (dataset_->RecNo() == row + 1) return;
    // moving_ makes DataSetEvent skip the change and scroll events this move raises, so the grid
    // is not reselected mid-move.
    TFlagScope moving(moving_);
    RunHandler([&] {
      dataset_->SetRecNo(row + 1);
      // The move counts only if the dataset landed on the wanted record.
      moved = dataset_->RecNo() == row + 1;
    });
  } else {
    const TRow* target = HeldRow(row);
    if (target == nullptr) return;
    const zl::data::TBookmark bookmark = target->Bookmark;
    if (dataset_->GetBookmark() == bookmark) return;
    TFlagScope moving(moving_);
    RunHandler([&] {
      dataset_->GotoBookmark(bookmark);
      // Set only once GotoBookmark has returned.
      moved = true;
    });
  }
  // A posted edit or a row that is gone: the rows are read again.
  if (was_editing || !moved) ScheduleReload();
}

void TDataSetModel::UpdateCurrentRow() {
  if (!Readable()) return;
  const zl::data::TBookmark bookmark = dataset_->GetBookmark();
  if (bookmark.empty()) return;
  // The row comes from RecNo in a positional model and from the bookmark index otherwise.
  const int row = positional_ ? dataset_->RecNo() - 1 : RowOfBookmark(bookmark);
  TRow* held = HeldRow(row);
  // A row not held is read when it is shown.
  if (held == nullptr || held->Bookmark != bookmark) return;
  *held = ReadActiveRow();
  // Only this row repaints; the row count and the other pages are left as they are.
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TDataSetModel::DataSetEvent(zl::data::TDataSet& dataset, TDataEvent event, zl::data::TField*) {
  // busy_ filters out the events raised by the model's own reads.
  if (busy_ || &dataset != dataset_) return;
  switch (event) {
    case TDataEvent::deUpdateState:
      if (!dataset.Active()) {
        // Clearing the flag cancels a queued reload before the rows are dropped.
        reload_pending_ = false;
        Clear();
      } else if (!was_active_) {
        ScheduleReload();
      } else {
        // A change of state while open refreshes only the active row.
        UpdateCurrentRow();
      }
      was_active_ = dataset.Active();
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deLayoutChange:
      if (!moving_) ScheduleReload();
      break;
    case TDataEvent::deDataSetScroll:
      // While a reload is pending, the row map may name other rows.
      if (moving_ || reload_pending_) break;
      if (positional_) {
        emit CurrentRowChanged(CurrentRow());
      } else if (const int row = RowOfBookmark(dataset.GetBookmark()); row >= 0) {
        emit CurrentRowChanged(row);
      } else {
        // The search may read further batches, so it waits for the next turn of the event loop
        // rather than running inside the dataset's operation.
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
  // With dataset_ null, the destructor does not call RemoveObserver on the dataset that is going
  // away.
  dataset_ = nullptr;
  reload_pending_ = false;
  Clear();
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : row_count_;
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
  // Reading a row for display fills the page cache only: the dataset's
  // cursor is put back where it stood.
  const TRow* row = const_cast<TDataSetModel*>(this)->RowAt(index.row());
  // A row that cannot be read now shows as a blank cell.
  if (row == nullptr || column >= row->Texts.size()) return QString();
  const std::string& text = row->Texts[column];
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

// A positional model reports its whole count, so it has nothing more to fetch.
bool TDataSetModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !positional_ && !at_end_ && CanRead();
}

void TDataSetModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid()) FetchBatch();
}

// ---- The grid ---------------------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new TDataSetModel(this)) {
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells are read-only; the grid only selects rows.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  verticalHeader()->hide();
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  // The selected row stays marked while another control has the focus.
  QPalette colours = palette();
  // Inactive colours are copied from the active ones.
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
            // syncing_ stops the selection changes made by ShowRow from moving the cursor again.
            if (!syncing_ && current.isValid()) model_->MoveTo(current.row());
          });
  // Carries the dataset cursor's row into the view's selection.
  connect(model_, &TDataSetModel::CurrentRowChanged, this, [this](int row) { ShowRow(row); });
}

void TDBGrid::SetColumns(std::vector<TDBGridColumn> columns) {
  model_->SetColumns(std::move(columns));
  // Widths and visibility come from the model's copy, after its reset, so the columns they name
  // exist in the view.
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
    // NoUpdate clears the current index without selecting anything.
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return;
  }
  // The first visible column, falling back to the last: with columns 0 and 1 hidden out of 4, this
  // is column 2; with all hidden, it is column 3.
  int column = 0;
  while (column < model_->columnCount() - 1 && isColumnHidden(column)) ++column;
  const QModelIndex index = model_->index(row, column);
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Scrolls the cursor's row into view.
  scrollTo(index);
}

}  // namespace zl::app
