// TTableWriteHold: keeps every running copy of the program from changing
// the article table and its index while this copy reads them, so that what
// it reads is one state of both (a backup's copy of the files).
//
// What the copies' writes take: an addition holds TRecordNumberLock from
// the next-number query to the end of its INSERT (an import for all its
// lines); every append, change and delete of a record, whoever makes it,
// writes the record and its key while holding the index as its writer
// through the semaphore file (the append lock and the record locks of the
// table file only keep writers of the same record apart, and the table's
// semaphore byte only guards the semaphore file's login and logout). The
// hold takes the record-number lock, then the index as writer: other
// copies wait for it as they wait for any writer. Plain C++: tests take it
// from child processes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dataset/table_component.h"
#include "record_number_lock.h"

namespace zl::app {

class TTableWriteHold {
 public:
  // `table_file_name` is the article.dbf path.
  explicit TTableWriteHold(const std::string& table_file_name);
  // Releases what is held.
  ~TTableWriteHold();
  TTableWriteHold(const TTableWriteHold&) = delete;
  TTableWriteHold& operator=(const TTableWriteHold&) = delete;

  // Takes the record-number lock (waiting within its time limit), opens
  // the table with its index as the program does and holds the index as
  // its writer (waiting as any writer waits for the readers to leave).
  // False, with the message to show and nothing held, when either cannot
  // be had.
  bool Acquire(std::string* message);
  // Lets the other copies write again.
  void Release();
  // How long Acquire waits for an addition in progress in another copy.
  void SetTimeoutMs(uint32_t ms) { number_lock_.SetTimeoutMs(ms); }

 private:
  std::string table_file_name_;
  TRecordNumberLock number_lock_;
  std::unique_ptr<zl::dataset::TDbfTable> table_;
  bool index_held_ = false;
};

}  // namespace zl::app
