// TTableDataSet: the table dataset on the work areas of the storage engine. Each
// dataset owns one work area, makes it current before every engine call and
// converts between the engine's native record and its own record buffer.
// Also here: the field list of an open table (TDbfFieldProps), the field
// classes of the table, table creation from text field definitions, the
// engine switches the application sets, and the engine's start-up.
//
// Record data of the dataset (the first part of the record buffer): the
// deleted-flag byte, then per named field in table order:
//   C  ftString, size = length   length + 1 bytes: length byte, characters
//   D  ftDate                    8 bytes: TDateTime (double), 0 = blank
//   N/F with decimals ftFloat    8 bytes: double
//   N/F without       ftInteger  4 bytes: 32-bit integer
//   L  ftBoolean                 2 bytes: the Boolean in the first byte
//   M  ftMemo                    4 bytes: memo block number
// Fields of any other type get an ftUnknown definition and no slot.
// At the end of the record buffer (its extra part, see primitive_dataset.h): a byte
// that marks a buffer whose slots are filled on their first read, one byte
// per field telling that its slot is filled, and the record as the table
// stores it (its raw bytes), which those slots are filled from. A scan's
// moves fill only the deleted flag and the raw bytes (see BeginScan); any
// other buffer is filled whole and marked so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/primitive_dataset.h"
#include "platform/data/fields.h"
#include "platform/data/format_settings.h"
#include "platform/data/strings.h"
#include "storage/dbf_file.h"

namespace zl::dataset {

// ---- Process-wide state of the unit ---------------------------------------------------------

// State of the dataset units.
struct TDatasetUnitState {
  // Warning mode: warnings are shown in a message box only while it is 2.
  std::uint8_t WarningMode = 2;
};

// The one state object of the units.
TDatasetUnitState& DatasetUnit();
// Restores the start-up values (tests).
void ResetDatasetUnit();

// Sets the warning mode when `mode` is not 0; returns the former mode.
std::uint8_t SetWarningMode(std::uint8_t mode);
// Shows a warning in a message box when the warning mode is 2.
void ShowWarning(const std::string& text);

// Sets the engine's ErrorsOn switch off and returns its former value; from
// then on engine failures only set LastError.
bool DisableEngineErrorHandling();

// Copies the system's number separators, century setting and date order
// into the storage engine (from the given settings, or the process's).
void ApplySystemSettingsToEngine(const zl::data::TFormatSettings& settings);
void ApplySystemSettingsToEngine();

// Starts the storage engine: restores its settings (date format of the
// Windows language `lang_id`, 0 for the user's own), empties the work areas,
// installs the memo, expression and index units' procedure tables, and copies
// the system's date and number settings in. The application calls it once
// before any table is opened; tests call it before each test.
void StartStorageEngine(std::uint16_t lang_id = 0);

// ---- Field list of an open table ---------------------------------------------------------------

// One field of the table: name, type letter, length, decimals and its
// offset in the native record.
struct TNativeField {
  std::string Name;
  char Type = 'C';
  std::uint16_t Length = 0;
  std::uint16_t Decimals = 0;
  std::uint16_t Offset = 0;
};

// The fields of the table open in a work area and the native record they
// live in: the work area's own buffer for a live dataset, else a copy.
class TDbfFieldProps {
 public:
  // Reads the fields of the current work area; with `copy` the native
  // record is copied and owned.
  explicit TDbfFieldProps(bool copy);
  TDbfFieldProps(const TDbfFieldProps&) = delete;
  TDbfFieldProps& operator=(const TDbfFieldProps&) = delete;

  int Count() const { return static_cast<int>(fields_.size()); }
  // Field n (1-based).
  const TNativeField& Item(int n) const { return fields_[static_cast<std::size_t>(n - 1)]; }
  const std::string& Name(int n) const { return Item(n).Name; }
  char Type(int n) const { return Item(n).Type; }
  int Length(int n) const { return Item(n).Length; }
  int Decimals(int n) const { return Item(n).Decimals; }
  int Offset(int n) const { return Item(n).Offset; }
  // Address of field n in the native record; 0 gives the record itself.
  std::uint8_t* FieldPtr(int n) const { return n == 0 ? record_ : record_ + Offset(n); }
  std::uint8_t* Record() const { return record_; }
  // 0 when the record is the work area's own buffer.
  std::uint16_t RecordSize() const { return record_size_; }

 private:
  std::uint8_t* record_ = nullptr;
  std::uint16_t record_size_ = 0;
  std::unique_ptr<std::uint8_t[]> copy_;
  std::vector<TNativeField> fields_;
};

// ---- Field classes -----------------------------------------------------------------------------

// Date field of a table: texts follow the engine's date format.
class TTableDateField : public zl::data::TDateField {
 public:
  void SetAsString(const std::string& value) override;

 protected:
  std::string GetText(bool display_text) const override;
};

// Float and integer fields that accept the DBF length (0 to 20) as size.
class TTableFloatField : public zl::data::TFloatField {
 public:
  void CheckTypeSize(int size) const override;
};
class TTableIntegerField : public zl::data::TIntegerField {
 public:
  void CheckTypeSize(int size) const override;
};

// ---- Table creation
// ------------------------------------------------------------------------------

// Code page of a table's texts.
enum class TTableLanguage : std::uint8_t { tlOem, tlAnsi };

// One corrected field definition: the field check applied to a type letter,
// length and decimals; shows the warning when anything was corrected.
void CheckFieldDefinition(const std::string& name, char& type, int& length, int& decimals);

// Creates the table `file_name` from field definition lines "name, type,
// length, decimals". False (with a warning, or LastError set) when it cannot.
bool CreateTableFromFields(const std::string& file_name, const zl::data::TStringList* lines);

// A text date of the engine's current format as a TDateTime; 0 for a blank
// or invalid date.
zl::data::TDateTime EngineDateToDateTime(std::string_view text);
// A TDateTime as a date text of the engine's current format (the blank date
// for 0).
std::string DateTimeToEngineDate(zl::data::TDateTime value);

// ---- The table dataset
// ------------------------------------------------------------------------------

// Events of the restore operation.
using TDataSetNotifyEvent = zl::data::TDataSetNotifyEvent;

class TTableDataSet : public TPrimitiveDataSet {
 public:
  TTableDataSet();
  ~TTableDataSet() override;

  // Field definitions, one line per field: "name, type, length, decimals".
  zl::data::TStringList& DbfFields() { return dbf_fields_; }
  const std::string& DbfFileName() const { return dbf_file_name_; }
  // Closes the dataset, trims the name, adds the extension "DBF" when it has
  // none and opens the dataset again when it was open (an empty name leaves
  // it closed).
  void SetDbfFileName(std::string name);
  bool ShowProgress() const { return show_progress_; }
  void SetShowProgress(bool on) { show_progress_ = on; }
  TTableLanguage TableLanguage() const { return table_language_; }
  void SetTableLanguage(TTableLanguage language) { table_language_ = language; }
  // Stores the switch; an open dataset applies it and shows its rows again.
  void SetHideDeletedRecs(bool on);
  // True when the dataset was made in a form designer (no live table); the
  // designer wants the engine's errors raised.
  bool Designing() const { return designing_; }
  void SetDesigning(bool on);
  // The work area the dataset owns while open (0 when closed).
  int WorkAreaNumber() const { return work_area_; }
  // The fields of the open table (nullptr when closed).
  const TDbfFieldProps* FieldProps() const { return field_props_.get(); }
  // True when the active record carries the table's deleted flag, as it was
  // last read (a record reached by its bookmark may be one that is hidden).
  bool ActiveRecordDeleted();

  // Makes the dataset's work area current, with the engine on the last
  // record when the dataset last went to its end; `procedure` names the
  // caller in the error raised when the dataset has no work area.
  virtual void SelectWorkArea(std::string_view procedure);
  virtual void DoBeforeRestore();
  virtual void DoAfterRestore();
  // The file-level open (the table component implements it).
  virtual bool OpenTable() = 0;
  // Engine writes under a lock; 0 or the error that stopped them.
  virtual int s_AppendWithLock() = 0;
  virtual int s_DeleteWithLock() = 0;
  virtual int s_RestoreWithLock() = 0;
  virtual int s_ReplaceWithLock() = 0;
  // True when the dataset works on a live table (not designing).
  virtual bool IsLive();

  // Opens (true) or closes the table file of an open, non-live dataset for
  // a direct access.
  void DirectOpenClose(bool open);
  // Creates the table DbfFileName from DbfFields.
  bool CreateTable();

  std::string GetErrorMessage(int code) override;
  bool IsEmptyTable() override;
  // The storage engine's scan scope on the dataset's work area (see
  // zl::storage::BeginScan) while the dataset is open on a live table.
  void BeginScan() override;
  void EndScan() override;
  void YieldScan() override;
  // Inside a scan of a live table without filter, calculated fields or
  // scroll events, a cursor over the engine's walk of the work area (see
  // zl::storage::StartScanWalk): the same rows as First and Next.
  std::unique_ptr<zl::data::TScanCursor> OpenScanCursor(bool any_order) override;

  TDataSetNotifyEvent BeforeRestore, AfterRestore;

 protected:
  // Shows the rows again after a change of what is visible.
  void RefreshAfterVisibilityChange();
  // Copies the dataset buffer into the native record (all fields, or field
  // n only); slots not yet filled are filled first.
  void BufferToNative(char* buffer, int field = 0);
  // Fills a record buffer from the engine's current record: every slot,
  // or, inside a scan, the deleted flag and the raw record, each slot then
  // filled on its first read.
  void NativeToBuffer(char* buffer);
  // Fills slot n of a record buffer from its raw record when a scan left it
  // to its first read.
  void FillSlot(char* record, int n) {
    const char* extra = record + ExtraOffset();
    if (extra[0] != 0 && extra[kFilledFlags + n - 1] == 0) FillSlotFromRaw(record, n);
  }
  // Offset of field n's slot in the record data.
  int SlotOffset(int n) const { return slot_offsets_[static_cast<std::size_t>(n - 1)]; }
  // Records that the active record was deleted by another user (engine
  // error kErrRecordDeletedElsewhere, `procedure` in its context); returns
  // kPrimitiveRecordGone.
  int RecordGone(std::string_view procedure);

  int PrimitiveSetToBegin() override;
  int PrimitiveSetToEnd() override;
  int PrimitiveOpen() override;
  int PrimitiveClose() override;
  int PrimitiveGetRecordCount() override;
  int PrimitiveForceReread() override;
  int PrimitiveAppendRecord(char* buffer) override;
  int PrimitiveInsertRecord(char* buffer) override { return PrimitiveAppendRecord(buffer); }
  int PrimitiveDeleteRecord() override;
  int PrimitiveInitRecord(char* buffer) override;
  int PrimitivePostRecord(char* buffer) override;
  std::uint16_t PrimitiveGetRecordBufferSize() override;
  int PrimitiveGetRecordExtraSize() override;
  int PrimitiveGetRecord(char* buffer, std::int32_t& record_number) override;
  int PrimitiveGetNextRecord(char* buffer, std::int32_t& record_number) override;
  int PrimitiveGetPriorRecord(char* buffer, std::int32_t& record_number) override;
  int PrimitiveGetFieldData(zl::data::TField& field, char* record, bool& is_blank,
                            void* dest) override;
  int PrimitiveSetFieldData(zl::data::TField& field, char* record, const void* source) override;
  int PrimitiveGoToRecord(std::int32_t record_number) override;
  bool PrimitiveLocate(std::string_view key_fields,
                       const std::vector<zl::data::Variant>& key_values,
                       zl::data::TLocateOptions options) override;
  bool PrimitiveLookup(std::string_view key_fields,
                       const std::vector<zl::data::Variant>& key_values,
                       std::string_view result_fields,
                       std::vector<zl::data::Variant>& result) override;
  std::uint16_t PrimitiveGetBookmarkSize() override { return 4; }
  int PrimitiveGoToBookmark(const zl::data::TBookmark& bookmark) override;
  int PrimitiveSetToBookmark(char* bookmark) override;
  int PrimitiveCompareBookmarks(const zl::data::TBookmark& bookmark1,
                                const zl::data::TBookmark& bookmark2, int& result) override;

  zl::data::TGetResult GetRecord(char* buffer, zl::data::TGetMode mode, bool check) override;
  void InternalCancel() override;
  void InternalInitFieldDefs() override;
  zl::data::TFieldClass GetFieldClass(zl::data::TFieldType type) override;

 private:
  class TableScanCursor;
  friend class TableScanCursor;

  // Next (direction 1) or prior (-1) record into buffer.
  int StepRecord(int direction, char* buffer, std::int32_t& record_number, const char* procedure);
  // The open step: true when the table opened.
  bool OpenStep();
  // DbfFields rewritten from the open table (designing).
  void RefreshDbfFields();
  // Makes the work area current (the selection of SelectWorkArea alone).
  void SelectOwnArea(std::string_view procedure);
  // Puts the engine on the last record when PrimitiveSetToEnd left that to do.
  void SettleAtEnd();
  // Converts field n of the buffer's raw record into its slot, as the
  // native record and NativeToBuffer would, and marks it filled.
  void FillSlotFromRaw(char* record, int n);
  // Fills every slot of a buffer left to its first reads.
  void FillAllSlots(char* record);

  std::uint8_t work_area_ = 0;
  std::uint16_t record_data_size_ = 0;
  bool designing_ = false;
  bool bof_ = false;
  bool eof_ = false;
  // PrimitiveSetToEnd happened and the engine is not yet on the last record.
  bool at_end_pending_ = false;
  // The record an append just wrote, which the engine's buffers hold as
  // written, while no other call has reached the engine since (0: none):
  // the read-back of the post that follows takes it from there.
  std::int32_t written_record_ = 0;
  zl::data::TStringList dbf_fields_;
  std::string dbf_file_name_;
  bool show_progress_ = true;
  std::unique_ptr<TDbfFieldProps> field_props_;
  TTableLanguage table_language_ = TTableLanguage::tlOem;
  bool hide_deleted_ = false;
  std::vector<int> slot_offsets_;
  // BeginScan calls not yet ended, and whether the outermost opened the
  // engine's scan scope (whose moves then leave slots to their first read).
  int scan_depth_ = 0;
  bool scan_opened_ = false;
  // The extra part of a record buffer (see the head of the file): the
  // marker at 0, the filled flags from kFilledFlags, the raw record after
  // them; and the table's fields as stored.
  static constexpr int kFilledFlags = 1;
  int RawOffset() const { return kFilledFlags + (field_props_ ? field_props_->Count() : 0); }
  std::vector<zl::storage::TFieldDescriptor> stored_fields_;
  std::uint16_t stored_length_ = 0;
};

}  // namespace zl::dataset
