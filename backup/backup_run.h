// Pieces shared by the backup and the restore runs.
#pragma once

#include <string_view>

#include "backup_format.h"
#include "platform/os/codepage.h"

namespace zl::backup {

// Clears a busy flag when a run ends, also by an exception.
class BusyGuard {
 public:
  explicit BusyGuard(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyGuard() { busy_ = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  bool& busy_;
};

// True when the archive name stands for the caller's stream (any case).
inline bool IsStreamArchive(std::string_view name) {
  return os::UpperCase(name) == format::kStreamArchiveName;
}

}  // namespace zl::backup
