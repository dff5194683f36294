// Pieces shared by the backup and the restore runs.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "backup.h"
#include "backup_format.h"
#include "platform/data/exceptions.h"
#include "platform/data/streams.h"
#include "platform/os/codepage.h"
#include "platform/os/path.h"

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

template <typename Action>
decltype(auto) TBackupFile::FailOnStreamError(std::uint32_t code, const std::string& file,
                                              Action&& action) {
  try {
    return action();
  } catch (const data::EStreamError& e) {
    Fail(code, file, e.SystemCode());
    throw;
  }
}

// True when the archive name stands for the caller's stream (any case).
inline bool IsStreamArchive(std::string_view name) {
  return os::UpperCase(name) == format::kStreamArchiveName;
}

// Opens a file stream on a name found as the file layer finds it: '\' and '/'
// both separate, and a name that does not exist as written is looked up
// ignoring case.
inline std::unique_ptr<data::TFileStream> OpenFile(const std::string& name, data::TFileMode mode) {
  return std::make_unique<data::TFileStream>(os::ResolveFileName(name), mode);
}

}  // namespace zl::backup
