// TPrimitiveDataSet: the class library's record-buffer protocol mapped onto
// the primitives.
#include "dataset/primitive_dataset.h"

#include <cstring>

#include "messages.h"
#include "platform/os/hooks.h"

namespace zl::dataset {

using zl::data::TBookmark;
using zl::data::TBookmarkFlag;
using zl::data::TDataSetState;
using zl::data::TField;
using zl::data::TGetMode;
using zl::data::TGetResult;
using zl::data::Variant;

namespace {

// Offset of the bookmark flag inside the record information.
constexpr int kInfoFlag = 5;

}  // namespace

// --- Errors -------------------------------------------------------------------------------

std::string TPrimitiveDataSet::GetErrorMessage(int code) { return std::to_string(code); }

// Emptiness of the table is whatever the dataset's own IsEmpty reports.
bool TPrimitiveDataSet::IsEmptyTable() { return IsEmpty(); }

// Turns a primitive's return code into an exception. kPrimitiveOk returns quietly. Open failure,
// BOF and EOF put the bare number after the prefix, while other codes go through GetErrorMessage.
// With the base GetErrorMessage, an unlisted code 7 raises "Dataset error: 7". A gone record
// raises ERecordGone so callers can tell it apart.
void TPrimitiveDataSet::RaiseCode(int code) {
  switch (code) {
    case kPrimitiveOk:
      return;
    case kPrimitiveOpenFailed:
    case kPrimitiveBof:
    case kPrimitiveEof:
      throw zl::data::Exception(msg::kDatasetError + std::to_string(code));
    case kPrimitiveNoFileName:
      throw zl::data::Exception(msg::kMissingFileName);
    case kPrimitiveRecordGone:
      throw zl::data::ERecordGone(msg::kDatasetError + GetErrorMessage(code));
    default:
      throw zl::data::Exception(msg::kDatasetError + GetErrorMessage(code));
  }
}

// --- Buffers --------------------------------------------------------------------------------

std::int32_t TPrimitiveDataSet::BufferRecordNumber(const char* buffer, int info_offset) {
  // Four bytes at info_offset are copied rather than cast, because the info area can sit at any
  // byte offset after the blob slots.
  std::int32_t number;
  std::memcpy(&number, buffer + info_offset, sizeof number);
  return number;
}

// The record number fills the first four bytes of the info area and the flag marks the row as
// current. The bookmark area is then handed to the primitive, and any failing code throws.
void TPrimitiveDataSet::SetRowInfo(char* buffer, std::int32_t record_number) {
  std::memcpy(buffer + info_offset_, &record_number, sizeof record_number);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
  RaiseCode(PrimitiveSetToBookmark(buffer + bookmark_offset_));
}

TBookmark TPrimitiveDataSet::GetBookmarkData(const char* buffer) {
  return TBookmark(buffer + bookmark_offset_, static_cast<std::size_t>(bookmark_size_));
}

void TPrimitiveDataSet::SetBookmarkData(char* buffer, const TBookmark& bookmark) {
  // The whole bookmark area is zeroed first. A shorter bookmark then leaves zero bytes at the end,
  // and a longer one is cut to bookmark_size_ bytes.
  std::memset(buffer + bookmark_offset_, 0, static_cast<std::size_t>(bookmark_size_));
  std::memcpy(buffer + bookmark_offset_, bookmark.data(),
              std::min(bookmark.size(), static_cast<std::size_t>(bookmark_size_)));
}

TBookmarkFlag TPrimitiveDataSet::GetBookmarkFlag(const char* buffer) {
  // The flag byte sits at offset kInfoFlag, past the four-byte record number at the start of the
  // info area.
  return static_cast<TBookmarkFlag>(buffer[info_offset_ + kInfoFlag]);
}

void TPrimitiveDataSet::SetBookmarkFlag(char* buffer, TBookmarkFlag flag) {
  buffer[info_offset_ + kInfoFlag] = static_cast<char>(flag);
}

void TPrimitiveDataSet::ClearCalcFields(char* buffer) {
  // Calculated field values start right after the primitive's record data and span CalcFieldsSize
  // bytes.
  std::memset(buffer + record_data_size_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

void TPrimitiveDataSet::InternalInitRecord(char* buffer) {
  // Every part of the buffer is cleared before the primitive sets up its defaults, so no stale
  // bookmark, flag or calculated value survives. That covers record data, calculated fields, blob
  // slots, info, bookmark and extra bytes.
  std::memset(buffer, 0, static_cast<std::size_t>(buffer_size_));
  RaiseCode(PrimitiveInitRecord(buffer));
}

// --- Opening and closing ----------------------------------------------------------------------

void TPrimitiveDataSet::OpenCursor() {
  // Pending host events are processed before the table is opened.
  zl::os::Host().ProcessEvents();
  RaiseCode(PrimitiveOpen());
  // The flag is only set once PrimitiveOpen succeeded; a failure throws in RaiseCode and leaves it
  // false.
  cursor_open_ = true;
  TDataSet::OpenCursor();
}

void TPrimitiveDataSet::CloseCursor() {
  // The local object's destructor runs after the base CloseCursor, even when that throws. The flag
  // is therefore cleared and PrimitiveClose is called in every case.
  struct CloseTable {
    TPrimitiveDataSet& ds;
    ~CloseTable() {
      ds.cursor_open_ = false;
      ds.PrimitiveClose();
    }
  } close_table{*this};
  TDataSet::CloseCursor();
}

void TPrimitiveDataSet::InternalOpen() {
  // The buffer is laid out as record data, calculated fields, four bytes per blob field, record
  // info, bookmark, then the primitive's extra bytes. For example, with 100 data bytes, 10 calc
  // bytes and 2 blobs, the blob slots start at 110 and the info at 118.
  record_data_size_ = PrimitiveGetRecordBufferSize();
  bookmark_size_ = PrimitiveGetBookmarkSize();
  // Fields must exist and be bound before blobs are counted and before CalcFieldsSize is used for
  // the offsets.
  InitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  int blob_count = 0;
  for (int i = 0; i < Fields().Count(); ++i) {
    if (Fields()[i].IsBlob()) ++blob_count;
  }
  blob_slots_offset_ = record_data_size_ + CalcFieldsSize();
  info_offset_ = blob_slots_offset_ + 4 * blob_count;
  bookmark_offset_ = info_offset_ + kRecordInfoSize;
  extra_offset_ = bookmark_offset_ + bookmark_size_;
  buffer_size_ = extra_offset_ + PrimitiveGetRecordExtraSize();
  RaiseCode(PrimitiveSetToBegin());
}

void TPrimitiveDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
}

// --- Reading
// ---------------------------------------------------------------------------------------

TGetResult TPrimitiveDataSet::GetRecord(char* buffer, TGetMode mode, bool check) {
  // For gmNext and gmPrior the loop keeps reading until the filter accepts a row or BOF/EOF is
  // reached. For gmCurrent, a rejected row ends the call with grError.
  for (;;) {
    std::int32_t number = 0;
    int code;
    switch (mode) {
      case TGetMode::gmNext:
        code = PrimitiveGetNextRecord(buffer, number);
        break;
      case TGetMode::gmPrior:
        code = PrimitiveGetPriorRecord(buffer, number);
        break;
      default:
        code = PrimitiveGetRecord(buffer, number);
        break;
    }
    // BOF and EOF are returned as results and never raised, even when check is set.
    if (code == kPrimitiveBof) return TGetResult::grBOF;
    if (code == kPrimitiveEof) return TGetResult::grEOF;
    if (code != kPrimitiveOk) {
      if (check) RaiseCode(code);
      return TGetResult::grError;
    }
    // These steps repeat SetRowInfo, with calculated fields filled in before the bookmark area is
    // handed to the primitive. A failure there throws regardless of check.
    std::memcpy(buffer + info_offset_, &number, sizeof number);
    SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
    GetCalcFields(buffer);
    RaiseCode(PrimitiveSetToBookmark(buffer + bookmark_offset_));
    // A filtered dataset shows only the rows its filter event accepts.
    if (!Filtered() || FilterRecord(buffer)) return TGetResult::grOK;
    if (mode == TGetMode::gmCurrent) {
      if (check) DatabaseError(msg::kRecordNotFound);
      return TGetResult::grError;
    }
  }
}

bool TPrimitiveDataSet::GetFieldData(TField& field, void* buffer) {
  char* record = GetActiveRecordBuffer();
  if (record == nullptr) return false;
  // A FieldNo of zero or below marks a calculated field, which is read from the calc area. This
  // only happens in the listed states; in any other state the value counts as blank.
  if (field.FieldNo() <= 0) {
    switch (State()) {
      case TDataSetState::dsBrowse:
      case TDataSetState::dsEdit:
      case TDataSetState::dsInsert:
      case TDataSetState::dsCalcFields:
      case TDataSetState::dsBlockRead:
        return GetCalcFieldData(record + record_data_size_, field, buffer);
      default:
        return false;
    }
  }
  bool is_blank = true;
  // is_blank starts true, so the value counts as blank unless the primitive clears it.
  RaiseCode(PrimitiveGetFieldData(field, record, is_blank, buffer));
  return !is_blank;
}

void TPrimitiveDataSet::SetFieldData(TField& field, const void* buffer) {
  const TDataSetState state = State();
  // Writing needs both a write state and an active buffer; either missing raises kNotEditing.
  if (!IsWriteState(state)) DatabaseError(msg::kNotEditing);
  char* record = GetActiveRecordBuffer();
  if (record == nullptr) DatabaseError(msg::kNotEditing);
  if (field.FieldNo() <= 0) {
    SetCalcFieldData(record + record_data_size_, field, buffer);
  } else {
    // Data fields cannot be written while calculated fields are being computed. Read-only fields
    // may still take values in dsSetKey and dsFilter.
    if (state == TDataSetState::dsCalcFields) DatabaseError(msg::kNotEditing);
    if (field.ReadOnly() && state != TDataSetState::dsSetKey && state != TDataSetState::dsFilter) {
      DatabaseError(msg::Fill(msg::kFieldReadOnly, {field.DisplayName()}));
    }
    field.Validate(buffer);
    // An internal calculated field is validated but never stored through the primitive.
    if (field.FieldKind() != zl::data::TFieldKind::fkInternalCalc) {
      RaiseCode(PrimitiveSetFieldData(field, record, buffer));
    }
  }
  // No field-change event is sent while calculating, filtering or setting a new value.
  if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter &&
      state != TDataSetState::dsNewValue) {
    DataEvent(zl::data::TDataEvent::deFieldChange, &field);
  }
}

// --- Writing
// ------------------------------------------------------------------------------------------

void TPrimitiveDataSet::InternalPost() {
  // The dsEdit state rewrites the existing row; any other state inserts a new one.
  if (State() == TDataSetState::dsEdit) {
    RaiseCode(PrimitivePostRecord(ActiveBuffer()));
  } else {
    RaiseCode(PrimitiveInsertRecord(ActiveBuffer()));
  }
}

void TPrimitiveDataSet::InternalEdit() {
  // The current row is read again into the active buffer before editing starts. The record number
  // is not used.
  std::int32_t number = 0;
  RaiseCode(PrimitiveGetRecord(ActiveBuffer(), number));
}

// --- Positions and bookmarks
// ----------------------------------------------------------------------

void TPrimitiveDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  RaiseCode(PrimitiveGoToBookmark(bookmark));
}

bool TPrimitiveDataSet::BookmarkValid(const TBookmark& bookmark) {
  // Validation moves the cursor, so the position is marked changed first. The record is read with
  // a null buffer, only to see whether it exists.
  if (!cursor_open_ || bookmark.empty()) return false;
  CursorPosChanged();
  std::int32_t number = 0;
  return PrimitiveGoToBookmark(bookmark) == kPrimitiveOk &&
         PrimitiveGetRecord(nullptr, number) == kPrimitiveOk;
}

int TPrimitiveDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
  // If either bookmark is empty, the base comparison is used. A closed cursor makes two non-empty
  // bookmarks compare as 0.
  if (bookmark1.empty() || bookmark2.empty()) {
    return TDataSet::CompareBookmarks(bookmark1, bookmark2);
  }
  if (!cursor_open_) return 0;
  int result = 0;
  RaiseCode(PrimitiveCompareBookmarks(bookmark1, bookmark2, result));
  return result;
}

int TPrimitiveDataSet::GetRecNo() {
  CheckActive();
  const char* record = GetActiveRecordBuffer();
  // The record number is read from the active buffer's info area, or 0 when there is no active
  // buffer.
  return record == nullptr ? 0 : BufferRecordNumber(record);
}

int TPrimitiveDataSet::GetRecordCount() {
  CheckActive();
  return PrimitiveGetRecordCount();
}

void TPrimitiveDataSet::InternalSetRecNo(int value) {
  CheckBrowseMode();
  // Asking for the current number does nothing. If the move fails, the call returns after
  // BeforeScroll without Resync or AfterScroll.
  if (value == GetRecNo()) return;
  DoBeforeScroll();
  CursorPosChanged();
  if (PrimitiveGoToRecord(value) != kPrimitiveOk) return;
  Resync({false, true});
  DoAfterScroll();
}

// --- Searching
// --------------------------------------------------------------------------------------

bool TPrimitiveDataSet::Locate(std::string_view key_fields, const std::vector<Variant>& key_values,
                               zl::data::TLocateOptions options) {
  CheckBrowseMode();
  // Each named key field needs exactly one value; otherwise kKeyCountMismatch is raised.
  if (GetFieldList(key_fields).size() != key_values.size()) {
    DatabaseError(msg::kKeyCountMismatch);
  }
  DoBeforeScroll();
  const bool found = PrimitiveLocate(key_fields, key_values, options);
  CursorPosChanged();
  // The rows are resynced and AfterScroll fires only when a row was found; BeforeScroll fires
  // either way.
  if (found) {
    Resync({true, true});
    DoAfterScroll();
  }
  return found;
}

std::vector<Variant> TPrimitiveDataSet::Lookup(std::string_view key_fields,
                                               const std::vector<Variant>& key_values,
                                               std::string_view result_fields) {
  CheckBrowseMode();
  if (GetFieldList(key_fields).size() != key_values.size()) {
    DatabaseError(msg::kKeyCountMismatch);
  }
  // The returned list is discarded; only the call on the result field names matters here.
  GetFieldList(result_fields);
  std::vector<Variant> result;
  const bool found = PrimitiveLookup(key_fields, key_values, result_fields, result);
  CursorPosChanged();
  // A failed lookup always returns an empty vector, whatever the primitive left in it.
  if (!found) result.clear();
  return result;
}

}  // namespace zl::dataset
