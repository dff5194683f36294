// Files with share modes and byte-range locks on open-file-description locks.
//
// Share modes are emulated with locks in a range no caller can lock
// (kReservedLockBase and up). Every handle holds shared locks on the bytes
// that describe it: "open", "reads", "writes", "denies reading", "denies
// writing". A new handle (or a handle changing its mode) first takes the
// exclusive guard byte, which serialises these checks for the file across
// processes, then asks the system whether another open file description
// holds a byte that refuses it, and takes its own bytes. Open-file-description
// locks never conflict with the handle's own locks, so a handle is checked
// against the others only.
#include "platform/os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <utility>

#include "dir_internal.h"
#include "os_state.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/path.h"

namespace zl::os {
namespace {

// Offsets of the share-mode bytes.
constexpr uint64_t kGuardByte = kReservedLockBase + 0;
constexpr uint64_t kOpenByte = kReservedLockBase + 1;
constexpr uint64_t kReadsByte = kReservedLockBase + 2;
constexpr uint64_t kWritesByte = kReservedLockBase + 3;
constexpr uint64_t kDeniesReadByte = kReservedLockBase + 4;
constexpr uint64_t kDeniesWriteByte = kReservedLockBase + 5;

// How long an open waits for another process's share check (milliseconds).
constexpr uint32_t kGuardTimeoutMs = 5000;

// Access and share meaning of an open mode.
struct ModeBits {
  bool reads, writes, denies_read, denies_write;
};

ModeBits Bits(int mode) {
  int access = mode & 0x0F;
  int share = mode & 0xF0;
  ModeBits b;
  b.reads = access == kOpenRead || access == kOpenReadWrite;
  b.writes = access == kOpenWrite || access == kOpenReadWrite;
  b.denies_read = share == kShareCompat || share == kShareExclusive || share == kShareDenyRead;
  b.denies_write = share == kShareCompat || share == kShareExclusive || share == kShareDenyWrite;
  return b;
}

// Sets or clears an open-file-description lock without waiting; returns
// errno or 0.
int OfdLock(int fd, short type, uint64_t offset, uint64_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// True when another open file description holds a lock on the byte.
bool HeldByOther(int fd, uint64_t offset) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Holds the guard byte of a file for the duration of a share check. A
// description that cannot take write locks (a file the process may only
// read) goes without: no handle of this process can write it anyway.
class Guard {
 public:
  Guard(int fd, bool writable) : fd_(writable ? fd : -1) {}
  ~Guard() {
    if (held_) OfdLock(fd_, F_UNLCK, kGuardByte, 1);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  // Takes the guard, retrying for a bounded time. Returns a code.
  int Take() {
    if (fd_ < 0) return kOk;
    uint64_t start = TickCount64();
    while (true) {
      int err = OfdLock(fd_, F_WRLCK, kGuardByte, 1);
      if (err == 0) {
        held_ = true;
        return kOk;
      }
      if (err != EAGAIN && err != EACCES) return CodeFromErrno(err);
      if (TickCount64() - start > kGuardTimeoutMs) return kSharingViolation;
      SleepMs(1);
    }
  }

 private:
  int fd_;
  bool held_ = false;
};

// True when a handle with `mode` would conflict with a handle of another
// description.
bool ConflictsWithOthers(int fd, int mode) {
  ModeBits b = Bits(mode);
  return (b.reads && HeldByOther(fd, kDeniesReadByte)) ||
         (b.writes && HeldByOther(fd, kDeniesWriteByte)) ||
         (b.denies_read && HeldByOther(fd, kReadsByte)) ||
         (b.denies_write && HeldByOther(fd, kWritesByte));
}

// Makes the description's share bytes those of `mode`. Returns a code.
int ApplyShareBytes(int fd, int mode) {
  ModeBits b = Bits(mode);
  const std::pair<uint64_t, bool> bytes[] = {{kOpenByte, true},
                                             {kReadsByte, b.reads},
                                             {kWritesByte, b.writes},
                                             {kDeniesReadByte, b.denies_read},
                                             {kDeniesWriteByte, b.denies_write}};
  for (const auto& [offset, wanted] : bytes) {
    int err = OfdLock(fd, wanted ? F_RDLCK : F_UNLCK, offset, 1);
    if (err != 0) return err == EAGAIN || err == EACCES ? kSharingViolation : CodeFromErrno(err);
  }
  return kOk;
}

// Opens a description for a share check of a file that is not ours (delete,
// rename) in directory `dir` (AT_FDCWD for a path): read/write when allowed,
// so the guard can be taken. A symbolic link is not followed.
int OpenForCheck(int dir, const std::string& name, bool* writable) {
  const int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  int fd = openat(dir, name.c_str(), flags | O_RDWR);
  *writable = fd >= 0;
  if (fd < 0) fd = openat(dir, name.c_str(), flags | O_RDONLY);
  return fd;
}

}  // namespace

bool ValidOpenMode(int mode) {
  int access = mode & 0x0F;
  int share = mode & 0xF0;
  return mode >= 0 && mode <= 0xFF && access <= kOpenReadWrite && share <= kShareDenyNone;
}

File::File() = default;

File::~File() { Close(); }

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      fd_writable_(other.fd_writable_),
      mode_(other.mode_),
      position_(other.position_),
      name_(std::move(other.name_)),
      locks_(std::move(other.locks_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    fd_writable_ = other.fd_writable_;
    mode_ = other.mode_;
    position_ = other.position_;
    name_ = std::move(other.name_);
    locks_ = std::move(other.locks_);
  }
  return *this;
}

int File::Open(std::string_view name, int mode) { return OpenImpl(name, mode, 0); }
int File::Create(std::string_view name, int mode) { return OpenImpl(name, mode, 1); }
int File::CreateNew(std::string_view name, int mode) { return OpenImpl(name, mode, 2); }

// create: 0 open an existing file, 1 create or truncate, 2 create a new file.
int File::OpenImpl(std::string_view name, int mode, int create) {
  Close();
  if (!ValidOpenMode(mode)) return kInvalidAccessCode;
  std::string resolved = ResolveFileName(name);
  if (resolved.empty()) return kPathNotFound;
  bool needs_write = Bits(mode).writes || create != 0;

  // Find out whether this call creates the file, so a refused create can
  // remove what it made.
  bool created = false;
  int fd = -1;
  int flags = O_CLOEXEC | O_NOCTTY;
  if (create != 0) {
    fd = open(resolved.c_str(), flags | O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      created = true;
    } else if (errno != EEXIST || create == 2) {
      return CodeFromOpenErrno(errno, resolved, true);
    }
  }
  bool writable = true;
  if (fd < 0) {
    fd = open(resolved.c_str(), flags | O_RDWR);
    if (fd < 0 && !needs_write && (errno == EACCES || errno == EROFS || errno == ETXTBSY)) {
      writable = false;
      fd = open(resolved.c_str(), flags | O_RDONLY);
    }
    if (fd < 0) return CodeFromOpenErrno(errno, resolved, needs_write);
  }

  auto fail = [&](int code) {
    close(fd);
    if (created) unlink(resolved.c_str());
    return code;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(CodeFromErrno(errno));
  if (S_ISDIR(st.st_mode)) return fail(kAccessDenied);
  {
    Guard guard(fd, writable);
    if (int code = guard.Take(); code != kOk) return fail(code);
    if (ConflictsWithOthers(fd, mode)) return fail(kSharingViolation);
    if (int code = ApplyShareBytes(fd, mode); code != kOk) return fail(code);
  }
  if (create == 1 && !created && ftruncate(fd, 0) != 0) return fail(CodeFromErrno(errno, true));

  fd_ = fd;
  fd_writable_ = writable;
  mode_ = mode;
  position_ = 0;
  name_ = std::move(resolved);
  locks_.clear();
  return kOk;
}

int File::Close() {
  if (fd_ < 0) return kInvalidHandle;
  // Closing the only descriptor of the description releases its locks.
  int rc = close(fd_);
  fd_ = -1;
  locks_.clear();
  return rc == 0 || errno == EINTR ? kOk : CodeFromErrno(errno, true);
}

int File::ChangeMode(int mode) {
  if (fd_ < 0) return kInvalidHandle;
  if (!ValidOpenMode(mode)) return kInvalidAccessCode;
  if (Bits(mode).writes && !fd_writable_) return kAccessDenied;
  Guard guard(fd_, fd_writable_);
  if (int code = guard.Take(); code != kOk) return code;
  if (ConflictsWithOthers(fd_, mode)) return kSharingViolation;
  if (int code = ApplyShareBytes(fd_, mode); code != kOk) {
    ApplyShareBytes(fd_, mode_);
    return code;
  }
  mode_ = mode;
  return kOk;
}

int File::CheckAccess(bool writing) const {
  if (fd_ < 0) return kInvalidHandle;
  ModeBits b = Bits(mode_);
  return (writing ? b.writes : b.reads) ? kOk : kAccessDenied;
}

int File::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* done) {
  size_t got = 0;
  if (done != nullptr) *done = 0;
  if (int code = CheckAccess(false); code != kOk) return code;
  if (offset > static_cast<uint64_t>(INT64_MAX) - count) return kInvalidParameter;
  auto* p = static_cast<char*>(buffer);
  int code = kOk;
  while (got < count) {
    ssize_t n = pread(fd_, p + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      code = CodeFromErrno(errno, false);
      break;
    }
    if (n == 0) break;  // end of file
    got += static_cast<size_t>(n);
  }
  if (done != nullptr) *done = got;
  return code;
}

int File::WriteAt(uint64_t offset, const void* buffer, size_t count, size_t* done) {
  size_t written = 0;
  if (done != nullptr) *done = 0;
  if (int code = CheckAccess(true); code != kOk) return code;
  if (offset > static_cast<uint64_t>(INT64_MAX) - count) return kInvalidParameter;
  if (int code = internal::TakeWriteFault(name_); code != kOk) return code;
  const auto* p = static_cast<const char*>(buffer);
  while (written < count) {
    ssize_t n = pwrite(fd_, p + written, count - written, static_cast<off_t>(offset + written));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done != nullptr) *done = written;
      return CodeFromErrno(errno, true);
    }
    written += static_cast<size_t>(n);
  }
  if (done != nullptr) *done = written;
  return kOk;
}

int WriteDescriptor(int fd, std::string_view name, const void* buffer, size_t count, size_t* done) {
  size_t written = 0;
  if (done != nullptr) *done = 0;
  if (fd < 0) return kInvalidHandle;
  if (int code = internal::TakeWriteFault(name); code != kOk) return code;
  const auto* p = static_cast<const char*>(buffer);
  while (written < count) {
    ssize_t n = write(fd, p + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done != nullptr) *done = written;
      return CodeFromErrno(errno, true);
    }
    written += static_cast<size_t>(n);
  }
  if (done != nullptr) *done = written;
  return kOk;
}

int File::Seek(uint64_t position) {
  if (fd_ < 0) return kInvalidHandle;
  if (position > static_cast<uint64_t>(INT64_MAX)) return kNegativeSeek;
  position_ = position;
  return kOk;
}

int File::Read(void* buffer, size_t count, size_t* done) {
  size_t got = 0;
  int code = ReadAt(position_, buffer, count, &got);
  position_ += got;
  if (done != nullptr) *done = got;
  return code;
}

int File::Write(const void* buffer, size_t count, size_t* done) {
  size_t written = 0;
  int code = WriteAt(position_, buffer, count, &written);
  position_ += written;
  if (done != nullptr) *done = written;
  return code;
}

int File::GetSize(uint64_t* size) const {
  *size = 0;
  if (fd_ < 0) return kInvalidHandle;
  // The end offset, taken without a look at the file's times: after fstat
  // has read them, the kernel gives the next write a fine-grained time
  // stamp, so that each write that follows a size check dirties the inode
  // again. Reads and writes go by this object's own position, never by the
  // descriptor's, which the seek moves.
  const off_t end = lseek(fd_, 0, SEEK_END);
  if (end >= 0) {
    *size = static_cast<uint64_t>(end);
    return kOk;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0) return CodeFromErrno(errno);
  *size = static_cast<uint64_t>(st.st_size);
  return kOk;
}

int File::Truncate(uint64_t size) {
  if (int code = CheckAccess(true); code != kOk) return code;
  if (size > static_cast<uint64_t>(INT64_MAX)) return kInvalidParameter;
  uint64_t old_size = 0;
  if (int code = GetSize(&old_size); code != kOk) return code;
  if (size > old_size) {
    if (int code = internal::TakeWriteFault(name_); code != kOk) return code;
  }
  while (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return CodeFromErrno(errno, true);
  }
  return kOk;
}

int File::Reserve(uint64_t size) {
  if (int code = CheckAccess(true); code != kOk) return code;
  if (size > static_cast<uint64_t>(INT64_MAX)) return kInvalidParameter;
  uint64_t old_size = 0;
  if (int code = GetSize(&old_size); code != kOk) return code;
  if (size <= old_size) return kOk;
  if (int code = internal::TakeWriteFault(name_); code != kOk) return code;
  int err;
  while ((err = posix_fallocate(fd_, static_cast<off_t>(old_size),
                                static_cast<off_t>(size - old_size))) == EINTR) {
  }
  if (err == 0) return kOk;
  // A partial reservation may have moved the end of the file: put it back.
  uint64_t now = 0;
  if (GetSize(&now) == kOk && now != old_size) {
    while (ftruncate(fd_, static_cast<off_t>(old_size)) != 0 && errno == EINTR) {
    }
  }
  return CodeFromErrno(err, true);
}

int File::Flush() {
  if (fd_ < 0) return kInvalidHandle;
  return fsync(fd_) == 0 ? kOk : CodeFromErrno(errno, true);
}

int File::Lock(uint64_t offset, uint64_t length) { return LockImpl(offset, length, false); }

int File::LockShared(uint64_t offset, uint64_t length) { return LockImpl(offset, length, true); }

int File::LockImpl(uint64_t offset, uint64_t length, bool shared) {
  if (fd_ < 0) return kInvalidHandle;
  if (offset >= kReservedLockBase || length > kReservedLockBase - offset) return kInvalidParameter;
  for (const Range& r : locks_) {
    if (length != 0 && r.length != 0 && offset < r.offset + r.length && r.offset < offset + length)
      return kLockViolation;
  }
  if (length != 0) {
    // Write locks need a description opened for writing.
    if (!shared && !fd_writable_) return kAccessDenied;
    int err = OfdLock(fd_, shared ? F_RDLCK : F_WRLCK, offset, length);
    if (err == EAGAIN || err == EACCES) return kLockViolation;
    if (err != 0) return CodeFromErrno(err);
  }
  locks_.push_back({offset, length});
  return kOk;
}

int File::ProbeLock(uint64_t offset, uint64_t length) const {
  if (fd_ < 0) return kInvalidHandle;
  if (offset >= kReservedLockBase || length > kReservedLockBase - offset) return kInvalidParameter;
  if (length == 0) return kOk;
  // The system answers for the other open file descriptions only.
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  while (fcntl(fd_, F_OFD_GETLK, &fl) != 0) {
    if (errno != EINTR) return CodeFromErrno(errno);
  }
  return fl.l_type == F_UNLCK ? kOk : kLockViolation;
}

int File::Unlock(uint64_t offset, uint64_t length) {
  if (fd_ < 0) return kInvalidHandle;
  for (size_t i = 0; i < locks_.size(); ++i) {
    if (locks_[i].offset == offset && locks_[i].length == length) {
      if (length != 0) {
        if (int err = OfdLock(fd_, F_UNLCK, offset, length); err != 0) return CodeFromErrno(err);
      }
      locks_.erase(locks_.begin() + static_cast<std::ptrdiff_t>(i));
      return kOk;
    }
  }
  return kNotLocked;
}

namespace internal {

int DeleteChecked(int dir, const std::string& name) {
  // A missing file is 2 or 3 for a path, 2 for an entry of a directory.
  auto missing = [&](int err, bool writing = true) {
    return err == ENOENT && dir != AT_FDCWD ? kFileNotFound : CodeFromOpenErrno(err, name, writing);
  };
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return missing(errno, false);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  bool writable = false;
  int fd = S_ISREG(st.st_mode) ? OpenForCheck(dir, name, &writable) : -1;
  int code = kOk;
  if (fd >= 0) {
    Guard guard(fd, writable);
    code = guard.Take();
    if (code == kOk && HeldByOther(fd, kOpenByte)) code = kSharingViolation;
    if (code == kOk && unlinkat(dir, name.c_str(), 0) != 0) code = missing(errno);
  } else if (unlinkat(dir, name.c_str(), 0) != 0) {
    code = missing(errno);
  }
  if (fd >= 0) close(fd);
  return code;
}

int RenameChecked(int dir, const std::string& source, const struct stat& st_from,
                  const std::string& target, const struct stat* st_to, bool replace) {
  if (st_to != nullptr && !replace) return kAlreadyExists;
  if (st_to != nullptr && S_ISDIR(st_to->st_mode)) return kAccessDenied;

  // Both files must be free of handles; hold both guards across the rename.
  bool w_from = false, w_to = false;
  int fd_from = S_ISREG(st_from.st_mode) ? OpenForCheck(dir, source, &w_from) : -1;
  int fd_to = st_to != nullptr && S_ISREG(st_to->st_mode) ? OpenForCheck(dir, target, &w_to) : -1;
  int code = kOk;
  {
    Guard g_from(fd_from, w_from);
    Guard g_to(fd_to, w_to);
    if (fd_from >= 0) code = g_from.Take();
    if (code == kOk && fd_to >= 0) code = g_to.Take();
    if (code == kOk && fd_from >= 0 && HeldByOther(fd_from, kOpenByte)) code = kSharingViolation;
    if (code == kOk && fd_to >= 0 && HeldByOther(fd_to, kOpenByte)) code = kSharingViolation;
    if (code == kOk && renameat(dir, source.c_str(), dir, target.c_str()) != 0) {
      if (errno != ENOENT) {
        code = CodeFromErrno(errno, true);
      } else {
        code = dir == AT_FDCWD ? internal::NotFoundCode(target) : kFileNotFound;
      }
    }
  }
  if (fd_from >= 0) close(fd_from);
  if (fd_to >= 0) close(fd_to);
  return code;
}

}  // namespace internal

int DeleteFile(std::string_view name) {
  return internal::DeleteChecked(AT_FDCWD, ResolveFileName(name));
}

int RenameFile(std::string_view from, std::string_view to, bool replace) {
  std::string source = ResolveFileName(from);
  struct stat st_from;
  if (lstat(source.c_str(), &st_from) != 0) return CodeFromOpenErrno(errno, source, false);

  // The target: an existing file that matches ignoring case is the same
  // name; the source itself under another case is a rename of the case.
  std::string literal = ResolveFileName(to);
  std::string target = literal;
  struct stat st_to;
  bool target_exists = lstat(target.c_str(), &st_to) == 0;
  if (target_exists && st_to.st_dev == st_from.st_dev && st_to.st_ino == st_from.st_ino) {
    // Same file: only the spelling changes. Use the name as written, with
    // the directory resolved.
    std::string written(to);
    for (char& c : written) {
      if (c == '\\') c = '/';
    }
    size_t slash_w = written.find_last_of('/');
    size_t slash_t = target.find_last_of('/');
    std::string dir = slash_t == std::string::npos ? "" : target.substr(0, slash_t + 1);
    target = dir + (slash_w == std::string::npos ? written : written.substr(slash_w + 1));
    target_exists = false;
  }
  return internal::RenameChecked(AT_FDCWD, source, st_from, target,
                                 target_exists ? &st_to : nullptr, replace);
}

namespace internal {

int32_t AgeOfTime(time_t secs) {
  struct tm t;
  if (localtime_r(&secs, &t) == nullptr) return -1;
  int year = t.tm_year + 1900;
  if (year < 1980 || year > 2107) return -1;
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  uint32_t time = static_cast<uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  return static_cast<int32_t>((date << 16) | time);
}

int SetAgeAt(int dir, const std::string& name, int32_t age, int flags) {
  auto packed = static_cast<uint32_t>(age);
  struct tm t = {};
  t.tm_year = static_cast<int>((packed >> 25) & 0x7F) + 80;
  t.tm_mon = static_cast<int>((packed >> 21) & 0x0F) - 1;
  t.tm_mday = static_cast<int>((packed >> 16) & 0x1F);
  t.tm_hour = static_cast<int>((packed >> 11) & 0x1F);
  t.tm_min = static_cast<int>((packed >> 5) & 0x3F);
  t.tm_sec = static_cast<int>((packed & 0x1F) * 2);
  t.tm_isdst = -1;
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_hour > 23 || t.tm_min > 59 ||
      t.tm_sec > 59)
    return kInvalidParameter;
  time_t secs = mktime(&t);
  if (secs == static_cast<time_t>(-1)) return kInvalidParameter;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = secs;
  times[1].tv_nsec = 0;
  if (utimensat(dir, name.c_str(), times, flags) != 0) {
    return errno == ENOENT && dir != AT_FDCWD ? kFileNotFound
                                              : CodeFromOpenErrno(errno, name, true);
  }
  return kOk;
}

}  // namespace internal

int32_t FileAge(std::string_view name) {
  struct stat st;
  if (stat(ResolveFileName(name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return internal::AgeOfTime(st.st_mtim.tv_sec);
}

int SetFileAge(std::string_view name, int32_t age) {
  return internal::SetAgeAt(AT_FDCWD, ResolveFileName(name), age, 0);
}

int64_t DiskFreeBytes(std::string_view path) {
  int64_t override_bytes = internal::State().disk_free_override;
  if (override_bytes >= 0) return override_bytes;
  std::string p = path.empty() ? std::string(".") : ResolveFileName(path);
  struct statvfs vfs;
  // A file that does not exist yet: ask about its directory.
  while (statvfs(p.c_str(), &vfs) != 0) {
    if (errno != ENOENT || p == "." || p == "/") return -1;
    size_t slash = p.find_last_of('/');
    p = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  }
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

}  // namespace zl::os
