// Names of the backup archive: expansion of the caller's patterns into the
// files to archive, the target name of a restored entry, volume file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zl::backup {

// One pattern of the caller's list: a path whose file part may hold '*' and
// '?', and whether a trailing " /s" asks for the subdirectories too.
struct ListPattern {
  std::string pattern;
  bool recursive = false;
};

// Splits an entry of the caller's list into its pattern and switch. Only a
// trailing " /s" (any case) is the switch, so "/s" inside a path ("/srv/x")
// stays part of it. Blanks around the pattern are trimmed.
ListPattern ParseListEntry(std::string_view entry);

// True when a file name matches a pattern of '*' (any run of characters), '?'
// (any one character) and plain characters compared ignoring case; "*.*"
// matches every name, as it does on the system the archives come from.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// A file chosen for the archive.
struct ListedFile {
  std::string path;         // real name, to open the file by
  std::string stored_name;  // lower-cased full name, as the entry stores it
};

// Collects the files that the caller's patterns select, in order, each once.
class FileListBuilder {
 public:
  // exclude: full name of a file never to list (the archive itself).
  explicit FileListBuilder(std::string exclude) : exclude_(std::move(exclude)) {}

  // Adds the regular files that a pattern selects, subdirectories first when
  // recursive (symbolic links to directories are not followed), in name
  // order. Directories are found ignoring case. Names longer than the format
  // allows are not listed but counted in too_long().
  void Add(const ListPattern& pattern);

  std::vector<ListedFile>& files() { return files_; }
  int too_long() const { return too_long_; }

 private:
  void AddDirectory(const std::string& dir, std::string_view file_pattern, bool recursive);

  std::string exclude_;
  std::vector<ListedFile> files_;
  std::unordered_set<std::string> seen_;
  int too_long_ = 0;
};

// The name a stored entry is restored to. With a target directory (ending
// with a separator): the directory plus the stored name's file part, or with
// `full_path` plus the stored path without its drive ("c:\") or root ("/").
// Refused (nullopt) when that gives an empty name, "." or "..", when the
// stored path holds "..", or when the stored name holds a control byte
// (0-31, 127). Without a target directory: the stored name.
std::optional<std::string> RestoreTargetName(std::string_view stored, std::string_view target_dir,
                                             bool full_path);

// The name with its extension replaced (or added): ChangeFileExt("a/b.zbq",
// ".001") is "a/b.001".
std::string ChangeFileExt(std::string_view name, std::string_view ext);

// The directory part of a name, up to and with its last separator ("" when
// none).
std::string ExtractFilePath(std::string_view name);

}  // namespace zl::backup
