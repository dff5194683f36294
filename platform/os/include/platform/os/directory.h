// Directories held open, and the files beneath them reached one name at a
// time without following symbolic links.
//
// A restore writes names that come from an archive beneath a folder that
// the user chose. A symbolic link met on the way (a folder link inside that
// folder, or a link in place of a file) would lead the write somewhere
// else, so every name taken here is one entry of an open directory, reached
// with openat and O_NOFOLLOW: a link is refused with kStoppedOnLink, never
// followed. Entries are found as ResolveFileName finds the parts of a path:
// the exact name, else the single entry that matches ignoring case, else
// the name as written; a name that is not valid UTF-8 is Windows-1252 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zl::os {

// What an entry of a directory is; a symbolic link is not followed.
enum class EntryKind { kMissing, kFile, kDirectory, kLink, kOther };

// One open directory. Not copyable; moving transfers it. Entry names are
// single names as they are on disk (as Find gives them): empty, ".", "..",
// or a name holding '/', '\' or a NUL byte is refused with
// kInvalidParameter.
class Directory {
 public:
  Directory() = default;
  ~Directory();
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // Opens the directory `name`, resolved as the file layer resolves names
  // (links along it are followed: the caller chose it). With `create` it is
  // made first when missing, with its parents. 3 when it does not exist.
  int Open(std::string_view name, bool create = false);
  // Opens the subdirectory `entry` of `parent`; with `create` it is made
  // when missing. kStoppedOnLink when the entry is
  // a symbolic link; 3 when it is missing or not a directory.
  int OpenChild(const Directory& parent, std::string_view entry, bool create = false);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // The entry that `name` stands for: the name itself when such an entry
  // exists, else the single entry that matches it ignoring case, else the
  // name as written (in UTF-8).
  std::string Find(std::string_view name) const;
  // What `entry` (taken as written) is; for a file, `*age` (when given)
  // receives its last write time as FileAge gives it, else -1.
  EntryKind Kind(std::string_view entry, int32_t* age = nullptr) const;

  // Creates the file `entry`, which must not exist yet (kFileExists, a
  // link included), and gives its descriptor, open for reading and
  // writing, in `*fd`; the caller closes it.
  int CreateFile(std::string_view entry, int* fd) const;
  // Opens the existing file `entry` for reading and writing; kStoppedOnLink
  // for a symbolic link, 5 for anything but a file.
  int OpenFile(std::string_view entry, int* fd) const;
  // RenameFile and DeleteFile for entries of this directory taken as
  // written, with the same share checks; a link is renamed or deleted
  // itself.
  int Rename(std::string_view from, std::string_view to, bool replace = false) const;
  int Delete(std::string_view entry) const;
  // SetFileAge for an entry of this directory; a link is not followed.
  int SetAge(std::string_view entry, int32_t age) const;

 private:
  int fd_ = -1;
};

}  // namespace zl::os
