// Pieces of the file and path units that work on an entry of an open
// directory as well as on a path; the directory unit uses them (internal).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace zl::os::internal {

// In each, `dir` is an open directory and `name` one entry of it, or `dir`
// is AT_FDCWD and `name` a resolved path. Links are never followed.

// DeleteFile: refused with 32 while any handle holds the file open.
int DeleteChecked(int dir, const std::string& name);
// RenameFile within one directory, `source` and `target` taken as written;
// `st_to` is the target's status, null when it does not exist.
int RenameChecked(int dir, const std::string& source, const struct stat& st_from,
                  const std::string& target, const struct stat* st_to, bool replace);
// SetFileAge; `flags` as utimensat takes them.
int SetAgeAt(int dir, const std::string& name, int32_t age, int flags);
// A time as a packed DOS date and time (local time), or -1 outside
// 1980-2107.
int32_t AgeOfTime(time_t secs);

// The single entry of the open directory `dir` whose name matches `part`
// ignoring case; empty when there is none or more than one.
std::string FindIgnoringCaseIn(int dir, const std::string& part);

}  // namespace zl::os::internal
