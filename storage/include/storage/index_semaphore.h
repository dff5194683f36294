// The multi-user semaphore file of a shared index: a file of one 4-byte
// record beside the table (extension ".@S@") that counts the users logged
// in, the readers inside the index (a writer holding the index counts as
// one) and the changes writers made, so that every process knows when it
// must re-read the tag headers. Every read-modify-write of the record
// happens under a byte-range lock on the semaphore file, taken before the
// bytes are read; creating and deleting the file happen under the table
// file's semaphore byte. A writer holds that lock for the whole of its
// hold, and every reader counted in the record locks a liveness byte of the
// file, so that a count left by processes that stopped inside the index is
// told from a live one: the index is then taken over and mended from the
// table instead of waited for.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/file.h"

namespace zl::storage {

// Layout of the semaphore file.
namespace sema {
inline constexpr size_t kRecordSize = 4;
inline constexpr size_t kUsers = 0;    // 1: users logged in (unsigned)
inline constexpr size_t kReaders = 1;  // 1: readers inside the index, at most 127
inline constexpr size_t kChanges = 2;  // 2: change counter, little-endian, wraps
inline constexpr uint8_t kMaxReaders = 127;
// The byte-range lock that serialises access to the record.
inline constexpr uint64_t kLockOffset = 1;
inline constexpr uint64_t kLockLength = 4;
// The liveness byte, past the record and the range above: while byte 1
// counts a reader of the index, that reader keeps a shared lock here
// through its own handle (the writer holds the semaphore lock throughout).
// The system drops the locks of a process that ends, so a count whose
// holders hold no lock was left by processes that are gone. Copies of the
// program that do not know the byte never lock it and work beside those
// that do.
inline constexpr uint64_t kLivenessOffset = 8;
inline constexpr uint64_t kLivenessLength = 1;
// The writer-waiting byte: a writer that finds readers inside holds a
// shared lock here through its own handle until it holds the index or
// gives up. A scan that enters the index once for a batch of moves looks
// at it before each batch and stays out while a writer waits, so that the
// readers' count falls to zero for the writer to see; readers that enter at
// every move leave often enough without it. Copies of the program that do
// not know the byte never lock it and work beside those that do.
inline constexpr uint64_t kWriterWaitingOffset = 9;
inline constexpr uint64_t kWriterWaitingLength = 1;
// Extension of the semaphore file.
inline constexpr char kExtension[] = "@S@";
}  // namespace sema

// The six actions of HandleSemafore.
enum TSemaphoreAction : int {
  saLogin = 0,
  saLogout = 1,
  saIncRead = 2,
  saDecRead = 3,
  saLockSemaphore = 4,
  saUnlockSemaphore = 5,
};

// What a work area keeps while it is logged in to the semaphore file.
struct TSemaphoreBlock {
  zl::os::File File;                                // the open semaphore file
  std::string Name;                                 // its name
  std::array<uint8_t, sema::kRecordSize> Record{};  // last record read or written
  uint16_t ChangesSeen = 0;                         // change counter as of this process's last look
  bool FileLocked = false;                          // this process holds the semaphore lock
  bool Reading = false;                             // entered as a reader (byte 1 counts it)
  int ReadNesting = 0;                              // SetReadSemaphoreProc entries
  int IncReadNesting = 0;                           // INCREAD actions not yet matched by DECREAD
  int LockNesting = 0;                              // SetLockSemaphoreProc entries
  int HoldNesting = 0;                              // LOCKSEMAPHORE actions not yet matched
  bool LivenessHeld = false;                        // holds the liveness byte (as a reader)
  bool WaitingHeld = false;                         // holds the writer-waiting byte
  uint16_t Changes() const;                         // bytes 2..3 of Record
};

// Highest work-area number with a semaphore block.
inline constexpr int kSemaphoreAreas = 34;

// Process-wide state of the semaphore: the blocks of work areas 1..34 and
// the time limits of its waits.
struct TIndexSemaphoreState {
  std::array<std::unique_ptr<TSemaphoreBlock>, kSemaphoreAreas + 1> Blocks;
  // How long a lock on the semaphore file or the table's semaphore byte is
  // tried before giving up, in milliseconds (the messages speak of about
  // 10 seconds).
  uint32_t LockTimeoutMs = 10000;
  // How long a writer waits for the readers to leave, in seconds.
  uint32_t WriterTimeoutSeconds = 100;
  // How long a count in byte 1 must stand unchanged, with no holder
  // alive, before it is taken for one left by processes that are gone, in
  // milliseconds (see TakeOver in index_semaphore.cpp).
  uint32_t StaleCountMs = 200;
};

// The one state object of the semaphore.
TIndexSemaphoreState& IndexSemaphores();
// Drops every block (closing their files, deleting nothing) and restores
// the time limits (tests).
void ResetIndexSemaphores();
// The block of the current work area, nullptr when it is not logged in.
TSemaphoreBlock* CurrentSemaphoreBlock();

// The semaphore file of the current table: its name with the extension
// "@S@"; empty without a table.
std::string SemaphoreFileName();
// Performs one action (TSemaphoreAction) for the current work area. An
// exclusive area, an area that is not logged in (apart from LOGIN) and an
// unknown action do nothing. Errors go through the index unit's error
// routine (recorded, and raised as EStorageError when ErrorsOn is off).
void HandleSemafore(int action);
// Counted reader entry and exit: only the outermost performs INCREAD and
// DECREAD.
void SetReadSemaphoreProc(bool enter);
// Counted writer entry and exit: only the outermost performs LOCKSEMAPHORE
// and UNLOCKSEMAPHORE.
void SetLockSemaphoreProc(bool enter);
// Enters the index as a reader (SetReadSemaphoreProc) for the lifetime of
// the object.
class TReadSemaphoreScope {
 public:
  TReadSemaphoreScope() { SetReadSemaphoreProc(true); }
  ~TReadSemaphoreScope() { SetReadSemaphoreProc(false); }
  TReadSemaphoreScope(const TReadSemaphoreScope&) = delete;
  TReadSemaphoreScope& operator=(const TReadSemaphoreScope&) = delete;
};
// Before a scan's batch enters the index as a reader (see BeginScan in
// work_areas.h): while a writer of another handle waits for the readers to leave
// (the writer-waiting byte), waits for it, at most the semaphore lock's
// time-out.
void LetWaitingWritersIn();
// True once when the change counter last read from the file differs from
// the changes this process has seen; the seen value is brought up to date.
// The index unit's SemaphoreChanged re-reads the tag headers on true.
bool TakeSemaphoreChange();

}  // namespace zl::storage
