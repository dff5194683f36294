/*
 * Implements RestoreTarget: Locate splits a name into parts beneath a root, opens the existing
 * folders one by one, remembers the missing ones and fixes each part's case. MakeFolders must then
 * run before folder() is used to write, since it creates what Locate only recorded.
 */
#include "backup_target.h"

#include <utility>

#include "backup_paths.h"
#include "platform/os/errors.h"

namespace zl::backup {

std::unique_ptr<RestoreTarget> RestoreTarget::Locate(const std::string& root,
                                                     const std::string& name) {
  std::unique_ptr<RestoreTarget> t(new RestoreTarget());
  t->name_ = name;
  // The root counts only when the name is strictly longer and starts with it: root "/r/" and name
  // "/r/a/b" give parts "a" and "b".
  if (!root.empty() && name.size() > root.size() && name.compare(0, root.size(), root) == 0) {
    t->root_ = root;
  } else {
    t->root_ = ExtractFilePath(name);
  }
  std::vector<std::string> parts;
  std::size_t i = t->root_.size();
  // Using <= also reads the part after the last separator, and empty parts from "a//b/" are
  // dropped.
  while (i <= name.size()) {
    std::size_t j = name.find_first_of("/\\", i);
    if (j == std::string::npos) j = name.size();
    std::string part = name.substr(i, j - i);
    if (part == ".." || part.find('\0') != std::string::npos) return nullptr;
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    i = j + 1;
  }
  if (parts.empty()) return nullptr;
  t->file_ = std::move(parts.back());
  parts.pop_back();

  // Down the folders that exist, each looked up once; below the first
  // missing one every name stays as written (a closed folder finds nothing).
  const os::Directory none;
  bool open = t->folder_.Open(t->root_) == os::kOk;
  for (const std::string& part : parts) {
    const std::string found = (open ? t->folder_ : none).Find(part);
    if (open) {
      os::Directory child;
      const int code = child.OpenChild(t->folder_, found);
      if (code == os::kStoppedOnLink) return nullptr;
      if (code == os::kOk) {
        t->folder_ = std::move(child);
        continue;
      }
      open = false;  // missing, or not a folder (then creating it fails)
    }
    t->missing_.push_back(found);
  }
  t->file_ = (open ? t->folder_ : none).Find(t->file_);
  if (open) {
    // When a folder is missing, kind_ and age_ keep their defaults, so exists() is false and age()
    // is -1.
    t->kind_ = t->folder_.Kind(t->file_, &t->age_);
    if (t->kind_ == os::EntryKind::kLink) return nullptr;
  }
  return t;
}

int RestoreTarget::MakeFolders() {
  if (!folder_.IsOpen()) {
    if (int code = folder_.Open(root_, true); code != os::kOk) return code;
  }
  for (const std::string& part : missing_) {
    os::Directory child;
    if (int code = child.OpenChild(folder_, part, true); code != os::kOk) return code;
    folder_ = std::move(child);
  }
  // Clearing the list keeps a second call from creating the folders again.
  missing_.clear();
  return os::kOk;
}

}  // namespace zl::backup
