// File names: separators and case-insensitive resolution.
#include "platform/os/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "dir_internal.h"
#include "platform/os/codepage.h"
#include "platform/os/errors.h"
#include "utf8.h"

namespace zl::os {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// True when two names are equal ignoring case.
bool SameNameIgnoringCase(const std::vector<char32_t>& a, std::string_view b) {
  std::vector<char32_t> cb = internal::NameCodePoints(b);
  if (a.size() != cb.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (internal::FoldCase(a[i]) != internal::FoldCase(cb[i])) return false;
  }
  return true;
}

// The single entry of an open directory stream whose name matches `part`
// ignoring case; empty when there is none or more than one. Closes `d`.
std::string FindIn(DIR* d, const std::string& part) {
  if (d == nullptr) return {};
  std::vector<char32_t> wanted = internal::NameCodePoints(part);
  std::string found;
  int matches = 0;
  while (dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (SameNameIgnoringCase(wanted, entry)) {
      found = std::string(entry);
      ++matches;
    }
  }
  closedir(d);
  return matches == 1 ? found : std::string();
}

// The single entry of `dir` whose name matches `part` ignoring case.
std::string FindIgnoringCase(const std::string& dir, const std::string& part) {
  return FindIn(opendir(dir.empty() ? "." : dir.c_str()), part);
}

}  // namespace

namespace internal {

std::string FindIgnoringCaseIn(int dir, const std::string& part) {
  // The stream takes a descriptor of its own, read from the start.
  int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  DIR* d = fdopendir(fd);
  if (d == nullptr) close(fd);
  return FindIn(d, part);
}

}  // namespace internal

std::string ResolveFileName(std::string_view name) {
  std::string s = internal::IsValidUtf8(name) ? std::string(name) : AnsiToUtf8(name);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  if (s.empty() || Exists(s)) return s;

  // Walk the parts; the first one that neither exists nor has a single
  // case-insensitive match ends the resolution.
  std::string result;
  size_t pos = 0;
  if (s[0] == '/') {
    result = "/";
    pos = 1;
  }
  while (pos <= s.size()) {
    size_t slash = s.find('/', pos);
    size_t end = slash == std::string::npos ? s.size() : slash;
    std::string part = s.substr(pos, end - pos);
    std::string candidate = result + part;
    if (!part.empty() && part != "." && part != ".." && !Exists(candidate)) {
      std::string match = FindIgnoringCase(result, part);
      if (match.empty()) return result + s.substr(pos);
      candidate = result + match;
    }
    result = candidate;
    if (slash == std::string::npos) break;
    result += '/';
    pos = slash + 1;
  }
  return result;
}

bool FileExists(std::string_view name) {
  struct stat st;
  return stat(ResolveFileName(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view name) {
  struct stat st;
  return stat(ResolveFileName(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExpandFileName(std::string_view name) {
  std::string s = ResolveFileName(name);
  if (s.empty() || s[0] != '/') {
    char buf[4096];
    std::string cwd = getcwd(buf, sizeof buf) != nullptr ? buf : ".";
    s = cwd + "/" + s;
  }
  // Remove "." and empty parts and apply "..".
  std::vector<std::string> parts;
  size_t pos = 1;
  while (pos <= s.size()) {
    size_t slash = s.find('/', pos);
    size_t end = slash == std::string::npos ? s.size() : slash;
    std::string part = s.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

int ForceDirectories(std::string_view name) {
  std::string full = ExpandFileName(name);
  size_t pos = 1;
  while (true) {
    size_t slash = full.find('/', pos);
    std::string prefix = slash == std::string::npos ? full : full.substr(0, slash);
    struct stat st;
    if (stat(prefix.c_str(), &st) != 0) {
      if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return CodeFromErrno(errno, true);
    } else if (!S_ISDIR(st.st_mode)) {
      return kPathNotFound;
    }
    if (slash == std::string::npos) return kOk;
    pos = slash + 1;
  }
}

}  // namespace zl::os
