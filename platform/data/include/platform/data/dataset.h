// TDataSet, the class library's dataset: states, navigation, editing,
// bookmarks, locate, filters, events and observers, built on a record-buffer
// protocol that each dataset (the table, the query, the in-memory dataset)
// implements.
//
// The dataset keeps one active record buffer, the row the cursor stands on.
// Each move asks the implementation for a record relative to the row its own
// cursor stands on (GetRecord current/next/prior); before a relative move the
// implementation's cursor is put back on the active row (InternalSetToRecord)
// when anything may have moved it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/exceptions.h"
#include "platform/data/fields.h"
#include "platform/data/streams.h"
#include "platform/data/variant.h"

namespace zl::data {

class TDataSource;

// The states of a dataset.
enum class TDataSetState : std::uint8_t {
  dsInactive,      // closed
  dsBrowse,        // open, moving between rows
  dsEdit,          // the active row is being changed
  dsInsert,        // a new row is being made
  dsSetKey,        // search keys are being set
  dsCalcFields,    // OnCalcFields is running on a record buffer
  dsFilter,        // OnFilterRecord (or a locate scan) is reading a buffer
  dsNewValue,      // new values are being read or written
  dsBlockRead,     // rows are read in a block without events
  dsInternalCalc,  // internally calculated fields are being computed
};

// Which record GetRecord reads, relative to the implementation's cursor.
enum class TGetMode : std::uint8_t { gmCurrent, gmNext, gmPrior };
// What GetRecord found.
enum class TGetResult : std::uint8_t { grOK, grBOF, grEOF, grError };
// Where a record buffer stands: on a row, before the first, after the last,
// or a new row not yet posted.
enum class TBookmarkFlag : std::uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
// What an error event decides: raise the error, end silently, or try again.
enum class TDataAction : std::uint8_t { daFail, daAbort, daRetry };

// What a dataset tells its observers.
enum class TDataEvent : std::uint8_t {
  deFieldChange,      // a field of the active record changed (field given)
  deRecordChange,     // the active record changed as a whole
  deDataSetChange,    // the rows changed (open, refresh, insert, delete)
  deDataSetScroll,    // the cursor moved
  deLayoutChange,     // the fields changed
  deUpdateRecord,     // UpdateRecord: observers write their pending edits
  deUpdateState,      // the state changed
  deCheckBrowseMode,  // the dataset is about to leave an edit state
};

// Options of Locate.
struct TLocateOptions {
  bool CaseInsensitive = false;  // texts compared ignoring case
  bool PartialKey = false;       // a text matches when it starts with the key
};

// How Resync re-reads the rows: Exact raises when the current record is
// gone instead of moving to a neighbour; Center is kept for implementations
// that read several rows around the cursor.
struct TResyncMode {
  bool Exact = false;
  bool Center = false;
};

// A bookmark: the bytes that identify a row to its dataset (4 bytes for the
// table: its record number). A value: taking one allocates nothing to free.
// Empty means no bookmark.
using TBookmark = std::string;

// Builds / reads a 4-byte bookmark holding a 32-bit number (little-endian).
TBookmark BookmarkFromInt32(std::int32_t value);
std::int32_t BookmarkToInt32(const TBookmark& bookmark);

// Events.
using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, Exception&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

// The walk of a scan over a dataset's rows (see TDataSet::OpenScanCursor):
// each Next puts the dataset on the next row, whose fields then read as
// the active row's, without what a move through Next does besides (no
// scroll events, observers, filter events or calculated fields: a dataset
// offers a cursor only where it has none of them).
class TScanCursor {
 public:
  virtual ~TScanCursor() = default;
  // Moves to the first row at the first call, then to the next one; false
  // once past the last row. Raises as Next does when the storage fails.
  virtual bool Next() = 0;
};

// An object that follows a dataset: data events (not sent while controls are
// disabled) and the dataset's destruction, after which it must not be used.
class TDataSetObserver {
 public:
  virtual ~TDataSetObserver() = default;
  // A data event; field is given for deFieldChange.
  virtual void DataSetEvent(TDataSet& dataset, TDataEvent event, TField* field);
  // The dataset is being destroyed (only its address may still be compared).
  virtual void DataSetDestroying(TDataSet& dataset);
};

// The dataset. Descendants implement the protocol (protected section) and
// open and close their storage in InternalOpen / InternalClose; a descendant's
// destructor calls CloseOnDestroy(), since closing needs its overrides.
class TDataSet {
 public:
  TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;
  virtual ~TDataSet();

  // Component name: prefixes the dataset's error messages ("name: text").
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // --- Opening and state ---
  // Opens: BeforeOpen, the implementation's open, the cursor on the first
  // row (Bof set), AfterOpen, then AfterScroll when not empty. A failure
  // closes what was opened and raises.
  void Open();
  // Closes: an edit in progress is dropped (InternalCancel, no events),
  // BeforeClose, the implementation's close, AfterClose.
  void Close();
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  TDataSetState State() const { return state_; }
  // True when a field of the active record changed since the last Edit,
  // Insert or Post.
  bool Modified() const { return modified_; }
  // True when the open dataset can be changed (GetCanModify).
  bool CanModify() { return GetCanModify(); }

  // --- Fields ---
  TFields& Fields() { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  // The field of that name ignoring case, nullptr when none.
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  // The same, raising EDatabaseError "Champ '%s' non trouvé".
  TField& FieldByName(std::string_view name) const;
  // The fields named in a list separated by ';' (blanks around names
  // ignored), each raising like FieldByName.
  std::vector<TField*> GetFieldList(std::string_view names) const;
  TFieldDefs& FieldDefs() { return field_defs_; }
  // Reads the field definitions from the storage when not yet done.
  void UpdateFieldDefs();

  // --- Navigation ---
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves by a number of rows; returns how many rows it moved (signed).
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  // True when the open dataset has no row to show.
  bool IsEmpty() const { return !has_record_; }
  // 1-based number of the active row as the implementation counts it.
  int RecNo() { return GetRecNo(); }
  void SetRecNo(int value) { InternalSetRecNo(value); }
  int RecordCount() { return GetRecordCount(); }
  // True when RecNo and RecordCount are exact positions.
  virtual bool IsSequenced() { return true; }

  // --- Scans ---
  // Brackets one walk over the rows from First to the end by a reader that
  // only reads them (a statement's scan; never a grid, an editor or a
  // command on single rows). The implementation may read ahead and keep
  // what it read until EndScan; rows the walk reaches are current as of
  // the walk. Nested: every BeginScan needs its EndScan. By default
  // nothing changes.
  virtual void BeginScan() {}
  virtual void EndScan() {}
  // Inside a scan, before the reader runs code of others between two rows
  // (an event that may wait on the user or on another program): lets go of
  // what the scan holds across moves that others wait for; the next move
  // takes it again. By default nothing changes.
  virtual void YieldScan() {}
  // Inside a scan, a cursor for its walk from the first row to the last, in
  // place of First and Next; nullptr when the dataset offers none (the
  // default), or has something a move must run (filters, calculated
  // fields, scroll events). With `any_order` the reader does not depend on
  // the order of the rows (it only aggregates them without regard to
  // order): the cursor may give the same rows in another order. While the
  // cursor lives nothing else moves the dataset; once it is destroyed the
  // dataset stands as Next past the last row leaves it (on the last row
  // with Eof set; a cursor destroyed earlier leaves it on its row).
  virtual std::unique_ptr<TScanCursor> OpenScanCursor(bool any_order);

  // --- Editing ---
  // Starts a new row before the active one (Insert) or after the last
  // (Append): BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert,
  // AfterScroll.
  void Insert();
  void Append();
  // Starts changing the active row (Insert on an empty dataset): BeforeEdit,
  // AfterEdit.
  void Edit();
  // Writes the new or changed row: BeforePost, the write, AfterPost; the
  // cursor then stands on the written row. A failed write raises and leaves
  // the dataset in its edit state with its data.
  virtual void Post();
  // Drops the new or changed row: BeforeCancel, AfterCancel.
  virtual void Cancel();
  // Deletes the active row (cancels an insert): BeforeDelete, BeforeScroll,
  // AfterDelete, AfterScroll. The cursor lands on the next row, or on the
  // previous one when the last row went.
  void Delete();
  // Posts a changed row and cancels an unchanged one; raises when closed.
  void CheckBrowseMode();
  // Asks observers to write their pending edits; raises "L'ensemble de
  // données n'est pas en mode Edition ou Insertion" outside edit states.
  void UpdateRecord();
  // Re-reads the active row from the storage.
  void Refresh();
  // Re-reads the active row from where the implementation's cursor stands:
  // that row, else the next, else the prior, else the dataset shows empty.
  virtual void Resync(TResyncMode mode);

  // --- Bookmarks ---
  // The active row's bookmark; empty when there is none.
  TBookmark GetBookmark();
  // Moves to a bookmarked row; raises when it is gone.
  void GotoBookmark(const TBookmark& bookmark);
  // True when the bookmark names a row of the dataset.
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // -1, 0 or 1. A missing bookmark sorts after a present one; two missing
  // ones are equal.
  virtual int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2);

  // --- Searching ---
  // Moves to the first row whose key fields ("a;b") equal the key values
  // (one per field); returns false and stays put when none does.
  virtual bool Locate(std::string_view key_fields, const std::vector<Variant>& key_values,
                      TLocateOptions options);
  bool Locate(std::string_view key_field, const Variant& key_value, TLocateOptions options) {
    return Locate(key_field, std::vector<Variant>{key_value}, options);
  }
  // The values of the result fields ("a;b") of the first row whose key fields
  // equal the key values exactly; an empty vector when none does. The cursor
  // does not move.
  virtual std::vector<Variant> Lookup(std::string_view key_fields,
                                      const std::vector<Variant>& key_values,
                                      std::string_view result_fields);
  // One result field: its value, Null when no row matches.
  Variant LookupValue(std::string_view key_fields, const std::vector<Variant>& key_values,
                      std::string_view result_field);
  // Moves to the first / last / next / prior row that the filter accepts.
  virtual bool FindRecord(bool restart, bool go_forward);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }

  // --- Filters ---
  // Filtered: rows are shown only when OnFilterRecord (and the filter text,
  // where the implementation reads one) accepts them. Changing either moves
  // an open dataset to its first row.
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool filtered);
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string filter);

  // --- Master links ---
  // The data source this dataset reads its master's values from (a detail
  // query's); none by default.
  virtual TDataSource* GetDataSource() { return nullptr; }
  // True when following the chain of masters from `source` (its dataset,
  // that dataset's own data source, ...) reaches this dataset.
  bool IsLinkedTo(TDataSource* source);

  // --- Observers and controls ---
  // Stops / resumes data events to observers; nested. Resuming after events
  // were held back sends one deDataSetChange.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ > 0; }
  // Registers an observer for data events and the free notification.
  void AddObserver(TDataSetObserver* observer);
  void RemoveObserver(TDataSetObserver* observer);
  // Sends a data event: a field change marks the row modified, recomputes
  // calculated fields and runs the field's OnChange; observers are told
  // unless controls are disabled or a temporary state is set.
  void DataEvent(TDataEvent event, TField* field = nullptr);

  // --- Protocol entry points that fields call ---
  // Copies the field data of the record buffer that the state selects into
  // buffer (which may be null to test for null); false when null.
  virtual bool GetFieldData(TField& field, void* buffer) = 0;
  // Stores new field data (null clears) in the record buffer that the state
  // selects.
  virtual void SetFieldData(TField& field, const void* buffer) = 0;
  // A stream over a blob field's value of the active record; the default
  // raises. A write stream stores its bytes when it is destroyed.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

  // --- Events (called only when set) ---
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TFilterRecordEvent OnFilterRecord;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

 protected:
  // ===== The record-buffer protocol =====
  // Size in bytes of one record buffer.
  virtual int RecordBufferSize() = 0;
  // Size of the record data part (the class library's RecordSize).
  virtual int GetRecordSize() { return 0; }
  // Reads the current / next / prior record into buffer (filling its data,
  // calculated fields, bookmark and flag bfCurrent). With check set, a
  // failure other than BOF/EOF raises.
  virtual TGetResult GetRecord(char* buffer, TGetMode mode, bool check) = 0;
  // Prepares a blank new record in buffer.
  virtual void InternalInitRecord(char* buffer) = 0;
  // Bookmark part and flag of a buffer.
  virtual TBookmark GetBookmarkData(const char* buffer) = 0;
  virtual void SetBookmarkData(char* buffer, const TBookmark& bookmark) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const char* buffer) = 0;
  virtual void SetBookmarkFlag(char* buffer, TBookmarkFlag flag) = 0;
  // Cursor moves of the implementation: before the first row, after the
  // last, onto a bookmarked row, onto a buffer's row (default: its bookmark).
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual void InternalSetToRecord(const char* buffer);
  // Writes: delete the cursor's row, post the active buffer (edit or insert
  // state; in insert state a buffer flagged bfEOF is appended, any other
  // goes before the row the cursor stood on at Insert).
  virtual void InternalDelete() = 0;
  virtual void InternalPost() = 0;
  // Hooks of Edit (after the cursor is put on the active row), Insert
  // (before the new buffer is made), Cancel of an edit, Refresh.
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  // Opening and closing the storage; InternalOpen ends before the first row.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual bool IsCursorOpen() = 0;
  // Default: InternalOpen / InternalClose.
  virtual void OpenCursor();
  virtual void CloseCursor();
  virtual bool GetCanModify() { return true; }
  // Zeroes the calculated-field area of a buffer (default: nothing).
  virtual void ClearCalcFields(char* buffer);
  // RecNo, RecordCount and setting RecNo; defaults -1, -1, nothing.
  virtual int GetRecNo() { return -1; }
  virtual int GetRecordCount() { return -1; }
  virtual void InternalSetRecNo(int value);
  // The field kind made for a type by default fields (CreateDefaultField).
  virtual TFieldClass GetFieldClass(TFieldType type);
  // Called by SetFiltered / SetFilter before the change is stored; the
  // default accepts every change.
  virtual void FilterChanging(bool filtered, const std::string& filter);
  // Runs BeforeInsert; a dataset that takes no new rows raises here, before
  // any event of Insert or Append has run.
  virtual void DoBeforeInsert();
  virtual void DoOnNewRecord();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();

  // ===== Helpers for implementations =====
  // Raises EDatabaseError with the text, prefixed by the name when set.
  [[noreturn]] void DatabaseError(const std::string& message) const;
  void CheckActive() const;
  void CheckInactive() const;
  // True in the states in which field data may be written: edit, insert,
  // set-key, calculated-field, filter, new-value and internal-calculation.
  static bool IsWriteState(TDataSetState state);
  void CheckCanModify();
  // Changes the state (clears Modified, sends deUpdateState).
  void SetState(TDataSetState state);
  // A state for a short read (calculated fields, filter, lookup); observers
  // are not told while it is set. RestoreState puts the saved one back.
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);

  // The buffers: the active row, the one being calculated, the one being
  // filtered, a scratch buffer for scans.
  char* ActiveBuffer() { return active_.data(); }
  char* TempBuffer() { return temp_.data(); }
  // The buffer that field data is read from and written to in the current
  // state: the active buffer (none in browse state when empty) in the
  // browse, edit, insert, set-key, new-value and block-read states, the
  // calculation buffer in the calculated-field states, the filter buffer in
  // the filter state.
  char* GetActiveRecordBuffer();
  // Fills a buffer as a new row: InternalInitRecord, calculated fields
  // cleared, flag bfInserted.
  void InitRecord(char* buffer);

  // Default fields from the definitions when the dataset had no fields at
  // open; binding gives data fields their FieldNo and calculated fields their
  // offset (raising for a data field without definition or of another type).
  bool DefaultFields() const { return default_fields_; }
  void InitFieldDefs();
  void CreateFields();
  void BindFields(bool binding);
  void DestroyFields();
  // Bytes of the calculated-field area: per calculated field one has-value
  // byte and its data.
  int CalcFieldsSize() const { return calc_fields_size_; }
  // Runs OnCalcFields on a buffer in the calculated-field state.
  void GetCalcFields(char* buffer);
  // Reads / writes a calculated field in a calculated-field area.
  static bool GetCalcFieldData(const char* calc_area, const TField& field, void* dest);
  static void SetCalcFieldData(char* calc_area, const TField& field, const void* data);
  // True when OnFilterRecord accepts the record in buffer (read in the
  // filter state); true without a handler.
  bool FilterRecord(char* buffer);
  // Runs body in the filter state with buffer as the filter buffer, or in
  // the calculated-field state with buffer as the calculation buffer (fields
  // then read that buffer); the former state comes back however body ends.
  void WithFilterBuffer(char* buffer, const std::function<void()>& body);
  void WithCalcBuffer(char* buffer, const std::function<void()>& body);
  // The row-by-row search behind Locate and Lookup: scans from the first row
  // with the buffer given, reading it in the filter state; true when a row
  // matches, the implementation's cursor then standing on it.
  bool LocateRecord(const std::vector<TField*>& fields, const std::vector<Variant>& key_values,
                    TLocateOptions options, char* buffer);
  // The implementation's cursor may have left the active row.
  void CursorPosChanged() { cursor_on_active_ = false; }
  // Puts the implementation's cursor back on the active row when needed.
  void UpdateCursorPos();
  // For the scan cursor of an implementation (see OpenScanCursor): the walk
  // starts as First does (no active row, Bof set); each row the cursor
  // puts in the active buffer is the active row; at its end the dataset
  // stands as Next past the last row leaves it (Eof set, one scroll
  // event).
  void StartScanRows();
  void ScanRowActive();
  void EndScanRows(bool past_last);
  // Runs an operation; an EDatabaseError goes to the error event, which may
  // retry it, end silently or let it raise.
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& event);
  // For descendants' destructors: closes, dropping any error.
  void CloseOnDestroy() noexcept;

 private:
  bool Fetch(TGetMode mode, bool check);
  // Runs body with a temporary state and one of the state buffers (slot)
  // pointing at buffer; both are put back however body ends.
  void RunInTempState(TDataSetState state, char*& slot, char* buffer,
                      const std::function<void()>& body);
  void ReleaseBuffers();
  void ClearActive();
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckRequiredFields();
  static bool KeysMatch(const std::vector<TField*>& fields, const std::vector<Variant>& key_values,
                        TLocateOptions options);
  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }

  std::string name_;
  TFields fields_{this};
  TFieldDefs field_defs_;
  bool field_defs_updated_ = false;
  TDataSetState state_ = TDataSetState::dsInactive;
  bool modified_ = false;
  bool bof_ = false;
  bool eof_ = false;
  bool has_record_ = false;
  bool cursor_on_active_ = false;
  bool default_fields_ = false;
  bool filtered_ = false;
  std::string filter_;
  int calc_fields_size_ = 0;
  int disable_count_ = 0;
  int temp_state_count_ = 0;
  bool events_held_ = false;
  std::vector<char> active_;
  std::vector<char> scratch_;
  std::vector<char> temp_;
  char* calc_buffer_ = nullptr;
  char* filter_buffer_ = nullptr;
  std::vector<TDataSetObserver*> observers_;
};

}  // namespace zl::data
