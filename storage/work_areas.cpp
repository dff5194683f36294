// Work areas and table commands: USE and Close, field queries, navigation
// with the phantom record past the end, visibility (deleted records,
// filters, WHILE), Append, Replace, DeleteRec and RecallRec. The index,
// memo and expression units are reached only through their driver tables.
#include "storage/work_areas.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "storage/dbf_format.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "work_areas_internal.h"

namespace zl::storage {

namespace {

struct TDriverState {
  TIndexDriver Index;
  TParserDriver Parser;
};

TDriverState& Drivers() {
  static TDriverState state;
  return state;
}

using work_areas::CheckArea;
using work_areas::DatabaseName;
using work_areas::ReadRecord;
using work_areas::RefreshCount;
using work_areas::RefreshCountPast;
using work_areas::RunRelation;

// The steady clock in nanoseconds.
int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The current area when its moves enter the shared index in batches: it is
// inside a scan scope and takes locks.
TWorkArea* BatchingArea() {
  TWorkArea* a = CurrentArea();
  if (a == nullptr || a->Scan.Depth == 0 || !work_areas::SharedArea(*a) || !Engine().LockingOn)
    return nullptr;
  return a;
}

// Enters and leaves the index's reader (or writer) semaphore around an
// indexed operation; does nothing without an active index. An entry that
// the index refuses (an error recorded) is not left again, and the
// operation must not go on (see entered()). A reader's move inside a scan
// scope uses the entry of the scan's batch: it enters only when no batch
// holds one, and leaves only when the batch is full (see BeginScan).
class IndexSemaphore {
 public:
  IndexSemaphore(bool active, bool writer) : active_(active), writer_(writer) {
    if (!active_) return;
    TWorkArea* batching = writer_ ? nullptr : BatchingArea();
    if (batching != nullptr && batching->Scan.ReaderHeld) {
      batch_ = batching;
      batch_area_ = Engine().CurrentArea;
      ++batch_->Scan.InMove;
      return;
    }
    TEngineState& e = Engine();
    const uint16_t before = e.LastError;
    e.LastError = 0;
    // Between batches a writer of another process that waits gets in.
    if (batching != nullptr && IndexDriver().LetWritersIn != nullptr) IndexDriver().LetWritersIn();
    Call(true);
    if (e.LastError != 0) {
      active_ = entered_ = false;
      return;
    }
    e.LastError = before;
    if (batching != nullptr) {
      batch_ = batching;
      batch_area_ = e.CurrentArea;
      TScanScope& scan = batch_->Scan;
      scan.ReaderHeld = true;
      scan.BatchMoves = 0;
      scan.BatchStartNs = SteadyNs();
      ++scan.InMove;
      ++WorkAreaState().HeldScanBatches;
    }
  }
  ~IndexSemaphore() {
    if (batch_ != nullptr) {
      TScanScope& scan = batch_->Scan;
      --scan.InMove;
      if (scan.ReaderHeld && (++scan.BatchMoves >= kScanBatchMoves ||
                              SteadyNs() - scan.BatchStartNs >= kScanBatchNs)) {
        TEngineState& e = Engine();
        const uint8_t current = std::exchange(e.CurrentArea, batch_area_);
        work_areas::EndScanBatch(*batch_);
        e.CurrentArea = current;
      }
      return;
    }
    Call(false);
  }
  IndexSemaphore(const IndexSemaphore&) = delete;
  IndexSemaphore& operator=(const IndexSemaphore&) = delete;
  bool entered() const { return entered_; }

 private:
  void Call(bool enter) {
    if (!active_) return;
    const TIndexDriver& d = IndexDriver();
    auto proc = writer_ ? d.SetLockSemaphore : d.SetReadSemaphore;
    if (proc != nullptr) proc(enter);
  }
  bool active_;
  bool writer_;
  bool entered_ = true;
  TWorkArea* batch_ = nullptr;  // the scan whose batch this move belongs to
  uint8_t batch_area_ = 0;
};

// Converts the native record of an area and keeps records read on the way
// converted, for a write whose record the caller holds in the native
// record (see BeginScan's nativeOnDemand).
class FullConversion {
 public:
  explicit FullConversion(TWorkArea& a) : a_(a), on_demand_(a.Scan.NativeOnDemand) {
    SettleNative(a);
    a.Scan.NativeOnDemand = false;
  }
  ~FullConversion() { a_.Scan.NativeOnDemand = on_demand_; }
  FullConversion(const FullConversion&) = delete;
  FullConversion& operator=(const FullConversion&) = delete;

 private:
  TWorkArea& a_;
  bool on_demand_;
};

// Calls an optional driver entry.
template <typename Proc, typename... Args>
void CallIf(Proc proc, Args... args) {
  if (proc != nullptr) proc(args...);
}

// Whether a change of record n may be written: false, with error
// kErrRecordDeletedElsewhere, when another process deleted the record after
// this area read it (the file marks it deleted while the area's copy,
// whose native flag is `copyDeleted`, shows it present); also false, with
// the read's error, when the file's flag cannot be read. `stored` is the
// file's flag when the caller has just read the record, else it is read
// here. An exclusive area, or a copy that already shows the record
// deleted, needs no look.
bool StillPresent(TWorkArea& a, int32_t n, bool copyDeleted, std::optional<bool> stored,
                  const char* command) {
  if (copyDeleted || !work_areas::SharedArea(a)) return true;
  bool deleted = false;
  if (stored.has_value()) {
    deleted = *stored;
  } else if (!ReadStoredDeleteFlag(a.Dbf, n, deleted)) {
    return false;
  }
  if (!deleted) return true;
  SetError(kErrRecordDeletedElsewhere,
           "Record #" + std::to_string(n) + " in " + a.Dbf.Name + " " + command);
  return false;
}

// Blanks the raw record and zeroes the native record.
void BlankBuffers(TWorkArea& a) {
  std::fill(a.Dbf.Raw.begin(), a.Dbf.Raw.end(), static_cast<uint8_t>(' '));
  if (a.Native != nullptr) std::memset(a.Native, 0, a.NativeSize);
  a.NativeStale = false;
}

// The phantom record past the end: blank buffers, record number count + 1,
// the end flag, and the beginning flag only when no visible record exists.
void Phantom(TWorkArea& a, bool noVisibleRecord) {
  BlankBuffers(a);
  a.Dbf.RecordNumber = a.Dbf.RecordCount + 1;
  a.Dbf.AtEnd = true;
  a.Dbf.AtBeginning = noVisibleRecord;
}

// Evaluates a compiled logical expression through the parser driver.
bool EvaluateLogical(TCompiledExpression*& expr) {
  const TParserDriver& p = ParserDriver();
  if (p.Evaluate == nullptr) return true;
  const void* result = p.Evaluate(expr);
  if (result == nullptr) return false;
  int32_t value = 0;
  std::memcpy(&value, result, sizeof value);
  return value != 0;
}

// Visibility and WHILE test of the current record of area `a`, which is the
// current area.
bool Visible(TWorkArea& a) {
  if (a.HideDeleted && !a.Dbf.Raw.empty() && a.Dbf.Raw[0] == dbf::kDeleted) return false;
  const uint8_t area = Engine().CurrentArea;
  bool visible = true;
  if (a.FilterProc)
    visible = a.FilterProc();
  else if (a.FilterExpr != nullptr)
    visible = EvaluateLogical(a.FilterExpr);
  Engine().CurrentArea = area;
  return visible;
}

bool PassesWhile(TWorkArea& a) {
  const uint8_t area = Engine().CurrentArea;
  bool pass = true;
  if (a.WhileProc)
    pass = a.WhileProc();
  else if (a.WhileExpr != nullptr)
    pass = EvaluateLogical(a.WhileExpr);
  Engine().CurrentArea = area;
  return pass;
}

// True when a tag of the current area's index controls the order of moves.
// In natural order the index is still kept up by changes, but a move reads
// no node and needs neither the reader's semaphore nor the tag's position:
// a later change of order puts every tag on the current record again.
bool OrderIndexed() {
  if (!IndexActive()) return false;
  const TIndexDriver& d = IndexDriver();
  return d.NaturalOrder == nullptr || !d.NaturalOrder();
}

// The record after (dir > 0) or before (dir < 0) the current one in the
// active order: 0 before the first, count + 1 past the last.
int32_t Neighbour(TWorkArea& a, int dir, bool indexed) {
  if (indexed) {
    const TIndexDriver& d = IndexDriver();
    int32_t n = dir > 0 ? (d.Next ? d.Next() : a.Dbf.RecordCount + 1) : (d.Prior ? d.Prior() : 0);
    if (dir > 0 && d.Eof != nullptr && d.Eof()) return a.Dbf.RecordCount + 1;
    if (dir < 0 && d.Bof != nullptr && d.Bof()) return 0;
    // A key may name a record another process appended since the count
    // was last taken.
    RefreshCountPast(a, n);
    return std::clamp<int32_t>(n, 0, a.Dbf.RecordCount + 1);
  }
  if (dir > 0) {
    RefreshCountPast(a, int64_t{a.Dbf.RecordNumber} + 1);
    return a.Dbf.RecordNumber >= a.Dbf.RecordCount ? a.Dbf.RecordCount + 1 : a.Dbf.RecordNumber + 1;
  }
  return a.Dbf.RecordNumber <= 1 ? 0 : std::min(a.Dbf.RecordNumber - 1, a.Dbf.RecordCount);
}

// Result of a search for a visible record.
enum class Seek { kFound, kNone, kFailed };

// A step of a walk in direction `dir` that came to record n past the other
// end (back past the table's end, forth before its start; the count is
// current, and the order's own end flag is not set): the key names a record
// the table does not hold, a damaged index, not an end of the walk. Taken
// for an end, it would show a table with records as empty, or a walk would
// go round the same keys for ever. Records error 222 naming `command`.
bool KeyNamesNoRecord(TWorkArea& a, int32_t n, int dir, const char* command) {
  const TIndexDriver& d = IndexDriver();
  const bool past = dir < 0 ? n > a.Dbf.RecordCount && !(d.Eof != nullptr && d.Eof())
                            : n < 1 && !(d.Bof != nullptr && d.Bof());
  if (past) {
    SetError(kErrCorruptIndex,
             DatabaseName(a) + ": a key names a record the table does not hold [" + command + "]");
  }
  return past;
}

// From record n on, in direction dir, the first record that passes the
// visibility test (and the WHILE test when `withWhile`); `command` names the
// caller in an error's context.
Seek SeekVisible(TWorkArea& a, int32_t n, int dir, bool indexed, bool withWhile,
                 const char* command) {
  // The first record may be one another process appended; each neighbour
  // after it is looked for past the count by Neighbour.
  RefreshCountPast(a, n);
  while (true) {
    if (indexed && KeyNamesNoRecord(a, n, dir, command)) return Seek::kFailed;
    if (n < 1 || n > a.Dbf.RecordCount) return Seek::kNone;
    if (!ReadRecord(a, n)) return Seek::kFailed;
    if (Visible(a) && (!withWhile || PassesWhile(a))) return Seek::kFound;
    n = Neighbour(a, dir, indexed);
  }
}

// The state of an empty table: zero native record, blank raw record, both
// end flags.
void EmptyState(TWorkArea& a) {
  BlankBuffers(a);
  a.Dbf.AtEnd = a.Dbf.AtBeginning = true;
}

// How long closing a shared table waits for another process's append.
constexpr uint32_t kCloseAppendLockWaitMs = 10000;

// Closes the table of area slot n and empties the slot.
void CloseSlot(int n) {
  TWorkAreaState& st = WorkAreaState();
  TWorkArea* a = st.Areas[n].get();
  if (a == nullptr) return;
  const uint8_t saved = Engine().CurrentArea;
  Engine().CurrentArea = static_cast<uint8_t>(n);
  work_areas::EndScanBatch(*a);
  const TIndexDriver& d = IndexDriver();
  if (d.IndexOpen != nullptr && d.IndexOpen()) CallIf(d.CloseAll);
  RefreshCount(*a);
  Unlock();
  // A shared table's header is rewritten under the append lock, so that no
  // other process appends between the count taken from the file size and
  // its write; otherwise a later, smaller count could overwrite a larger one.
  // Another process holds that lock only while it appends, so it is waited
  // for (bounded); a header written without it could put the end-of-file
  // byte over the deleted flag of the record being appended, so when the
  // wait runs out the header is left to the process that appends, which
  // rewrites it from the file size when it closes. The lock goes with the
  // handle.
  if (Engine().LockingOn && work_areas::SharedArea(*a) &&
      (a->Dbf.HeaderState == hsAppended || a->Dbf.HeaderState == hsChanged) &&
      !work_areas::WaitForLock(a->Dbf.File, uint64_t{Engine().LockBase} + 1, 1,
                               kCloseAppendLockWaitMs))
    a->Dbf.HeaderState = hsClean;
  a->Swap.clear();
  a->Swap.shrink_to_fit();
  if (a->MemoOpen) CallIf(MemoDriver().CloseMemofile);
  const TParserDriver& p = ParserDriver();
  if (p.Free != nullptr) {
    p.Free(a->FilterExpr);
    p.Free(a->WhileExpr);
  }
  a->FilterExpr = a->WhileExpr = nullptr;
  CloseDbf(a->Dbf);
  st.Areas[n].reset();
  Engine().CurrentArea = saved;
}

// Removes every whole word `word` (upper case, starting with its blank) from
// the upper-cased command `upper` and the same bytes from `original`: an
// occurrence counts when no letter, digit, '\' or '_' follows it. True when
// one was removed.
bool RemoveWord(std::string& upper, std::string& original, std::string_view word) {
  bool found = false;
  size_t at = 0;
  while ((at = upper.find(word, at)) != std::string::npos) {
    const size_t end = at + word.size();
    const unsigned char next = end < upper.size() ? static_cast<unsigned char>(upper[end]) : 0;
    if (std::isalnum(next) || next == '\\' || next == '_') {
      at = end;
      continue;
    }
    upper.erase(at, word.size());
    original.erase(at, word.size());
    found = true;
  }
  return found;
}

// What a USE command asks for: the file, its alias and exclusive use.
struct TUseCommand {
  std::string fileName;
  std::string alias;
  bool exclusiveAsked = false;
};

// Refuses a USE of the units this engine does not have, and a caller's
// buffer given without its size or a size without a buffer.
bool CheckUseCommand(const std::string& command, const std::string& upper, const uint8_t* buffer,
                     size_t size) {
  if (upper.find("LINKED LIST") != std::string::npos ||
      upper.find("VIRTUAL FILE") != std::string::npos) {
    SetError(kErrUnitNotLinked, "[USE(" + command + ",<@Buffer>,<size>)]");
    return false;
  }
  if ((buffer == nullptr) != (size == 0)) {
    SetError(kErrInvalidParameter,
             "Buffer is NIL or size is zero, attempting to open " + command + " [USE]");
    return false;
  }
  return true;
}

// The file name, the alias (the file's name when none is given) and the
// EXCLUSIVE option of a USE command. Options are found in the upper-cased
// command; the file name keeps the case it was given in (the file layer
// matches names ignoring case).
TUseCommand ParseUseCommand(const std::string& command, std::string upper) {
  TUseCommand use;
  std::string name = command;
  use.exclusiveAsked = RemoveWord(upper, name, " EXCLUSIVE");
  const size_t aliasAt = upper.find(" ALIAS ");
  if (aliasAt != std::string::npos) {
    use.alias = AllTrim(upper.substr(aliasAt + 7));
    use.alias = use.alias.substr(0, std::min(use.alias.find(' '), kMaxAliasLength));
    name.erase(aliasAt);
  }
  use.fileName = DefaultExtension(ExpandPath(AllTrim(name)), "DBF");
  if (aliasAt == std::string::npos)
    use.alias = UpperCase(FSplit(use.fileName).name).substr(0, kMaxAliasLength);
  return use;
}

// A new work area on the table, opened exclusively or in the shared mode,
// with its native record in the caller's buffer or one of its own. Null
// when the table does not open.
std::unique_ptr<TWorkArea> OpenAreaTable(const TUseCommand& use, uint8_t* buffer, size_t size) {
  TEngineState& e = Engine();
  const bool exclusive =
      use.exclusiveAsked || e.SharedOpenMode == zl::os::kModeReadWriteExclusive || !e.LockingOn;
  auto area = std::make_unique<TWorkArea>();
  area->Dbf.Name = use.fileName;
  area->Dbf.Oem = !e.AnsiTables;
  const uint8_t savedMode = e.OpenMode;
  e.OpenMode = static_cast<uint8_t>(exclusive ? zl::os::kModeReadWriteExclusive : e.SharedOpenMode);
  const bool opened = OpenDbf(area->Dbf);
  e.OpenMode = savedMode;
  if (!opened) return nullptr;
  area->Alias = use.alias;
  area->Exclusive = exclusive;
  area->NativeOffsets = NativeFieldOffsets(area->Dbf);
  if (buffer == nullptr) {
    const size_t nativeSize = NativeRecordSize(area->Dbf);
    area->OwnedNative = std::make_unique<uint8_t[]>(nativeSize);
    area->Native = area->OwnedNative.get();
    area->NativeSize = nativeSize;
  } else {
    area->Native = buffer;
    area->NativeSize = size;
  }
  return area;
}

// The area placed in its slot fits the caller's buffer and has an alias no
// other area uses; else the slot is closed again.
bool CheckPlacedArea(int slot, const std::string& command, const uint8_t* buffer, size_t size) {
  TWorkAreaState& st = WorkAreaState();
  TWorkArea& a = *st.Areas[slot];
  const size_t nativeSize = NativeRecordSize(a.Dbf);
  if (buffer != nullptr && nativeSize != size) {
    CloseSlot(slot);
    SetError(kErrInvalidSize, "Database record/buffer size mismatch: " + command + " [USE()]" +
                                  "\n\r" + "Record Size=" + std::to_string(nativeSize) +
                                  ", Buffer Size=" + std::to_string(size));
    return false;
  }
  for (int n = 1; n <= kMaxWorkAreas; ++n) {
    if (n != slot && st.Areas[n] != nullptr && st.Areas[n]->Alias == a.Alias) {
      const std::string taken = a.Alias;
      CloseSlot(slot);
      SetError(kErrInvalidParameter, "Alias name \"" + taken + "\" already in use. [USE]");
      return false;
    }
  }
  return true;
}

// The new area on its first record, or empty; a failure to read it closes
// the slot and keeps the read's error.
bool PlaceOnFirstRecord(int slot) {
  TEngineState& e = Engine();
  TWorkArea& a = *WorkAreaState().Areas[slot];
  if (a.Dbf.RecordCount < 1) {
    EmptyState(a);
    return true;
  }
  GoTop();
  if (e.LastError == 0) return true;
  const uint16_t code = e.LastError;
  const std::string context = e.ErrorContext;
  CloseSlot(slot);
  e.LastError = code;
  e.ErrorContext = context;
  return false;
}

// Opens the memo file of a table that has one, when the memo unit is
// linked in; a failure closes the slot.
bool OpenAreaMemo(int slot, const std::string& command, size_t size) {
  TEngineState& e = Engine();
  TWorkArea& a = *WorkAreaState().Areas[slot];
  const TMemoDriver& m = MemoDriver();
  if (!a.Dbf.HasMemo || m.OpenMemofile == nullptr) return true;
  e.LastError = 0;
  m.OpenMemofile(StripExtension(a.Dbf.Name));
  if (e.LastError != 0) {
    const uint16_t code = e.LastError;
    CloseSlot(slot);
    SetError(code, "Problem opening memo file [USE(" + command + ",<@Buffer>," +
                       std::to_string(size) + ")]");
    return false;
  }
  a.MemoOpen = true;
  return true;
}

// Opens a table in the current area (USE).
bool OpenArea(std::string_view commandIn, uint8_t* buffer, size_t size) {
  TEngineState& e = Engine();
  e.LastError = 0;
  const int slot = e.CurrentArea;
  CloseSlot(slot);
  // The halt path must close what is open, even after an engine reset.
  e.ShutdownProc = ShutdownWorkAreas;

  const std::string command = AllTrim(commandIn);
  const std::string upper = UpperCase(command);
  if (!CheckUseCommand(command, upper, buffer, size)) return false;
  const TUseCommand use = ParseUseCommand(command, upper);
  std::unique_ptr<TWorkArea> area = OpenAreaTable(use, buffer, size);
  if (area == nullptr) return false;
  WorkAreaState().Areas[slot] = std::move(area);
  if (!CheckPlacedArea(slot, command, buffer, size) || !PlaceOnFirstRecord(slot)) return false;
  TWorkArea& opened = *WorkAreaState().Areas[slot];
  opened.Swap.assign(opened.NativeSize, 0);
  return OpenAreaMemo(slot, command, size);
}

// Checks field number n (1..count, or 0 when allowed) of the current area.
TWorkArea* CheckField(std::string_view command, int n, bool allowZero = false) {
  TWorkArea* a = CheckArea(std::string(command) + "()");
  if (a == nullptr) return nullptr;
  if ((n == 0 && allowZero) || (n >= 1 && n <= a->Dbf.FieldCount)) return a;
  SetError(kErrInvalidParameter,
           "Invalid field number. [" + std::string(command) + "(" + std::to_string(n) + ")]");
  return nullptr;
}

// The lock rule of DeleteRec, RecallRec and Replace: in a shared area the
// current record must be in the record-lock list.
bool RecordLockHeld(const TWorkArea& a) {
  return !work_areas::SharedArea(a) || work_areas::InLockList(a, a.Dbf.RecordNumber);
}

// Compiles a filter or WHILE expression of the current area into the member
// `slot` (empty text: none).
bool SetExpression(TCompiledExpression* TWorkArea::*slot, std::string_view text,
                   const char* command) {
  TWorkArea* a = CheckArea(command);
  if (a == nullptr) return false;
  const TParserDriver& p = ParserDriver();
  if (p.Free != nullptr) p.Free(a->*slot);
  a->*slot = nullptr;
  const std::string trimmed = AllTrim(text);
  if (trimmed.empty()) return true;
  if (p.Compile == nullptr) {
    SetError(kErrInvalidParameter,
             "Expression engine not linked in [" + std::string(command) + "]");
    return false;
  }
  TCompiledExpression* compiled = p.Compile(trimmed);
  if (compiled == nullptr) return false;
  // A filter or WHILE condition must be logical: the visibility test reads
  // its result as a truth value.
  if (p.ResultType != nullptr && p.ResultType(compiled) != 'L') {
    p.Free(compiled);
    SetError(kErrConditionType,
             "Condition not of type L [" + std::string(command) + "(" + trimmed + ")]");
    return false;
  }
  a->*slot = compiled;
  return true;
}

// GoTop (dir > 0) and GoBottom (dir < 0): the first visible record from
// that end of the active order, or the phantom record with both flags.
void GoEnd(const char* command, int dir) {
  TWorkArea* a = CheckArea(command);
  if (a == nullptr) return;
  RefreshCount(*a);
  if (a->Dbf.RecordCount < 1) {
    EmptyState(*a);
    return;
  }
  const bool indexed = IndexActive();
  {
    IndexSemaphore sem(indexed, false);
    const TIndexDriver& d = IndexDriver();
    int32_t start = dir > 0 ? 1 : a->Dbf.RecordCount;
    if (indexed && dir > 0 && d.First != nullptr) start = d.First();
    if (indexed && dir < 0 && d.Last != nullptr) start = d.Last();
    switch (SeekVisible(*a, start, dir, indexed, false, command)) {
      case Seek::kFound:
        a->Dbf.AtEnd = a->Dbf.AtBeginning = false;
        if (indexed) CallIf(d.KeepCurrentKey);
        break;
      case Seek::kNone:
        // No visible record: both ends, for the index's flags as well.
        Phantom(*a, true);
        if (indexed && dir > 0) {
          CallIf(d.SyncIndex);
          CallIf(d.KeepCurrentKey);
        }
        if (indexed) {
          CallIf(d.SetBof, true);
          CallIf(d.SetEof, true);
        }
        break;
      case Seek::kFailed:
        return;
    }
  }
  RunRelation(*a);
}

}  // namespace

// ---- Helpers shared by the unit's sources ----

namespace work_areas {

TWorkArea* CheckArea(std::string_view command) {
  TWorkArea* a = CurrentArea();
  if (a == nullptr)
    SetError(kErrAreaNotInUse, "No database in use [" + std::string(command) +
                                   "]  WorkArea = " + std::to_string(Engine().CurrentArea));
  return a;
}

void RefreshCount(TWorkArea& a) {
  if (a.Exclusive || !a.Dbf.File.IsOpen() || a.Dbf.RecordLength == 0) return;
  uint64_t size = 0;
  if (a.Dbf.File.GetSize(&size) != 0) return;
  int64_t count = size <= a.Dbf.HeaderLength
                      ? 0
                      : static_cast<int64_t>((size - a.Dbf.HeaderLength) / a.Dbf.RecordLength);
  const int64_t limit = a.Dbf.Db2 ? dbf::kDb2MaxRecords : std::numeric_limits<int32_t>::max();
  a.Dbf.RecordCount = static_cast<int32_t>(std::min(count, limit));
}

bool ReadRecord(TWorkArea& a, int32_t n) {
  if (!GetDbfRecord(a.Dbf, n)) return false;
  if (a.Scan.NativeOnDemand && a.Native != nullptr) {
    a.Native[0] = a.Dbf.Raw[0] == dbf::kDeleted ? 1 : 0;
    a.NativeStale = true;
    return true;
  }
  RawToNative(a.Dbf, a.Native);
  a.NativeStale = false;
  return true;
}

void RawGo(TWorkArea& a, int32_t n) {
  RefreshCountPast(a, n);
  if (n > a.Dbf.RecordCount) {
    Phantom(a, a.Dbf.RecordCount == 0);
    return;
  }
  if (n <= 0) {
    SetError(kErrOutOfRange, "Invalid record number = " + std::to_string(n) + " [Dbf4RawGo]");
    return;
  }
  TEngineState& e = Engine();
  const bool errorsOn = SetErrorsOn(false);
  const bool ok = ReadRecord(a, n);
  SetErrorsOn(errorsOn);
  if (!ok) SetError(e.LastError, e.ErrorContext + " [Dbf4RawGo]");
}

void RunRelation(TWorkArea& a) {
  if (a.RelationHook == nullptr) return;
  TEngineState& e = Engine();
  const uint8_t area = e.CurrentArea;
  const TRelationHook hook = std::exchange(a.RelationHook, nullptr);
  bool* found = IndexDriver().FoundFlag;
  const bool savedFound = found != nullptr && *found;
  const int32_t before = a.Dbf.RecordNumber;
  hook();
  e.CurrentArea = area;
  if (found != nullptr) *found = savedFound;
  if (WorkArea(area) != &a) return;  // the hook closed the area
  a.RelationHook = hook;
  if (a.Dbf.RecordNumber != before) SetError(kErrCyclicRelation, a.Dbf.Name);
}

void EndScanBatch(TWorkArea& a) {
  if (!a.Scan.ReaderHeld) return;
  a.Scan.ReaderHeld = false;
  --WorkAreaState().HeldScanBatches;
  const TIndexDriver& d = IndexDriver();
  if (d.SetReadSemaphore != nullptr) d.SetReadSemaphore(false);
}

std::string DatabaseName(const TWorkArea& a) { return "Database \"" + a.Dbf.Name + "\""; }

RelationPause::RelationPause() : area_(Engine().CurrentArea), record_(WorkArea(area_)) {
  hook_ = record_ != nullptr ? std::exchange(record_->RelationHook, nullptr) : nullptr;
}

RelationPause::~RelationPause() {
  if (record_ != nullptr && WorkArea(area_) == record_) record_->RelationHook = hook_;
}

}  // namespace work_areas

// ---- Driver tables ----

TIndexDriver& IndexDriver() { return Drivers().Index; }
TParserDriver& ParserDriver() { return Drivers().Parser; }
void ResetIndexDriver() { Drivers().Index = TIndexDriver{}; }
void ResetParserDriver() { Drivers().Parser = TParserDriver{}; }

bool IndexActive() {
  const TIndexDriver& d = IndexDriver();
  return d.IndexOpen != nullptr && CurrentArea() != nullptr && d.IndexOpen();
}

// ---- State ----

TWorkAreaState& WorkAreaState() {
  static TWorkAreaState state;
  return state;
}

void ResetWorkAreas() {
  const bool errorsOn = SetErrorsOn(false);
  for (int n = 1; n <= kWorkAreaSlots; ++n) CloseSlot(n);
  SetErrorsOn(errorsOn);
  TWorkAreaState& st = WorkAreaState();
  st.HeldScanBatches = 0;
  st.SearchCaseSensitive = true;
  st.SearchExact = st.SearchContained = false;
  st.SearchField = 0;
  st.SearchText.clear();
  ResetMemoDriver();
  TEngineState& e = Engine();
  e.SharedOpenMode = zl::os::kModeReadWriteShared;
  e.CurrentArea = 1;
  e.ShutdownProc = ShutdownWorkAreas;
}

void ShutdownWorkAreas() {
  CloseSlot(34);
  CloseSlot(35);
  for (int n = 1; n <= kMaxWorkAreas; ++n) CloseSlot(n);
}

// ---- Areas ----

TWorkArea* WorkArea(int n) {
  if (n < 1 || n > kWorkAreaSlots) return nullptr;
  return WorkAreaState().Areas[n].get();
}

TWorkArea* CurrentArea() { return WorkArea(Engine().CurrentArea); }

int FindAlias(std::string_view alias) {
  const std::string wanted = UpperCase(AllTrim(alias));
  for (int n = 1; n <= kMaxWorkAreas; ++n) {
    const TWorkArea* a = WorkArea(n);
    if (a != nullptr && a->Alias == wanted) return n;
  }
  return 0;
}

void Select(int n) {
  if (n >= 1 && n <= kMaxWorkAreas) {
    Engine().CurrentArea = static_cast<uint8_t>(n);
    return;
  }
  if (n == 0) {
    for (int k = 1; k <= kMaxWorkAreas; ++k) {
      if (WorkArea(k) == nullptr) {
        Engine().CurrentArea = static_cast<uint8_t>(k);
        return;
      }
    }
    SetError(kErrInvalidParameter, "No free workarea available [Select(0)]");
    return;
  }
  SetError(kErrInvalidParameter, "Invalid workarea selected = [Select(" + std::to_string(n) + ")]");
}

uint8_t CurrentWorkArea() { return Engine().CurrentArea; }

bool USE(std::string_view command, uint8_t* buffer, size_t size) {
  return OpenArea(command, buffer, size);
}

void Close() { CloseSlot(Engine().CurrentArea); }

void CloseAll() {
  for (int n = 1; n <= kMaxWorkAreas; ++n) CloseSlot(n);
  Engine().CurrentArea = 1;
}

std::string Alias() {
  const TWorkArea* a = CurrentArea();
  return a != nullptr ? a->Alias : std::string();
}

// ---- Fields ----

char FieldType(int n) {
  TWorkArea* a = CheckField("FieldType", n);
  return a != nullptr ? a->Dbf.Fields[n - 1].Type : ' ';
}

int FieldLen(int n) {
  TWorkArea* a = CheckField("FieldLen", n);
  if (a == nullptr) return 0;
  const TFieldDescriptor& f = a->Dbf.Fields[n - 1];
  if (f.Type == 'D') return Engine().Century ? 10 : 8;
  return f.Length;
}

int FieldDec(int n) {
  TWorkArea* a = CheckField("FieldDec", n);
  return a != nullptr ? a->Dbf.Fields[n - 1].Decimals : 0;
}

std::string Field(int n) {
  TWorkArea* a = CheckField("Field", n);
  return a != nullptr ? a->Dbf.Fields[n - 1].Name : std::string();
}

int FieldNo(std::string_view name) {
  TWorkArea* a = CheckArea("FieldNo()");
  if (a == nullptr) return 0;
  const std::string wanted = UpperCase(RTrim(name.substr(0, dbf::kMaxFieldName)));
  for (size_t i = 0; i < a->Dbf.Fields.size(); ++i)
    if (a->Dbf.Fields[i].Name == wanted) return static_cast<int>(i) + 1;
  return 0;
}

int FieldCount() {
  TWorkArea* a = CheckArea("FieldCount()");
  return a != nullptr ? a->Dbf.FieldCount : 0;
}

uint8_t* FieldAddress(int n) {
  TWorkArea* a = CheckField("FieldAddress", n, true);
  if (a == nullptr) return nullptr;
  SettleNative(*a);
  return n == 0 ? a->Native : a->Native + a->NativeOffsets[n - 1];
}

void SettleNative(TWorkArea& a) {
  if (!a.NativeStale) return;
  a.NativeStale = false;
  if (a.Native != nullptr) RawToNative(a.Dbf, a.Native);
}

void SettleNative() {
  if (TWorkArea* a = CurrentArea()) SettleNative(*a);
}

int RecSize() {
  TWorkArea* a = CheckArea("RecSize");
  return a != nullptr ? a->Dbf.RecordLength : 0;
}

void ClearRecord() {
  TWorkArea* a = CheckArea("ClearRecord");
  if (a != nullptr) BlankBuffers(*a);
}

// ---- Navigation ----

void GoTop() { GoEnd("GoTop", +1); }

void GoBottom() { GoEnd("GoBottom", -1); }

void SKIP(int32_t n) {
  TWorkArea* a = CheckArea("SKIP()");
  if (a == nullptr) return;
  TDbfFile& b = a->Dbf;
  if (n == 0) {
    if (b.RecordCount > 0 && b.RecordNumber >= 1 && b.RecordNumber <= b.RecordCount) {
      if (!ReadRecord(*a, b.RecordNumber)) return;
    } else {
      Phantom(*a, b.RecordCount == 0 || b.AtBeginning);
    }
    RunRelation(*a);
    return;
  }
  const bool indexed = OrderIndexed();
  const TIndexDriver& d = IndexDriver();
  if (n > 0) RefreshCountPast(*a, 1);
  if (b.RecordCount < 1) {
    EmptyState(*a);
    SetError(kErrOutOfRange, DatabaseName(*a) + " is empty. [SKIP]");
    return;
  }
  const bool atEnd = indexed && d.Eof != nullptr ? d.Eof() : b.AtEnd;
  const bool atBeginning = indexed && d.Bof != nullptr ? d.Bof() : b.AtBeginning;
  if (n > 0 && atEnd) {
    SetError(kErrOutOfRange, DatabaseName(*a) + " is past EOF. [SKIP]");
    return;
  }
  if (n < 0 && atBeginning) return;
  {
    IndexSemaphore sem(indexed, false);
    b.AtEnd = b.AtBeginning = false;
    const int dir = n > 0 ? 1 : -1;
    int64_t remaining = n > 0 ? int64_t{n} : -int64_t{n};
    // The last record passed that counts, to stay on when the beginning is
    // reached.
    int32_t lastGood = 0;
    if (b.RecordNumber >= 1 && b.RecordNumber <= b.RecordCount && Visible(*a) && PassesWhile(*a))
      lastGood = b.RecordNumber;
    while (remaining > 0) {
      const int32_t next = Neighbour(*a, dir, indexed);
      if (indexed && KeyNamesNoRecord(*a, next, dir, "SKIP")) {
        if (lastGood > 0) {
          if (!ReadRecord(*a, lastGood)) return;
        } else {
          Phantom(*a, false);
        }
        if (indexed) CallIf(d.SyncIndex);
        break;
      }
      if (next > b.RecordCount) {
        Phantom(*a, false);
        if (indexed) CallIf(d.SyncIndex);
        break;
      }
      if (next < 1) {
        if (lastGood > 0) {
          if (!ReadRecord(*a, lastGood)) return;
          if (indexed) CallIf(d.SyncIndex);
        } else {
          const int32_t first = indexed && d.First != nullptr ? d.First() : 1;
          Seek s = SeekVisible(*a, first, +1, indexed, true, "SKIP");
          if (s == Seek::kFailed) return;
          if (s == Seek::kNone) {
            // No visible record at all: the phantom record at both ends,
            // in the index's flags too (dBOF and dEOF report those under
            // an order).
            Phantom(*a, true);
            if (indexed) {
              CallIf(d.SyncIndex);
              CallIf(d.SetBof, true);
              CallIf(d.SetEof, true);
            }
            break;
          }
        }
        b.AtBeginning = true;
        if (indexed) CallIf(d.SetBof, true);
        break;
      }
      if (!ReadRecord(*a, next)) return;
      if (Visible(*a) && PassesWhile(*a)) {
        lastGood = next;
        --remaining;
      }
    }
    if (indexed && !b.AtEnd) CallIf(d.KeepCurrentKey);
  }
  RunRelation(*a);
}

void GO(int32_t n) {
  TWorkArea* a = CheckArea("GO()");
  if (a == nullptr) return;
  TDbfFile& b = a->Dbf;
  RefreshCountPast(*a, n);
  if (n < 1 || n > b.RecordCount) {
    if (b.RecordCount < 1)
      EmptyState(*a);
    else
      Phantom(*a, false);
    SetError(kErrOutOfRange,
             "Invalid record number = " + std::to_string(n) + " \n" + DatabaseName(*a) + " [GO]");
    return;
  }
  if (!ReadRecord(*a, n)) return;
  b.AtEnd = b.AtBeginning = false;
  if (OrderIndexed()) {
    IndexSemaphore sem(true, false);
    CallIf(IndexDriver().SyncIndex);
    CallIf(IndexDriver().KeepCurrentKey);
  }
  RunRelation(*a);
}

int32_t RecCount() {
  TWorkArea* a = CheckArea("RecCount");
  if (a == nullptr) return 0;
  RefreshCount(*a);
  return a->Dbf.RecordCount;
}

int32_t RecNo() {
  TWorkArea* a = CheckArea("RecNo");
  return a != nullptr ? a->Dbf.RecordNumber : 0;
}

bool dEOF() {
  TWorkArea* a = CheckArea("dEOF");
  if (a == nullptr) return true;
  RefreshCountPast(*a, a->Dbf.RecordNumber);
  if (a->Dbf.RecordNumber > a->Dbf.RecordCount) a->Dbf.AtEnd = true;
  const TIndexDriver& d = IndexDriver();
  if (d.Eof != nullptr && IndexActive()) return d.Eof();
  return a->Dbf.AtEnd;
}

bool dBOF() {
  TWorkArea* a = CheckArea("dBOF");
  if (a == nullptr) return true;
  const TIndexDriver& d = IndexDriver();
  if (d.Bof != nullptr && IndexActive()) return d.Bof();
  return a->Dbf.AtBeginning;
}

void Dbf4RawGo(int32_t n) {
  TWorkArea* a = CheckArea("Dbf4RawGo");
  if (a != nullptr) work_areas::RawGo(*a, n);
}

void GoFirst() {
  TWorkArea* a = CheckArea("GoFirst");
  if (a == nullptr || RecCount() < 1) return;
  if (!IsWhileOn()) {
    GoTop();
    return;
  }
  work_areas::RelationPause pause;
  Engine().LastError = 0;
  while (!dBOF() && Engine().LastError == 0) SKIP(-1);
  SKIP(0);
}

void GoLast() {
  TWorkArea* a = CheckArea("GoLast");
  if (a == nullptr || RecCount() < 1) return;
  if (!IsWhileOn()) {
    GoBottom();
    return;
  }
  work_areas::RelationPause pause;
  Engine().LastError = 0;
  while (!dEOF() && Engine().LastError == 0) SKIP(1);
  SKIP(-1);
}

bool TryGo(int32_t n) {
  if (n < 1 || n > RecCount()) return false;
  GO(n);
  return true;
}

// ---- Scan scope ----

void BeginScan(bool nativeOnDemand) {
  TWorkArea* a = CheckArea("BeginScan");
  if (a == nullptr || a->Scan.Depth++ > 0) return;
  a->Dbf.ScanReads = true;
  // In index order the records come in another order than their numbers:
  // kept in chunks (on a table small enough) rather than one block.
  KeepScanChunks(a->Dbf, OrderIndexed());
  a->Scan.NativeOnDemand = nativeOnDemand;
}

void EndScan() {
  TWorkArea* a = CheckArea("EndScan");
  if (a == nullptr || a->Scan.Depth == 0 || --a->Scan.Depth > 0) return;
  EndScanWalk();
  work_areas::EndScanBatch(*a);
  a->Scan.NativeOnDemand = false;
  SettleNative(*a);
  a->Dbf.ScanReads = false;
  KeepScanChunks(a->Dbf, false);
  // A shared handle's block is current only for the scan that read it.
  if (work_areas::SharedArea(*a)) {
    a->Dbf.CacheFirst = a->Dbf.CacheCount = 0;
    a->Dbf.LastRead = 0;
  }
}

// ---- The walk of a scan ----

bool StartScanWalk(bool anyOrder) {
  TWorkArea* a = CheckArea("StartScanWalk");
  if (a == nullptr || a->Scan.Depth == 0 || a->FilterProc || a->FilterExpr != nullptr ||
      a->WhileProc || a->WhileExpr != nullptr || a->RelationHook != nullptr)
    return false;
  const TIndexDriver& d = IndexDriver();
  a->Scan.WalkInRecordOrder = !OrderIndexed() || (anyOrder && d.OrderShowsEveryRecord != nullptr &&
                                                  d.OrderShowsEveryRecord());
  a->Scan.WalkState = TScanScope::kFirst;
  // A walk by number reads in order: one block at a time serves it.
  if (a->Scan.WalkInRecordOrder) KeepScanChunks(a->Dbf, false);
  return true;
}

bool ScanWalkNext() {
  TWorkArea* a = CheckArea("ScanWalkNext");
  if (a == nullptr) return false;
  Engine().LastError = 0;
  TScanScope& scan = a->Scan;
  TDbfFile& b = a->Dbf;
  if (scan.WalkState == TScanScope::kNoWalk || scan.WalkState == TScanScope::kPastEnd) return false;
  const bool first = scan.WalkState == TScanScope::kFirst;
  scan.WalkState = TScanScope::kWalking;
  if (!scan.WalkInRecordOrder) {
    // In index order: GoTop, then what SKIP(1) does in a scan.
    if (first) {
      GoTop();
      if (Engine().LastError != 0) return false;
      if (b.AtEnd || b.RecordNumber < 1 || b.RecordNumber > b.RecordCount) {
        scan.WalkState = TScanScope::kPastEnd;
        return false;
      }
      return true;
    }
    const TIndexDriver& d = IndexDriver();
    if (d.Eof != nullptr && d.Eof()) {
      scan.WalkState = TScanScope::kPastEnd;
      return false;
    }
    IndexSemaphore sem(true, false);
    if (!sem.entered()) return false;
    b.AtEnd = b.AtBeginning = false;
    while (true) {
      const int32_t next = Neighbour(*a, +1, true);
      if (next > b.RecordCount || next < 1) {
        Phantom(*a, false);
        CallIf(d.SyncIndex);
        scan.WalkState = TScanScope::kPastEnd;
        return false;
      }
      if (!ReadRecord(*a, next)) return false;
      if (Visible(*a)) return true;
    }
  }
  // By record number: the records SKIP reads in natural order (an empty
  // table as GoTop leaves it).
  if (first) {
    RefreshCount(*a);
    if (b.RecordCount < 1) {
      EmptyState(*a);
      scan.WalkState = TScanScope::kPastEnd;
      return false;
    }
  }
  int64_t n = first ? 1 : int64_t{b.RecordNumber} + 1;
  b.AtEnd = b.AtBeginning = false;
  while (true) {
    RefreshCountPast(*a, n);
    if (n > b.RecordCount) {
      // No visible record at all when the first call finds none.
      Phantom(*a, first);
      scan.WalkState = TScanScope::kPastEnd;
      return false;
    }
    if (!ReadRecord(*a, static_cast<int32_t>(n))) return false;
    if (Visible(*a)) return true;
    ++n;
  }
}

void EndScanWalk() {
  TWorkArea* a = CheckArea("EndScanWalk");
  if (a == nullptr || a->Scan.WalkState == TScanScope::kNoWalk) return;
  const bool walked = a->Scan.WalkState != TScanScope::kFirst;
  const bool byNumber = a->Scan.WalkInRecordOrder;
  a->Scan.WalkState = TScanScope::kNoWalk;
  // An empty table leaves the tag as GoTop does: untouched.
  if (!walked || !OrderIndexed() || a->Dbf.RecordCount < 1) return;
  // The tag follows the record the walk left the area on: the walk by
  // number never moved it, and the walk in index order kept no key.
  const TIndexDriver& d = IndexDriver();
  IndexSemaphore sem(true, false);
  if (!sem.entered()) return;
  if (byNumber) CallIf(d.SyncIndex);
  if (!a->Dbf.AtEnd) CallIf(d.KeepCurrentKey);
}

void YieldScan() {
  TWorkArea* a = CheckArea("YieldScan");
  if (a != nullptr && a->Scan.InMove == 0) work_areas::EndScanBatch(*a);
}

void EndScanBatches() {
  if (WorkAreaState().HeldScanBatches == 0) return;
  TEngineState& e = Engine();
  const uint8_t current = e.CurrentArea;
  const uint16_t error = e.LastError;
  for (int n = 1; n <= kWorkAreaSlots; ++n) {
    TWorkArea* a = WorkArea(n);
    if (a == nullptr || !a->Scan.ReaderHeld || a->Scan.InMove > 0) continue;
    e.CurrentArea = static_cast<uint8_t>(n);
    work_areas::EndScanBatch(*a);
  }
  e.CurrentArea = current;
  if (e.LastError == 0) e.LastError = error;
}

bool SkipIfHidden() {
  TWorkArea* a = CheckArea("SkipIfHidden");
  if (a == nullptr) return false;
  if (a->Dbf.RecordNumber < 1 || a->Dbf.RecordNumber > a->Dbf.RecordCount) return false;
  if (Visible(*a) && PassesWhile(*a)) return false;
  const int32_t from = a->Dbf.RecordNumber;
  Unlock();
  {
    work_areas::RelationPause pause;
    SKIP(1);
  }
  if (dEOF()) {
    GO(from);
    SKIP(-1);
  }
  return true;
}

// ---- Changes ----

void Append() {
  TWorkArea* a = CheckArea("Append");
  if (a == nullptr) return;
  TEngineState& e = Engine();
  if (e.LockingOn && work_areas::SharedArea(*a) && a->LockMode != lmAppend) {
    SetError(kErrAccessDenied, "File must be locked to append: " + a->Dbf.Name + " [APPEND]");
    return;
  }
  // Every other handle appends under the append lock too: while this area
  // has held it since the count was last taken, the count stands.
  if (!a->CountUnderAppendLock) {
    RefreshCount(*a);
    a->CountUnderAppendLock = a->LockMode == lmAppend && work_areas::SharedArea(*a) && e.LockingOn;
  }
  TDbfFile& b = a->Dbf;
  FullConversion full(*a);
  NativeToRaw(b, a->Native);
  const bool indexed = IndexActive();
  {
    IndexSemaphore sem(indexed, true);
    if (!sem.entered() || !PutDbfRecord(b, b.RecordCount + 1)) return;
    RawToNative(b, a->Native);
    if (indexed) CallIf(IndexDriver().AppendNewKey);
  }
  b.AtEnd = b.AtBeginning = false;
  RunRelation(*a);
}

void Replace() {
  TWorkArea* a = CheckArea("Replace");
  if (a == nullptr) return;
  TDbfFile& b = a->Dbf;
  if (b.RecordNumber < 1) {
    SetError(kErrOutOfRange, DatabaseName(*a) + " is empty. [REPLACE]");
    return;
  }
  if (b.RecordNumber > b.RecordCount) {
    SetError(kErrOutOfRange, DatabaseName(*a) + " is at EOF. [REPLACE]");
    return;
  }
  if (!RecordLockHeld(*a)) {
    SetError(kErrRecordNotLocked,
             "Record #" + std::to_string(b.RecordNumber) + " in " + b.Name + " [REPLACE]");
    return;
  }
  FullConversion full(*a);
  const bool indexed = IndexActive();
  const TIndexDriver& d = IndexDriver();
  if (indexed && a->Swap.size() < a->NativeSize) {
    SetError(kErrInternal, b.Name + " " + "Swap-buffer NIL." + " [REPLACE]");
    return;
  }
  {
    IndexSemaphore sem(indexed, true);
    if (!sem.entered()) return;
    const int32_t n = b.RecordNumber;
    if (indexed) {
      // The index notes the keys of the record as stored before it changes.
      std::memcpy(a->Swap.data(), a->Native, a->NativeSize);
      const bool write =
          ReadRecord(*a, n) && StillPresent(*a, n, a->Swap[0] != 0, a->Native[0] != 0, "[REPLACE]");
      if (write) CallIf(d.BeforeEdit);
      std::memcpy(a->Native, a->Swap.data(), a->NativeSize);
      if (!write) {
        NativeToRaw(b, a->Native);
        return;
      }
    } else if (!StillPresent(*a, n, a->Native[0] != 0, std::nullopt, "[REPLACE]")) {
      return;
    }
    NativeToRaw(b, a->Native);
    if (!PutDbfRecord(b, n)) return;
    RawToNative(b, a->Native);
    if (indexed) CallIf(d.AfterEdit);
  }
  RunRelation(*a);
}

namespace {

// Sets the delete flag of the current record in the buffers and writes
// it. With an index the tags follow the flag, since a key or FOR condition
// may read DELETED(): their keys are noted on the record as stored and
// compared once the flag is written. Other changes the caller holds in the
// record buffers stay there, unwritten. A delete of a record that another
// process deleted after this area read it writes nothing (StillPresent).
void WriteDeleteFlag(TWorkArea& a, bool deleted) {
  TDbfFile& b = a.Dbf;
  FullConversion full(a);
  const uint8_t flag = deleted ? dbf::kDeleted : dbf::kPresent;
  const bool indexed = IndexActive() && a.Swap.size() >= a.NativeSize;
  if (!indexed) {
    if (deleted && !StillPresent(a, b.RecordNumber, a.Native[0] != 0, std::nullopt, "[DeleteRec]"))
      return;
    a.Native[0] = deleted ? 1 : 0;
    b.Raw[0] = flag;
    PutDeleteFlag(b, b.RecordNumber);
    return;
  }
  IndexSemaphore sem(true, true);
  if (!sem.entered()) return;
  const TIndexDriver& d = IndexDriver();
  const int32_t n = b.RecordNumber;
  const std::vector<uint8_t> raw = b.Raw;
  std::memcpy(a.Swap.data(), a.Native, a.NativeSize);
  bool written = false;
  if (ReadRecord(a, n) &&
      (!deleted || StillPresent(a, n, a.Swap[0] != 0, a.Native[0] != 0, "[DeleteRec]"))) {
    CallIf(d.BeforeEdit);
    a.Native[0] = deleted ? 1 : 0;
    b.Raw[0] = flag;
    written = PutDeleteFlag(b, n);
    if (written) CallIf(d.AfterEdit);
  }
  std::memcpy(a.Native, a.Swap.data(), a.NativeSize);
  b.Raw = raw;
  // The buffers show the new flag only when it was written.
  if (!written) return;
  a.Native[0] = deleted ? 1 : 0;
  b.Raw[0] = flag;
}

}  // namespace

void DeleteRec() {
  TWorkArea* a = CheckArea("DeleteRec");
  if (a == nullptr) return;
  TDbfFile& b = a->Dbf;
  if (!RecordLockHeld(*a)) {
    SetError(kErrRecordNotLocked, b.Name + " " + "Record not locked " + "[DeleteRec]");
    return;
  }
  if (b.RecordNumber < 1 || b.RecordNumber > b.RecordCount) return;
  WriteDeleteFlag(*a, true);
}

void RecallRec() {
  TWorkArea* a = CheckArea("RecallRec");
  if (a == nullptr) return;
  TDbfFile& b = a->Dbf;
  RefreshCount(*a);
  if (!RecordLockHeld(*a)) {
    SetError(kErrRecordNotLocked, "Record not locked [RecallRec]");
    return;
  }
  if (b.RecordNumber < 1 || b.RecordNumber > b.RecordCount) {
    SetError(kErrInvalidOperation, b.Name + " at EOF [RecallRec]");
    return;
  }
  WriteDeleteFlag(*a, false);
}

void SetIgnoreDel(bool on) {
  TWorkArea* a = CheckArea("SetIgnoreDel");
  if (a != nullptr) a->HideDeleted = on;
}

// ---- Filters, scope, relation ----

void SetFilterProc(TBoolProc filter) {
  TWorkArea* a = CheckArea("SetFilter");
  if (a != nullptr) a->FilterProc = std::move(filter);
}

void SetWhileProc(TBoolProc scope) {
  TWorkArea* a = CheckArea("SetWhile");
  if (a != nullptr) a->WhileProc = std::move(scope);
}

bool SetFilterExpression(std::string_view text) {
  return SetExpression(&TWorkArea::FilterExpr, text, "SetFilter");
}

bool SetWhileExpression(std::string_view text) {
  return SetExpression(&TWorkArea::WhileExpr, text, "SetWhile");
}

bool IsWhileOn() {
  TWorkArea* a = CheckArea("IsWhileOn");
  return a != nullptr && (a->WhileProc || a->WhileExpr != nullptr);
}

bool RecordVisible() {
  TWorkArea* a = CheckArea("RecordVisible");
  return a != nullptr && Visible(*a);
}

TRelationHook SetRelationHook(TRelationHook hook) {
  TWorkArea* a = CheckArea("SetRelationHook");
  if (a == nullptr) return nullptr;
  const TRelationHook previous = std::exchange(a->RelationHook, hook);
  if (hook != nullptr) RunRelation(*a);
  return previous;
}

// ---- Header flags and index state ----

bool GetMdxFlag() {
  const TWorkArea* a = CurrentArea();
  if (a == nullptr || a->Dbf.Db2) return false;
  return a->Dbf.Header[dbf::kProductionIndex] != 0;
}

void SetMdxFlag(bool on) {
  TWorkArea* a = CheckArea("SetMdxFlag");
  if (a == nullptr || a->Dbf.Db2) return;
  const uint8_t value = on ? 1 : 0;
  uint8_t& flag = a->Dbf.Header[dbf::kProductionIndex];
  if (flag == value) return;
  flag = value;
  if (a->Dbf.HeaderState == hsClean) a->Dbf.HeaderState = hsChanged;
}

}  // namespace zl::storage
