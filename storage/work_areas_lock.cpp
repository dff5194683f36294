// Table locking between processes: byte-range locks on the table file far
// beyond its data (the semaphore byte at LockBase, the append byte at
// LockBase + 1, each record at LockBase + its file offset), the lock state of
// each work area, retries with waits, and the exclusive re-open.
#include <algorithm>

#include "platform/os/clock.h"
#include "platform/os/hooks.h"
#include "storage/engine_errors.h"
#include "storage/work_areas.h"
#include "work_areas_internal.h"

namespace zl::storage {

namespace {

using work_areas::CheckArea;

// Shortest pause between two tries of a refused lock, so that a retry loop
// configured without a wait still sleeps instead of spinning.
constexpr uint32_t kMinRetryPauseMs = 10;

uint64_t AppendLockOffset() { return uint64_t{Engine().LockBase} + 1; }

// Offset of the lock range of record n.
uint64_t RecordLockOffset(const TWorkArea& a, int32_t n) {
  return uint64_t{Engine().LockBase} + a.Dbf.HeaderLength +
         static_cast<uint64_t>(static_cast<int64_t>(n) - 1) * a.Dbf.RecordLength;
}

// True when the area takes platform locks.
bool TakesLocks(const TWorkArea& a) { return Engine().LockingOn && work_areas::SharedArea(a); }

// Releases the platform lock of record n (when the area takes locks).
uint16_t UnlockRecordRange(TWorkArea& a, int32_t n) {
  if (!TakesLocks(a)) return 0;
  return LockOp(true, a.Dbf.File, RecordLockOffset(a, n), a.Dbf.RecordLength);
}

// Releases one entry of the record-lock list.
uint16_t ReleaseEntry(TWorkArea& a, std::list<int32_t>::iterator entry) {
  const uint16_t code = UnlockRecordRange(a, *entry);
  a.RecordLocks.erase(entry);
  if (a.RecordLocks.empty()) a.LockMode = lmNone;
  return code;
}

}  // namespace

namespace work_areas {

bool InLockList(const TWorkArea& a, int32_t n) {
  return std::find(a.RecordLocks.begin(), a.RecordLocks.end(), n) != a.RecordLocks.end();
}

uint16_t ReleaseAllLocks(TWorkArea& a) {
  uint16_t last = 0;
  while (!a.RecordLocks.empty()) {
    const uint16_t code = ReleaseEntry(a, a.RecordLocks.begin());
    if (code != 0) last = code;
  }
  if (a.LockMode == lmAppend && TakesLocks(a)) {
    const uint16_t code = LockOp(true, a.Dbf.File, AppendLockOffset(), 1);
    if (code != 0) last = code;
  }
  a.LockMode = lmNone;
  a.CountUnderAppendLock = false;
  return last;
}

}  // namespace work_areas

uint16_t LockOp(bool unlock, zl::os::File& file, uint64_t offset, uint64_t length) {
  if (!Engine().LockingOn) return 0;
  const int code = unlock ? file.Unlock(offset, length) : file.Lock(offset, length);
  return static_cast<uint16_t>(code);
}

bool LockRange(zl::os::File& file, uint64_t offset, uint64_t length) {
  const TEngineState& e = Engine();
  int tries = 0;
  while (true) {
    if (LockOp(false, file, offset, length) == 0) return true;
    if (e.LockRetries > tries)
      zl::os::WaitProcessingEvents(
          std::max<uint32_t>(uint32_t{e.LockWait} * 1000, kMinRetryPauseMs));
    ++tries;
    if (tries > e.LockRetries && e.LockRetryProc != nullptr && e.LockRetryProc()) tries = 0;
    if (tries > e.LockRetries) return false;
    if (zl::os::Host().Terminating()) return false;
  }
}

namespace work_areas {

bool WaitForLock(zl::os::File& file, uint64_t offset, uint64_t length, uint32_t timeout_ms) {
  const uint64_t start = zl::os::TickCount64();
  while (LockOp(false, file, offset, length) != 0) {
    if (zl::os::TickCount64() - start >= timeout_ms || zl::os::Host().Terminating()) return false;
    zl::os::WaitProcessingEvents(kMinRetryPauseMs);
  }
  return true;
}

}  // namespace work_areas

bool ALock() {
  TWorkArea* a = CheckArea("ALock");
  if (a == nullptr) return false;
  if (a->LockMode == lmAppend) return true;
  if (a->LockMode == lmRecord) return false;
  if (TakesLocks(*a) && !LockRange(a->Dbf.File, AppendLockOffset(), 1)) return false;
  a->LockMode = lmAppend;
  a->CountUnderAppendLock = false;
  return true;
}

bool RLock() {
  TWorkArea* a = CheckArea("RLock");
  if (a == nullptr) return false;
  const TEngineState& e = Engine();
  if (e.MaxRecordLocks != 0 && a->RecordLocks.size() >= e.MaxRecordLocks) {
    SetError(kErrOutOfRange, "Voziv record lock limit exceeded [RLock]");
    return false;
  }
  if (a->LockMode == lmAppend) return false;
  const int32_t n = a->Dbf.RecordNumber;
  if (a->LockMode == lmRecord && work_areas::InLockList(*a, n)) return true;
  if (TakesLocks(*a) && !LockRange(a->Dbf.File, RecordLockOffset(*a, n), a->Dbf.RecordLength))
    return false;
  a->RecordLocks.push_front(n);
  a->LockMode = lmRecord;
  return true;
}

bool IsLocked(int32_t n) {
  TWorkArea* a = CheckArea("IsLocked");
  return a != nullptr && work_areas::InLockList(*a, n);
}

bool UnlockRec(int32_t n) {
  TWorkArea* a = CheckArea("UnlockRec");
  if (a == nullptr) return false;
  TEngineState& e = Engine();
  const std::string call = "UnlockRec(" + std::to_string(n) + ")";
  std::list<int32_t>& locks = a->RecordLocks;
  std::list<int32_t>::iterator entry;
  if (n >= 1) {
    entry = std::find(locks.begin(), locks.end(), n);
    if (entry == locks.end()) {
      e.LastError = kErrInvalidParameter;
      e.ErrorContext = "Record not locked. [" + call + "]";
      return false;
    }
  } else if (n == -1 || n == -2) {
    if (locks.empty()) return false;
    entry = n == -2 ? locks.begin() : std::prev(locks.end());
  } else if (n == -3) {
    e.LastError = 0;
    while (!locks.empty()) {
      const uint16_t code = ReleaseEntry(*a, locks.begin());
      if (code != 0) e.LastError = code;
    }
    return e.LastError == 0;
  } else {
    e.LastError = kErrInvalidParameter;
    e.ErrorContext = "[" + call + "]";
    return false;
  }
  const uint16_t code = ReleaseEntry(*a, entry);
  e.LastError = code;
  return code == 0;
}

void Unlock() {
  TWorkArea* a = CheckArea("Unlock");
  if (a == nullptr) return;
  TEngineState& e = Engine();
  e.LastError = 0;
  e.LastError = work_areas::ReleaseAllLocks(*a);
}

bool LockSemaphoreByte() {
  TWorkArea* a = CheckArea("LockSemaphoreByte");
  if (a == nullptr) return false;
  if (!Engine().LockingOn) return true;
  return LockRange(a->Dbf.File, Engine().LockBase, 1);
}

void UnlockSemaphoreByte() {
  TWorkArea* a = CheckArea("UnlockSemaphoreByte");
  if (a == nullptr) return;
  const uint16_t code = LockOp(true, a->Dbf.File, Engine().LockBase, 1);
  if (code != 0)
    SetError(code, "Error attempting to UNLOCK file " + a->Dbf.Name + " in Workarea " +
                       std::to_string(Engine().CurrentArea));
}

int ReopenExclusive(bool exclusive) {
  TWorkArea* a = CheckArea("ReopenExclusive");
  if (a == nullptr) return 6;
  TEngineState& e = Engine();
  if (a->Exclusive && !e.ExclusiveReopen) return 5;  // opened EXCLUSIVE by USE
  const int mode = exclusive ? zl::os::kModeReadWriteExclusive : e.SharedOpenMode;
  // A scan's reader entry is left while the area is still shared, as it
  // was entered.
  work_areas::EndScanBatch(*a);
  // The handle changes its own share mode: a refusal leaves the table open
  // exactly as it was.
  const int code = a->Dbf.File.ChangeMode(mode);
  if (code != 0) return code;
  // Every range the area held is released and the list emptied together,
  // so that the list and the handle's locks never disagree.
  work_areas::ReleaseAllLocks(*a);
  a->Dbf.OpenMode = static_cast<uint16_t>(mode);
  // Records kept while the table was exclusive may be changed by others now.
  DropRecordCache(a->Dbf);
  a->Exclusive = exclusive;
  e.ExclusiveReopen = exclusive;
  work_areas::RefreshCount(*a);
  return 0;
}

}  // namespace zl::storage
