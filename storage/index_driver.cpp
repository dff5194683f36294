// The index driver table and the index unit's commands: installation,
// SetIndexTo, MakeIndex, Reindex, the controlling order, the key-text
// entries and closing.
#include "storage/index_driver.h"

#include <cstdio>
#include <utility>

#include "platform/os/errors.h"
#include "storage/bytes.h"
#include "storage/drivers.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/index_nav.h"
#include "storage/index_semaphore.h"
#include "storage/index_update.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"
#include "work_areas_internal.h"

namespace zl::storage {

namespace {

// Bytes the path stack of the opened indexes needs at least, as the
// free-memory figure counts them.
constexpr int64_t kPathBlockSize = 9264;

// The controlling tag of the current area, nullptr without an open index.
TIndexTag* Controlling() {
  TIndexArea* index = CurrentIndexArea();
  // Slot 1 holds the controlling tag: OpenAllTags puts file tag 1 there, and Set_Order_To later
  // swaps the chosen tag into it. A null slot 1 therefore means no index is open.
  return index != nullptr ? index->Tags[1].get() : nullptr;
}

bool InNaturalOrder() {
  // NaturalOrder is set by Set_Order_To(0). The controlling tag stays open in slot 1, but the
  // driver entries step by record number instead of by key.
  const TIndexArea* index = CurrentIndexArea();
  return index != nullptr && index->NaturalOrder;
}

// The open tag with file tag number n, nullptr when it is not open.
TIndexTag* TagByNumber(int n) {
  TIndexArea* index = CurrentIndexArea();
  // The search compares TagNumber rather than the slot index, because Set_Order_To moves tags
  // between slots.
  if (index == nullptr) return nullptr;
  for (auto& tag : index->Tags)
    if (tag != nullptr && tag->TagNumber == n) return tag.get();
  return nullptr;
}

// The current area's index state when an index is open; otherwise error
// 221 naming the table and the call, and nullptr.
TIndexArea* OpenIndexOr221(const TWorkArea& area, const std::string& call) {
  TIndexArea* index = CurrentIndexArea();
  // An index area alone is not enough; slot 1 must also hold a tag, which is the same test as
  // DrvIndexOpen.
  if (index != nullptr && index->Tags[1] != nullptr) return index;
  IndexError(kErrIndexNotOpen, "Index not open. (DBF=" + area.Dbf.Name + ") [" + call + "]");
  return nullptr;
}

// True when the tag has a FOR condition that no record satisfied.
bool ForNeverSatisfied(const TIndexTag& tag) {
  // Both flags are bytes of the tag header. A FOR tag whose satisfied byte is 0 holds no keys, so
  // stepping through it is skipped.
  return tag.Header[mdx::kTagHasFor] != 0 && tag.Header[mdx::kTagForSatisfied] == 0;
}

// Keeps LastError and its context across clean-up work.
class ErrorKeeper {
 public:
  // The error is captured at construction and written back by the destructor, so clean-up calls
  // made in between cannot overwrite the error that caused them. The destructor also copies it
  // into PendingError.
  ErrorKeeper() : code_(Engine().LastError), context_(Engine().ErrorContext) {}
  ~ErrorKeeper() {
    Engine().LastError = code_;
    Engine().PendingError = code_;
    Engine().ErrorContext = context_;
  }
  ErrorKeeper(const ErrorKeeper&) = delete;
  ErrorKeeper& operator=(const ErrorKeeper&) = delete;

 private:
  uint16_t code_;
  std::string context_;
};

// Re-reads the current record after another process changed the index and
// puts the controlling tag back on it.
void RefreshAfterChange(TIndexTag& tag) {
  // Nothing is done unless the semaphore reports a change by another process.
  if (!SemaphoreChanged()) return;
  TWorkArea* area = CurrentArea();
  work_areas::RefreshCount(*area);
  const int32_t record = area->Dbf.RecordNumber;
  // Only a record inside 1..RecordCount can be re-read. A position past the end, such as
  // RecordCount + 1, leaves the tag at Eof.
  if (record >= 1 && record <= area->Dbf.RecordCount) {
    work_areas::ReadRecord(*area, record);
    SoftSyncIndex();
  } else {
    tag.Eof = true;
  }
}

// ---- Driver entries ----

bool DrvIndexOpen() { return Controlling() != nullptr; }

void DrvSyncIndex() {
  TIndexTag* tag = Controlling();
  // Natural order needs no key position. SemaphoreChanged is called only for its effect before the
  // sync; its result is ignored.
  if (tag == nullptr || InNaturalOrder()) return;
  SemaphoreChanged();
  SyncTag(*tag, true);
}

// Next (dir > 0) and prior (dir < 0) in the active order.
int32_t DrvStep(int dir) {
  TWorkArea* area = CurrentArea();
  TIndexTag* tag = Controlling();
  if (area == nullptr || tag == nullptr) return 0;
  TDbfFile& dbf = area->Dbf;
  if (InNaturalOrder()) {
    if (dir > 0) {
      // The count is refreshed up to the next record, so records appended by another process
      // become reachable.
      work_areas::RefreshCountPast(*area, int64_t{dbf.RecordNumber} + 1);
      // At the last record the position stays put and AtEnd is set. For example, record 5 of 5
      // returns 5 with AtEnd; record 4 of 5 returns 5.
      if (dbf.RecordNumber >= dbf.RecordCount) {
        dbf.AtEnd = true;
        return dbf.RecordNumber;
      }
      return dbf.RecordNumber + 1;
    }
    if (dbf.RecordNumber <= 1) {
      dbf.AtBeginning = true;
      return dbf.RecordNumber;
    }
    // Taking the minimum pulls a position past the end back inside. For example, record 10 with
    // RecordCount 7 returns 7, not 9.
    return std::min(dbf.RecordNumber - 1, dbf.RecordCount);
  }
  RefreshAfterChange(*tag);
  // An empty table, or a FOR tag with no keys, has nothing to step to. Both flags are set, and
  // RecordCount + 1 is returned as the position past the last record.
  if (dbf.RecordCount < 1 || ForNeverSatisfied(*tag)) {
    tag->Bof = tag->Eof = true;
    return dbf.RecordCount + 1;
  }
  const int32_t record = dir > 0 ? TagNext(*tag) : TagPrior(*tag);
  // Found reports whether the step landed on a key rather than past the end.
  IndexUnit().Found = !tag->Eof;
  return record;
}

int32_t DrvNext() { return DrvStep(1); }
int32_t DrvPrior() { return DrvStep(-1); }

// First (first = true) and last key of the active order.
int32_t DrvEdge(bool first) {
  TWorkArea* area = CurrentArea();
  TIndexTag* tag = Controlling();
  if (area == nullptr || tag == nullptr) return 0;
  const int32_t count = area->Dbf.RecordCount;
  if (InNaturalOrder()) {
    // In natural order the first record is always 1. The last record is the count, or 1 for an
    // empty table, and in that case Found is false.
    IndexUnit().Found = count > 0;
    if (first) return 1;
    return count > 0 ? count : 1;
  }
  SemaphoreChanged();
  if (count < 1 || ForNeverSatisfied(*tag)) {
    tag->Bof = tag->Eof = true;
    return count + 1;
  }
  return first ? TagFirst(*tag) : TagLast(*tag);
}

int32_t DrvFirst() { return DrvEdge(true); }
int32_t DrvLast() { return DrvEdge(false); }

bool DrvEof() {
  TIndexTag* tag = Controlling();
  // Without a controlling tag, or in natural order, the table's own flag answers. A missing work
  // area counts as both at the end and at the beginning.
  if (tag != nullptr && !InNaturalOrder()) return tag->Eof;
  const TWorkArea* area = CurrentArea();
  return area == nullptr || area->Dbf.AtEnd;
}

bool DrvBof() {
  TIndexTag* tag = Controlling();
  if (tag != nullptr && !InNaturalOrder()) return tag->Bof;
  const TWorkArea* area = CurrentArea();
  return area == nullptr || area->Dbf.AtBeginning;
}

void DrvKeepCurrentKey() {
  TIndexTag* tag = Controlling();
  // The current record's key is written into the tag's own CurrentKey buffer.
  if (tag != nullptr) CurrentRecordKey(*tag, tag->CurrentKey.data());
}

void DrvSetBof(bool on) {
  if (TIndexTag* tag = Controlling()) tag->Bof = on;
}

void DrvSetEof(bool on) {
  if (TIndexTag* tag = Controlling()) tag->Eof = on;
}

std::string DrvTagContext(int n) {
  const TIndexTag* tag = TagByNumber(n);
  return tag != nullptr ? TagContextOf(*tag) : std::string();
}

// Key text of the tag made current by the key-text entries.
std::string KeyTextOfCurrentTag() {
  TIndexTag* tag = TagByNumber(IndexUnit().CurrentTag);
  return tag != nullptr ? KeyTextOfRecord(*tag) : std::string();
}

// "Rec:" and the record number right-aligned in 10 characters.
std::string RecordNumberText() {
  char text[32];
  // For example, record 42 gives "Rec:" followed by 42 padded on the left to 10 characters.
  std::snprintf(text, sizeof text, "Rec:%10d", static_cast<int>(RecNo()));
  return text;
}

TKeyTextProc DrvKeyTextOfTag(int n) {
  // The returned procedure takes no argument, so the tag number travels in unit.CurrentTag. A
  // later call to this entry or to DrvKeyTextOfOrder changes which tag an earlier returned
  // procedure reports.
  if (TagByNumber(n) == nullptr) return nullptr;
  IndexUnit().CurrentTag = n;
  return KeyTextOfCurrentTag;
}

TKeyTextProc DrvKeyTextOfOrder() {
  TIndexTag* tag = Controlling();
  if (tag == nullptr) return nullptr;
  // In natural order the order's text is the record number, not a key.
  if (InNaturalOrder()) return RecordNumberText;
  IndexUnit().CurrentTag = tag->TagNumber;
  return KeyTextOfCurrentTag;
}

bool DrvOrderShowsEveryRecord() {
  const TIndexTag* tag = Controlling();
  // Every record appears in the order unless the controlling tag has a FOR condition or is unique.
  return tag == nullptr || InNaturalOrder() ||
         (tag->Header[mdx::kTagHasFor] == 0 && !tag->Unique());
}

bool DrvAscending() {
  const TIndexTag* tag = Controlling();
  return tag == nullptr || !tag->Descending;
}

bool DrvSoundex() {
  const TIndexTag* tag = Controlling();
  return tag != nullptr && tag->Soundex;
}

bool DrvOpenProductionIndex() { return SetIndexTo(); }

void DrvCloseAll() { CloseIndexFile(); }

// Opens every tag of the area's open index file into its slot.
bool OpenAllTags(TIndexArea& index) {
  // At most kMaxTags tags are opened, into slots 1..count. A header that counts no tags is treated
  // as a corrupt index.
  const int count = std::min(TagCount(index.Index.Header.data()), mdx::kMaxTags);
  if (count < 1) {
    IndexError(kErrCorruptIndex,
               "Unable to open index: " + index.Index.Name + " [OpenIndex/Set_Index_To]");
    return false;
  }
  for (int i = 1; i <= count; ++i) {
    std::unique_ptr<TIndexTag> tag;
    {
      // The read semaphore is held only while the tag is read from the file.
      TReadSemaphoreScope read;
      tag = OpenTag(i);
    }
    // Tags already placed stay in their slots. SetIndexTo's clean-up closes them.
    if (tag == nullptr) return false;
    // All tags share the unit's one path stack. CloseIndexFile drops the stack when it is stamped
    // by the tag being freed.
    tag->Path = &IndexNav().Path;
    GetNode(*tag, -1);
    tag->NodePage = 0;
    index.Tags[i] = std::move(tag);
  }
  return true;
}

}  // namespace

// ---- Installation ----

void IndexInit() {
  TIndexUnitState& unit = IndexUnit();
  // A second installation is refused, and the driver table keeps its current entries.
  if (unit.IndexDriverInstalled) {
    IndexError(kErrInternal, "ERROR: BOTH INDEX4 and TZNDX units linked in. [IndexInit]");
    return;
  }
  // Unit state and all per-area index states are reset before the entries are filled, so nothing
  // from an earlier index survives.
  unit.CurrentTag = 1;
  unit.Exact = false;
  unit.Found = false;
  for (auto& area : unit.Areas) area.reset();
  ResetIndexSemaphores();
  TIndexDriver& d = IndexDriver();
  d.IndexOpen = DrvIndexOpen;
  d.SyncIndex = DrvSyncIndex;
  d.Next = DrvNext;
  d.Prior = DrvPrior;
  d.First = DrvFirst;
  d.Last = DrvLast;
  d.Eof = DrvEof;
  d.Bof = DrvBof;
  d.AppendNewKey = AppendNewKey;
  d.KeepCurrentKey = DrvKeepCurrentKey;
  d.BeforeEdit = BeforeEdit;
  d.AfterEdit = CompareKeys;
  d.SetBof = DrvSetBof;
  d.SetEof = DrvSetEof;
  // The driver gets the address of the unit's Found flag, so it always reads the live value rather
  // than a copy.
  d.FoundFlag = &unit.Found;
  d.Reindex = Reindex;
  d.CloseAll = DrvCloseAll;
  d.OpenProductionIndex = DrvOpenProductionIndex;
  d.TagContext = DrvTagContext;
  d.KeyTextOfTag = DrvKeyTextOfTag;
  d.KeyTextOfOrder = DrvKeyTextOfOrder;
  d.Ascending = DrvAscending;
  d.Soundex = DrvSoundex;
  d.SetReadSemaphore = SetReadSemaphoreProc;
  d.SetLockSemaphore = SetLockSemaphoreProc;
  d.NaturalOrder = InNaturalOrder;
  d.LetWritersIn = LetWaitingWritersIn;
  d.OrderShowsEveryRecord = DrvOrderShowsEveryRecord;
  // The flag is set last, after every entry is in place.
  unit.IndexDriverInstalled = true;
}

void ResetIndexDriverUnit() {
  // Each index sub-unit is reset in turn: driver table, unit state, navigation, semaphores and
  // keys.
  ResetIndexDriver();
  ResetIndexUnit();
  ResetIndexNav();
  ResetIndexSemaphores();
  ResetIndexKeys();
}

// ---- Opening ----

bool SetIndexTo(std::string_view name) {
  TWorkArea* area = work_areas::CheckArea("SetIndexTo");
  if (area == nullptr) return false;
  const std::string file = IndexFileName(name);
  // Any open index is closed first, so a failure below leaves the area with no index at all.
  CloseIndexFile();
  TIndexArea* index = CurrentIndexArea();
  if (index == nullptr) return false;
  if (!FileExists(file)) {
    IndexError(kErrFileNotFound, "SetIndexTo(" + file + ")");
    return false;
  }
  // Whatever fails from here on leaves the area without index.
  bool opened = false;
  // The destructor runs on every return below. Until opened becomes true it closes the partly
  // opened file. The ErrorKeeper keeps the original error, because closing may set a new one.
  struct Cleanup {
    bool& opened;
    ~Cleanup() {
      if (opened) return;
      ErrorKeeper keep;
      CloseIndexFile();
    }
  } cleanup{opened};
  TEngineState& engine = Engine();
  // Only shared tables log in to the semaphore. LastError is cleared first, so only an error
  // raised by the login ends the open.
  if (engine.LockingOn && !area->Exclusive) {
    engine.LastError = 0;
    HandleSemafore(saLogin);
    if (engine.LastError != 0) return false;
  }
  // At least kPathBlockSize + 1 bytes, that is 9265, must be free.
  if (engine.FreeMemory < kPathBlockSize + 1) {
    IndexError(kErrNoMemory, "Insufficient memory to open index: " + file);
    return false;
  }
  if (!OpenMdxFile(index->Index, file, IndexFileMode())) return false;
  // Nodes are kept between reads while no other process may change the
  // file unnoticed: it is open exclusively, or the semaphore's change
  // counter shows every change of another writer.
  const bool exclusiveFile = IndexFileMode() == zl::os::kModeReadWriteExclusive;
  index->Index.Nodes.SetEnabled(exclusiveFile || CurrentSemaphoreBlock() != nullptr,
                                !exclusiveFile);
  if (!OpenAllTags(*index)) return false;
  // From here on the index stays open even if positioning fails.
  opened = true;
  TIndexTag& first = *index->Tags[1];
  // With no records, GoTop is skipped. The controlling tag is put at both Bof and Eof, and the key
  // of the current record is kept.
  if (area->Dbf.RecordCount > 0) {
    GoTop();
  } else {
    first.Bof = first.Eof = true;
    CurrentRecordKey(first, first.CurrentKey.data());
  }
  return true;
}

// ---- Creating ----

bool MakeIndex(const std::vector<TTagDescriptor>& descriptors, std::string_view name) {
  TWorkArea* area = work_areas::CheckArea("MakeIndex");
  if (area == nullptr) return false;
  const std::string file = IndexFileName(name);
  CloseIndexFile();
  TIndexArea* index = CurrentIndexArea();
  if (index == nullptr) return false;
  bool reopened = false;
  // On a shared table, access denied or a sharing violation while erasing means another process
  // holds the file. The table is then reopened exclusively for the rebuild and reopened shared at
  // the end.
  if (!area->Exclusive && FileExists(file)) {
    const int code = EraseFile(file);
    if (code == zl::os::kAccessDenied || code == zl::os::kSharingViolation) {
      if (ReopenExclusive(true) != 0) {
        IndexError(kErrExclusiveRequired, area->Dbf.Name + " MakeIndex(" + std::string(name) + ")");
        return false;
      }
      reopened = true;
    }
  }
  // This check also covers other erase failures, which fall through to this second delete.
  if (FileExists(file)) {
    // The new tags must not be added to what is left of an old file.
    const int code = zl::os::DeleteFile(file);
    if (code != 0) {
      SetError(static_cast<uint16_t>(code), "Cannot delete index file " + file + " [MakeIndex]");
      if (reopened) ReopenExclusive(false);
      return false;
    }
  }
  bool ok = CreateMdxHeader(file, "MakeIndex");
  for (const TTagDescriptor& descriptor : descriptors) {
    // Tags are added in descriptor order. The first descriptor with a blank name ends the list,
    // and the first failure ends it too.
    if (!ok || AllTrim(descriptor.Name).empty()) break;
    ok = AddIndexTag(descriptor, false);
  }
  // The header is written and the file closed even after a failure, so the next step can delete
  // it.
  if (index->Index.File.IsOpen()) {
    if (!WriteMdxHeader(index->Index)) ok = false;
    index->Index.File.Close();
  }
  index->Index.Header.clear();
  index->Index.Nodes.SetEnabled(false);
  if (reopened) {
    const int code = ReopenExclusive(false);
    // An error from reopening shared is reported only when nothing failed before, so the first
    // error stays in LastError.
    if (code != 0 && ok) {
      SetError(static_cast<uint16_t>(code),
               "Cannot_Reopen_Database_Sharable MakeIndex(" + std::string(name) + ")");
      ok = false;
    }
  }
  if (!ok) {
    // A partial file must not be taken for the table's index by the next
    // open, here or in another program.
    ErrorKeeper keep;
    zl::os::DeleteFile(file);
    // The ErrorKeeper keeps the creation error across the delete.
    SetMdxFlag(false);
  }
  return ok;
}

bool MakeIndexAndOpen(const std::vector<TTagDescriptor>& descriptors, std::string_view name) {
  // The new file is opened only when it was created completely.
  return MakeIndex(descriptors, name) && SetIndexTo(name);
}

bool Reindex() {
  TWorkArea* area = work_areas::CheckArea("Reindex");
  if (area == nullptr) return false;
  TIndexArea* index = OpenIndexOr221(*area, "Reindex");
  if (index == nullptr) return false;
  const uint8_t* header = index->Index.Header.data();
  // The controlling tag's name and the natural-order flag are read before the rebuild. MakeIndex
  // closes the index, and the slots and header go with it.
  const std::string controlling = TagEntryName(header, index->Tags[1]->TagNumber);
  const bool natural = index->NaturalOrder;
  const std::string file = index->Index.Name;
  std::vector<TTagDescriptor> descriptors;
  // Tags are collected by file tag number, whatever slot they occupy, so the rebuilt file lists
  // them in the same order.
  for (int n = 1; n <= std::min(TagCount(header), mdx::kMaxTags); ++n) {
    const TIndexTag* tag = TagByNumber(n);
    if (tag == nullptr) continue;
    TTagDescriptor d;
    d.Name = TagEntryName(header, n);
    d.KeyExpression = TagKeyExpression(tag->Header.data());
    d.ForExpression = TagForExpression(tag->Header.data());
    d.Descending = (tag->Header[mdx::kTagOptions] & mdx::kOptionDescending) != 0;
    d.Unique = (tag->Header[mdx::kTagOptions] & mdx::kOptionUnique) != 0;
    descriptors.push_back(std::move(d));
  }
  if (!MakeIndexAndOpen(descriptors, file)) return false;
  if (natural)
    Set_Order_To(0);
  else
    SetOrderToTag(controlling);
  // The result also counts an error raised while restoring the order.
  return Engine().LastError == 0;
}

// ---- Orders ----

void Set_Order_To(int n) {
  TWorkArea* area = work_areas::CheckArea("Set_Order_To");
  if (area == nullptr) return;
  const std::string call = "Set_Order_To(" + std::to_string(n) + ")";
  TIndexArea* index = OpenIndexOr221(*area, call);
  if (index == nullptr) return;
  // Valid orders are 0 (natural order) through the file's tag count.
  if (n < 0 || n > TagCount(index->Index.Header.data())) {
    IndexError(kErrInvalidParameter, "Invalid Index Order Specified: SET_ORDER_TO. [" + call +
                                         "] (DBF=" + area->Dbf.Name + ")");
    return;
  }
  if (n == 0) {
    // The controlling tag stays in slot 1, so DrvIndexOpen still reports an open index.
    index->NaturalOrder = true;
    return;
  }
  TReadSemaphoreScope read;
  TIndexUnitState& unit = IndexUnit();
  // Found is saved here and restored at the end, so it is the same after the call as before.
  const bool found = unit.Found;
  index->NaturalOrder = false;
  // The count and the current record are refreshed so the tags sync to current data.
  work_areas::RefreshCount(*area);
  const int32_t record = area->Dbf.RecordNumber;
  if (record >= 1 && record <= area->Dbf.RecordCount) work_areas::ReadRecord(*area, record);
  // For example, suppose slot 1 holds tag 3 and n is 2. The first swap returns tag 3 to slot 3 and
  // tag 1 to slot 1. The second swap moves tag 2 into slot 1 and tag 1 into slot 2.
  if (index->Tags[1]->TagNumber != n) {
    // The controlling tag goes back to its own slot, tag n takes slot 1.
    const int previous = index->Tags[1]->TagNumber;
    if (previous != 1) std::swap(index->Tags[1], index->Tags[previous]);
    if (n != 1) {
      if (index->Tags[n] == nullptr) {
        IndexError(kErrIndexNotOpen,
                   "Index not open.. (DBF=" + area->Dbf.Name + ") [" + call + "]");
        return;
      }
      std::swap(index->Tags[1], index->Tags[n]);
    }
  }
  unit.CurrentTag = 1;
  TIndexTag& tag = *index->Tags[1];
  if (area->Dbf.RecordCount < 1) {
    tag.Bof = tag.Eof = true;
  } else {
    SemaphoreChanged();
    // Tag 1 last: the shared path then holds the controlling tag's position.
    bool ok = true;
    // Slots are synced from the highest down, so slot 1 is synced last and its position is the one
    // left in the shared path.
    for (int s = mdx::kMaxTags; s >= 1 && ok; --s)
      if (index->Tags[s] != nullptr) ok = SyncTag(*index->Tags[s], s == 1);
    DrvKeepCurrentKey();
  }
  unit.Found = found;
}

void SetOrderToTag(std::string_view name) {
  TWorkArea* area = work_areas::CheckArea("SetOrderToTag");
  if (area == nullptr) return;
  const std::string call = "SetOrderToTag(" + std::string(name) + ")";
  TIndexArea* index = OpenIndexOr221(*area, call);
  if (index == nullptr) return;
  const std::string stored = StoredTagName(name);
  // A name that stores as empty selects natural order.
  if (stored.empty()) {
    Set_Order_To(0);
    return;
  }
  // The tag is looked up by name in the file header. A result of 0 means no tag has that name.
  const int n = FindTagEntry(index->Index.Header.data(), stored);
  if (n == 0) {
    IndexError(kErrInvalidParameter, "Invalid Index Order Specified: SET_ORDER_TO. [" + call +
                                         "] (DBF=" + area->Dbf.Name + ")");
    return;
  }
  Set_Order_To(n);
}

int CurrentOrder() {
  if (work_areas::CheckArea("CurrentOrder") == nullptr) return 0;
  const TIndexTag* tag = Controlling();
  // Natural order reports 0, the same as having no index.
  if (tag == nullptr || InNaturalOrder()) return 0;
  return tag->TagNumber;
}

// ---- Closing ----

void CloseIndexFile() {
  TWorkArea* area = CurrentArea();
  if (area == nullptr) return;
  TIndexArea* index = CurrentIndexArea();
  if (index == nullptr) return;
  // A scan's batch leaves the index it entered before it goes.
  work_areas::EndScanBatch(*area);
  // The flag is cleared, so the next open starts in the order of its first tag.
  index->NaturalOrder = false;
  // Errors are switched off while closing and restored at the end, so a failing step does not stop
  // the rest.
  const bool errorsOn = SetErrorsOn(false);
  TPathStack& path = IndexNav().Path;
  for (auto& tag : index->Tags) {
    if (tag == nullptr) continue;
    // Each tag's anchor is written while the file is still open.
    if (index->Index.File.IsOpen()) WriteAnchor(*index, *tag);
    // A path stamped by this tag is dropped, so the shared stack never refers to a freed tag.
    if (path.Stamp == tag.get()) path.Drop();
    tag.reset();
  }
  if (index->Index.File.IsOpen()) {
    WriteMdxHeader(index->Index);
    if (index->Index.File.Close() != 0)
      SetError(kErrInvalidHandle, "Error closing index file:  " + index->Index.Name);
  }
  // Header and node cache are cleared whether or not the file was open.
  index->Index.Header.clear();
  index->Index.Nodes.SetEnabled(false);
  // A logout error is left in LastError and closing continues.
  try {
    HandleSemafore(saLogout);
  } catch (const EStorageError&) {
    // Recorded in LastError; closing goes on.
  }
  SetErrorsOn(errorsOn);
}

}  // namespace zl::storage
