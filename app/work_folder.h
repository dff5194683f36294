// TWorkFolder: a hidden folder of the data directory in which a restore or
// a backup prepares its files. It lies on the data's own file system, so
// that files move between it and the data directory by rename. The process
// that made it holds a lock on its owner file for as long as it works in
// it; a folder whose owner file nobody holds was left by a process that
// ended (killed, or the machine stopped) and may be settled by any copy.
// Plain C++: tests use it from child processes without a user interface.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/os/errors.h"
#include "platform/os/file.h"

namespace zl::app {

class TWorkFolder {
 public:
  // Makes a new folder "<prefix>XXXXXX" in `data_dir` (which ends with
  // '/') and takes its owner lock; ok() tells whether both happened.
  TWorkFolder(const std::string& data_dir, std::string_view prefix);
  // Removes the folder with everything in it, unless kept.
  ~TWorkFolder();
  TWorkFolder(const TWorkFolder&) = delete;
  TWorkFolder& operator=(const TWorkFolder&) = delete;

  bool ok() const { return error_ == zl::os::kOk; }
  // Why it could not be made (a file-layer code).
  int error() const { return error_; }
  // The folder, with its trailing '/'.
  const std::string& root() const { return root_; }
  // Leaves the folder in place when this goes (it holds the only copy of
  // some files); its owner lock is released all the same.
  void Keep() { keep_ = true; }

 private:
  std::string root_;
  zl::os::File owner_;
  int error_ = zl::os::kOk;
  bool keep_ = false;
};

// Calls `settle` for each folder of `data_dir` whose name begins with
// `prefix` and that no running process owns, holding its owner lock during
// the call so that no other copy settles it at the same time. `has_owner`
// is false for a folder without owner file (made by an earlier version of
// the program, or by a process that ended before it took the lock).
void ForEachAbandonedFolder(
    const std::string& data_dir, std::string_view prefix,
    const std::function<void(const std::string& root, bool has_owner)>& settle);

}  // namespace zl::app
