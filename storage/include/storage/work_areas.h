// Work areas and the engine's table commands: 33 numbered work areas, each
// holding at most one open table with its record buffers, alias, locks,
// filter and index state; navigation, appends and edits on the current area;
// table locking between processes; sequential record search and direct field
// access (Peek, Poke).
//
// Every command acts on the current work area (Engine().CurrentArea) and,
// apart from Select, CurrentWorkArea and USE, first checks that it holds a
// table (error 215). Failures are recorded in Engine().LastError.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/variant.h"
#include "storage/dbf_file.h"
#include "storage/drivers.h"

namespace zl::storage {

// Work areas that commands can select (1..33).
inline constexpr int kMaxWorkAreas = 33;
// All slots, including 34 and 35 which only the shutdown closes.
inline constexpr int kWorkAreaSlots = 35;
// Longest alias.
inline constexpr size_t kMaxAliasLength = 64;

// Lock modes of a work area.
enum TLockMode : uint8_t {
  lmNone = 0,    // no lock held
  lmAppend = 2,  // the append lock is held
  lmRecord = 3,  // one or more record locks are held
};

// A record filter or WHILE scope given by the dataset layer.
using TBoolProc = std::function<bool()>;
// Called after every movement of a work area (relations between areas).
using TRelationHook = void (*)();

// The scan scope of a work area (BeginScan ... EndScan) and the batch of
// moves its index reader entry is held across.
struct TScanScope {
  // The state of the walk of a scan (StartScanWalk ... EndScanWalk).
  enum Walk : uint8_t { kNoWalk, kFirst, kWalking, kPastEnd };
  int Depth = 0;  // BeginScan calls not yet ended
  Walk WalkState = kNoWalk;
  bool WalkInRecordOrder = false;  // the walk reads the records by number
  bool NativeOnDemand = false;     // records read leave the native record to SettleNative
  bool ReaderHeld = false;         // the batch holds a reader entry of the shared index
  int InMove = 0;                  // moves of the area running inside the batch
  int BatchMoves = 0;              // moves made inside the batch
  int64_t BatchStartNs = 0;        // when the batch entered (steady clock)
};

// One open table in a work area. Not copyable.
struct TWorkArea {
  TDbfFile Dbf;                               // the table file block
  bool HideDeleted = false;                   // deleted records are skipped (SetIgnoreDel)
  uint8_t* Native = nullptr;                  // the native record (the caller's or Owned)
  size_t NativeSize = 0;                      // its size in bytes
  std::unique_ptr<uint8_t[]> OwnedNative;     // set when USE allocated it
  std::vector<size_t> NativeOffsets;          // offset of each field in Native
  TBoolProc FilterProc;                       // record filter of the dataset layer
  TCompiledExpression* FilterExpr = nullptr;  // filter in the expression language
  TRelationHook RelationHook = nullptr;
  std::string Alias;  // upper case, unique among the open areas
  TBoolProc WhileProc;
  TCompiledExpression* WhileExpr = nullptr;
  uint8_t LockMode = lmNone;
  std::list<int32_t> RecordLocks;  // locked record numbers, newest first
  // The record count was taken from the file size while the area held the
  // append lock, which it has held since: no other handle can have
  // appended, so the count needs no new look until the lock goes.
  bool CountUnderAppendLock = false;
  std::vector<uint8_t> Swap;  // copy of the native record (Replace)
  bool Exclusive = false;     // opened EXCLUSIVE or re-opened exclusively
  bool MemoOpen = false;      // the memo unit opened the table's memo file
  TScanScope Scan;
  // The native record holds only the deleted flag of the record in the raw
  // buffer: a scan that converts on demand read it (see BeginScan), and
  // SettleNative converts the rest before anything reads it.
  bool NativeStale = false;

  TWorkArea() = default;
  TWorkArea(const TWorkArea&) = delete;
  TWorkArea& operator=(const TWorkArea&) = delete;
};

// The process-wide state of the work-area unit: the work-area slots and the
// search state of LOCATE and CONTINUE.
struct TWorkAreaState {
  // Slots 1..35 (index 0 unused); nullptr for an empty area.
  std::array<std::unique_ptr<TWorkArea>, kWorkAreaSlots + 1> Areas;

  // Scan batches holding a reader entry of a shared index (see BeginScan).
  int HeldScanBatches = 0;

  // Search state (one search at a time for the whole engine).
  bool SearchCaseSensitive = true;
  bool SearchExact = false;
  bool SearchContained = false;
  uint8_t SearchField = 0;  // field of the last successful LOCATE; 0: no CONTINUE
  std::string SearchText;
};

// The one state object of the unit.
TWorkAreaState& WorkAreaState();
// Start-up of the unit: closes every open area, empties all slots and the
// memo driver table, sets SharedOpenMode to 66 and registers the shutdown
// routine with the engine. Call it after ResetEngine (tests do).
void ResetWorkAreas();
// Closes areas 34 and 35, then all areas; the engine's halt path calls it.
void ShutdownWorkAreas();

// ---- Areas ----

// Work area n (1..35), or nullptr when it is empty or out of range.
TWorkArea* WorkArea(int n);
// The current work area, or nullptr when it is empty.
TWorkArea* CurrentArea();
// Number of the open area (1..33) with this alias (compared in upper
// case), 0 when none.
int FindAlias(std::string_view alias);

// Makes area n current: 1..33; 0 selects the lowest empty area.
void Select(int n);
// The current area's number.
uint8_t CurrentWorkArea();
// Opens a table in the current area: "name [EXCLUSIVE] [ALIAS name]". With
// no buffer and size 0 the engine allocates the native record itself;
// otherwise size must equal NativeRecordSize of the table. True on success.
bool USE(std::string_view command, uint8_t* buffer = nullptr, size_t size = 0);
// Closes the table of the current area.
void Close();
// Closes areas 1..33 and makes area 1 current.
void CloseAll();
// Alias of the current area (empty when none).
std::string Alias();

// ---- Fields (n from 1) ----

char FieldType(int n);
// Stored length; a date field reports its native text length (8, or 10
// with Century).
int FieldLen(int n);
int FieldDec(int n);
// Name of field n.
std::string Field(int n);
// Number of the first field with this name (cut to 10 characters, trimmed,
// upper-cased); 0 when none.
int FieldNo(std::string_view name);
int FieldCount();
// Address of field n in the native record (n = 0: the record itself),
// settled first (see SettleNative).
uint8_t* FieldAddress(int n);
// Converts the fields of the record in the raw buffer into the native
// record when a scan left them there (NativeStale); code that reads or
// writes the native record other than through FieldAddress calls it first.
void SettleNative(TWorkArea& area);
// The same for the current area.
void SettleNative();
// Record length of the table.
int RecSize();
// Blanks the raw record and zeroes the native record.
void ClearRecord();

// ---- Navigation ----

void GoTop();
void GoBottom();
void SKIP(int32_t n = 1);
void GO(int32_t n);
int32_t RecCount();
int32_t RecNo();
bool dEOF();
bool dBOF();
// Positioning for the index unit: no visibility test, index or relation.
void Dbf4RawGo(int32_t n);
// Dataset-level first and last visible record (respecting a WHILE scope).
void GoFirst();
void GoLast();
// GO only when 1 <= n <= RecCount.
bool TryGo(int32_t n);
// Moves off a record that fails the visibility or WHILE test; true when it
// moved.
bool SkipIfHidden();

// ---- Scan scope ----

// Moves of a batch after which the reader entry of a scan is left, so that
// writers of other processes get in; and the time after which it is left
// at the next move whatever the count.
inline constexpr int kScanBatchMoves = 256;
inline constexpr int64_t kScanBatchNs = 1000000;

// A scan scope on the current area (nested; EndScan ends the outermost):
// the caller walks the table once, front to back, and reads it without
// writing it; a statement's main scan opens one, never a grid or an editor.
// Inside it, on a shared table:
// - records read in order are read ahead in blocks (see ScanReads in
//   dbf_file.h for what stays current);
// - with an index order, the index's reader entry of the shared index is
//   made once for a batch of moves (kScanBatchMoves, or kScanBatchNs)
//   instead of at every move. Between batches the semaphore record is read
//   again, and with it the change counter: a change made by another
//   process in between is seen at the next move, as before. A writer of
//   another process waits for the batch, as it waited for one move before;
//   a writer of this process ends every batch first (EndScanBatches).
// A process killed inside a batch leaves its reader count behind as one
// killed inside a move did: it holds the liveness byte no longer, and the
// next writer or reader takes the index over.
// With `nativeOnDemand` (given by the outermost call) a record read during
// the scan fills the native record with its deleted flag alone, for a
// caller that converts the fields it reads from the raw buffer itself:
// whatever else reads the native record converts it first (SettleNative),
// and so does EndScan.
void BeginScan(bool nativeOnDemand = false);
void EndScan();
// ---- The walk of a scan ----

// Starts the walk of the current area's scan scope, which its caller makes
// with ScanWalkNext instead of GoTop and SKIP: the same records in the same
// order, without what SKIP does for other callers (a relation hook, a WHILE
// scope, keeping the controlling tag's current key at every move). False
// when the area has a filter, a WHILE scope or a relation hook, or no scan
// scope: the caller then walks with GoTop and SKIP. With `anyOrder` (a
// caller to whom the order of the records does not matter) the walk takes
// them by record number when the active order shows every record: the
// same records, without the index.
bool StartScanWalk(bool anyOrder);
// The next visible record of the walk (the first at the first call), read
// into the buffers; false past the last, the area then standing past its
// last record as SKIP leaves it, or after an error (recorded).
bool ScanWalkNext();
// Ends the walk: the controlling tag is put on the area's record (past the
// end when the walk went past the last record) and keeps its key, as SKIP
// leaves them.
void EndScanWalk();

// Leaves the current area's batch between two moves, before its caller
// runs code that may wait (on a user, on another process): the next move
// enters again.
void YieldScan();
// Leaves the reader entry of every batch this process holds, but that of
// a move running now; the next move of each scan enters again. A writer
// of the index calls it before it waits for the readers to leave.
void EndScanBatches();

// ---- Changes ----

void Append();
// Replace and DeleteRec write nothing, with error kErrRecordDeletedElsewhere,
// when another process deleted the current record after this area read it.
void Replace();
void DeleteRec();
void RecallRec();
void SetIgnoreDel(bool on);

// ---- Filters, scope, relation ----

// The record filter and WHILE scope of the dataset layer (empty: none).
void SetFilterProc(TBoolProc filter);
void SetWhileProc(TBoolProc scope);
// Filter and WHILE expressions in the expression language, compiled through
// the parser driver; an empty text removes them. False when the expression
// engine is absent (error 220) or the text does not compile.
bool SetFilterExpression(std::string_view text);
bool SetWhileExpression(std::string_view text);
// True when a WHILE scope is set.
bool IsWhileOn();
// Visibility of the current record: hide-deleted, then the filter.
bool RecordVisible();
// Sets the relation hook; returns the previous one and runs a new one.
TRelationHook SetRelationHook(TRelationHook hook);

// ---- Header flags and index state ----

// Production-index flag (header byte 28) of the current table.
bool GetMdxFlag();
void SetMdxFlag(bool on);

// ---- Locking ----

// Locks (unlock false) or unlocks a byte range; 0 or the platform code.
uint16_t LockOp(bool unlock, zl::os::File& file, uint64_t offset, uint64_t length);
// Locks a range with the configured retries and waits.
bool LockRange(zl::os::File& file, uint64_t offset, uint64_t length);
// Append lock of the current area.
bool ALock();
// Lock of the current record.
bool RLock();
// True when record n is in the area's record-lock list.
bool IsLocked(int32_t n);
// Releases record n (>= 1), the oldest (-1), the newest (-2) or all (-3).
bool UnlockRec(int32_t n);
// Releases every lock of the area.
void Unlock();
// The index semaphore byte at LockBase of the table file.
bool LockSemaphoreByte();
void UnlockSemaphoreByte();
// Re-opens the current table exclusively (true) or shared (false); 0 or a
// platform code (5 for an area opened EXCLUSIVE by USE).
int ReopenExclusive(bool exclusive);

// ---- Record search, Peek and Poke ----

// Field number of a LOCATE command "FIELD [NOCASE] [EXACT] [CONTAINED]",
// setting the search switches; 0 on error.
int ParseLocateField(std::string_view command);
// LOCATE command with its search text: searches from record 1.
void LOCATE(std::string_view command, std::string_view text);
// The scan from record `start` on field `field`.
void LocateFrom(int32_t start, int field, bool newSearch);
// Searches on from the record after the current one.
void Continue();
// First visible record whose field equals the value; true when found.
bool LocateValue(std::string_view fieldName, const zl::data::Variant& value, bool caseInsensitive,
                 int32_t start, bool exact);
// First record on which every field (names joined by ";") equals its value.
bool LocateFields(std::string_view fieldNames, const std::vector<zl::data::Variant>& values,
                  bool caseInsensitive, bool stayOnMatch, bool exact);
// Stored text of field n (0: the delete flag) of record r.
std::string Peek(int n, int32_t r);
// Writes text into field n of record r in the file.
void Poke(std::string_view text, int n, int32_t r);

}  // namespace zl::storage
