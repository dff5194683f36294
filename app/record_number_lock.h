// TRecordNumberLock: makes "highest record number + 1, then INSERT" one step
// between the running copies of the program that share a table, so that two
// of them adding at once never give two records the same number (deleting by
// number would then remove both).
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/file.h"

namespace zl::app {

// A byte-range lock on the table file, on a byte of its own: above the
// storage engine's lock ranges (0x40000000 and up to 4 GiB beyond) and below
// the platform's reserved range, so it never meets a record or table lock.
// The lock is held through a handle of its own on the file. Plain C++: the
// record editor and the CSV import take it, and tests take it from child
// processes without a user interface.
class TRecordNumberLock {
 public:
  // The byte locked.
  static constexpr uint64_t kLockOffset = uint64_t{1} << 40;
  // How long Acquire waits for another copy by default.
  static constexpr uint32_t kDefaultTimeoutMs = 10000;

  // `table_file_name` is the article.dbf path.
  explicit TRecordNumberLock(const std::string& table_file_name);
  // Releases the lock.
  ~TRecordNumberLock();
  TRecordNumberLock(const TRecordNumberLock&) = delete;
  TRecordNumberLock& operator=(const TRecordNumberLock&) = delete;

  // Takes the lock, retrying with short pauses that let the host's event
  // loop run, for at most the timeout (SetTimeoutMs). False, with the
  // message to show, when the time ran out or the file cannot be opened.
  // True at once when held.
  bool Acquire(std::string* message = nullptr);
  // Releases the lock (nothing when not held).
  void Release();
  bool Held() const { return held_; }

  void SetTimeoutMs(uint32_t ms) { timeout_ms_ = ms; }

 private:
  std::string file_name_;
  zl::os::File file_;
  bool held_ = false;
  uint32_t timeout_ms_ = kDefaultTimeoutMs;
};

}  // namespace zl::app
