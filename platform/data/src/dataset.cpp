// TDataSet: states, navigation over the one active record buffer, editing,
// bookmarks, searching, filters, events and observers.
#include "platform/data/dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/data/dataset_messages.h"
#include "platform/data/datasource.h"
#include "platform/data/messages.h"
#include "platform/data/strings.h"

namespace zl::data {

// Stores the 32-bit value as four bytes, least significant first; for example 0x01020304 becomes
// the bytes 04 03 02 01, and -1 becomes four 0xFF bytes.
TBookmark BookmarkFromInt32(std::int32_t value) {
  auto u = static_cast<std::uint32_t>(value);
  TBookmark bookmark(4, '\0');
  for (int i = 0; i < 4; ++i)
    bookmark[static_cast<std::size_t>(i)] = static_cast<char>(u >> (8 * i));
  return bookmark;
}

// Reverses BookmarkFromInt32. A bookmark shorter than four bytes reads as 0, and bytes past the
// fourth are ignored.
std::int32_t BookmarkToInt32(const TBookmark& bookmark) {
  if (bookmark.size() < 4) return 0;
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) {
    u |= static_cast<std::uint32_t>(
             static_cast<unsigned char>(bookmark[static_cast<std::size_t>(i)]))
         << (8 * i);
  }
  // Casting the unsigned sum back to signed gives negative values back unchanged, so -1 survives
  // the round trip.
  return static_cast<std::int32_t>(u);
}

// The base observer ignores both notifications; observers override only the ones they need.
void TDataSetObserver::DataSetEvent(TDataSet&, TDataEvent, TField*) {}
void TDataSetObserver::DataSetDestroying(TDataSet&) {}

namespace {

bool IsEditState(TDataSetState state) {
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

TDataSet::TDataSet() = default;

// The list is swapped out before anyone is told. An observer that calls RemoveObserver from
// DataSetDestroying then cannot change the vector being walked, and any DataEvent raised meanwhile
// finds no observers and returns at once.
TDataSet::~TDataSet() {
  std::vector<TDataSetObserver*> observers;
  observers.swap(observers_);
  for (TDataSetObserver* observer : observers) observer->DataSetDestroying(*this);
}

// --- Errors and checks -------------------------------------------------------------

void TDataSet::DatabaseError(const std::string& message) const {
  // With a dataset name set, the message is prefixed by it, e.g. "Orders: " followed by the
  // message.
  throw EDatabaseError(name_.empty() ? message : name_ + ": " + message);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(dsmsg::kDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(dsmsg::kDataSetOpen);
}

// These are the states whose record buffer may be written; UpdateRecord refuses to run in any
// other.
bool TDataSet::IsWriteState(TDataSetState state) {
  switch (state) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsFilter:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsInternalCalc:
      return true;
    default:
      return false;
  }
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError(dsmsg::kDataSetReadOnly);
}

// With no handler the database error propagates unchanged. With a handler, daFail rethrows,
// daAbort calls Abort, and any other action leaves the catch and runs the operation again, for as
// long as the handler keeps asking.
void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetErrorEvent& event) {
  for (;;) {
    try {
      operation();
      return;
    } catch (EDatabaseError& error) {
      if (!event) throw;
      TDataAction action = TDataAction::daFail;
      event(*this, error, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) Abort();
    }
  }
}

// --- States ----------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState state) {
  // Setting the current state again does nothing and raises no event; every real change clears
  // modified_.
  if (state_ == state) return;
  state_ = state;
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState);
}

// Unlike SetState this raises no event and keeps modified_. While the counter is above zero,
// DataEvent tells no observer, so work done in a temporary state stays invisible.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
  TDataSetState old = state_;
  state_ = state;
  ++temp_state_count_;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) {
  state_ = state;
  --temp_state_count_;
}

// The guard captures the slot's current pointer and the old state before the slot is redirected.
// Its destructor puts both back even when body throws, and nested calls unwind in reverse order.
void TDataSet::RunInTempState(TDataSetState state, char*& slot, char* buffer,
                              const std::function<void()>& body) {
  struct Restore {
    TDataSet& ds;
    TDataSetState old;
    char*& slot;
    char* saved;
    ~Restore() {
      slot = saved;
      ds.RestoreState(old);
    }
  } restore{*this, SetTempState(state), slot, slot};
  slot = buffer;
  body();
}

// In browse mode an empty dataset has no record, so field readers get null. Edit-like states
// always use the active buffer, and calc and filter states use whatever buffer the running
// RunInTempState installed.
char* TDataSet::GetActiveRecordBuffer() {
  switch (state_) {
    case TDataSetState::dsBrowse:
      return has_record_ ? active_.data() : nullptr;
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsBlockRead:
      return active_.data();
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc:
      return calc_buffer_;
    case TDataSetState::dsFilter:
      return filter_buffer_;
    default:
      return nullptr;
  }
}

// --- Opening and closing -----------------------------------------------------------------

void TDataSet::OpenCursor() { InternalOpen(); }

void TDataSet::CloseCursor() { InternalClose(); }

// Empties all three record buffers and drops the borrowed calc and filter pointers, leaving no
// record and neither BOF nor EOF.
void TDataSet::ReleaseBuffers() {
  active_.clear();
  scratch_.clear();
  temp_.clear();
  calc_buffer_ = nullptr;
  filter_buffer_ = nullptr;
  has_record_ = false;
  cursor_on_active_ = false;
  bof_ = false;
  eof_ = false;
}

// Opening again while active is a no-op with no events.
void TDataSet::Open() {
  if (Active()) return;
  Fire(BeforeOpen);
  try {
    // Recorded before the cursor opens: true when no persistent fields exist, i.e. the fields come
    // from the definitions.
    default_fields_ = fields_.Count() == 0;
    OpenCursor();
    // Three equal buffers: active_ holds the current record, scratch_ receives each fetch before a
    // swap, and temp_ is the search buffer.
    auto size = static_cast<std::size_t>(RecordBufferSize());
    active_.assign(size, '\0');
    scratch_.assign(size, '\0');
    temp_.assign(size, '\0');
    state_ = TDataSetState::dsBrowse;
    has_record_ = false;
    cursor_on_active_ = false;
    InternalFirst();
    // After the first fetch BOF is always true, and EOF is true only when no row came back, so an
    // empty result is both BOF and EOF.
    bool got = Fetch(TGetMode::gmNext, true);
    bof_ = true;
    eof_ = !got;
  } catch (...) {
    // On any failure the dataset returns to inactive and the cursor is closed. An error while
    // closing is swallowed, so the caller sees the error of the open.
    state_ = TDataSetState::dsInactive;
    try {
      if (IsCursorOpen()) CloseCursor();
    } catch (...) {
      // The error of the open is the one reported.
    }
    ReleaseBuffers();
    throw;
  }
  DataEvent(TDataEvent::deUpdateState);
  Fire(AfterOpen);
  // AfterScroll fires only when IsEmpty reports false.
  if (!IsEmpty()) DoAfterScroll();
}

// Closing an inactive dataset does nothing.
void TDataSet::Close() {
  if (!Active()) return;
  // A pending edit or insert is dropped with InternalCancel alone; no BeforeCancel or AfterCancel
  // fires.
  if (IsEditState(state_)) InternalCancel();
  Fire(BeforeClose);
  // The state changes before the cursor closes, so observers get deUpdateState first. The buffers
  // are released whether or not CloseCursor throws.
  SetState(TDataSetState::dsInactive);
  try {
    CloseCursor();
  } catch (...) {
    ReleaseBuffers();
    throw;
  }
  ReleaseBuffers();
  Fire(AfterClose);
}

// Every error from Close is swallowed here.
void TDataSet::CloseOnDestroy() noexcept {
  try {
    Close();
  } catch (...) {
    // Nothing can report a failure while the dataset is destroyed.
  }
}

// --- Fields ---------------------------------------------------------------------------------

TField& TDataSet::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseError(msg::Fill(dsmsg::kFieldNotFound, {std::string(name)}));
  return *field;
}

// Splits at ';', trims spaces only, and skips empty parts, so "A; ;B;" gives fields A and B. An
// unknown name raises through FieldByName, and a name listed twice yields the same field twice.
std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const {
  std::vector<TField*> fields;
  while (!names.empty()) {
    std::size_t cut = names.find(';');
    std::string_view name = Trim(names.substr(0, cut));
    if (!name.empty()) fields.push_back(&FieldByName(name));
    names = cut == std::string_view::npos ? std::string_view() : names.substr(cut + 1);
  }
  return fields;
}

void TDataSet::InitFieldDefs() {
  InternalInitFieldDefs();
  field_defs_updated_ = true;
}

void TDataSet::UpdateFieldDefs() {
  if (!field_defs_updated_) InitFieldDefs();
}

TFieldClass TDataSet::GetFieldClass(TFieldType) { return &CreateDefaultField; }

// Definitions of type ftUnknown are skipped. When GetFieldClass gives no factory, or the factory
// gives no field, kUnknownFieldType is raised naming the definition.
void TDataSet::CreateFields() {
  for (int i = 0; i < field_defs_.Count(); ++i) {
    const TFieldDef& def = field_defs_[i];
    if (def.DataType == TFieldType::ftUnknown) continue;
    TFieldClass make = GetFieldClass(def.DataType);
    std::unique_ptr<TField> field = make ? make(def.DataType) : nullptr;
    if (!field) DatabaseError(msg::Fill(dsmsg::kUnknownFieldType, {def.Name}));
    field->SetFieldName(def.Name);
    field->SetSize(def.Size);
    field->SetRequired(def.Required);
    fields_.Add(std::move(field));
  }
}

// Each pass first resets every field's number and offset. With binding false, all fields end
// unbound and the calc area has size 0.
void TDataSet::BindFields(bool binding) {
  calc_fields_size_ = 0;
  for (int i = 0; i < fields_.Count(); ++i) {
    TField& field = fields_[i];
    field.field_no_ = 0;
    field.offset_ = 0;
    if (!binding) continue;
    // A data field must match its definition's type, and a string field its size, before it takes
    // the definition's FieldNo.
    if (field.FieldKind() == TFieldKind::fkData) {
      const TFieldDef& def = field_defs_.Find(field.FieldName());
      if (def.DataType != field.DataType()) {
        DatabaseError(msg::Fill(dsmsg::kFieldTypeMismatch, {field.DisplayName()}));
      }
      if (IsStringType(def.DataType) && def.Size != field.Size()) {
        DatabaseError(msg::Fill(dsmsg::kFieldSizeMismatch, {field.DisplayName()}));
      }
      field.field_no_ = def.FieldNo;
    } else {
      // Every other kind gets -1 and a slot in the calc area of one flag byte plus DataSize bytes;
      // calc fields of sizes 4 and 8 get offsets 0 and 5, and the area is 14 bytes.
      field.field_no_ = -1;
      field.offset_ = calc_fields_size_;
      calc_fields_size_ += field.DataSize() + 1;
    }
  }
}

void TDataSet::DestroyFields() { fields_.Clear(); }

void TDataSet::ClearCalcFields(char*) {}

// Skipped when no field needs a calc slot. The handler runs in dsCalcFields, so its field writes
// land in this buffer.
void TDataSet::GetCalcFields(char* buffer) {
  if (calc_fields_size_ == 0) return;
  WithCalcBuffer(buffer, [&] {
    ClearCalcFields(buffer);
    Fire(OnCalcFields);
  });
}

// A flag byte of 0 means null. Passing a null dest only tests whether the value is present.
bool TDataSet::GetCalcFieldData(const char* calc_area, const TField& field, void* dest) {
  const char* slot = calc_area + field.Offset();
  if (slot[0] == 0) return false;
  if (dest != nullptr) std::memcpy(dest, slot + 1, static_cast<std::size_t>(field.DataSize()));
  return true;
}

// Null data clears the flag and zeroes the value bytes, so a stale value never reappears.
void TDataSet::SetCalcFieldData(char* calc_area, const TField& field, const void* data) {
  char* slot = calc_area + field.Offset();
  auto size = static_cast<std::size_t>(field.DataSize());
  slot[0] = data != nullptr ? 1 : 0;
  if (data != nullptr) {
    std::memcpy(slot + 1, data, size);
  } else {
    std::memset(slot + 1, 0, size);
  }
}

// Only data fields are checked; a required calculated or lookup field never blocks a post.
void TDataSet::CheckRequiredFields() {
  for (int i = 0; i < fields_.Count(); ++i) {
    TField& field = fields_[i];
    if (field.Required() && field.FieldKind() == TFieldKind::fkData && field.IsNull()) {
      DatabaseError(msg::Fill(dsmsg::kFieldRequired, {field.DisplayName()}));
    }
  }
}

// --- Navigation ------------------------------------------------------------------------------

bool TDataSet::Fetch(TGetMode mode, bool check) {
  // GetRecord fills scratch_. On success the buffers are swapped, not copied, so the old record's
  // memory becomes the next scratch buffer. On failure the active record stays, but the cursor is
  // no longer on it.
  if (GetRecord(scratch_.data(), mode, check) != TGetResult::grOK) {
    cursor_on_active_ = false;
    return false;
  }
  active_.swap(scratch_);
  has_record_ = true;
  cursor_on_active_ = true;
  return true;
}

void TDataSet::ClearActive() {
  has_record_ = false;
  cursor_on_active_ = false;
}

// Repositions through the bookmark stored in the record buffer.
void TDataSet::InternalSetToRecord(const char* buffer) {
  InternalGotoBookmark(GetBookmarkData(buffer));
}

std::unique_ptr<TScanCursor> TDataSet::OpenScanCursor(bool) { return nullptr; }

// Starts a scan with no active record and BOF set.
void TDataSet::StartScanRows() {
  ClearActive();
  bof_ = true;
  eof_ = false;
}

// A row made active clears BOF and marks the cursor as sitting on it.
void TDataSet::ScanRowActive() {
  has_record_ = true;
  cursor_on_active_ = true;
  bof_ = false;
}

// After running past the last row EOF is set, and BOF stays set only when no row was ever made
// active. The cursor counts as on the active record only when the scan stopped on a row.
void TDataSet::EndScanRows(bool past_last) {
  cursor_on_active_ = !past_last && has_record_;
  if (past_last) {
    eof_ = true;
    bof_ = !has_record_;
  }
  DataEvent(TDataEvent::deDataSetScroll);
}

// Moves the cursor back to the active record after a fetch or search left it elsewhere. Inserted
// and EOF records are not real positions, so only bfCurrent records are revisited.
void TDataSet::UpdateCursorPos() {
  if (cursor_on_active_ || !has_record_) return;
  if (GetBookmarkFlag(active_.data()) != TBookmarkFlag::bfCurrent) return;
  InternalSetToRecord(active_.data());
  cursor_on_active_ = true;
}

// BOF is set even when a record was found; EOF only when the dataset is empty.
void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearActive();
  InternalFirst();
  bool got = Fetch(TGetMode::gmNext, true);
  bof_ = true;
  eof_ = !got;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

// The mirror of First: EOF always set, BOF only when nothing was found.
void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearActive();
  InternalLast();
  bool got = Fetch(TGetMode::gmPrior, true);
  eof_ = true;
  bof_ = !got;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

// Moving forward at EOF, moving back at BOF, or a distance of 0 fires no scroll event and returns
// 0.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    DoBeforeScroll();
    bof_ = false;
    eof_ = false;
    UpdateCursorPos();
    // Counts rows actually reached: from row 3 of 5, MoveBy(5) fetches rows 4 and 5, sets EOF on
    // the failed third fetch, and returns 2.
    for (; distance > 0; --distance, ++moved) {
      if (!Fetch(TGetMode::gmNext, true)) {
        eof_ = true;
        break;
      }
    }
    for (; distance < 0; ++distance, --moved) {
      if (!Fetch(TGetMode::gmPrior, true)) {
        bof_ = true;
        break;
      }
    }
    DataEvent(TDataEvent::deDataSetScroll);
    DoAfterScroll();
  }
  return moved;
}

void TDataSet::InternalSetRecNo(int) {}

// An exact resync requires the cursor's current row and raises kRecordNotFound without it.
void TDataSet::Resync(TResyncMode mode) {
  if (mode.Exact) {
    if (GetRecord(scratch_.data(), TGetMode::gmCurrent, true) != TGetResult::grOK) {
      cursor_on_active_ = false;
      DatabaseError(dsmsg::kRecordNotFound);
    }
    active_.swap(scratch_);
    has_record_ = true;
    cursor_on_active_ = true;
  } else if (!Fetch(TGetMode::gmCurrent, false) && !Fetch(TGetMode::gmNext, false) &&
             !Fetch(TGetMode::gmPrior, false)) {
    // No row at all means an empty dataset, marked both BOF and EOF.
    ClearActive();
    bof_ = true;
    eof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
    return;
  }
  bof_ = false;
  eof_ = false;
  DataEvent(TDataEvent::deDataSetChange);
}

// --- Editing ------------------------------------------------------------------------------------

void TDataSet::InitRecord(char* buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::DoBeforeInsert() { Fire(BeforeInsert); }
void TDataSet::DoOnNewRecord() { Fire(OnNewRecord); }
void TDataSet::DoBeforeScroll() { Fire(BeforeScroll); }
void TDataSet::DoAfterScroll() { Fire(AfterScroll); }

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

// The state changes before OnNewRecord, so the handler can write fields.
void TDataSet::EndInsertAppend() {
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    SetState(TDataSetState::dsBrowse);
    try {
      Resync({});
    } catch (...) {
      // The handler's error is the one reported.
    }
    throw;
  }
  // Field values set by OnNewRecord do not count as changes. A new record holding only those
  // defaults is therefore cancelled, not posted, by CheckBrowseMode.
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterInsert);
  DoAfterScroll();
}

// Inserts at the active record's position, after putting the cursor back on it.
void TDataSet::Insert() {
  BeginInsertAppend();
  UpdateCursorPos();
  InternalInsert();
  InitRecord(active_.data());
  has_record_ = true;
  bof_ = false;
  eof_ = false;
  EndInsertAppend();
}

// Appends after the last row. The record is flagged bfEOF and EOF is set, so it sits past every
// existing row.
void TDataSet::Append() {
  BeginInsertAppend();
  InternalLast();
  cursor_on_active_ = false;
  InternalInsert();
  InitRecord(active_.data());
  SetBookmarkFlag(active_.data(), TBookmarkFlag::bfEOF);
  has_record_ = true;
  bof_ = false;
  eof_ = true;
  EndInsertAppend();
}

// Calling Edit while already editing or inserting does nothing. On an empty dataset it inserts a
// new record instead.
void TDataSet::Edit() {
  if (IsEditState(state_)) return;
  CheckActive();
  if (!has_record_) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  UpdateCursorPos();
  // InternalEdit failures go through OnEditError, which may retry or abort. Calculated fields are
  // refreshed before observers see dsEdit.
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(active_.data());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  Fire(AfterEdit);
}

// deUpdateRecord lets observers write pending control values into the fields before they are read.
void TDataSet::UpdateRecord() {
  if (!IsWriteState(state_)) DatabaseError(dsmsg::kNotEditing);
  DataEvent(TDataEvent::deUpdateRecord);
}

// In write states other than edit and insert, such as dsSetKey, Post only flushes pending values.
void TDataSet::Post() {
  UpdateRecord();
  if (!IsEditState(state_)) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforePost);
  CheckRequiredFields();
  // Only an edit repositions the cursor; an insert is posted wherever InternalInsert placed it.
  if (state_ == TDataSetState::dsEdit) UpdateCursorPos();
  CheckOperation([this] { InternalPost(); }, OnPostError);
  SetState(TDataSetState::dsBrowse);
  // A non-exact resync afterwards keeps a record active even when the posted row moved or left the
  // result.
  Resync({});
  Fire(AfterPost);
}

// Cancelling outside edit and insert does nothing.
void TDataSet::Cancel() {
  if (!IsEditState(state_)) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforeCancel);
  UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  Resync({});
  Fire(AfterCancel);
}

// In insert or dsSetKey state, Delete cancels the pending record rather than deleting a row.
void TDataSet::Delete() {
  CheckActive();
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) {
    Cancel();
    return;
  }
  if (!has_record_) DatabaseError(dsmsg::kDataSetEmpty);
  CheckCanModify();
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforeDelete);
  DoBeforeScroll();
  // The cursor is put back on the active row so that row is the one deleted; the resync then moves
  // to a neighbour.
  UpdateCursorPos();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  Resync({});
  Fire(AfterDelete);
  DoAfterScroll();
}

// Pending edits are posted when a field was modified, otherwise cancelled, before any navigation
// goes on.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (IsEditState(state_)) {
    UpdateRecord();
    if (modified_) {
      Post();
    } else {
      Cancel();
    }
  }
}

// Pending edits are settled first, and the cursor is put back on the active row before the
// refetch.
void TDataSet::Refresh() {
  CheckBrowseMode();
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
}

// --- Bookmarks ----------------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() {
  // An empty bookmark comes back when the dataset is inactive or empty, when inserting, or when
  // the active record is not a real row.
  if (!Active() || !has_record_ || state_ == TDataSetState::dsInsert) return TBookmark();
  if (GetBookmarkFlag(active_.data()) != TBookmarkFlag::bfCurrent) return TBookmark();
  return GetBookmarkData(active_.data());
}

// An empty bookmark does nothing and fires no event. A bookmark whose row is gone raises
// kRecordNotFound from the exact resync.
void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  cursor_on_active_ = false;
  InternalGotoBookmark(bookmark);
  Resync({true, true});
  DoAfterScroll();
}

// The base dataset reports every bookmark invalid.
bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

// Empty bookmarks sort after non-empty ones; the base dataset ranks any two non-empty bookmarks as
// equal.
int TDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
  if (bookmark1.empty() && bookmark2.empty()) return 0;
  if (bookmark2.empty()) return -1;
  if (bookmark1.empty()) return 1;
  return 0;
}

// --- Searching -----------------------------------------------------------------------------------

bool TDataSet::KeysMatch(const std::vector<TField*>& fields, const std::vector<Variant>& key_values,
                         TLocateOptions options) {
  // The caller guarantees fields and key_values have the same length.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TField& field = *fields[i];
    const Variant& key = key_values[i];
    // An Empty or Null key matches only a null field, and a null field matches only such a key.
    if (key.IsClear()) {
      if (!field.IsNull()) return false;
      continue;
    }
    if (field.IsNull()) return false;
    try {
      if (IsStringType(field.DataType()) || field.IsBlob()) {
        std::string text = field.AsString();
        std::string wanted = key.AsString();
        // With PartialKey the field text is cut to the key's length, so key "Du" matches "Dupont".
        if (options.PartialKey && text.size() > wanted.size()) text.resize(wanted.size());
        if (options.CaseInsensitive ? !AnsiSameText(text, wanted) : text != wanted) return false;
      } else if (VarCompare(field.AsVariant(), key) != 0) {
        return false;
      }
    } catch (const Exception&) {
      return false;  // a key that does not convert to the field's kind matches nothing
    }
  }
  return true;
}

// Scans from the first row in dsFilter state with the given buffer, so every field read inside
// KeysMatch sees the candidate row, not the active one.
bool TDataSet::LocateRecord(const std::vector<TField*>& fields,
                            const std::vector<Variant>& key_values, TLocateOptions options,
                            char* buffer) {
  if (key_values.size() != fields.size()) DatabaseError(dsmsg::kKeyCountMismatch);
  CursorPosChanged();
  InternalFirst();
  bool found = false;
  WithFilterBuffer(buffer, [&] {
    while (GetRecord(buffer, TGetMode::gmNext, true) == TGetResult::grOK) {
      if (KeysMatch(fields, key_values, options)) {
        found = true;
        break;
      }
    }
  });
  // On success the cursor sits on the matching row while active_ is still untouched; the caller
  // decides whether to read it.
  return found;
}

bool TDataSet::Locate(std::string_view key_fields, const std::vector<Variant>& key_values,
                      TLocateOptions options) {
  CheckBrowseMode();
  std::vector<TField*> fields = GetFieldList(key_fields);
  DoBeforeScroll();
  // When nothing matches, BeforeScroll has fired but AfterScroll has not, and the active record
  // keeps its value.
  if (!LocateRecord(fields, key_values, options, TempBuffer())) return false;
  Resync({true, true});
  DoAfterScroll();
  return true;
}

// Finds a row without changing the active record. The result fields are read from the temp buffer
// in dsFilter state, and an empty vector means no row matched.
std::vector<Variant> TDataSet::Lookup(std::string_view key_fields,
                                      const std::vector<Variant>& key_values,
                                      std::string_view result_fields) {
  CheckBrowseMode();
  std::vector<TField*> keys = GetFieldList(key_fields);
  std::vector<TField*> results = GetFieldList(result_fields);
  char* buffer = TempBuffer();
  std::vector<Variant> values;
  if (!LocateRecord(keys, key_values, {}, buffer)) return values;
  WithFilterBuffer(buffer, [&] {
    for (TField* field : results) values.push_back(field->AsVariant());
  });
  return values;
}

// Null when no row matched; only the first value is returned when several result fields are named.
Variant TDataSet::LookupValue(std::string_view key_fields, const std::vector<Variant>& key_values,
                              std::string_view result_field) {
  std::vector<Variant> values = Lookup(key_fields, key_values, result_field);
  return values.empty() ? Variant::Null() : values.front();
}

// With restart the search starts from the first or last row; otherwise it steps on from the active
// record.
bool TDataSet::FindRecord(bool restart, bool go_forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  UpdateCursorPos();
  if (restart) {
    cursor_on_active_ = false;
    if (go_forward) {
      InternalFirst();
    } else {
      InternalLast();
    }
  }
  bool found = Fetch(go_forward ? TGetMode::gmNext : TGetMode::gmPrior, true);
  // Change and AfterScroll events fire only when a row was found, though BeforeScroll has already
  // fired.
  if (found) {
    bof_ = false;
    eof_ = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
  }
  return found;
}

// --- Filters
// --------------------------------------------------------------------------------------

void TDataSet::FilterChanging(bool, const std::string&) {}

// Pending edits are settled, and FilterChanging sees the new flag with the current text before the
// flag is stored. An active dataset then returns to its first row.
void TDataSet::SetFiltered(bool filtered) {
  if (filtered == filtered_) return;
  if (Active()) CheckBrowseMode();
  FilterChanging(filtered, filter_);
  filtered_ = filtered;
  if (Active()) First();
}

// The rows are refetched only when filtering is on; a new text with filtering off is only stored.
void TDataSet::SetFilter(std::string filter) {
  if (filter == filter_) return;
  if (Active()) CheckBrowseMode();
  FilterChanging(filtered_, filter);
  filter_ = std::move(filter);
  if (Active() && filtered_) First();
}

// Without a handler every record is accepted. The handler reads the candidate buffer through
// dsFilter state.
bool TDataSet::FilterRecord(char* buffer) {
  if (!OnFilterRecord) return true;
  bool accept = true;
  WithFilterBuffer(buffer, [&] { OnFilterRecord(*this, accept); });
  return accept;
}

void TDataSet::WithFilterBuffer(char* buffer, const std::function<void()>& body) {
  RunInTempState(TDataSetState::dsFilter, filter_buffer_, buffer, body);
}

void TDataSet::WithCalcBuffer(char* buffer, const std::function<void()>& body) {
  RunInTempState(TDataSetState::dsCalcFields, calc_buffer_, buffer, body);
}

// --- Blob streams
// ----------------------------------------------------------------------------------

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField&, TBlobStreamMode) {
  // The base dataset has no blob support and always raises.
  DatabaseError(dsmsg::kBlobNotSupported);
}

// --- Master links
// ---------------------------------------------------------------------------------

bool TDataSet::IsLinkedTo(TDataSource* source) {
  // Walks from the given source through each dataset's own source; true when this dataset appears
  // in the chain.
  while (source != nullptr) {
    TDataSet* dataset = source->DataSet();
    if (dataset == nullptr) return false;
    if (dataset == this) return true;
    source = dataset->GetDataSource();
  }
  return false;
}

// --- Observers and events
// ---------------------------------------------------------------------------

void TDataSet::DisableControls() { ++disable_count_; }

// Calls beyond the matching DisableControls are ignored. When the counter reaches zero, one
// deDataSetChange stands for every event held meanwhile.
void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  if (--disable_count_ == 0 && events_held_) {
    events_held_ = false;
    DataEvent(TDataEvent::deDataSetChange);
  }
}

// Adding an observer twice keeps one entry; removing an unknown one changes nothing.
void TDataSet::AddObserver(TDataSetObserver* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void TDataSet::RemoveObserver(TDataSetObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
  // Changing any non-calculated field marks the record modified. Outside dsSetKey, a data field
  // change also recomputes calculated fields on the active buffer before the field's Change runs.
  if (event == TDataEvent::deFieldChange && field != nullptr) {
    if (field->FieldKind() != TFieldKind::fkCalculated) modified_ = true;
    if (state_ != TDataSetState::dsSetKey) {
      if (field->FieldKind() == TFieldKind::fkData) {
        GetCalcFields(active_.data());
      }
      field->Change();
    }
  }
  // In a temporary state events are dropped, not held, so EnableControls will not replay them.
  if (observers_.empty() || temp_state_count_ > 0) return;
  if (disable_count_ > 0) {
    events_held_ = true;
    return;
  }
  // A copy, since an observer may remove itself or another one while it is
  // told; on the stack for the usual few (every move of a scan comes here).
  TDataSetObserver* few[8];
  std::vector<TDataSetObserver*> many;
  TDataSetObserver** observers = few;
  const std::size_t count = observers_.size();
  if (count > std::size(few)) {
    many = observers_;
    observers = many.data();
  } else {
    std::copy(observers_.begin(), observers_.end(), few);
  }
  for (std::size_t i = 0; i < count; ++i) {
    TDataSetObserver* observer = observers[i];
    // An observer removed by an earlier one during this dispatch is skipped; one added during it
    // hears only later events.
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
      observer->DataSetEvent(*this, event, field);
    }
  }
}

}  // namespace zl::data
