// Temporary files with a prefix, created at once.
#include "platform/os/temp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "os_state.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/path.h"

namespace zl::os {

std::string TempDirectory() {
  // An unset or empty TMPDIR, or one that is not an existing directory, falls back to /tmp; the
  // result always ends with a slash.
  const char* env = std::getenv("TMPDIR");
  std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) dir = "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

int CreateTempFile(std::string_view prefix, std::string* name, std::string_view directory) {
  // The name is emptied first, so a failure never leaves an old name behind.
  name->clear();
  std::string dir = directory.empty() ? TempDirectory() : ResolveFileName(directory);
  if (dir.back() != '/') dir += '/';
  // At most three characters of the prefix are used: "report" gives "rep".
  std::string pre(prefix.substr(0, 3));

  // Unique numbers 1..0xFFFF, starting where this process left off (first
  // from the process id and the clock, so processes start apart).
  uint32_t& counter = internal::State().temp_counter;
  // The counter is seeded once per process. Multiplying the process id by an odd constant spreads
  // nearby ids apart, and the clock varies the result further.
  if (counter == 0) counter = (static_cast<uint32_t>(getpid()) * 2654435761u) ^ TickCount();
  for (uint32_t tries = 0; tries < 0xFFFF; ++tries) {
    // The counter maps to 1..0xFFFF, always four hex digits: a counter of 0xFFFF gives 1, so
    // "rep0001.TMP".
    uint32_t unique = counter % 0xFFFF + 1;
    ++counter;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", unique);
    std::string candidate = dir + pre + digits + ".TMP";
    // O_EXCL fails when the name exists, so a file made by someone else is never taken over; the
    // new empty file is closed and only its name is returned.
    int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      *name = std::move(candidate);
      return kOk;
    }
    // Only a taken name moves on to the next number; a missing directory gives kPathNotFound, and
    // any other error ends the search.
    if (errno != EEXIST) return errno == ENOENT ? kPathNotFound : CodeFromErrno(errno, true);
  }
  // All 65535 numbers were taken.
  return kFileExists;
}

TempFile::~TempFile() { Remove(); }

TempFile::TempFile(TempFile&& other) noexcept : name_(std::exchange(other.name_, {})) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Remove();
    name_ = std::exchange(other.name_, {});
  }
  return *this;
}

int TempFile::Create(std::string_view prefix, std::string_view directory) {
  // The file held before is deleted first.
  Remove();
  return CreateTempFile(prefix, &name_, directory);
}

int TempFile::Remove() {
  if (name_.empty()) return kOk;
  int code = DeleteFile(name_);
  // The name is dropped even when deletion fails, so the destructor does not try again.
  name_.clear();
  return code;
}

// The caller takes the file over, and it is no longer deleted here.
std::string TempFile::Release() { return std::exchange(name_, {}); }

}  // namespace zl::os
