// Directories held open, and their entries reached without following links.
#include "platform/os/directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "dir_internal.h"
#include "platform/os/codepage.h"
#include "platform/os/errors.h"
#include "platform/os/path.h"
#include "utf8.h"

namespace zl::os {
namespace {

// True when `entry` is one name of a directory.
bool ValidEntry(std::string_view entry) {
  // Rejects the empty name and the dot entries, which name this directory or its parent rather
  // than an entry of it.
  if (entry.empty() || entry == "." || entry == "..") return false;
  // The view has length 3 so the NUL byte is searched for too: a separator would let the name
  // reach another directory, and a NUL would cut the C string short.
  return entry.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The code of a failed open or create of an entry: a link is kStoppedOnLink.
int EntryError(int dir, const std::string& entry, int err, bool writing) {
  struct stat st;
  // The opens use O_NOFOLLOW, which fails on a link with an errno that CodeFromErrno would turn
  // into a path error, so the entry is looked at first to report the link itself.
  if (fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return kStoppedOnLink;
  }
  return CodeFromErrno(err, writing);
}

}  // namespace

Directory::~Directory() { Close(); }

// The moved-from object keeps -1, so its destructor and Close do nothing.
Directory::Directory(Directory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Directory::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int Directory::Open(std::string_view name, bool create) {
  // Closing first means a failed open leaves this object closed rather than on its old directory.
  Close();
  if (create) {
    if (int code = ForceDirectories(name); code != kOk) return code;
  }
  const std::string resolved = ResolveFileName(name);
  // An empty resolved name opens the current directory.
  fd_ = open(resolved.empty() ? "." : resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) return kOk;
  return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : CodeFromErrno(errno);
}

int Directory::OpenChild(const Directory& parent, std::string_view entry, bool create) {
  Close();
  if (!parent.IsOpen()) return kInvalidHandle;
  if (!ValidEntry(entry)) return kInvalidParameter;
  const std::string name(entry);
  // An existing entry is not an error here; the openat below then decides whether it is a
  // directory.
  if (create && mkdirat(parent.fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
    return EntryError(parent.fd_, name, errno, true);
  }
  fd_ = openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ >= 0) return kOk;
  // Saved because EntryError calls fstatat, which may overwrite errno, and ENOTDIR is tested after
  // that call.
  const int err = errno;
  const int code = EntryError(parent.fd_, name, err, false);
  if (code == kStoppedOnLink) return code;
  // A missing entry and one that is not a directory both count as a missing path, since a
  // directory was asked for.
  return code == kFileNotFound || err == ENOTDIR ? kPathNotFound : code;
}

std::string Directory::Find(std::string_view name) const {
  // A name that is not valid UTF-8 is taken as codepage text and converted. The converted name is
  // returned as is when it exists or no search is possible; otherwise a single case-insensitive
  // match wins, e.g. "readme.txt" gives "README.TXT" when only that entry exists.
  std::string s = internal::IsValidUtf8(name) ? std::string(name) : AnsiToUtf8(name);
  if (fd_ < 0 || !ValidEntry(s)) return s;
  struct stat st;
  if (fstatat(fd_, s.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return s;
  std::string match = internal::FindIgnoringCaseIn(fd_, s);
  return match.empty() ? s : match;
}

EntryKind Directory::Kind(std::string_view entry, int32_t* age) const {
  // The age stays -1 for anything but a regular file; links are reported as links, never followed.
  if (age != nullptr) *age = -1;
  struct stat st;
  if (fd_ < 0 || !ValidEntry(entry) ||
      fstatat(fd_, std::string(entry).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryKind::kMissing;
  }
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  if (!S_ISREG(st.st_mode)) return EntryKind::kOther;
  if (age != nullptr) *age = internal::AgeOfTime(st.st_mtim.tv_sec);
  return EntryKind::kFile;
}

int Directory::CreateFile(std::string_view entry, int* fd) const {
  *fd = -1;
  if (fd_ < 0) return kInvalidHandle;
  if (!ValidEntry(entry)) return kInvalidParameter;
  const std::string name(entry);
  // O_EXCL refuses any existing entry, a dangling link included.
  *fd = openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
               0666);
  if (*fd >= 0) return kOk;
  return errno == EEXIST ? kFileExists : EntryError(fd_, name, errno, true);
}

int Directory::OpenFile(std::string_view entry, int* fd) const {
  *fd = -1;
  if (fd_ < 0) return kInvalidHandle;
  if (!ValidEntry(entry)) return kInvalidParameter;
  const std::string name(entry);
  const int opened = openat(fd_, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (opened < 0) return EntryError(fd_, name, errno, true);
  struct stat st;
  // Directories, devices and other non-regular entries are closed again and refused.
  if (fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(opened);
    return kAccessDenied;
  }
  *fd = opened;
  return kOk;
}

int Directory::Rename(std::string_view from, std::string_view to, bool replace) const {
  if (fd_ < 0) return kInvalidHandle;
  if (!ValidEntry(from) || !ValidEntry(to)) return kInvalidParameter;
  const std::string source(from), target(to);
  struct stat st_from, st_to;
  if (fstatat(fd_, source.c_str(), &st_from, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? kFileNotFound : CodeFromErrno(errno);
  }
  const bool target_exists = fstatat(fd_, target.c_str(), &st_to, AT_SYMLINK_NOFOLLOW) == 0;
  return internal::RenameChecked(fd_, source, st_from, target, target_exists ? &st_to : nullptr,
                                 replace);
}

int Directory::Delete(std::string_view entry) const {
  if (fd_ < 0) return kInvalidHandle;
  if (!ValidEntry(entry)) return kInvalidParameter;
  return internal::DeleteChecked(fd_, std::string(entry));
}

int Directory::SetAge(std::string_view entry, int32_t age) const {
  if (fd_ < 0) return kInvalidHandle;
  if (!ValidEntry(entry)) return kInvalidParameter;
  // Unlike SetFileAge, this sets the time of a link itself, not of its target.
  return internal::SetAgeAt(fd_, std::string(entry), age, AT_SYMLINK_NOFOLLOW);
}

}  // namespace zl::os
