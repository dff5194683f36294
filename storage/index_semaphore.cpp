// The multi-user semaphore file of a shared index: login and logout of a
// work area, reader entry and exit, the one writer's hold, taking the index
// over from holders that are gone, and the counted entry points the record
// layer and the index unit use.
#include "storage/index_semaphore.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/hooks.h"
#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index_mend.h"
#include "storage/mdx_file.h"
#include "storage/work_areas.h"

namespace zl::storage {

namespace {

// Names of the actions as the messages write them.
constexpr const char* kActionNames[] = {"LOGIN",   "LOGOUT",        "INCREAD",
                                        "DECREAD", "LOCKSEMAPHORE", "UNLOCKSEMAPHORE"};
// Pause between two tries of a refused lock, and between two looks of a
// writer waiting for the readers to leave.
constexpr uint32_t kRetryPauseMs = 10;
// Bytes of a semaphore block, as the free-memory figure counts them.
constexpr int64_t kBlockSize = 349;
const char kCrLf[] = "\r\n";
// System codes of an exclusive open that mean another process holds the
// file.
constexpr int kInUseCodes[] = {3, 5, 32, 150, 162, 163};

// Semaphore failures go through the index unit's error routine: recorded,
// and raised with ErrorsOn off, so that they are never silent.
void SemaphoreError(uint16_t code, const std::string& context) { IndexError(code, context); }

std::string ActionName(int action) { return kActionNames[action]; }

// Tries a byte-range lock for the configured time, with short sleeps that
// let the host's event loop run; 0 or the last refusal's code.
uint16_t LockWithin(zl::os::File& file, uint64_t offset, uint64_t length) {
  const uint64_t start = zl::os::TickCount64();
  while (true) {
    const uint16_t code = LockOp(false, file, offset, length);
    if (code == 0) return 0;
    if (zl::os::TickCount64() - start >= IndexSemaphores().LockTimeoutMs ||
        zl::os::Host().Terminating())
      return code;
    zl::os::WaitProcessingEvents(kRetryPauseMs);
  }
}

// Holds the table file's semaphore byte while the semaphore file is
// created, opened or deleted.
class TableLock {
 public:
  explicit TableLock(TWorkArea& area) : file_(area.Dbf.File) {
    held_ = LockWithin(file_, Engine().LockBase, 1) == 0;
  }
  ~TableLock() {
    if (held_) LockOp(true, file_, Engine().LockBase, 1);
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  bool held() const { return held_; }

 private:
  zl::os::File& file_;
  bool held_ = false;
};

// Takes the lock on the record of the semaphore file; reports a failure.
bool SemLock(TSemaphoreBlock& b, int action) {
  const uint16_t code = LockWithin(b.File, sema::kLockOffset, sema::kLockLength);
  if (code == 0) {
    b.FileLocked = true;
    return true;
  }
  SemaphoreError(kErrSemaphore, "10 second timeout: Cannot lock index semaphore file: " + b.Name +
                                    " " + ActionName(action) + kCrLf +
                                    "Possible cause: Network lock limit exceeded" + kCrLf +
                                    " Lock result code: " + std::to_string(code));
  return false;
}

// Releases the lock on the record when this process holds it.
void SemUnlock(TSemaphoreBlock& b, int action) {
  if (!b.FileLocked) return;
  b.FileLocked = false;
  const uint16_t code = LockOp(true, b.File, sema::kLockOffset, sema::kLockLength);
  if (code != 0)
    SemaphoreError(code,
                   "Cannot unlock index semaphore file: " + b.Name + " " + ActionName(action));
}

// Releases the record lock when the scope ends unless told to keep it
// (the writer keeps it until UNLOCKSEMAPHORE); errors are not reported
// from here, the normal paths release explicitly.
class SemLockScope {
 public:
  explicit SemLockScope(TSemaphoreBlock& b) : b_(b) {}
  ~SemLockScope() {
    if (!keep_ && b_.FileLocked) {
      b_.FileLocked = false;
      LockOp(true, b_.File, sema::kLockOffset, sema::kLockLength);
    }
  }
  SemLockScope(const SemLockScope&) = delete;
  SemLockScope& operator=(const SemLockScope&) = delete;
  void Keep() { keep_ = true; }

 private:
  TSemaphoreBlock& b_;
  bool keep_ = false;
};

void SetChanges(TSemaphoreBlock& b, uint16_t value) { PutLE16(&b.Record[sema::kChanges], value); }

std::string Suffix(const TSemaphoreBlock& b, int action) {
  return b.Name + " " + ActionName(action);
}

std::string DatabaseSuffix(const std::string& name, int action) {
  return name + " Action=" + ActionName(action) + " [Database Semaphore]";
}

// The text of a failed read or write of the record: the prefix, then the
// file and the action (in the table-level form of a login when
// `database`). Made only when a failure happens.
struct TFailureText {
  const char* Prefix;
  int Action;
  bool Database = false;
  std::string For(const TSemaphoreBlock& b) const {
    return Prefix + (Database ? DatabaseSuffix(b.Name, Action) : Suffix(b, Action));
  }
};

// Reads the record into the block; reports a failure.
bool ReadSemRecord(TSemaphoreBlock& b, const TFailureText& failure) {
  size_t done = 0;
  int code = b.File.ReadAt(0, b.Record.data(), sema::kRecordSize, &done);
  if (code == 0 && done != sema::kRecordSize) code = zl::os::kReadFault;
  if (code == 0) return true;
  SemaphoreError(static_cast<uint16_t>(code), failure.For(b));
  return false;
}

// Writes the block's record; reports a failure.
bool WriteSemRecord(TSemaphoreBlock& b, const TFailureText& failure) {
  size_t done = 0;
  int code = b.File.WriteAt(0, b.Record.data(), sema::kRecordSize, &done);
  if (code == 0 && done != sema::kRecordSize) code = zl::os::kDiskFull;
  if (code == 0) return true;
  SemaphoreError(static_cast<uint16_t>(code), failure.For(b));
  return false;
}

// ---- Holders that are gone ----
//
// Byte 1 counts the readers inside the index and the writer that holds it.
// A process that stops inside (killed, or its machine gone) leaves its count
// behind: every later writer would wait for it and give up after 100
// seconds, and a reader would walk an index that a writer which stopped may
// have left half changed. Whether a counted holder still lives is told by
// locks, which the system drops when a process ends:
// - the writer holds the semaphore lock from before it sets the count until
//   after it cleared it, so whoever holds the semaphore lock and reads the
//   record knows that a writer counted there is gone;
// - a reader locks the liveness byte shared through its area's handle, from
//   before it raises the count until after it lowered it, both under the
//   semaphore lock.
// Every look at the count happens under the semaphore lock too, so the count
// and the liveness locks are seen together: when byte 1 counts holders
// other than this area and no other handle (of another process, or of
// another work area of this one, each with a handle of its own) holds the
// liveness byte, every holder it counts is gone. Their semaphore lock went
// with them: its 10-second time-out never comes from a holder that is gone,
// only from a live writer holding the index that long, and stays as it is.
// Appends pay nothing for this; a reader's entry and exit one lock each.
//
// Copies of the program that do not know the liveness byte count their
// readers without locking it, and such a reader can be told from one that
// is gone only by time: a count is taken for a stale one when it stood
// unchanged, with no liveness lock held, for StaleCountMs (a reader is
// inside for one step of a walk). Their writers hold the semaphore lock
// while they hold the index and are waited for as any live writer.
//
// The process that finds a stale count takes the index over, holding the
// semaphore lock throughout. It mends the index from the table
// (MendIndexFromTable: a writer that stopped may have left a record without
// its keys, or a key half moved), then writes the count anew (itself alone)
// and counts a change, so that every copy, this process's own areas too,
// drops what it kept of the index. Nothing in the file changes before the
// mend succeeded: a mend that fails, or a process that stops while it
// mends, leaves the stale count for the next one to find. A writer finds it
// while it waits for the readers to leave, a reader when it enters: a
// reader must not walk an index left half changed either (the list would
// miss a record, and the next free number be given twice).

// Takes the liveness byte, shared, for this area's reader entry. Reports a
// failure.
bool LockLiveness(TSemaphoreBlock& b, int action) {
  const int code = b.File.LockShared(sema::kLivenessOffset, sema::kLivenessLength);
  if (code != 0) {
    SemaphoreError(static_cast<uint16_t>(code),
                   "Cannot lock index semaphore file: " + Suffix(b, action));
    return false;
  }
  b.LivenessHeld = true;
  return true;
}

// Releases the liveness byte when this area's handle holds it.
void UnlockLiveness(TSemaphoreBlock& b) {
  if (!b.LivenessHeld) return;
  b.LivenessHeld = false;
  b.File.Unlock(sema::kLivenessOffset, sema::kLivenessLength);
}

// Watches byte 1 over the looks of one wait for a count left by holders
// that are gone.
class StaleCountWatch {
 public:
  enum Verdict { kLive, kWatching, kStale };
  // One look, under the semaphore lock, at a record whose byte 1 counts
  // holders other than this area: kLive when one of them holds the
  // liveness byte; kStale when none has, with the record unchanged, for
  // StaleCountMs; kWatching until then.
  Verdict Look(const TSemaphoreBlock& b) {
    if (b.File.ProbeLock(sema::kLivenessOffset, sema::kLivenessLength) != 0) {
      watching_ = false;
      return kLive;
    }
    const uint64_t now = zl::os::TickCount64();
    if (!watching_ || b.Record != record_) {
      watching_ = true;
      record_ = b.Record;
      since_ = now;
    }
    return now - since_ >= IndexSemaphores().StaleCountMs ? kStale : kWatching;
  }

 private:
  bool watching_ = false;
  std::array<uint8_t, sema::kRecordSize> record_{};
  uint64_t since_ = 0;
};

// Mends the current area's index after a takeover. The mend's errors are
// gathered and reported once, as the action's failure.
bool MendAfterTakeover(TSemaphoreBlock& b, int action) {
  TEngineState& e = Engine();
  const uint16_t before = e.LastError;
  const bool errorsOn = SetErrorsOn(false);
  e.LastError = 0;
  bool mended = false;
  try {
    mended = MendIndexFromTable();
  } catch (const EStorageError&) {
    mended = false;
  }
  SetErrorsOn(errorsOn);
  if (mended && e.LastError == 0) {
    e.LastError = before;
    return true;
  }
  const uint16_t code = e.LastError != 0 ? e.LastError : uint16_t{kErrInternal};
  SemaphoreError(code,
                 e.ErrorContext + kCrLf +
                     "Cannot mend the index left by a user that stopped: " + Suffix(b, action));
  return false;
}

// The record after a takeover: `holders` inside (this area alone), one
// change more.
void CountTakeover(TSemaphoreBlock& b, uint8_t holders) {
  b.Record[sema::kReaders] = holders;
  SetChanges(b, static_cast<uint16_t>(b.Changes() + 1));
}

// After a takeover is written: this area, too, drops what it kept of the
// index at its next look (TakeSemaphoreChange).
void SeeTakeoverAsChange(TSemaphoreBlock& b) {
  b.ChangesSeen = static_cast<uint16_t>(b.Changes() - 1);
}

// LOGIN: opens (or creates) the semaphore file and counts this area as a
// user. The block is kept only when the whole login succeeded, so that a
// failed login is never logged out later.
bool Login(int areaNumber, TWorkArea& area) {
  TIndexSemaphoreState& st = IndexSemaphores();
  if (st.Blocks[areaNumber] != nullptr) return true;
  if (Engine().FreeMemory < kBlockSize + 1) {
    SemaphoreError(kErrNoMemory, "Memory needed=" + std::to_string(kBlockSize) + " [Set_Index_To]");
    return false;
  }
  auto block = std::make_unique<TSemaphoreBlock>();
  TSemaphoreBlock& b = *block;
  b.Name = SemaphoreFileName();
  TableLock tableLock(area);
  if (!tableLock.held()) {
    SemaphoreError(kErrSemaphore, "Cannot lock database for: " + DatabaseSuffix(b.Name, saLogin));
    return false;
  }
  SemLockScope lockScope(b);
  // A file that exists and was written today is in use; an older one is
  // in use only when another process holds it open.
  const bool exists = FileExists(b.Name);
  bool fresh = false;
  if (!exists || !FileDateIsToday(b.Name)) {
    int code =
        exists ? b.File.Open(b.Name, zl::os::kModeReadWriteExclusive) : zl::os::kFileNotFound;
    if (code == 0 || code == zl::os::kFileNotFound) {
      fresh = true;
      if (code == 0)
        code = b.File.Truncate(0);
      else
        code = b.File.Create(b.Name, zl::os::kModeReadWriteExclusive);
      if (code != 0) {
        SemaphoreError(static_cast<uint16_t>(code), "Cannot open/create: " + Suffix(b, saLogin));
        return false;
      }
    } else if (std::find(std::begin(kInUseCodes), std::end(kInUseCodes), code) ==
               std::end(kInUseCodes)) {
      SemaphoreError(static_cast<uint16_t>(code), "Cannot open/create: " + Suffix(b, saLogin));
      return false;
    }
  }
  if (fresh) {
    b.Record.fill(0);
    if (!WriteSemRecord(b, {"Cannot write to: ", saLogin, true})) return false;
    // The handle that created the file lets the other processes in.
    const int code = b.File.ChangeMode(zl::os::kModeReadWriteShared);
    if (code != 0) {
      SemaphoreError(static_cast<uint16_t>(code),
                     "Cannot open: " + DatabaseSuffix(b.Name, saLogin));
      return false;
    }
    if (!SemLock(b, saLogin)) return false;
  } else {
    const int code = b.File.Open(b.Name, zl::os::kModeReadWriteShared);
    if (code != 0) {
      SemaphoreError(static_cast<uint16_t>(code), "Cannot open: " + Suffix(b, saLogin));
      return false;
    }
    if (!SemLock(b, saLogin)) return false;
    if (!ReadSemRecord(b, {"Cannot read: ", saLogin})) return false;
  }
  b.Record[sema::kUsers] = static_cast<uint8_t>(b.Record[sema::kUsers] + 1);
  if (!WriteSemRecord(b, {"Cannot write to: ", saLogin})) return false;
  SemUnlock(b, saLogin);
  b.ChangesSeen = b.Changes();
  st.Blocks[areaNumber] = std::move(block);
  return true;
}

// LOGOUT: takes this area's counts out of the file, closes it, deletes it
// when no user is left, and frees the block.
bool Logout(int areaNumber, TWorkArea& area) {
  TIndexSemaphoreState& st = IndexSemaphores();
  TSemaphoreBlock& b = *st.Blocks[areaNumber];
  TableLock tableLock(area);
  if (!tableLock.held()) {
    SemaphoreError(kErrSemaphore, "Cannot lock database for: " + DatabaseSuffix(b.Name, saLogout));
    return false;
  }
  bool ok = true;
  {
    SemLockScope lockScope(b);
    if (!b.FileLocked && !SemLock(b, saLogout)) return false;
    // The record is ours while the lock is held: a failed read leaves the
    // file as it is and the area still leaves.
    if (ReadSemRecord(b, {"Cannot read: ", saLogout})) {
      uint8_t& readers = b.Record[sema::kReaders];
      if (b.HoldNesting > 0) {
        // A writer leaving without its release: free the index for the others.
        readers = 0;
        SetChanges(b, static_cast<uint16_t>(b.Changes() + 1));
      } else if (b.Reading && readers > 0) {
        --readers;
      }
      if (b.Record[sema::kUsers] > 0) --b.Record[sema::kUsers];
      ok = WriteSemRecord(b, {"Cannot write to: ", saLogout});
    } else {
      ok = false;
    }
    UnlockLiveness(b);
    SemUnlock(b, saLogout);
  }
  const bool last = ok && b.Record[sema::kUsers] == 0;
  const std::string name = b.Name;
  st.Blocks[areaNumber].reset();  // closes the file
  if (last) zl::os::DeleteFile(name);
  return ok;
}

// The common tail of INCREAD and DECREAD: enters or leaves as a reader in
// the file. A reader that finds readers counted whom no liveness lock
// keeps alive takes the index over before it enters; one that cannot tell
// within the semaphore lock's time (the count keeps changing) enters as
// readers always did.
bool ReaderTail(TSemaphoreBlock& b, bool enter) {
  const int action = enter ? saIncRead : saDecRead;
  // A writer of this area holds the index; a reader already counted (or
  // not counted) has nothing to change.
  if (b.FileLocked || b.Reading == enter) return true;
  SemLockScope lockScope(b);
  const uint64_t start = zl::os::TickCount64();
  StaleCountWatch watch;
  bool takeOver = false;
  while (true) {
    if (!SemLock(b, action)) return false;
    if (!ReadSemRecord(b, {"Cannot read: ", action})) return false;
    if (!enter || b.Record[sema::kReaders] == 0) break;
    const StaleCountWatch::Verdict verdict = watch.Look(b);
    if (verdict == StaleCountWatch::kLive) break;
    if (verdict == StaleCountWatch::kStale) {
      takeOver = true;
      break;
    }
    if (zl::os::TickCount64() - start >= IndexSemaphores().LockTimeoutMs ||
        zl::os::Host().Terminating())
      break;
    SemUnlock(b, action);
    zl::os::WaitProcessingEvents(kRetryPauseMs);
  }
  uint8_t& readers = b.Record[sema::kReaders];
  if (enter) {
    if (!LockLiveness(b, action)) return false;
    if (takeOver && !MendAfterTakeover(b, action)) {
      UnlockLiveness(b);
      return false;
    }
    if (takeOver)
      CountTakeover(b, 1);
    else if (readers != sema::kMaxReaders)
      ++readers;
    if (!WriteSemRecord(b, {"Cannot write to: ", action})) {
      UnlockLiveness(b);
      return false;
    }
    if (takeOver) SeeTakeoverAsChange(b);
  } else {
    if (readers > 0) --readers;
    if (!WriteSemRecord(b, {"Cannot write to: ", action})) return false;
    UnlockLiveness(b);
  }
  b.Reading = enter;
  SemUnlock(b, action);
  return true;
}

bool IncRead(TSemaphoreBlock& b) {
  if (b.IncReadNesting > 0) {
    ++b.IncReadNesting;
    return true;
  }
  if (!ReaderTail(b, true)) return false;
  b.IncReadNesting = 1;
  return true;
}

bool DecRead(TSemaphoreBlock& b) {
  if (b.IncReadNesting <= 0) {
    SemaphoreError(kErrInternal,
                   "Unbalanced IncRead/DecRead for semaphore file: " + Suffix(b, saDecRead));
    return false;
  }
  if (b.IncReadNesting > 1) {
    --b.IncReadNesting;
    return true;
  }
  // The nesting ends whatever happens; a reader still counted in the file
  // after a failure is taken out by the next DECREAD or by LOGOUT.
  b.IncReadNesting = 0;
  return ReaderTail(b, false);
}

// Holds the writer-waiting byte while a writer waits for the readers to
// leave, and lets it go however the wait ends. A byte that cannot be
// locked only leaves the scans of others to leave at their own pace.
class WriterWaiting {
 public:
  explicit WriterWaiting(TSemaphoreBlock& b) : b_(b) {}
  ~WriterWaiting() {
    if (!b_.WaitingHeld) return;
    b_.WaitingHeld = false;
    b_.File.Unlock(sema::kWriterWaitingOffset, sema::kWriterWaitingLength);
  }
  WriterWaiting(const WriterWaiting&) = delete;
  WriterWaiting& operator=(const WriterWaiting&) = delete;
  void Announce() {
    if (!b_.WaitingHeld)
      b_.WaitingHeld =
          b_.File.LockShared(sema::kWriterWaitingOffset, sema::kWriterWaitingLength) == 0;
  }

 private:
  TSemaphoreBlock& b_;
};

// LOCKSEMAPHORE: waits until no reader is inside the index, then marks the
// record as held by a writer and keeps the record lock. Readers counted
// whom no liveness lock keeps alive are not waited for: the writer takes
// the index over. A live holder is waited for up to the time-out, with the
// writer-waiting byte held.
bool LockSemaphore(TSemaphoreBlock& b) {
  if (b.HoldNesting > 0) {
    ++b.HoldNesting;
    return true;
  }
  const TIndexSemaphoreState& st = IndexSemaphores();
  const uint64_t start = zl::os::TickCount64();
  const uint64_t limit = uint64_t{st.WriterTimeoutSeconds} * 1000;
  SemLockScope lockScope(b);
  WriterWaiting waiting(b);
  StaleCountWatch watch;
  bool takeOver = false;
  while (true) {
    if (!SemLock(b, saLockSemaphore)) return false;
    if (!ReadSemRecord(b, {"Cannot read: ", saLockSemaphore})) return false;
    // This area's own reader entry does not keep it out.
    const int others = b.Record[sema::kReaders] - (b.Reading ? 1 : 0);
    if (others <= 0) break;
    if (watch.Look(b) == StaleCountWatch::kStale) {
      takeOver = true;
      break;
    }
    waiting.Announce();
    SemUnlock(b, saLockSemaphore);
    if (zl::os::TickCount64() - start > limit || zl::os::Host().Terminating()) {
      SemaphoreError(kErrSemaphore,
                     std::to_string(st.WriterTimeoutSeconds) +
                         " second timeout, cannot read: " + b.Name + kCrLf +
                         "Possible cause: Other user's program has terminated abnormally." + kCrLf +
                         "Cure: Log all users of this application off the network," + kCrLf +
                         "then delete " + b.Name);
      return false;
    }
    zl::os::WaitProcessingEvents(kRetryPauseMs);
  }
  if (takeOver && !MendAfterTakeover(b, saLockSemaphore)) return false;
  if (takeOver)
    CountTakeover(b, 1);
  else
    b.Record[sema::kReaders] = 1;
  if (!WriteSemRecord(b, {"Cannot write to: ", saLockSemaphore})) return false;
  if (takeOver) SeeTakeoverAsChange(b);
  lockScope.Keep();
  b.HoldNesting = 1;
  return true;
}

// UNLOCKSEMAPHORE: counts the change, frees the index for readers and
// releases the record lock.
bool UnlockSemaphore(TSemaphoreBlock& b) {
  if (b.HoldNesting <= 0) {
    SemaphoreError(kErrInternal,
                   "Unbalanced Lock/Unlock for semaphore file: " + Suffix(b, saUnlockSemaphore));
    return false;
  }
  if (b.HoldNesting > 1) {
    --b.HoldNesting;
    return true;
  }
  b.HoldNesting = 0;
  if (!b.FileLocked) return true;
  SemLockScope lockScope(b);
  // Every process reads and writes the record only under the lock this
  // process has held since LOCKSEMAPHORE: the copy written then is what
  // the file holds, without reading it again.
  const uint16_t changes = static_cast<uint16_t>(b.Changes() + 1);
  SetChanges(b, changes);
  b.Record[sema::kReaders] = b.Reading ? 1 : 0;
  const bool ok = WriteSemRecord(b, {"Cannot write to: ", saUnlockSemaphore});
  SemUnlock(b, saUnlockSemaphore);
  b.ChangesSeen = changes;
  return ok;
}

// Performs an action; false when it failed (error reported).
bool PerformAction(int action) {
  const uint8_t areaNumber = Engine().CurrentArea;
  if (areaNumber > kSemaphoreAreas) {
    SemaphoreError(
        254, "Work area [" + std::to_string(areaNumber) + " ] out of range. [HandleSemafore]");
    return false;
  }
  TWorkArea* area = CurrentArea();
  if (area == nullptr || area->Exclusive || action < saLogin || action > saUnlockSemaphore)
    return true;
  if (action == saLogin) return Login(areaNumber, *area);
  TSemaphoreBlock* b = IndexSemaphores().Blocks[areaNumber].get();
  if (b == nullptr) return true;
  switch (action) {
    case saLogout:
      return Logout(areaNumber, *area);
    case saIncRead:
      return IncRead(*b);
    case saDecRead:
      return DecRead(*b);
    case saLockSemaphore:
      return LockSemaphore(*b);
    default:
      return UnlockSemaphore(*b);
  }
}

// The counted entry and exit shared by readers and the writer.
void CountedEntry(bool enter, int TSemaphoreBlock::*nesting, int enterAction, int leaveAction,
                  const char* name) {
  TSemaphoreBlock* b = CurrentSemaphoreBlock();
  if (b == nullptr) return;
  int& count = b->*nesting;
  if (enter) {
    // Counted only once the action succeeded.
    if (count == 0 && !PerformAction(enterAction)) return;
    ++count;
    return;
  }
  if (count <= 0) {
    SemaphoreError(kErrInternal, "Non-symmetrical Lock-Unlock [" + std::string(name) + "]");
    return;
  }
  if (--count == 0) PerformAction(leaveAction);
}

}  // namespace

uint16_t TSemaphoreBlock::Changes() const { return GetLE16(&Record[sema::kChanges]); }

TIndexSemaphoreState& IndexSemaphores() {
  static TIndexSemaphoreState state;
  return state;
}

void ResetIndexSemaphores() { IndexSemaphores() = TIndexSemaphoreState{}; }

TSemaphoreBlock* CurrentSemaphoreBlock() {
  const uint8_t n = Engine().CurrentArea;
  if (n < 1 || n > kSemaphoreAreas) return nullptr;
  return IndexSemaphores().Blocks[n].get();
}

std::string SemaphoreFileName() {
  const TWorkArea* area = CurrentArea();
  return area != nullptr ? ForceExtension(area->Dbf.Name, sema::kExtension) : std::string();
}

void HandleSemafore(int action) { PerformAction(action); }

void SetReadSemaphoreProc(bool enter) {
  CountedEntry(enter, &TSemaphoreBlock::ReadNesting, saIncRead, saDecRead, "SetReadSemaphoreProc");
}

void SetLockSemaphoreProc(bool enter) {
  // A writer waits for the readers to leave: the scans of this process
  // leave between their moves first, or it would wait for itself.
  if (enter) {
    const TSemaphoreBlock* b = CurrentSemaphoreBlock();
    if (b != nullptr && b->LockNesting == 0) EndScanBatches();
  }
  CountedEntry(enter, &TSemaphoreBlock::LockNesting, saLockSemaphore, saUnlockSemaphore,
               "SetLockSemaphoreProc");
}

void LetWaitingWritersIn() {
  TSemaphoreBlock* b = CurrentSemaphoreBlock();
  if (b == nullptr || b->Reading || b->HoldNesting > 0) return;
  const uint64_t start = zl::os::TickCount64();
  while (b->File.ProbeLock(sema::kWriterWaitingOffset, sema::kWriterWaitingLength) != 0) {
    if (zl::os::TickCount64() - start >= IndexSemaphores().LockTimeoutMs ||
        zl::os::Host().Terminating())
      return;
    zl::os::WaitProcessingEvents(1);
  }
}

bool TakeSemaphoreChange() {
  TSemaphoreBlock* b = CurrentSemaphoreBlock();
  if (b == nullptr || b->Changes() == b->ChangesSeen) return false;
  b->ChangesSeen = b->Changes();
  return true;
}

}  // namespace zl::storage
