// The query's dataset side: settings, opening and closing, navigation,
// bookmarks, record numbers and counts under the filter, deletes, the
// master link and BLOB streams.
#include <cstring>

#include "platform/data/conversions.h"
#include "platform/data/dataset_messages.h"
#include "platform/data/format_settings.h"
#include "platform/data/messages.h"
#include "sql/expr_grammar.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_query.h"

namespace zl::sql {

namespace {

// The text without the blanks and control characters around it.
std::string TrimBlanks(const std::string& text) {
  // Both ends skip every byte at or below the space character, read as unsigned so bytes above 127
  // stay; "\t SELECT 1 \n" becomes "SELECT 1", and all-blank text becomes empty.
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

}  // namespace

TQueryDataSet::TQueryDataSet() = default;

TQueryDataSet::~TQueryDataSet() { CloseOnDestroy(); }

// The static_cast is valid only when the object's dynamic type derives from TCustomSqlQuery;
// nothing checks this.
TCustomSqlQuery& TQueryDataSet::Self() { return static_cast<TCustomSqlQuery&>(*this); }

// --- Settings ---------------------------------------------------------------------------

void TQueryDataSet::SetSQL(const data::TStringList& lines) {
  // An equal list returns before Close, so setting the same SQL leaves an open dataset open and
  // its parameters untouched.
  if (lines.Items() == sql_.Items()) return;
  Close();
  sql_.Clear();
  sql_.AddStrings(lines);
  // Parameters are reparsed from the new text only when param_check_ is set.
  if (param_check_) params_.ParseSQL(sql_.Text(), true);
}

// The text goes through SetSQL, so the same equality check and close apply.
void TQueryDataSet::SetSQLText(std::string_view text) {
  data::TStringList lines;
  lines.SetText(text);
  SetSQL(lines);
}

void TQueryDataSet::SetSQLScript(const data::TStringList& lines) {
  // Unlike SetSQL, replacing the script neither closes the dataset nor touches the parameters.
  if (lines.Items() == sql_script_.Items()) return;
  sql_script_.Clear();
  sql_script_.AddStrings(lines);
}

void TQueryDataSet::SetResultSet(std::unique_ptr<TResultSet> result_set) {
  // The result set can only be swapped while the dataset is inactive; the dataset takes ownership
  // of it.
  CheckInactive();
  result_set_ = std::move(result_set);
}

TExpression* TQueryDataSet::FilterExpression() const {
  return filter_ ? filter_->Expression() : nullptr;
}

// --- The master link -----------------------------------------------------------------------

void TQueryDataSet::SetDataSource(data::TDataSource* source) {
  // A null source is always accepted and detaches the link.
  if (source != nullptr && IsLinkedTo(source)) throw ExQueryError("Circular data link");
  data_link_.SetDataSource(source);
}

void TQueryDataSet::RefreshParams() {
  // Controls stay disabled across the reopen; the catch re-enables them before rethrowing, so each
  // DisableControls is paired with one EnableControls on every path.
  DisableControls();
  try {
    data::TDataSet* master = data_link_.DataSet();
    // No reopen happens while the master is inactive, inserting or setting a key.
    if (master != nullptr && master->Active() && master->State() != data::TDataSetState::dsInsert &&
        master->State() != data::TDataSetState::dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

data::TDataSet* TSqlQueryDataLink::DetailDataSet() { return &query_; }

void TSqlQueryDataLink::ActiveChanged() {
  if (query_.Active()) query_.RefreshParams();
}

void TSqlQueryDataLink::RecordChanged(data::TField* field) {
  // Only calls without a field refresh the query; a change reported for one field is ignored.
  if (field == nullptr && query_.Active()) query_.RefreshParams();
}

void TSqlQueryDataLink::CheckBrowseMode() {
  if (query_.Active()) query_.CheckBrowseMode();
}

// --- Opening and closing ------------------------------------------------------------------

std::string TQueryDataSet::StatementText() const {
  std::string text = TrimBlanks(sql_.Text());
  if (text.empty()) throw ExQueryError("SQL statement cannot be empty");
  return text;
}

void TQueryDataSet::OpenStatementText() {
  // StatementText throws before the old result set is dropped, so an empty statement leaves
  // result_set_ as it was.
  const std::string text = StatementText();
  result_set_.reset();
  // Numbers in statement texts are written with '.'; the former
  // separators come back however the open ends.
  data::FormatSettingsGuard separators('.', ',');
  std::unique_ptr<TSqlAnalyzer> analyzer = Self().ParseStatement(text);
  if (data::TDataSet* master = data_link_.DataSet()) {
    master->UpdateFieldDefs();
    for (int i = 0; i < params_.Count(); ++i) {
      data::TParam& param = params_[i];
      // Parameters already bound keep their values; only the others are taken from the master's
      // field of the same name.
      if (param.Bound()) continue;
      param.AssignField(master->FieldByName(param.Name()));
      // Resetting the flag keeps the parameter unbound, so the next open assigns it again from the
      // master's current row.
      param.SetBound(false);
    }
  }
  analyzer->OpenStatement();
  // The analyzer is destroyed when this method returns; only the released result set outlives it.
  result_set_ = analyzer->ReleaseResultSet();
}

void TQueryDataSet::InternalOpen() {
  Self().FreeDerivedDataSets();
  rows_affected_ = 0;
  // With skip_parse_ set no statement is parsed, and the result set already held, such as one
  // given to SetResultSet, is used.
  if (!skip_parse_) OpenStatementText();
  InitFieldDefs();
  LayOutBuffer();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  CopySourceFieldSettings();
  // record_count_ is cached here and refreshed only by deletes; current_index_ -1 places the
  // cursor before the first row.
  record_count_ = result_set_ ? result_set_->GetRecordCount() : 0;
  current_index_ = -1;
  // The filter is built last, after the fields it may refer to have been created and bound.
  BuildFilter(Filtered(), Filter());
}

void TQueryDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  result_set_.reset();
  filter_.reset();
  slots_.clear();
  record_data_size_ = 0;
  record_count_ = 0;
  current_index_ = -1;
  QueryClosedHook();
  Self().FreeDerivedDataSets();
}

int TQueryDataSet::RecordBufferSize() {
  // A record buffer is laid out as the row data, then the bookmark info (an int32 row index at
  // record_data_size_ and a flag byte at offset 4 past it), then the calculated fields.
  return record_data_size_ + kBookmarkInfoSize + CalcFieldsSize();
}

void TQueryDataSet::DoBeforeInsert() {
  throw ExQueryError("Cannot insert rows into a query result");
}

// --- Buffers and bookmarks -----------------------------------------------------------------

void TQueryDataSet::InternalInitRecord(char* buffer) {
  // Zeroing covers the whole layout, so a fresh buffer holds row index 0 and a zero flag.
  std::memset(buffer, 0, static_cast<std::size_t>(RecordBufferSize()));
}

void TQueryDataSet::ClearCalcFields(char* buffer) {
  std::memset(buffer + record_data_size_ + kBookmarkInfoSize, 0,
              static_cast<std::size_t>(CalcFieldsSize()));
}

std::int32_t TQueryDataSet::BufferIndex(const char* buffer) const {
  std::int32_t index;
  // memcpy reads the index without relying on its alignment inside the char buffer.
  std::memcpy(&index, buffer + record_data_size_, sizeof index);
  return index;
}

data::TBookmark TQueryDataSet::GetBookmarkData(const char* buffer) {
  return data::BookmarkFromInt32(BufferIndex(buffer));
}

void TQueryDataSet::SetBookmarkData(char* buffer, const data::TBookmark& bookmark) {
  std::int32_t index = data::BookmarkToInt32(bookmark);
  std::memcpy(buffer + record_data_size_, &index, sizeof index);
}

data::TBookmarkFlag TQueryDataSet::GetBookmarkFlag(const char* buffer) {
  return static_cast<data::TBookmarkFlag>(buffer[record_data_size_ + 4]);
}

void TQueryDataSet::SetBookmarkFlag(char* buffer, data::TBookmarkFlag flag) {
  buffer[record_data_size_ + 4] = static_cast<char>(flag);
}

void TQueryDataSet::PositionResultSet(std::int32_t index) {
  // Indexes are 0-based here and record numbers 1-based in the result set; -1 (before the first
  // row) and record_count_ (past the last) leave the result set where it is.
  if (result_set_ && index >= 0 && index < record_count_) result_set_->SetRecNo(index + 1);
}

void TQueryDataSet::InternalGotoBookmark(const data::TBookmark& bookmark) {
  std::int32_t index = data::BookmarkToInt32(bookmark);
  // A bookmark is exactly four bytes holding a row index; any other size or an index outside
  // 0..record_count_-1 throws.
  if (bookmark.size() != 4 || index < 0 || index >= record_count_) {
    throw ExQueryError(data::msg::Fill("Bookmark %d not found", {data::IntToStr(index)}));
  }
  current_index_ = index;
  PositionResultSet(index);
}

bool TQueryDataSet::BookmarkValid(const data::TBookmark& bookmark) {
  if (!IsCursorOpen() || bookmark.size() != 4) return false;
  std::int32_t index = data::BookmarkToInt32(bookmark);
  return index >= 0 && index < record_count_;
}

int TQueryDataSet::CompareBookmarks(const data::TBookmark& bookmark1,
                                    const data::TBookmark& bookmark2) {
  // Empty bookmarks are left to the base class; otherwise the row indexes order the bookmarks.
  if (bookmark1.empty() || bookmark2.empty()) {
    return TDataSet::CompareBookmarks(bookmark1, bookmark2);
  }
  std::int32_t index1 = data::BookmarkToInt32(bookmark1);
  std::int32_t index2 = data::BookmarkToInt32(bookmark2);
  return index1 < index2 ? -1 : (index1 > index2 ? 1 : 0);
}

// --- Navigation ------------------------------------------------------------------------------

void TQueryDataSet::InternalFirst() {
  // Starting at -1 makes the next gmNext land on row 0.
  current_index_ = -1;
  PositionResultSet(0);
}

void TQueryDataSet::InternalLast() {
  // Standing one past the last row makes the next gmPrior land on row record_count_-1.
  current_index_ = record_count_;
  PositionResultSet(record_count_ - 1);
}

data::TGetResult TQueryDataSet::GetRecord(char* buffer, data::TGetMode mode, bool check) {
  // gmNext and gmPrior loop past rows the filter rejects, while gmCurrent never moves; with rows
  // 0..4, current 1 and rows 2 and 3 rejected, gmNext fills 2, then 3, then returns grOK at 4, and
  // if row 4 were rejected too the next pass returns grEOF with current_index_ left at 4.
  for (;;) {
    switch (mode) {
      case data::TGetMode::gmCurrent:
        if (current_index_ >= record_count_) return data::TGetResult::grEOF;
        if (current_index_ < 0) return data::TGetResult::grBOF;
        break;
      case data::TGetMode::gmNext:
        if (current_index_ >= record_count_ - 1) return data::TGetResult::grEOF;
        ++current_index_;
        break;
      case data::TGetMode::gmPrior:
        if (current_index_ < 1) return data::TGetResult::grBOF;
        --current_index_;
        break;
    }
    FillBuffer(buffer, current_index_);
    if (!FilterRejects(buffer)) return data::TGetResult::grOK;
    if (mode == data::TGetMode::gmCurrent) {
      if (check) throw ExQueryError("GetRecord: Invalid record");
      return data::TGetResult::grError;
    }
  }
}

// --- The filter ------------------------------------------------------------------------------

bool TQueryDataSet::FilterActive() const {
  // The filter counts as active only when Filtered is set and either a parsed expression or an
  // OnFilterRecord handler exists.
  return Filtered() && (filter_ != nullptr || OnFilterRecord != nullptr);
}

bool TQueryDataSet::FilterRejects(char* buffer) {
  if (!FilterActive()) return false;
  bool accept = true;
  WithFilterBuffer(buffer, [&] {
    // The handler runs first; the expression is evaluated only when the handler left the row
    // accepted.
    if (OnFilterRecord) OnFilterRecord(*this, accept);
    if (accept && filter_ && filter_->Expression() != nullptr) {
      accept = filter_->Expression()->AsBoolean();
    }
  });
  return !accept;
}

void TQueryDataSet::BuildFilter(bool filtered, const std::string& text) {
  filter_.reset();
  if (!filtered || TrimBlanks(text).empty()) return;
  // filter_ is set only after the parse succeeds, so a parse exception leaves the dataset
  // unfiltered.
  TExprParserPtr parser(std::make_unique<TExprParser>(nullptr, this).release());
  parser->ParseExpression(text);
  filter_ = std::move(parser);
}

void TQueryDataSet::FilterChanging(bool filtered, const std::string& filter) {
  // A closed dataset ignores the change; InternalOpen builds the filter from the current settings.
  if (Active()) BuildFilter(filtered, filter);
}

int TQueryDataSet::CountAccepted(std::int32_t last) {
  const std::int32_t saved = current_index_;
  // A negative or too large last means every row; for GetRecNo at index 3 with row 1 rejected,
  // rows 0, 2 and 3 give a record number of 3.
  if (last < 0 || last >= record_count_) last = record_count_ - 1;
  std::vector<char> buffer(static_cast<std::size_t>(RecordBufferSize()));
  int count = 0;
  for (std::int32_t i = 0; i <= last; ++i) {
    FillBuffer(buffer.data(), i);
    if (!FilterRejects(buffer.data())) ++count;
  }
  // The scan moves the cursor, so the saved position is put back in both the index and the result
  // set.
  current_index_ = saved;
  PositionResultSet(saved);
  return count;
}

std::int32_t TQueryDataSet::FindAccepted(int n) {
  const std::int32_t saved = current_index_;
  std::vector<char> buffer(static_cast<std::size_t>(RecordBufferSize()));
  std::int32_t found = -1;
  // n is a 1-based count of accepted rows; n below 1 or fewer than n accepted rows returns -1.
  for (std::int32_t i = 0, seen = 0; n >= 1 && i < record_count_; ++i) {
    FillBuffer(buffer.data(), i);
    if (!FilterRejects(buffer.data()) && ++seen == n) {
      found = i;
      break;
    }
  }
  current_index_ = saved;
  PositionResultSet(saved);
  return found;
}

// --- Record numbers and counts ---------------------------------------------------------------

int TQueryDataSet::GetRecNo() {
  CheckActive();
  char* record = GetActiveRecordBuffer();
  // A buffer without the bfCurrent flag has no record number and gives 0.
  if (record == nullptr || GetBookmarkFlag(record) != data::TBookmarkFlag::bfCurrent) return 0;
  std::int32_t index = BufferIndex(record);
  if (!FilterActive()) return index + 1;
  return CountAccepted(index);
}

int TQueryDataSet::GetRecordCount() {
  CheckActive();
  if (!FilterActive()) return record_count_;
  return CountAccepted(-1);
}

void TQueryDataSet::InternalSetRecNo(int value) {
  CheckBrowseMode();
  std::int32_t target = -1;
  if (FilterActive()) {
    target = FindAccepted(value);
  } else if (value >= 1 && value <= record_count_) {
    target = value - 1;
  }
  // A value out of range is ignored without scrolling or raising the scroll events.
  if (target < 0) return;
  DoBeforeScroll();
  CursorPosChanged();
  current_index_ = target;
  PositionResultSet(target);
  Resync({true, true});
  DoAfterScroll();
}

data::TBookmark TQueryDataSet::SourceBookmark() {
  // An empty bookmark means there is no current result row to map back to its source.
  if (!Active() || !result_set_) return {};
  const char* record = GetActiveRecordBuffer();
  if (record == nullptr || GetBookmarkFlag(record) != data::TBookmarkFlag::bfCurrent) return {};
  const std::int32_t index = BufferIndex(record);
  if (index < 0 || index >= record_count_) return {};
  PositionResultSet(index);
  return result_set_->GetSourceBookmark();
}

// --- Deleting ----------------------------------------------------------------------------------

void TQueryDataSet::InternalDelete() {
  // The active buffer names the record: under a filter the record number
  // counts visible rows only.
  std::int32_t index = BufferIndex(ActiveBuffer());
  // The result set is positioned on the row before Delete, since Delete works on its current row.
  if (index < 0 || index >= record_count_) DatabaseError(data::dsmsg::kRecordNotFound);
  result_set_->SetRecNo(index + 1);
  result_set_->Delete();
  record_count_ = result_set_->GetRecordCount();
  // The cursor clamps to the new last row: deleting index 4 of 5 rows leaves count 4 and index 3,
  // and deleting the only row leaves -1.
  current_index_ = std::min(index, record_count_ - 1);
  PositionResultSet(current_index_);
}

// --- BLOB streams --------------------------------------------------------------------------------

std::unique_ptr<data::TStream> TQueryDataSet::CreateBlobStream(data::TField& field,
                                                               data::TBlobStreamMode mode) {
  auto* blob = dynamic_cast<data::TBlobField*>(&field);
  // Only BLOB fields get a stream; any other field raises a database error.
  if (blob == nullptr) DatabaseError(data::dsmsg::kBlobNotSupported);
  return std::make_unique<TQueryBlobStream>(*blob, mode);
}

namespace {

// The query a field belongs to.
TQueryDataSet& QueryOf(data::TField& field) {
  // Fields with no dataset, or one that is not a TQueryDataSet, throw with the field's display
  // name.
  auto* query = dynamic_cast<TQueryDataSet*>(field.DataSet());
  if (query == nullptr) {
    throw data::EDatabaseError(
        data::msg::Fill(data::dsmsg::kFieldNoDataSet, {field.DisplayName()}));
  }
  return *query;
}

}  // namespace

TQueryBlobStream::TQueryBlobStream(data::TBlobField& field, data::TBlobStreamMode mode)
    : field_(field), field_no_(field.FieldNo()), query_(QueryOf(field)) {
  // Streams are read-only: any mode but bmRead throws before any data is loaded.
  if (mode != data::TBlobStreamMode::bmRead) {
    throw data::EDatabaseError(data::msg::Fill(data::dsmsg::kFieldReadOnly, {field.DisplayName()}));
  }
  LoadBlobData();
}

void TQueryBlobStream::LoadBlobData() {
  TResultField* column = query_.ColumnOf(field_);
  char* record = query_.GetActiveRecordBuffer();
  // Each early return leaves the stream empty instead of throwing.
  if (column == nullptr || record == nullptr) return;
  std::int32_t index = query_.BufferIndex(record);
  if (index < 0 || index >= query_.record_count_) return;
  query_.PositionResultSet(index);
  auto* source = dynamic_cast<data::TBlobField*>(column->SourceField());
  // The column holds the bookmark of its own table's row (none when the
  // BLOB was null there).
  if (source == nullptr || source->DataSet() == nullptr || column->GetIsNull()) return;
  // The column's integer value is a bookmark for the source table's row; moving there lets the
  // source field write its own BLOB into this stream.
  source->DataSet()->GotoBookmark(data::BookmarkFromInt32(column->GetAsInteger()));
  source->SaveToStream(*this);
  // Rewinding makes reads start at the first byte written.
  SetPosition(0);
}

}  // namespace zl::sql
