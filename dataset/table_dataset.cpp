// TTableDataSet: the primitives on the work areas, the conversions between the
// native record and the dataset's record data, field definitions, table
// creation, the engine switches and the engine's start-up.
#include "dataset/table_dataset.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "messages.h"
#include "platform/data/conversions.h"
#include "platform/data/format_settings.h"
#include "platform/os/hooks.h"
#include "storage/bytes.h"
#include "storage/dates.h"
#include "storage/dbf_file.h"
#include "storage/drivers.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index_driver.h"
#include "storage/memo_ops.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"

namespace zl::dataset {

namespace st = zl::storage;
using zl::data::TField;
using zl::data::TFieldType;
using zl::data::TGetMode;
using zl::data::TGetResult;
using zl::data::Variant;

// ---- Unit state, switches, start-up -------------------------------------------------------------

TDatasetUnitState& DatasetUnit() {
  // A function-local static, built on first use and shared by every dataset in the process.
  static TDatasetUnitState state;
  return state;
}

// Replaces the whole unit state with default-constructed values, including WarningMode.
void ResetDatasetUnit() { DatasetUnit() = TDatasetUnitState{}; }

// Mode 0 only queries. Any other mode replaces the current one, and the previous mode is returned
// either way, so a caller can restore it.
std::uint8_t SetWarningMode(std::uint8_t mode) {
  const std::uint8_t old = DatasetUnit().WarningMode;
  if (mode != 0) DatasetUnit().WarningMode = mode;
  return old;
}

void ShowWarning(const std::string& text) {
  // Warnings show only in mode 2; in every other mode they are dropped without a trace.
  if (DatasetUnit().WarningMode != 2) return;
  zl::os::Host().ShowMessage(text, msg::kWarningCaption, zl::os::MessageButtons::kOk,
                             zl::os::MessageIcon::kWarning);
}

// Returns the earlier ErrorsOn setting, as the other callers of SetErrorsOn use it, so it can be
// put back later.
bool DisableEngineErrorHandling() { return st::SetErrorsOn(false); }

void ApplySystemSettingsToEngine(const zl::data::TFormatSettings& settings) {
  st::TEngineState& e = st::Engine();
  e.ThousandsSeparator = settings.ThousandSeparator;
  e.DecimalSeparator = settings.DecimalSeparator;
  // Upper-cased so that "dd.MM.yyyy" and "DD.MM.YYYY" are read alike; a four-letter year switches
  // Century on.
  const std::string format = st::UpperCase(settings.ShortDateFormat);
  e.Century = format.find("YYYY") != std::string::npos;
  std::uint8_t date_format = 0;
  const char first = format.empty() ? ' ' : format[0];
  // The first letter picks the order. Day-first with '-' gives 3, with '.' gives 5, otherwise 2.
  // Year-first gives 1. Anything else, such as a month-first "MM/DD/YYYY" or an empty format,
  // gives 0.
  if (first == 'D') {
    date_format = settings.DateSeparator == '-' ? 3 : settings.DateSeparator == '.' ? 5 : 2;
  } else if (first == 'Y') {
    date_format = 1;
  }
  st::SetDateFormat(date_format);
}

void ApplySystemSettingsToEngine() { ApplySystemSettingsToEngine(zl::data::FormatSettings()); }

// lang_id 0 keeps the engine's default language. The state of every unit is reset first, then the
// memo, parser and index units start on that fresh state, and the system settings come last so
// nothing resets them.
void StartStorageEngine(std::uint16_t lang_id) {
  if (lang_id != 0) {
    st::ResetEngine(lang_id);
  } else {
    st::ResetEngine();
  }
  st::ResetWorkAreas();
  st::ResetMemoState();
  st::ResetIndexDriverUnit();
  st::ResetParserDriver();
  st::ResetParserUnit();
  st::MemoInit();
  st::InitParserUnit();
  st::IndexInit();
  ApplySystemSettingsToEngine();
}

// ---- Dates and numbers
// -------------------------------------------------------------------------------

zl::data::TDateTime EngineDateToDateTime(std::string_view text) {
  // Trailing blanks are dropped and at most 10 characters count.
  std::string date = st::RTrim(text).substr(0, 10);
  // 0 is the dataset's "no date". A blank or invalid engine date maps to it, and
  // DateTimeToEngineDate maps 0 back to the blank date.
  if (!st::ValidDate(date) || date == st::BlankDate()) return 0;
  st::TDateParts parts;
  zl::data::TDateTime value = 0;
  if (!st::ParseDateText(date, parts) ||
      !zl::data::TryEncodeDate(parts.year, parts.month, parts.day, value)) {
    return 0;
  }
  return value;
}

std::string DateTimeToEngineDate(zl::data::TDateTime value) {
  if (value == 0) return st::BlankDate();
  int year = 0, month = 0, day = 0;
  zl::data::DecodeDate(value, year, month, day);
  return st::JulianToDateText(st::YmdToJulian(year, month, day));
}

namespace {

// A double rounded to a number of decimals through its decimal text, as
// the table stores it; no locale takes part.
double RoundToDecimals(double value, int decimals) {
  // If the fixed text does not fit, the value comes back unrounded. Otherwise, for example,
  // 3.14159 with 2 decimals is written as "3.14" and read back as 3.14.
  char text[400];
  auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (written.ec != std::errc()) return value;
  double rounded = value;
  std::from_chars(text, written.ptr, rounded);
  return rounded;
}

// The class library's type of a table field.
TFieldType DataTypeOf(const TNativeField& f) {
  // N and F split on decimals: N(10,0) becomes ftInteger and N(10,2) becomes ftFloat. Unknown
  // types become ftUnknown, which gets no slot.
  switch (f.Type) {
    case 'C':
      return TFieldType::ftString;
    case 'D':
      return TFieldType::ftDate;
    case 'N':
    case 'F':
      return f.Decimals > 0 ? TFieldType::ftFloat : TFieldType::ftInteger;
    case 'L':
      return TFieldType::ftBoolean;
    case 'M':
      return TFieldType::ftMemo;
    default:
      return TFieldType::ftUnknown;
  }
}

// Bytes of a table field's slot in the record data (0: no slot).
int SlotSize(const TNativeField& f) {
  // A string slot is a length byte followed by the text, so C(20) takes 21 bytes. Dates and floats
  // are 8-byte doubles, integers and memo block numbers 4 bytes, and booleans the value byte plus
  // a zero.
  if (f.Name.empty()) return 0;
  switch (DataTypeOf(f)) {
    case TFieldType::ftString:
      return f.Length + 1;
    case TFieldType::ftDate:
    case TFieldType::ftFloat:
      return 8;
    case TFieldType::ftInteger:
    case TFieldType::ftMemo:
      return 4;
    case TFieldType::ftBoolean:
      return 2;
    default:
      return 0;
  }
}

// memcpy reads in host byte order at any alignment. The native record, by contrast, goes through
// the little-endian helpers of the storage layer.
double GetDouble(const char* p) {
  double value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

void PutDouble(char* p, double value) { std::memcpy(p, &value, sizeof value); }

std::int32_t GetInt32(const char* p) {
  std::int32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

void PutInt32(char* p, std::int32_t value) { std::memcpy(p, &value, sizeof value); }

// Records an engine error without the engine's own error handling.
void RecordError(std::uint16_t code, const std::string& context) {
  // With ErrorsOn off, SetError only records the code and context; the caller's setting is put
  // back afterwards.
  const bool errors_on = st::SetErrorsOn(false);
  st::SetError(code, context);
  st::SetErrorsOn(errors_on);
}

}  // namespace

// ---- Field list
// ------------------------------------------------------------------------------------------

TDbfFieldProps::TDbfFieldProps(bool copy) {
  // Describes the current work area: one entry per field descriptor, with its offset in the native
  // record.
  st::TWorkArea* area = st::CurrentArea();
  if (area == nullptr) return;
  for (std::size_t i = 0; i < area->Dbf.Fields.size(); ++i) {
    const st::TFieldDescriptor& d = area->Dbf.Fields[i];
    fields_.push_back(TNativeField{d.Name, d.Type, d.Length, d.Decimals,
                                   static_cast<std::uint16_t>(area->NativeOffsets[i])});
  }
  // With `copy`, the record is a snapshot this object owns, unaffected by later reads. Without it,
  // record_ points at the area's live native buffer and follows every record the engine reads.
  if (copy) {
    record_size_ = static_cast<std::uint16_t>(area->NativeSize);
    copy_ = std::make_unique<std::uint8_t[]>(area->NativeSize);
    std::memcpy(copy_.get(), area->Native, area->NativeSize);
    record_ = copy_.get();
  } else {
    record_ = area->Native;
  }
}

// ---- Field classes
// ---------------------------------------------------------------------------------------

std::string TTableDateField::GetText(bool display_text) const {
  std::string text = TDateField::GetText(display_text);
  std::string normalised = text;
  if (st::ValidDate(normalised)) return normalised;
  return text;
}

void TTableDateField::SetAsString(const std::string& value) {
  // An empty text, or the engine's blank date, clears the field instead of storing a date.
  const std::string text = st::RTrim(value);
  if (text.empty() || text == st::RTrim(st::BlankDate())) {
    Clear();
    return;
  }
  // The first 10 characters are tried in the engine's own date format before the class library's
  // parser gets the whole text.
  std::string date = text.substr(0, 10);
  if (st::ValidDate(date)) {
    SetAsDateTime(EngineDateToDateTime(date));
  } else {
    // Not a date of the engine's format: the class library's parser reads
    // it or raises its own error.
    SetAsDateTime(zl::data::StrToDate(text));
  }
}

void TTableFloatField::CheckTypeSize(int size) const {
  // Sizes 0 to 20 are accepted here, matching the N limit of CheckFieldDefinition. Any other size
  // goes to the base class's check.
  if (size >= 0 && size <= 20) return;
  TFloatField::CheckTypeSize(size);
}

void TTableIntegerField::CheckTypeSize(int size) const {
  if (size >= 0 && size <= 20) return;
  TIntegerField::CheckTypeSize(size);
}

// ---- Table creation
// --------------------------------------------------------------------------------------

void CheckFieldDefinition(const std::string& name, char& type, int& length, int& decimals) {
  // B, G and P become memo, and any other type outside "CDFLMN" becomes character. The given
  // values are kept for the warning.
  if (type == 'B' || type == 'G' || type == 'P') type = 'M';
  const char given_type = type;
  const int given_length = length;
  const int given_decimals = decimals;
  if (std::string_view("CDFLMN").find(type) == std::string_view::npos) type = 'C';
  if (type == 'N') {
    length = std::min(length, 20);
    decimals = std::min(decimals, 18);
    // At least the sign or a digit and the point before the decimals; never
    // below 0 decimals.
    if (decimals > 0 && length - decimals < 2) decimals = std::max(0, length - 2);
  }
  if (type == 'C' && length > 254) {
    length = 254;
    decimals = 0;
  }
  // The corrected values go back through the references. A warning shows only when one of the
  // three changed.
  if (type == given_type && length == given_length && decimals == given_decimals) return;
  ShowWarning(msg::Fill(msg::kInvalidFieldDefinition,
                        {name, name, std::string(1, given_type), std::to_string(given_length),
                         std::to_string(given_decimals), name, std::string(1, type),
                         std::to_string(length), std::to_string(decimals)}));
}

// Each line reads "name, type, length, decimals", for example "PRICE, N, 10, 2". A null or empty
// list warns and fails.
bool CreateTableFromFields(const std::string& file_name, const zl::data::TStringList* lines) {
  if (lines == nullptr) {
    ShowWarning(msg::kNoFieldList);
    return false;
  }
  if (lines->Count() < 1) {
    ShowWarning(msg::kEmptyFieldList);
    return false;
  }
  std::vector<st::TFieldDescriptor> fields;
  for (const std::string& line : lines->Items()) {
    // Any line without exactly three commas fails the whole creation, with no warning.
    if (std::count(line.begin(), line.end(), ',') != 3) return false;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
      const std::size_t comma = line.find(',', start);
      pieces.push_back(st::AllTrim(line.substr(start, comma - start)));
      start = comma + 1;
    }
    const std::string name = pieces[0].substr(0, 10);
    char type = pieces[1].empty() ? ' ' : st::CharUpper(pieces[1][0]);
    // Lines of type X add no field.
    if (type == 'X') continue;
    int length = st::ValInt(pieces[2]);
    int decimals = st::ValInt(pieces[3]);
    CheckFieldDefinition(name, type, length, decimals);
    st::TFieldDescriptor d;
    d.Name = name;
    d.Type = type;
    // The descriptor holds single bytes, so values are clamped to 0..255 after the checks.
    d.Length = static_cast<std::uint8_t>(std::clamp(length, 0, 255));
    d.Decimals = static_cast<std::uint8_t>(std::clamp(decimals, 0, 255));
    fields.push_back(d);
  }
  // ErrorsOn is off, so a failure of CreateDBF only sets LastError, and the result is read from
  // it.
  const bool errors_on = st::SetErrorsOn(false);
  st::Engine().LastError = 0;
  st::TDbfFile block;
  st::CreateDBF(block, file_name, fields);
  st::SetErrorsOn(errors_on);
  return st::Engine().LastError == 0;
}

// ---- The table dataset
// --------------------------------------------------------------------------------------

TTableDataSet::TTableDataSet() = default;

TTableDataSet::~TTableDataSet() = default;

std::string TTableDataSet::GetErrorMessage(int) { return st::GetErrorText(); }

// A designing dataset is not live: it reads only the snapshot taken at open.
bool TTableDataSet::IsLive() { return !designing_; }

void TTableDataSet::SetDesigning(bool on) {
  designing_ = on;
  if (on) st::SetRaiseErrors(true);
}

// SelectOwnArea only selects the area. This method also performs a move to the last record left
// pending by PrimitiveSetToEnd, for work that depends on the position.
void TTableDataSet::SelectWorkArea(std::string_view procedure) {
  SelectOwnArea(procedure);
  SettleAtEnd();
}

void TTableDataSet::SelectOwnArea(std::string_view procedure) {
  // Whatever reaches the engine now may change what its buffers hold.
  written_record_ = 0;
  // The area is selected only when another one is current. AnsiTables is engine-wide, so it is set
  // again on every selection in case another dataset changed it.
  if (work_area_ != 0) {
    if (st::CurrentWorkArea() != work_area_) st::Select(work_area_);
    st::Engine().AnsiTables = table_language_ == TTableLanguage::tlAnsi;
    return;
  }
  // Without its work area a primitive would act on whatever area is
  // current: it stops here.
  RecordError(st::kErrInvalidOperation,
              st::OemToAnsiStr(msg::kNotOpen) + " [" + Name() + "." + std::string(procedure) + "]");
  RaiseCode(1103);
}

void TTableDataSet::SettleAtEnd() {
  // The pending GoLast runs once, at the first selection that needs the position.
  if (!at_end_pending_) return;
  at_end_pending_ = false;
  st::GoLast();
}

void TTableDataSet::DoBeforeRestore() {
  if (BeforeRestore) BeforeRestore(*this);
}

void TTableDataSet::DoAfterRestore() {
  if (AfterRestore) AfterRestore(*this);
}

// Only a dataset that is not live opens and closes its table here, around direct access such as a
// memo stream. An inactive dataset only records the error.
void TTableDataSet::DirectOpenClose(bool open) {
  if (!Active()) {
    RecordError(st::kErrInvalidOperation, msg::kMustBeActive + Name());
    return;
  }
  if (IsLive()) return;
  SelectWorkArea("DirectOpenClose");
  if (open) {
    st::USE(dbf_file_name_);
  } else {
    st::Close();
  }
}

bool TTableDataSet::CreateTable() { return CreateTableFromFields(dbf_file_name_, &dbf_fields_); }

// The engine is at both BOF and EOF only when no record is visible.
bool TTableDataSet::IsEmptyTable() {
  if (designing_) return false;
  SelectWorkArea("s_IsEmptyDbf");
  return st::dBOF() && st::dEOF();
}

void TTableDataSet::BeginScan() {
  // Scans nest. Only the outermost BeginScan starts the engine's scan, and scan_opened_ records
  // whether it did, for OpenScanCursor, YieldScan and EndScan.
  if (scan_depth_++ > 0) return;
  scan_opened_ = Active() && IsLive() && work_area_ != 0;
  if (!scan_opened_) return;
  SelectOwnArea("BeginScan");
  st::BeginScan(true);
}

// The walk of a scan through the engine's walk of the dataset's work area:
// each row goes straight into the active buffer (its fields filled on
// their first read), with its record number and bookmark.
class TTableDataSet::TableScanCursor : public zl::data::TScanCursor {
 public:
  explicit TableScanCursor(TTableDataSet& dataset) : dataset_(dataset) {}
  // Ends the engine's walk. If the walk ran out of rows, the cursor leaves the dataset as a step
  // past the last record would: engine on the last record, that record in the active buffer, and
  // EOF set. Errors here are swallowed.
  ~TableScanCursor() override {
    try {
      dataset_.SelectOwnArea("EndScanWalk");
      st::EndScanWalk();
      if (past_last_) {
        // As a step past the last record leaves the engine: back on it,
        // the last in the table's order, which is the active row (a walk
        // by record number may have read another last).
        if (!st::dBOF()) st::SKIP(-1);
        // With no row returned, the active buffer was never touched and is left as it was.
        if (rows_ > 0 && !st::dEOF()) {
          char* buffer = dataset_.ActiveBuffer();
          dataset_.NativeToBuffer(buffer);
          dataset_.SetRowInfo(buffer, st::RecNo());
        }
        dataset_.bof_ = false;
        dataset_.eof_ = true;
      }
      dataset_.EndScanRows(past_last_);
    } catch (...) {
      // The scan's own error, if any, is the one reported.
    }
  }
  TableScanCursor(const TableScanCursor&) = delete;
  TableScanCursor& operator=(const TableScanCursor&) = delete;

  // Each call loads one row into the active buffer. An engine error at the end of the walk is
  // raised. A clean end sets past_last_, so later calls return false without reaching the engine.
  bool Next() override {
    if (past_last_) return false;
    dataset_.SelectOwnArea("ScanWalkNext");
    if (!st::ScanWalkNext()) {
      const std::uint16_t code = st::Engine().LastError;
      if (code != 0) dataset_.RaiseCode(code);
      past_last_ = true;
      return false;
    }
    char* buffer = dataset_.ActiveBuffer();
    dataset_.NativeToBuffer(buffer);
    dataset_.SetRowInfo(buffer, st::RecNo());
    dataset_.ScanRowActive();
    dataset_.bof_ = false;
    ++rows_;
    return true;
  }

 private:
  TTableDataSet& dataset_;
  bool past_last_ = false;
  std::int64_t rows_ = 0;
};

// Returns null, so no walk happens, when a row would need work the walk skips: filtering,
// calculated fields, scroll events, a state other than browse, or no open scan.
std::unique_ptr<zl::data::TScanCursor> TTableDataSet::OpenScanCursor(bool any_order) {
  if (!scan_opened_ || work_area_ == 0 || !IsLive() ||
      State() != zl::data::TDataSetState::dsBrowse || Filtered() || CalcFieldsSize() > 0 ||
      OnCalcFields || BeforeScroll || AfterScroll)
    return nullptr;
  SelectOwnArea("StartScanWalk");
  // The engine may refuse the walk as well; null again.
  if (!st::StartScanWalk(any_order)) return nullptr;
  // As First: before the first row.
  at_end_pending_ = false;
  bof_ = true;
  eof_ = false;
  StartScanRows();
  return std::make_unique<TableScanCursor>(*this);
}

void TTableDataSet::YieldScan() {
  // Outside an open scan there is nothing to yield.
  if (!scan_opened_ || work_area_ == 0) return;
  SelectOwnArea("YieldScan");
  st::YieldScan();
}

void TTableDataSet::EndScan() {
  // An unmatched EndScan does nothing, and only the call that brings the depth back to 0 goes on.
  // For example, with BeginScan, BeginScan, EndScan, EndScan, only the second EndScan reaches
  // st::EndScan.
  if (scan_depth_ == 0 || --scan_depth_ > 0) return;
  // A table closed meanwhile ended the engine's scope with its work area.
  if (!std::exchange(scan_opened_, false) || work_area_ == 0) return;
  SelectOwnArea("EndScan");
  st::EndScan();
}

// --- Settings ---

void TTableDataSet::SetDbfFileName(std::string name) {
  // The table is closed, the name is normalised, and the table is reopened only if it was active.
  // A name ending in '.' is kept as given, without the DBF default.
  const bool was_active = Active();
  Close();
  dbf_file_name_ = st::AllTrim(name);
  if (dbf_file_name_.empty()) return;
  if (dbf_file_name_.back() != '.') {
    dbf_file_name_ = st::DefaultExtension(dbf_file_name_, "DBF");
  }
  if (was_active) Open();
}

void TTableDataSet::SetHideDeletedRecs(bool on) {
  // When inactive or designing, only the flag changes; OpenStep applies it at the next open.
  if (on == hide_deleted_) return;
  hide_deleted_ = on;
  if (!Active() || designing_) return;
  UpdateCursorPos();
  SelectWorkArea("SetHideDeletedRecs");
  st::Engine().LastError = 0;
  st::SetIgnoreDel(on);
  // Moves the engine off the current record if it is now hidden.
  st::SkipIfHidden();
  RefreshAfterVisibilityChange();
}

void TTableDataSet::RefreshAfterVisibilityChange() {
  // After an engine error the rows are not refreshed.
  if (st::Engine().LastError != 0) return;
  const auto state = State();
  // A pending edit or insert is left by switching the state straight to browse, without Post or
  // Cancel.
  if (state == zl::data::TDataSetState::dsEdit || state == zl::data::TDataSetState::dsInsert) {
    SetState(zl::data::TDataSetState::dsBrowse);
  }
  CursorPosChanged();
  // For an empty table the active buffer is zeroed and both ends are set, so no row shows.
  if (!IsEmptyTable()) {
    bof_ = eof_ = false;
    Resync({true, false});
  } else {
    std::memset(ActiveBuffer(), 0, static_cast<std::size_t>(RecordBufferSize()));
    bof_ = eof_ = true;
    Resync({});
  }
  DoAfterScroll();
}

// --- Conversions ---

namespace {

// Converts one field of the native record into its slot of the record data.
void NativeFieldToSlot(const TNativeField& f, const std::uint8_t* in, char* out) {
  switch (DataTypeOf(f)) {
    case TFieldType::ftString:
      // Copies the native length byte and the Length text bytes, the same layout as the slot.
      std::memcpy(out, in, std::size_t{f.Length} + 1u);
      break;
    case TFieldType::ftDate: {
      // A native date is a length byte then its text; at most 10 characters are read.
      const std::string text(reinterpret_cast<const char*>(in + 1), std::min<int>(in[0], 10));
      PutDouble(out, EngineDateToDateTime(text));
      break;
    }
    case TFieldType::ftFloat:
      // Native floats are little-endian doubles, rounded to the field's decimals, so for N(10,2) a
      // stored 0.30000000000000004 reads as 0.3.
      PutDouble(out, RoundToDecimals(st::GetLEDouble(in), f.Decimals));
      break;
    case TFieldType::ftInteger:
    case TFieldType::ftMemo:
      PutInt32(out, static_cast<std::int32_t>(st::GetLE32(in)));
      break;
    case TFieldType::ftBoolean:
      // The logical byte is followed by a zero, filling the 2-byte slot.
      out[0] = static_cast<char>(in[0]);
      out[1] = 0;
      break;
    default:
      break;
  }
}

}  // namespace

void TTableDataSet::NativeToBuffer(char* buffer) {
  const TDbfFieldProps& props = *field_props_;
  const st::TWorkArea* area = scan_opened_ ? st::WorkArea(work_area_) : nullptr;
  // The lazy path, only during a scan whose area hands out the raw record at the length seen at
  // open. The extra area then holds a pending marker at byte 0, one filled flag per field from
  // kFilledFlags, and the raw bytes from RawOffset.
  if (area != nullptr && area->Scan.NativeOnDemand && area->Dbf.Raw.size() == stored_length_) {
    // The deleted flag now, each field on its first read (FillSlot).
    buffer[0] = static_cast<char>(props.Record()[0]);
    char* extra = buffer + ExtraOffset();
    extra[0] = 1;
    std::memset(extra + kFilledFlags, 0, static_cast<std::size_t>(props.Count()));
    std::memcpy(extra + RawOffset(), area->Dbf.Raw.data(), stored_length_);
    return;
  }
  // Brings the native record up to date before it is read.
  if (IsLive() && work_area_ != 0) st::SettleNative();
  buffer[0] = static_cast<char>(props.Record()[0]);
  // Marker 0: every slot is converted now, so nothing is pending.
  buffer[ExtraOffset()] = 0;
  for (int n = 1; n <= props.Count(); ++n) {
    const int at = slot_offsets_[static_cast<std::size_t>(n - 1)];
    if (at >= 0) NativeFieldToSlot(props.Item(n), props.FieldPtr(n), buffer + at);
  }
}

void TTableDataSet::FillSlotFromRaw(char* record, int n) {
  const char* extra = record + ExtraOffset();
  // Marked before converting, so the slot counts as filled even for a field without one.
  record[ExtraOffset() + kFilledFlags + n - 1] = 1;
  const int at = slot_offsets_[static_cast<std::size_t>(n - 1)];
  if (at < 0) return;
  // The widest native field: a character field of 255 and its length byte.
  std::uint8_t native[264];
  st::RawFieldToNative(stored_fields_[static_cast<std::size_t>(n - 1)],
                       reinterpret_cast<const std::uint8_t*>(extra + RawOffset()), native);
  NativeFieldToSlot(field_props_->Item(n), native, record + at);
}

void TTableDataSet::FillAllSlots(char* record) {
  // Without the pending marker every slot is already converted. Otherwise each field is filled,
  // and the marker is cleared so this runs once per row.
  if (record[ExtraOffset()] == 0) return;
  for (int n = 1; n <= field_props_->Count(); ++n) FillSlot(record, n);
  record[ExtraOffset()] = 0;
}

void TTableDataSet::BufferToNative(char* buffer, int field) {
  const TDbfFieldProps& props = *field_props_;
  // Field 0 means the whole record, n only field n. Pending lazy slots are filled first, so
  // deferred values are not written over native data.
  if (field == 0)
    FillAllSlots(buffer);
  else
    FillSlot(buffer, field);
  // The fields not written here stay those of the engine's record.
  if (IsLive() && work_area_ != 0) {
    SelectOwnArea("BufferToNative");
    st::SettleNative();
  }
  // The deleted flag is written only with the whole record.
  if (field == 0) props.Record()[0] = static_cast<std::uint8_t>(buffer[0]);
  for (int n = field == 0 ? 1 : field; n <= (field == 0 ? props.Count() : field); ++n) {
    const int at = slot_offsets_[static_cast<std::size_t>(n - 1)];
    if (at < 0) continue;
    const TNativeField& f = props.Item(n);
    std::uint8_t* out = props.FieldPtr(n);
    const char* in = buffer + at;
    switch (DataTypeOf(f)) {
      case TFieldType::ftString:
        // The length byte is capped at the field length, while Length bytes of text are always
        // copied.
        out[0] =
            static_cast<std::uint8_t>(std::min<int>(static_cast<std::uint8_t>(in[0]), f.Length));
        std::memcpy(out + 1, in + 1, f.Length);
        break;
      case TFieldType::ftDate: {
        // 0 becomes the blank date. A text the engine rejects shows a warning and is stored blank
        // too.
        std::string text = DateTimeToEngineDate(GetDouble(in));
        text = st::RTrim(text).substr(0, 10);
        if (text.empty()) text = st::BlankDate();
        if (!st::ValidDate(text)) {
          ShowWarning(msg::kInvalidDate);
          text = st::BlankDate();
        }
        // Clears the length byte and all 10 text bytes, so a shorter date leaves no old characters
        // behind.
        std::memset(out, 0, 11);
        out[0] = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 10));
        std::memcpy(out + 1, text.data(), out[0]);
        break;
      }
      case TFieldType::ftFloat:
        st::PutLEDouble(out, GetDouble(in));
        break;
      case TFieldType::ftInteger:
      case TFieldType::ftMemo:
        st::PutLE32(out, static_cast<std::uint32_t>(GetInt32(in)));
        break;
      case TFieldType::ftBoolean:
        out[0] = static_cast<std::uint8_t>(in[0]);
        break;
      default:
        break;
    }
  }
}

// --- Open and close ---

bool TTableDataSet::OpenStep() {
  field_props_.reset();
  st::TEngineState& e = st::Engine();
  // If the configured area cannot be selected, the previously current area is selected again. The
  // first error is kept unless that reselection records one of its own.
  const std::uint8_t remembered = st::CurrentWorkArea();
  e.LastError = 0;
  st::Select(work_area_);
  if (e.LastError != 0) {
    const std::uint16_t code = e.LastError;
    e.LastError = 0;
    st::Select(remembered);
    if (e.LastError == 0) e.LastError = code;
    return false;
  }
  e.AnsiTables = table_language_ == TTableLanguage::tlAnsi;
  // A live dataset opens the table in the area, applies the hide-deleted switch, and keeps the
  // field props over the live native record. It also keeps the raw descriptors and record length
  // that the lazy scan path needs.
  if (IsLive()) {
    const std::uint8_t area = st::CurrentWorkArea();
    try {
      if (!OpenTable()) return false;
    } catch (...) {
      // An exception of the index unit leaves no table open behind it.
      st::Select(area);
      st::Close();
      throw;
    }
    st::SetIgnoreDel(hide_deleted_);
    if (designing_) RefreshDbfFields();
    work_area_ = st::CurrentWorkArea();
    field_props_ = std::make_unique<TDbfFieldProps>(false);
    const st::TWorkArea* opened = st::CurrentArea();
    stored_fields_ = opened->Dbf.Fields;
    stored_length_ = opened->Dbf.RecordLength;
    return true;
  }
  // Not live: the table is opened only long enough to read its fields and copy one native record,
  // then closed. stored_length_ 0 turns off the lazy path and the raw part of the extra area.
  if (!st::USE(dbf_file_name_)) return false;
  RefreshDbfFields();
  work_area_ = st::CurrentWorkArea();
  field_props_ = std::make_unique<TDbfFieldProps>(true);
  stored_fields_.clear();
  stored_length_ = 0;
  st::Close();
  return true;
}

void TTableDataSet::RefreshDbfFields() {
  // Each line goes through CheckFieldDefinition, which may warn, and is stored in the form
  // CreateTableFromFields reads, such as "NAME, C, 20, 0".
  dbf_fields_.Clear();
  const int count = st::FieldCount();
  for (int n = 1; n <= count; ++n) {
    std::string name = st::Field(n);
    char type = st::FieldType(n);
    int length = st::FieldLen(n);
    int decimals = st::FieldDec(n);
    CheckFieldDefinition(name, type, length, decimals);
    dbf_fields_.Add(name + ", " + type + ", " + std::to_string(length) + ", " +
                    std::to_string(decimals));
  }
}

int TTableDataSet::PrimitiveOpen() {
  // Results are the no-file-name code, the engine's error, or the generic open failure when the
  // engine recorded none.
  if (dbf_file_name_.empty()) return kPrimitiveNoFileName;
  st::Engine().LastError = 0;
  // Reset so the record size is computed again for the fields of this open.
  record_data_size_ = 0;
  if (OpenStep()) return kPrimitiveOk;
  const std::uint16_t code = st::Engine().LastError;
  return code != 0 ? code : kPrimitiveOpenFailed;
}

int TTableDataSet::PrimitiveClose() {
  // Clears the pending move and the scan flag. Only a live dataset still has its table open in the
  // area.
  at_end_pending_ = false;
  scan_opened_ = false;
  if (work_area_ != 0 && IsLive()) {
    st::Select(work_area_);
    st::Close();
  }
  work_area_ = 0;
  field_props_.reset();
  return kPrimitiveOk;
}

bool TTableDataSet::ActiveRecordDeleted() {
  // The record data start with the deleted-flag byte (see the header).
  const char* record = Active() ? GetActiveRecordBuffer() : nullptr;
  return record != nullptr && record[0] != 0;
}

std::uint16_t TTableDataSet::PrimitiveGetRecordBufferSize() {
  // Computed once per open: 1 byte for the deleted flag plus every slot. For example, C(20),
  // N(10,2) and L give 1+21+8+2 = 32.
  if (record_data_size_ == 0 && field_props_ != nullptr) {
    int size = 1;
    for (int n = 1; n <= field_props_->Count(); ++n) size += SlotSize(field_props_->Item(n));
    record_data_size_ = static_cast<std::uint16_t>(size);
  }
  return record_data_size_;
}

// The extra area holds the marker and flags before RawOffset, then a copy of the raw stored
// record.
int TTableDataSet::PrimitiveGetRecordExtraSize() { return RawOffset() + stored_length_; }

void TTableDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  slot_offsets_.clear();
  if (field_props_ == nullptr) {
    throw zl::data::EDatabaseError(Name() + msg::kFieldsUndefined);
  }
  // Offsets start after the deleted-flag byte. A field without a slot gets -1, and every field
  // gets an entry, so index n-1 always matches field n. The fields above get offsets 1, 22 and 30.
  int at = 1;
  for (int n = 1; n <= field_props_->Count(); ++n) {
    const TNativeField& f = field_props_->Item(n);
    const int size = SlotSize(f);
    slot_offsets_.push_back(size > 0 ? at : -1);
    at += size;
    if (f.Name.empty()) continue;
    const TFieldType type = DataTypeOf(f);
    const bool sized = type == TFieldType::ftString || type == TFieldType::ftFloat ||
                       type == TFieldType::ftInteger;
    // Only string, float and integer fields carry a size. FieldNo is the field's position in the
    // table, which the slot lookups use.
    FieldDefs().Add(f.Name, type, sized ? f.Length : 0, false).FieldNo = n;
  }
}

zl::data::TFieldClass TTableDataSet::GetFieldClass(TFieldType type) {
  // Integer, float and date fields get this unit's classes for their size checks and date text;
  // other types use the base classes.
  switch (type) {
    case TFieldType::ftInteger:
      return [](TFieldType) -> std::unique_ptr<TField> {
        return std::make_unique<TTableIntegerField>();
      };
    case TFieldType::ftFloat:
      return [](TFieldType) -> std::unique_ptr<TField> {
        return std::make_unique<TTableFloatField>();
      };
    case TFieldType::ftDate:
      return
          [](TFieldType) -> std::unique_ptr<TField> { return std::make_unique<TTableDateField>(); };
    default:
      return TPrimitiveDataSet::GetFieldClass(type);
  }
}

// --- Navigation primitives ---

int TTableDataSet::PrimitiveSetToBegin() {
  // A dataset that is not live has only its snapshot, so there is nothing to position.
  if (!IsLive()) return kPrimitiveOk;
  SelectOwnArea("PrimitiveSetToBegin");
  at_end_pending_ = false;
  st::GoFirst();
  bof_ = true;
  eof_ = false;
  return kPrimitiveOk;
}

int TTableDataSet::PrimitiveSetToEnd() {
  if (!IsLive()) return kPrimitiveOk;
  // The engine goes to the last record when something next depends on where
  // it stands (see SelectWorkArea); an append right after needs no move.
  SelectOwnArea("PrimitiveSetToEnd");
  // The move itself is deferred to the next SelectWorkArea.
  at_end_pending_ = true;
  eof_ = true;
  bof_ = false;
  return kPrimitiveOk;
}

int TTableDataSet::PrimitiveGetRecordCount() {
  // Not live: the snapshot is the only row.
  if (!IsLive()) return 1;
  SelectWorkArea("PrimitiveGetRecordCount");
  return st::RecCount();
}

int TTableDataSet::PrimitiveForceReread() {
  SelectWorkArea("PrimitiveForceReread");
  // SKIP(0) rereads the current record without moving.
  st::SKIP(0);
  return kPrimitiveOk;
}

int TTableDataSet::PrimitiveGetRecord(char* buffer, std::int32_t& record_number) {
  if (bof_) return kPrimitiveBof;
  if (eof_) return kPrimitiveEof;
  // Read before SelectWorkArea, because selecting clears written_record_.
  const std::int32_t written = written_record_;
  SelectWorkArea("PrimitiveGetRecord");
  if (buffer != nullptr) {
    st::Engine().LastError = 0;
    // The record this dataset's append wrote a moment ago is in the
    // engine's buffers as the file holds it (the append made its native
    // form from the bytes written): reading it back would give the same.
    if (written == 0 || st::RecNo() != written) st::SKIP(0);
    if (st::Engine().LastError != 0) return st::Engine().LastError;
    // The blank record past the end is no row: SKIP(0) read a record
    // exactly when it stood within the count it knew.
    const st::TWorkArea* area = st::CurrentArea();
    if (area == nullptr || area->Dbf.RecordNumber < 1 ||
        area->Dbf.RecordNumber > area->Dbf.RecordCount) {
      eof_ = true;
      return kPrimitiveEof;
    }
    NativeToBuffer(buffer);
  }
  record_number = st::RecNo();
  return kPrimitiveOk;
}

// For example, a forward step from BOF reads the record the engine stands on, the first after
// GoFirst, without moving, and clears bof_. A forward step at EOF returns EOF without touching the
// engine.
int TTableDataSet::StepRecord(int direction, char* buffer, std::int32_t& record_number,
                              const char* procedure) {
  // The flag of the end the step leaves, and of the end it moves to.
  bool& leaving = direction > 0 ? bof_ : eof_;
  bool& reaching = direction > 0 ? eof_ : bof_;
  const int end_code = direction > 0 ? kPrimitiveEof : kPrimitiveBof;
  auto at_end = [direction] { return direction > 0 ? st::dEOF() : st::dBOF(); };
  if (reaching) return end_code;
  SelectWorkArea(procedure);
  st::Engine().LastError = 0;
  if (leaving) {
    st::SKIP(0);
    leaving = false;
  } else if (!at_end()) {
    st::SKIP(direction);
  }
  if (st::Engine().LastError != 0) return st::Engine().LastError;
  if (at_end()) {
    // Past the last record the engine goes back onto it.
    if (direction > 0 && !st::dBOF()) st::SKIP(-1);
    // From now on, a step in the same direction stops at once.
    reaching = true;
    return end_code;
  }
  NativeToBuffer(buffer);
  record_number = st::RecNo();
  return kPrimitiveOk;
}

int TTableDataSet::PrimitiveGetNextRecord(char* buffer, std::int32_t& record_number) {
  return StepRecord(1, buffer, record_number, "PrimitiveGetNextRecord");
}

int TTableDataSet::PrimitiveGetPriorRecord(char* buffer, std::int32_t& record_number) {
  return StepRecord(-1, buffer, record_number, "PrimitiveGetPriorRecord");
}

int TTableDataSet::PrimitiveGoToRecord(std::int32_t record_number) {
  // SelectOwnArea, because GO replaces any pending move to the last record. A record that cannot
  // be reached leaves the dataset at its end.
  SelectOwnArea("SafeGo");
  at_end_pending_ = false;
  if (st::TryGo(record_number)) {
    bof_ = eof_ = false;
    return kPrimitiveOk;
  }
  return PrimitiveSetToEnd();
}

int TTableDataSet::PrimitiveGoToBookmark(const zl::data::TBookmark& bookmark) {
  // The bookmark holds the record number as an int32.
  return PrimitiveGoToRecord(zl::data::BookmarkToInt32(bookmark));
}

int TTableDataSet::PrimitiveSetToBookmark(char* bookmark) {
  // Not live: every bookmark names record 1, the snapshot.
  std::int32_t number = 1;
  if (IsLive()) {
    SelectWorkArea("PrimitiveSetToBookmark");
    number = st::RecNo();
  }
  const zl::data::TBookmark value = zl::data::BookmarkFromInt32(number);
  std::memcpy(bookmark, value.data(), value.size());
  return kPrimitiveOk;
}

int TTableDataSet::PrimitiveCompareBookmarks(const zl::data::TBookmark& bookmark1,
                                             const zl::data::TBookmark& bookmark2, int& result) {
  const std::int32_t a = zl::data::BookmarkToInt32(bookmark1);
  const std::int32_t b = zl::data::BookmarkToInt32(bookmark2);
  result = a < b ? -1 : (a > b ? 1 : 0);
  return kPrimitiveOk;
}

TGetResult TTableDataSet::GetRecord(char* buffer, TGetMode mode, bool check) {
  // Not live: the row comes from the snapshot, without reaching the engine.
  if (!IsLive()) {
    NativeToBuffer(buffer);
    return TGetResult::grOK;
  }
  return TPrimitiveDataSet::GetRecord(buffer, mode, check);
}

// --- Writing primitives ---

int TTableDataSet::PrimitiveInitRecord(char*) {
  SelectOwnArea("PrimitiveInitRecord");
  // The engine's record is cleared; the buffer argument is not used.
  st::ClearRecord();
  return kPrimitiveOk;
}

int TTableDataSet::PrimitiveAppendRecord(char* buffer) {
  // The append puts the engine on the new record: a move to the last record
  // still pending is needed only when the append fails.
  const bool move_pending = std::exchange(at_end_pending_, false);
  // A new record is never marked deleted.
  buffer[0] = 0;
  BufferToNative(buffer);
  const int code = s_AppendWithLock();
  if (code == kPrimitiveOk) {
    bof_ = eof_ = false;
    // Lets the next PrimitiveGetRecord skip rereading this record. Any other engine access clears
    // it first.
    written_record_ = st::RecNo();
  } else if (move_pending) {
    // GoLast and BufferToNative may record errors of their own, so the append's error state is
    // saved and put back.
    st::TEngineState& e = st::Engine();
    const std::uint16_t last_error = e.LastError;
    const std::uint16_t pending_error = e.PendingError;
    const std::string context = e.ErrorContext;
    SelectOwnArea("PrimitiveAppendRecord");
    st::GoLast();
    BufferToNative(buffer);
    e.LastError = last_error;
    e.PendingError = pending_error;
    e.ErrorContext = context;
  }
  return code;
}

int TTableDataSet::RecordGone(std::string_view procedure) {
  // The error is recorded with engine handling off; the caller gets the dataset's gone code.
  const bool errors_on = st::SetErrorsOn(false);
  st::SetError(st::kErrRecordDeletedElsewhere, Name() + " [" + std::string(procedure) + "]");
  st::SetErrorsOn(errors_on);
  return kPrimitiveRecordGone;
}

int TTableDataSet::PrimitiveDeleteRecord() {
  // A dataset that hides deleted records changes none: a deleted active
  // record is one that another user deleted after the row was read.
  if (hide_deleted_ && ActiveRecordDeleted()) return RecordGone("PrimitiveDeleteRecord");
  const int code = s_DeleteWithLock();
  // The engine's code maps to the dataset's gone code; other codes pass through.
  if (code == st::kErrRecordDeletedElsewhere) return kPrimitiveRecordGone;
  // Deleting the last visible record leaves both ends set.
  if (code == kPrimitiveOk && IsEmptyTable()) bof_ = eof_ = true;
  return code;
}

int TTableDataSet::PrimitivePostRecord(char* buffer) {
  if (bof_) return kPrimitiveBof;
  if (eof_) return kPrimitiveEof;
  // buffer[0] is the deleted flag the row was read with.
  if (hide_deleted_ && buffer[0] != 0) return RecordGone("PrimitivePostRecord");
  BufferToNative(buffer);
  const int code = s_ReplaceWithLock();
  return code == st::kErrRecordDeletedElsewhere ? kPrimitiveRecordGone : code;
}

void TTableDataSet::InternalCancel() {
  // Cancel zeroes the active buffer.
  std::memset(ActiveBuffer(), 0, static_cast<std::size_t>(RecordBufferSize()));
}

// --- Field data ---

int TTableDataSet::PrimitiveGetFieldData(TField& field, char* record, bool& is_blank, void* dest) {
  const int n = field.FieldNo();
  // The slot is filled first, in case the row was loaded lazily.
  FillSlot(record, n);
  const int at = slot_offsets_[static_cast<std::size_t>(n - 1)];
  const int size = field.DataSize();
  // dest is zeroed first, so a blank value leaves zeros behind.
  if (dest != nullptr) std::memset(dest, 0, static_cast<std::size_t>(size));
  is_blank = true;
  if (at < 0) return kPrimitiveOk;
  const char* slot = record + at;
  switch (field.DataType()) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
      const double value = GetDouble(slot);
      // 0 is "no date", which reads as blank.
      if (value == 0.0) return kPrimitiveOk;
      const zl::data::TTimeStamp stamp = zl::data::DateTimeToTimeStamp(value);
      if (dest != nullptr) {
        // Date gives the day number, Time the milliseconds of the day, and DateTime the whole
        // stamp in milliseconds as a double.
        if (field.DataType() == TFieldType::ftDate) {
          PutInt32(static_cast<char*>(dest), stamp.Date);
        } else if (field.DataType() == TFieldType::ftTime) {
          PutInt32(static_cast<char*>(dest), stamp.Time);
        } else {
          PutDouble(static_cast<char*>(dest), zl::data::TimeStampToMSecs(stamp));
        }
      }
      break;
    }
    case TFieldType::ftString:
      if (dest != nullptr) {
        // The text without its trailing blanks (every byte up to ' '); runs
        // of spaces, the usual padding, go eight at a time.
        std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(slot[0]),
                                                   static_cast<std::size_t>(size - 1));
        static constexpr char kSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        while (length >= 8 && std::memcmp(slot + length - 7, kSpaces, 8) == 0) length -= 8;
        while (length > 0 && static_cast<std::uint8_t>(slot[length]) <= ' ') --length;
        std::memcpy(dest, slot + 1, length);
      }
      break;
    case TFieldType::ftMemo:
      // A memo without a block has no value.
      if (GetInt32(slot) == 0) return kPrimitiveOk;
      break;
    default:
      // Other types are copied byte for byte at the field's data size.
      if (dest != nullptr) std::memcpy(dest, slot, static_cast<std::size_t>(size));
      break;
  }
  is_blank = false;
  return kPrimitiveOk;
}

int TTableDataSet::PrimitiveSetFieldData(TField& field, char* record, const void* source) {
  const int n = field.FieldNo();
  const int at = slot_offsets_[static_cast<std::size_t>(n - 1)];
  if (at < 0) return kPrimitiveOk;
  const int slot_size = SlotSize(field_props_->Item(n));
  char* slot = record + at;
  if (source == nullptr) {
    // A null source zeroes the slot: empty text, no date, no memo block.
    std::memset(slot, 0, static_cast<std::size_t>(slot_size));
  } else {
    const char* in = static_cast<const char*>(source);
    switch (field.DataType()) {
      case TFieldType::ftDate:
        // A date is a day number at time 0; a time is milliseconds on the day of kDateDelta.
        PutDouble(slot, zl::data::TimeStampToDateTime({0, GetInt32(in)}));
        break;
      case TFieldType::ftTime:
        PutDouble(slot, zl::data::TimeStampToDateTime({GetInt32(in), zl::data::kDateDelta}));
        break;
      case TFieldType::ftDateTime:
        PutDouble(slot, zl::data::TimeStampToDateTime(zl::data::MSecsToTimeStamp(GetDouble(in))));
        break;
      case TFieldType::ftString: {
        // Text is cut to the slot: C(5) has a 6-byte slot, so "ABCDEFG" is stored as "ABCDE" with
        // length 5.
        const std::size_t length = strnlen(in, static_cast<std::size_t>(slot_size - 1));
        std::memset(slot, 0, static_cast<std::size_t>(slot_size));
        slot[0] = static_cast<char>(length);
        std::memcpy(slot + 1, in, length);
        break;
      }
      default:
        std::memcpy(slot, in, static_cast<std::size_t>(std::min(slot_size, field.DataSize())));
        break;
    }
  }
  // Marked filled, so a pending lazy conversion cannot overwrite the new value.
  record[ExtraOffset() + kFilledFlags + n - 1] = 1;
  // Only the active buffer is written through to the engine's native record, and only field n.
  if (record == ActiveBuffer()) BufferToNative(record, n);
  return kPrimitiveOk;
}

// --- Searching ---

bool TTableDataSet::PrimitiveLocate(std::string_view key_fields,
                                    const std::vector<Variant>& key_values,
                                    zl::data::TLocateOptions options) {
  SelectWorkArea("PrimitiveLocate");
  const bool found =
      st::LocateFields(key_fields, key_values, options.CaseInsensitive, true, !options.PartialKey);
  // Only a match takes the dataset off its ends.
  if (found) bof_ = eof_ = false;
  return found;
}

bool TTableDataSet::PrimitiveLookup(std::string_view key_fields,
                                    const std::vector<Variant>& key_values,
                                    std::string_view result_fields, std::vector<Variant>& result) {
  result.clear();
  SelectWorkArea("PrimitiveLookup");
  // A match moves the engine, so the record number is kept to return to it afterwards. The row is
  // built in TempBuffer, leaving the active buffer as it was.
  const std::int32_t remembered = st::RecNo();
  if (!st::LocateFields(key_fields, key_values, false, true, true)) return false;
  char* buffer = TempBuffer();
  NativeToBuffer(buffer);
  GetCalcFields(buffer);
  const std::vector<TField*> fields = GetFieldList(result_fields);
  WithCalcBuffer(buffer, [&] {
    for (TField* field : fields) result.push_back(field->AsVariant());
  });
  PrimitiveGoToRecord(remembered);
  return true;
}

}  // namespace zl::dataset
