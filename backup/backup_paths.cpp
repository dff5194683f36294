/*
 * Turns the patterns of a backup list into the files to archive, and the names stored in an
 * archive into the paths a restore writes. ParseListEntry splits an entry into a pattern and a
 * recursion flag. FileListBuilder::Add splits the pattern into a directory, made absolute, and a
 * wildcard file part; AddDirectory then walks that directory and matches each name with
 * MatchWildcard. RestoreTargetName checks a stored name and joins it to the target directory. All
 * helpers split names at either '/' or '\\'.
 */
#include "backup_paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "backup_format.h"
#include "platform/os/codepage.h"
#include "platform/os/path.h"

namespace zl::backup {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Position just after the last separator (0 when none).
std::size_t FilePartStart(std::string_view name) {
  // Scans from the end: "a/b\\c.txt" gives 4, and "c.txt" gives 0.
  for (std::size_t i = name.size(); i > 0; --i) {
    if (IsSeparator(name[i - 1])) return i;
  }
  return 0;
}

// Names of a directory's entries that are regular files (links to files
// included) and of its real subdirectories, each sorted.
void ListDirectory(const std::string& dir, std::vector<std::string>* files,
                   std::vector<std::string>* dirs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  // An error opening or advancing the iterator ends the listing quietly, so a missing or
  // unreadable directory yields no entries.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    std::string name = it->path().filename().string();
    // Links are followed only to files; a link to a directory is never listed, so a recursive walk
    // cannot loop through one.
    if (it->is_symlink(sec)) {
      if (it->is_regular_file(sec)) files->push_back(std::move(name));
    } else if (it->is_directory(sec)) {
      dirs->push_back(std::move(name));
    } else if (it->is_regular_file(sec)) {
      files->push_back(std::move(name));
    }
  }
  // Sorting makes the list's order independent of the order in which the system returns entries.
  std::sort(files->begin(), files->end());
  std::sort(dirs->begin(), dirs->end());
}

}  // namespace

ListPattern ParseListEntry(std::string_view entry) {
  entry = Trim(entry);
  ListPattern result;
  if (entry.size() >= 3 && entry[entry.size() - 2] == '/' &&
      (entry.back() == 's' || entry.back() == 'S') && IsBlank(entry[entry.size() - 3])) {
    result.recursive = true;
    entry = Trim(entry.substr(0, entry.size() - 2));
  }
  result.pattern = std::string(entry);
  return result;
}

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  // "*.*" selects every name, those without a dot included.
  if (pattern == "*.*") return true;
  // Greedy match with one backtracking point: the last '*' seen.
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, star_n = 0;
  // Example: for "a*c" against "ABXC", 'a' meets 'A' ignoring case and the '*' is recorded. Each
  // failed 'c' widens the star's share by one byte until 'c' meets the last 'C'.
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || os::CharLower(pattern[p]) == os::CharLower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void FileListBuilder::Add(const ListPattern& pattern) {
  std::size_t start = FilePartStart(pattern.pattern);
  std::string_view file_part = std::string_view(pattern.pattern).substr(start);
  // A pattern ending in a separator names no files and adds nothing.
  if (file_part.empty()) return;
  // ExpandFileName finds each directory ignoring case and makes it absolute.
  std::string dir =
      os::ExpandFileName(start == 0 ? std::string(".") : pattern.pattern.substr(0, start));
  if (dir.empty() || dir.back() != '/') dir += '/';
  AddDirectory(dir, file_part, pattern.recursive);
}

void FileListBuilder::AddDirectory(const std::string& dir, std::string_view file_pattern,
                                   bool recursive) {
  std::vector<std::string> files, dirs;
  ListDirectory(dir, &files, &dirs);
  if (recursive) {
    // Subdirectories are added before the directory's own files, each level in sorted order.
    for (const std::string& sub : dirs) AddDirectory(dir + sub + "/", file_pattern, true);
  }
  for (const std::string& name : files) {
    if (!MatchWildcard(file_pattern, name)) continue;
    std::string path = dir + name;
    // seen_ keeps a file selected by two patterns from being listed twice.
    if (path == exclude_ || seen_.count(path) != 0) continue;
    // Such names are counted rather than listed, since the reader refuses names longer than
    // kMaxNameLength.
    if (path.size() > static_cast<std::size_t>(format::kMaxNameLength)) {
      ++too_long_;
      continue;
    }
    seen_.insert(path);
    files_.push_back({path, os::LowerCase(path)});
  }
}

std::optional<std::string> RestoreTargetName(std::string_view stored, std::string_view target_dir,
                                             bool full_path) {
  // No file name holds a control byte; a NUL would also cut the name short
  // wherever the system reads it.
  for (char c : stored) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  }
  // An empty target directory gives the stored name unchanged, after the control-byte check only.
  if (target_dir.empty()) return std::string(stored);
  std::string relative;
  if (!full_path) {
    // Without the full path only the file part is kept: "c:\\docs\\a.txt" gives "a.txt".
    relative = std::string(stored.substr(FilePartStart(stored)));
  } else {
    // Drop a drive ("c:") and the separators that root the path.
    if (stored.size() >= 2 && stored[1] == ':') stored.remove_prefix(2);
    while (!stored.empty() && IsSeparator(stored.front())) stored.remove_prefix(1);
    // Rebuild with '/' between the parts; "." parts and doubled separators
    // mean nothing, ".." would leave the target directory.
    std::size_t i = 0;
    // The bound "i <= size" also takes the part after the last separator: "c:\\x\\.\\y.txt"
    // becomes "x/y.txt".
    while (i <= stored.size()) {
      std::size_t j = i;
      while (j < stored.size() && !IsSeparator(stored[j])) ++j;
      std::string_view part = stored.substr(i, j - i);
      // A ".." part refuses the whole name rather than being dropped.
      if (part == "..") return std::nullopt;
      if (!part.empty() && part != ".") {
        if (!relative.empty()) relative += '/';
        relative += part;
      }
      i = j + 1;
    }
    // The last part must name a file.
    std::size_t last = FilePartStart(stored);
    std::string_view file = stored.substr(last);
    // A stored name ending in a separator or in "." names no file and is refused.
    if (file.empty() || file == ".") return std::nullopt;
  }
  // This also covers the file-part case, where "", "." or ".." would name the target directory or
  // its parent.
  if (relative.empty() || relative == "." || relative == "..") return std::nullopt;
  return std::string(target_dir) + relative;
}

std::string ChangeFileExt(std::string_view name, std::string_view ext) {
  std::size_t start = FilePartStart(name);
  std::size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a directory: "a.b/c" with ".zbq" gives "a.b/c.zbq",
  // and "x.zbq" with ".001" gives "x.001".
  if (dot == std::string_view::npos || dot < start) dot = name.size();
  return std::string(name.substr(0, dot)) + std::string(ext);
}

std::string ExtractFilePath(std::string_view name) {
  // The trailing separator is kept; a name without one gives "".
  return std::string(name.substr(0, FilePartStart(name)));
}

}  // namespace zl::backup
