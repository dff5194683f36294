// The file that a restored entry goes to, found once per entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/directory.h"

namespace zl::backup {

// Where one entry is restored: the folders of its name opened one at a time
// beneath a root without following symbolic links, and the file's name in
// the last of them. Each part is looked up once, ignoring case as the file
// layer does, and every operation of the entry then uses exactly that name,
// so an entry never acts on two files whose names differ only in case. Not
// copyable.
class RestoreTarget {
 public:
  // Finds where `name` goes: beneath `root` (a directory name ending with a
  // separator) when `name` begins with it, else beneath the directory part
  // of `name` itself (the caller chose it). Opens the folders that exist;
  // creates nothing. Null when the way meets a symbolic link or a part
  // that names no folder or file (empty beneath the root, ".", "..", a NUL
  // byte): such a name is refused.
  static std::unique_ptr<RestoreTarget> Locate(const std::string& root, const std::string& name);

  RestoreTarget(const RestoreTarget&) = delete;
  RestoreTarget& operator=(const RestoreTarget&) = delete;

  // The full name: the root and the parts as found.
  const std::string& name() const { return name_; }
  // The file's name in its folder, and what is there now.
  const std::string& file() const { return file_; }
  bool exists() const { return kind_ == os::EntryKind::kFile; }
  // Last write time of an existing file (packed date and time), else -1.
  std::int32_t age() const { return age_; }

  // Creates the folders that do not exist yet, each beneath the one
  // before, and keeps the last open. 0, kStoppedOnLink when one turns out
  // to be a symbolic link, or another code of the file layer.
  int MakeFolders();
  // The folder that holds the file (open after MakeFolders).
  const os::Directory& folder() const { return folder_; }

 private:
  RestoreTarget() = default;

  std::string root_;                  // the directory the parts are beneath
  os::Directory folder_;              // the deepest folder opened so far
  std::vector<std::string> missing_;  // the folders below it, to create
  std::string file_;
  std::string name_;
  os::EntryKind kind_ = os::EntryKind::kMissing;
  std::int32_t age_ = -1;
};

}  // namespace zl::backup
