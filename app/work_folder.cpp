/*
 * Makes a uniquely named work folder in the data directory, marked as in use by a lock on the
 * first byte of its owner file. Later, finds the folders with that prefix whose owner lock can be
 * taken, and hands each to a caller to settle. A folder is removed when its maker goes, unless it
 * was kept or never made.
 */
#include "work_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/os/errors.h"

namespace zl::app {

namespace {

namespace fs = std::filesystem;

// The file whose first byte the owning process keeps locked.
constexpr char kOwnerFile[] = "owner";

}  // namespace

TWorkFolder::TWorkFolder(const std::string& data_dir, std::string_view prefix) {
  // mkdtemp replaces the six trailing X's in place; on failure root_ stays empty, so the
  // destructor removes nothing.
  std::string pattern = data_dir + std::string(prefix) + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = zl::os::CodeFromErrno(errno, true);
    return;
  }
  root_ = pattern + "/";
  const std::string owner = root_ + kOwnerFile;
  error_ = owner_.Create(owner, zl::os::kModeReadWriteShared);
  // The lock lasts while owner_ lives and tells other copies that this folder is still in use.
  if (error_ == zl::os::kOk) error_ = owner_.Lock(0, 1);
}

TWorkFolder::~TWorkFolder() {
  if (root_.empty() || keep_) return;
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void ForEachAbandonedFolder(
    const std::string& data_dir, std::string_view prefix,
    const std::function<void(const std::string& root, bool has_owner)>& settle) {
  std::error_code ec;
  // All names are gathered before any settle runs, so a settle that removes folders does not
  // disturb the directory iteration.
  std::vector<fs::path> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(data_dir, ec)) {
    if (entry.path().filename().string().starts_with(prefix) &&
        entry.symlink_status().type() == fs::file_type::directory) {
      folders.push_back(entry.path());
    }
  }
  for (const fs::path& folder : folders) {
    const std::string root = folder.string() + "/";
    zl::os::File owner;
    const int code = owner.Open(root + kOwnerFile, zl::os::kModeReadWriteShared);
    if (code == zl::os::kFileNotFound) {
      settle(root, false);
      continue;
    }
    // Held by its maker, or settled by another copy right now.
    if (code != zl::os::kOk || owner.Lock(0, 1) != zl::os::kOk) continue;
    // The owner file stays open and locked through settle, so no other copy settles the same
    // folder at once.
    settle(root, true);
  }
}

}  // namespace zl::app
