// TMemoryDataSet: the record-buffer protocol over rows of Variants.
#include <algorithm>
#include <cstring>

#include "platform/data/conversions.h"
#include "platform/data/dataset_messages.h"
#include "platform/data/memdataset.h"
#include "platform/data/messages.h"

namespace zl::data {

namespace {

constexpr int kInfoSize = 5;  // row id (4 bytes) and bookmark flag (1 byte)

bool IsEditState(TDataSetState state) {
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

}  // namespace

// The stream over one blob value of the active record. Read modes start with
// the value; write modes store what the stream holds when it is destroyed
// (a write stream that was never written empties the value).
class MemoryBlobStream : public TMemoryStream {
 public:
  MemoryBlobStream(TMemoryDataSet& dataset, TField& field, int def_index, std::string value,
                   TBlobStreamMode mode)
      : dataset_(dataset), field_(field), def_index_(def_index), mode_(mode) {
    if (mode != TBlobStreamMode::bmWrite) {
      WriteString(value);
      SetPosition(0);
    }
  }

  ~MemoryBlobStream() override {
    bool store =
        mode_ == TBlobStreamMode::bmWrite || (mode_ == TBlobStreamMode::bmReadWrite && written_);
    if (!store) return;
    try {
      dataset_.StoreBlob(field_, def_index_, Bytes());
    } catch (...) {
      // An OnChange handler failed; the value is stored already.
    }
  }

  std::int64_t Write(const void* buffer, std::int64_t count) override {
    if (count > 0) written_ = true;
    return TMemoryStream::Write(buffer, count);
  }

 private:
  TMemoryDataSet& dataset_;
  TField& field_;
  int def_index_;
  TBlobStreamMode mode_;
  bool written_ = false;
};

TMemoryDataSet::TMemoryDataSet() = default;

TMemoryDataSet::~TMemoryDataSet() { CloseOnDestroy(); }

// --- Rows ------------------------------------------------------------------------------

Variant TMemoryDataSet::StoredValue(int def_index, const Variant& value) const {
  // FieldDefs() is not const, hence the cast; the def gives the type and size that decide how the
  // value is normalised.
  const TFieldDef& def = const_cast<TMemoryDataSet*>(this)->FieldDefs()[def_index];
  // A clear value is stored as Null whatever the field type.
  if (value.IsClear()) return Variant::Null();
  // Blob and unknown-type values are kept as their full string form, with no size cut, because a
  // record buffer slot never holds their bytes.
  if (IsBlobType(def.DataType) || def.DataType == TFieldType::ftUnknown) {
    return Variant(value.AsString());
  }
  // Through the exchange form, so that a stored value is what a record
  // buffer can hold (texts cut to the size, dates to the day, ...).
  std::vector<char> data(static_cast<std::size_t>(FieldDataSize(def.DataType, def.Size)) + 8);
  // The round trip converts the value to slot form and back, so a stored value holds only what
  // VariantToFieldData could write into a slot of this type and size.
  VariantToFieldData(def.DataType, def.Size, value, data.data());
  return FieldDataToVariant(def.DataType, def.Size, data.data());
}

// Missing trailing values are padded with Null and extra ones dropped, so every row has exactly
// one value per field def; each new row takes the next id from next_id_, which only grows.
void TMemoryDataSet::AppendRow(std::vector<Variant> values) {
  int count = const_cast<TMemoryDataSet*>(this)->FieldDefs().Count();
  values.resize(static_cast<std::size_t>(count), Variant::Null());
  for (int i = 0; i < count; ++i) {
    values[static_cast<std::size_t>(i)] = StoredValue(i, values[static_cast<std::size_t>(i)]);
  }
  rows_.push_back(StoredRow{next_id_++, std::move(values)});
}

const std::vector<Variant>& TMemoryDataSet::Row(int index) const {
  // Out-of-range indexes, including -1, throw EListError instead of touching rows_.
  if (index < 0 || index >= RowCount()) {
    throw EListError(msg::Fill(dsmsg::kListIndex, {IntToStr(index)}));
  }
  return rows_[static_cast<std::size_t>(index)].values;
}

void TMemoryDataSet::EmptyRows() {
  // Cancel comes first so that an open edit or insert does not keep a buffer whose id names a row
  // that is about to vanish.
  if (Active()) Cancel();
  rows_.clear();
  // -1 is the before-first position that GetRecord's gmNext starts from.
  cursor_ = -1;
  if (Active()) {
    CursorPosChanged();
    Resync({});
  }
}

// Three appended rows have ids 1, 2 and 3 at indexes 0 to 2, so IndexOfId(2) checks rows_[1]
// directly. After the first row is deleted, rows_[1] holds id 3, so the check fails and the scan
// finds id 2 at index 0. An id no row holds, including 0, gives -1.
int TMemoryDataSet::IndexOfId(std::uint32_t id) const {
  // Rows appended in order keep their ids at their places (id n at index
  // n - 1) until a row is deleted or inserted before them.
  if (id >= 1 && id <= rows_.size() && rows_[id - 1].id == id) return static_cast<int>(id - 1);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// --- Buffers ----------------------------------------------------------------------------

std::uint32_t TMemoryDataSet::BufferId(const char* buffer) const {
  std::uint32_t id;
  // memcpy reads the id because the info area sits at an arbitrary offset and may not be aligned
  // for a std::uint32_t.
  std::memcpy(&id, buffer + info_offset_, sizeof id);
  return id;
}

// Each field slot is a null-flag byte followed by FieldDataSize bytes. Zeroing the whole buffer
// first also clears the calc-field area. Blob slots carry only the flag; their bytes stay in the
// row and are read through BlobValue.
void TMemoryDataSet::RowToBuffer(const StoredRow& row, char* buffer) {
  std::memset(buffer, 0, static_cast<std::size_t>(buffer_size_));
  TFieldDefs& defs = FieldDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    char* slot = buffer + offsets_[static_cast<std::size_t>(i)];
    const Variant& value = row.values[static_cast<std::size_t>(i)];
    if (IsBlobType(defs[i].DataType)) {
      slot[0] = value.IsClear() ? 0 : 1;
    } else {
      // The flag is the result of VariantToFieldData, so a value it cannot write reads back as
      // null.
      slot[0] = VariantToFieldData(defs[i].DataType, defs[i].Size, value, slot + 1) ? 1 : 0;
    }
  }
  std::memcpy(buffer + info_offset_, &row.id, sizeof row.id);
  buffer[info_offset_ + 4] = static_cast<char>(TBookmarkFlag::bfCurrent);
}

// Calc fields are computed before the filter runs, so a filter can test them; true means the row
// is visible.
bool TMemoryDataSet::RowShown(const StoredRow& row, char* buffer) {
  RowToBuffer(row, buffer);
  GetCalcFields(buffer);
  return !Filtered() || FilterRecord(buffer);
}

// Blob values come from pending_blobs_: a pending empty string means the blob was cleared and
// stores Null. With nothing pending, an edit keeps old_row's value and an insert (old_row null)
// stores Null.
std::vector<Variant> TMemoryDataSet::BufferToValues(const char* buffer,
                                                    const StoredRow* old_row) const {
  const TFieldDefs& defs = const_cast<TMemoryDataSet*>(this)->FieldDefs();
  std::vector<Variant> values;
  for (int i = 0; i < defs.Count(); ++i) {
    auto index = static_cast<std::size_t>(i);
    const char* slot = buffer + offsets_[index];
    if (IsBlobType(defs[i].DataType)) {
      const std::optional<std::string>& pending = pending_blobs_[index];
      if (pending) {
        values.push_back(pending->empty() ? Variant::Null() : Variant(*pending));
      } else {
        values.push_back(old_row != nullptr ? old_row->values[index] : Variant::Null());
      }
    } else if (slot[0] != 0) {
      values.push_back(FieldDataToVariant(defs[i].DataType, defs[i].Size, slot + 1));
    } else {
      values.push_back(Variant::Null());
    }
  }
  return values;
}

TBookmark TMemoryDataSet::GetBookmarkData(const char* buffer) {
  // The bookmark is the row id, not its index, so it still finds the row after other rows are
  // inserted or deleted before it.
  return BookmarkFromInt32(static_cast<std::int32_t>(BufferId(buffer)));
}

void TMemoryDataSet::SetBookmarkData(char* buffer, const TBookmark& bookmark) {
  auto id = static_cast<std::uint32_t>(BookmarkToInt32(bookmark));
  // Only the id bytes change; the flag byte at info_offset_ + 4 is left as it was.
  std::memcpy(buffer + info_offset_, &id, sizeof id);
}

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(const char* buffer) {
  return static_cast<TBookmarkFlag>(buffer[info_offset_ + 4]);
}

void TMemoryDataSet::SetBookmarkFlag(char* buffer, TBookmarkFlag flag) {
  buffer[info_offset_ + 4] = static_cast<char>(flag);
}

void TMemoryDataSet::ClearCalcFields(char* buffer) {
  std::memset(buffer + calc_offset_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

void TMemoryDataSet::InternalInitRecord(char* buffer) {
  // A new record starts with every field null; clearing pending_blobs_ keeps bytes from an earlier
  // stream from being posted with it.
  std::memset(buffer, 0, static_cast<std::size_t>(buffer_size_));
  std::fill(pending_blobs_.begin(), pending_blobs_.end(), std::nullopt);
}

// --- Opening and closing -------------------------------------------------------------------

void TMemoryDataSet::InternalOpen() {
  cursor_open_ = true;
  InitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  TFieldDefs& defs = FieldDefs();
  offsets_.clear();
  // An integer field of data size 4 and a field of data size 21 get offsets 0 and 5 (1 + 4), and
  // position ends at 27 (5 + 1 + 21). With no calc fields, info_offset_ is 27 and buffer_size_ is
  // 32.
  int position = 0;
  for (int i = 0; i < defs.Count(); ++i) {
    offsets_.push_back(position);
    position += 1 + FieldDataSize(defs[i].DataType, defs[i].Size);
  }
  data_size_ = position;
  calc_offset_ = position;
  info_offset_ = calc_offset_ + CalcFieldsSize();
  buffer_size_ = info_offset_ + kInfoSize;
  pending_blobs_.assign(static_cast<std::size_t>(defs.Count()), std::nullopt);
  // Rows added under other field defs are padded or cut to the current field count, so indexing a
  // row by def index stays in range; padding uses default-constructed Variants, not StoredValue.
  for (StoredRow& row : rows_) row.values.resize(static_cast<std::size_t>(defs.Count()));
  cursor_ = -1;
}

void TMemoryDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  // The rows are kept, so a reopened dataset sees the same data; only unposted blob bytes are
  // dropped.
  pending_blobs_.clear();
  cursor_open_ = false;
}

// --- Reading --------------------------------------------------------------------------------

TGetResult TMemoryDataSet::GetRecord(char* buffer, TGetMode mode, bool check) {
  // cursor_ runs from -1 (before the first row) to count (after the last). gmNext and gmPrior loop
  // past rows the filter hides. gmCurrent never moves, so a hidden current row gives grError, and
  // raises an error when check is set.
  const int count = RowCount();
  for (;;) {
    switch (mode) {
      case TGetMode::gmNext:
        // With 3 rows and cursor_ at 2, gmNext moves to 3 and returns grEOF. A further gmNext
        // leaves cursor_ at 3, so a following gmPrior returns row 2.
        if (cursor_ < count) ++cursor_;
        if (cursor_ >= count) return TGetResult::grEOF;
        break;
      case TGetMode::gmPrior:
        if (cursor_ >= 0) --cursor_;
        if (cursor_ < 0) return TGetResult::grBOF;
        break;
      case TGetMode::gmCurrent:
        if (cursor_ < 0) return TGetResult::grBOF;
        if (cursor_ >= count) return TGetResult::grEOF;
        break;
    }
    if (RowShown(rows_[static_cast<std::size_t>(cursor_)], buffer)) return TGetResult::grOK;
    if (mode == TGetMode::gmCurrent) {
      if (check) DatabaseError(dsmsg::kRecordNotFound);
      return TGetResult::grError;
    }
  }
}

bool TMemoryDataSet::GetFieldData(TField& field, void* buffer) {
  char* record = GetActiveRecordBuffer();
  if (record == nullptr) return false;
  // FieldNo() <= 0 marks fields whose data lives in the calc area rather than in a numbered slot.
  if (field.FieldNo() <= 0) return GetCalcFieldData(record + calc_offset_, field, buffer);
  int index = field.FieldNo() - 1;
  const TFieldDef& def = FieldDefs()[index];
  // A blob only reports whether it has bytes; nothing is copied into buffer.
  if (IsBlobType(def.DataType)) return !BlobValue(index).empty();
  const char* slot = record + offsets_[static_cast<std::size_t>(index)];
  if (slot[0] == 0) return false;
  // A null buffer only asks whether the field has a value.
  if (buffer != nullptr) {
    std::memcpy(buffer, slot + 1, static_cast<std::size_t>(FieldDataSize(def.DataType, def.Size)));
  }
  return true;
}

// GetActiveRecordBuffer may return a buffer other than ActiveBuffer(). Pending bytes belong only
// to the record being edited, so every other buffer reads the posted row by its id. A row that is
// not found gives an empty string.
std::string TMemoryDataSet::BlobValue(int def_index) {
  char* record = GetActiveRecordBuffer();
  if (record == nullptr) return std::string();
  const std::optional<std::string>& pending = pending_blobs_[static_cast<std::size_t>(def_index)];
  if (record == ActiveBuffer() && pending) return *pending;
  int row = IndexOfId(BufferId(record));
  if (row < 0) return std::string();
  return VarToStr(rows_[static_cast<std::size_t>(row)].values[static_cast<std::size_t>(def_index)]);
}

std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  int index = field.FieldNo() - 1;
  // Only data fields of a blob type can have a stream; calc fields (index < 0) are refused.
  if (index < 0 || !IsBlobType(FieldDefs()[index].DataType)) {
    DatabaseError(dsmsg::kBlobNotSupported);
  }
  // Read streams work in any state. Any writing mode needs dsEdit or dsInsert and a field that is
  // not read-only.
  if (mode != TBlobStreamMode::bmRead) {
    if (!IsEditState(State())) DatabaseError(dsmsg::kNotEditing);
    if (field.ReadOnly()) DatabaseError(msg::Fill(dsmsg::kFieldReadOnly, {field.DisplayName()}));
  }
  return std::make_unique<MemoryBlobStream>(*this, field, index, BlobValue(index), mode);
}

void TMemoryDataSet::StoreBlob(TField& field, int def_index, std::string bytes) {
  // The bytes stay pending until InternalPost copies them into the row, or until an insert, edit,
  // cancel or new record clears them.
  pending_blobs_[static_cast<std::size_t>(def_index)] = std::move(bytes);
  DataEvent(TDataEvent::deFieldChange, &field);
}

// --- Writing ---------------------------------------------------------------------------------

void TMemoryDataSet::SetFieldData(TField& field, const void* buffer) {
  const TDataSetState state = State();
  // The write-state check runs before the buffer check.
  if (!IsWriteState(state)) DatabaseError(dsmsg::kNotEditing);
  char* record = GetActiveRecordBuffer();
  if (record == nullptr) DatabaseError(dsmsg::kNotEditing);
  if (field.FieldNo() <= 0) {
    SetCalcFieldData(record + calc_offset_, field, buffer);
  } else {
    // Data fields cannot be written while calc fields are computed. A read-only field can still be
    // written in dsSetKey and dsFilter.
    if (state == TDataSetState::dsCalcFields) DatabaseError(dsmsg::kNotEditing);
    if (field.ReadOnly() && state != TDataSetState::dsSetKey && state != TDataSetState::dsFilter) {
      DatabaseError(msg::Fill(dsmsg::kFieldReadOnly, {field.DisplayName()}));
    }
    // Validation runs before any byte changes, so a rejected value leaves the slot as it was.
    field.Validate(buffer);
    int index = field.FieldNo() - 1;
    const TFieldDef& def = FieldDefs()[index];
    if (IsBlobType(def.DataType)) {
      // Only clearing reaches a blob this way; its bytes go through a stream.
      pending_blobs_[static_cast<std::size_t>(index)] = std::string();
    } else {
      char* slot = record + offsets_[static_cast<std::size_t>(index)];
      auto size = static_cast<std::size_t>(FieldDataSize(def.DataType, def.Size));
      // A null buffer clears the flag and zeroes the data, so no bytes from the old value stay in
      // the slot.
      slot[0] = buffer != nullptr ? 1 : 0;
      if (buffer != nullptr) {
        std::memcpy(slot + 1, buffer, size);
      } else {
        std::memset(slot + 1, 0, size);
      }
    }
  }
  // These states write as part of the dataset's own work, so no field-change event is sent for
  // them.
  if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter &&
      state != TDataSetState::dsNewValue) {
    DataEvent(TDataEvent::deFieldChange, &field);
  }
}

// The message is moved out before the error is raised, so a set failure affects only the next post
// or delete. Both call CheckWrite before they touch rows_, so a failed write changes no row.
void TMemoryDataSet::CheckWrite() {
  if (fail_next_write_.empty()) return;
  std::string message;
  message.swap(fail_next_write_);
  DatabaseError(message);
}

void TMemoryDataSet::InternalInsert() {
  // The new row goes before the current row. A cursor_ of -1 gives 0, and a cursor_ at count
  // (after the last row) gives count, which appends.
  insert_before_ = std::clamp(cursor_, 0, RowCount());
  std::fill(pending_blobs_.begin(), pending_blobs_.end(), std::nullopt);
}

void TMemoryDataSet::InternalEdit() {
  // Pending blob bytes must belong to the record being edited now, not to an earlier one.
  std::fill(pending_blobs_.begin(), pending_blobs_.end(), std::nullopt);
}

void TMemoryDataSet::InternalCancel() {
  std::fill(pending_blobs_.begin(), pending_blobs_.end(), std::nullopt);
}

void TMemoryDataSet::InternalPost() {
  CheckWrite();
  char* record = ActiveBuffer();
  if (State() == TDataSetState::dsEdit) {
    // The row is found by the buffer's id, not by cursor_, and its blobs that were not rewritten
    // keep their old values.
    int index = IndexOfId(BufferId(record));
    if (index < 0) DatabaseError(dsmsg::kRecordNotFound);
    StoredRow& row = rows_[static_cast<std::size_t>(index)];
    row.values = BufferToValues(record, &row);
    cursor_ = index;
  } else {
    // A bfEOF flag means an append, so the row goes at the end. Otherwise insert_before_ is
    // clamped again because rows may have been removed since InternalInsert. With 3 rows and
    // cursor_ 1 at insert, the new row lands at index 1 and the old rows 1 and 2 move to 2 and 3.
    int at = GetBookmarkFlag(record) == TBookmarkFlag::bfEOF
                 ? RowCount()
                 : std::clamp(insert_before_, 0, RowCount());
    rows_.insert(rows_.begin() + at, StoredRow{next_id_++, BufferToValues(record, nullptr)});
    cursor_ = at;
  }
  std::fill(pending_blobs_.begin(), pending_blobs_.end(), std::nullopt);
}

void TMemoryDataSet::InternalDelete() {
  CheckWrite();
  if (cursor_ < 0 || cursor_ >= RowCount()) DatabaseError(dsmsg::kRecordNotFound);
  // After the erase, cursor_ indexes the row that followed, or count if the last row was deleted.
  rows_.erase(rows_.begin() + cursor_);
}

// --- Positions and bookmarks ---------------------------------------------------------------------

void TMemoryDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  int index = IndexOfId(static_cast<std::uint32_t>(BookmarkToInt32(bookmark)));
  // A bookmark of the wrong size, or an id that no row holds any more, is an error.
  if (bookmark.size() != 4 || index < 0) DatabaseError(dsmsg::kRecordNotFound);
  cursor_ = index;
}

bool TMemoryDataSet::BookmarkValid(const TBookmark& bookmark) {
  return IsCursorOpen() && bookmark.size() == 4 &&
         IndexOfId(static_cast<std::uint32_t>(BookmarkToInt32(bookmark))) >= 0;
}

int TMemoryDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
  // Bookmarks are compared by id, not position. Ids grow with every append and insert, so a row
  // inserted in the middle compares after the rows that follow it.
  if (bookmark1.empty() || bookmark2.empty())
    return TDataSet::CompareBookmarks(bookmark1, bookmark2);
  auto id1 = static_cast<std::uint32_t>(BookmarkToInt32(bookmark1));
  auto id2 = static_cast<std::uint32_t>(BookmarkToInt32(bookmark2));
  return id1 < id2 ? -1 : (id1 > id2 ? 1 : 0);
}

int TMemoryDataSet::GetRecNo() {
  CheckActive();
  char* record = GetActiveRecordBuffer();
  // The result is 0 when there is no record, when the record is not bfCurrent (an inserted or
  // BOF/EOF record), or when its id is unknown.
  if (record == nullptr || GetBookmarkFlag(record) != TBookmarkFlag::bfCurrent) return 0;
  int index = IndexOfId(BufferId(record));
  if (index < 0) return 0;
  if (!Filtered()) return index + 1;
  // Counts the visible rows up to and including the current one. With a filter hiding row 1, the
  // row at index 3 has RecNo 3. The filter runs on every row up to it.
  int number = 0;
  char* scratch = TempBuffer();
  for (int i = 0; i <= index; ++i) {
    if (RowShown(rows_[static_cast<std::size_t>(i)], scratch)) ++number;
  }
  return number;
}

int TMemoryDataSet::GetRecordCount() {
  CheckActive();
  // The filtered count runs the filter on every row each time it is asked for.
  if (!Filtered()) return RowCount();
  int count = 0;
  char* scratch = TempBuffer();
  for (const StoredRow& row : rows_) {
    if (RowShown(row, scratch)) ++count;
  }
  return count;
}

void TMemoryDataSet::InternalSetRecNo(int value) {
  CheckBrowseMode();
  if (value == GetRecNo()) return;
  DoBeforeScroll();
  int target = -1;
  char* scratch = TempBuffer();
  // value counts visible rows from 1: with row 1 hidden, value 2 finds index 2. A value below 1 or
  // past the visible count leaves target at -1.
  for (int i = 0, seen = 0; value >= 1 && i < RowCount(); ++i) {
    if (RowShown(rows_[static_cast<std::size_t>(i)], scratch) && ++seen == value) {
      target = i;
      break;
    }
  }
  CursorPosChanged();
  // A number outside the rows stands after the last row, so the cursor
  // lands on the last one, as the table does.
  if (target < 0) {
    InternalLast();
  } else {
    cursor_ = target;
  }
  Resync({false, true});
  DoAfterScroll();
}

}  // namespace zl::data
