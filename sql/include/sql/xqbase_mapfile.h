// The mapped temporary file of the SQL engine: a file seen through a memory
// view, read and written at a position. File sort lists and file result sets
// keep their records in one, on a "~xq" file of the temporary directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/file.h"
#include "platform/os/mapping.h"

namespace zl::sql {

// The mapped size that a query gives its file-kept sort lists and result
// sets unless told otherwise.
inline constexpr std::uint64_t kDefaultMappedFileSize = 2000000;

// A file and one memory view of its first bytes, read and written like a
// stream. Errors are ExQueryError.
//
// A created file (open mode kCreateMode) grows its view as writes reach its
// end, doubling it (or more when one write needs more); the blocks are
// reserved on the device before the view covers them, so a full disk raises
// "Not enough disk space for the temporary file <name>" and the bytes written
// before stay readable. A file opened in any other mode keeps its view:
// reading or writing past it raises "Position beyond EOF".
//
// Pointers into the view (View) are valid only until the next write, which
// may move the view.
//
// The view's pages that reads and writes bring into the process's memory
// are given back once about kResidentBytes have been brought in (the range
// touched since the last time; the bytes stay the file's, and come back
// from it when touched again): a file of any size holds little of the
// process's memory.
class TMemMapFile {
 public:
  // The open mode that creates the file (or empties an existing one).
  static constexpr int kCreateMode = 65535;
  // About how many bytes of the view may stay in the process's memory.
  static constexpr std::uint64_t kResidentBytes = std::uint64_t{8} << 20;

  // Creates (open_mode kCreateMode) or opens the file with a file-open mode
  // (0 read-only, 2 read/write, ...) and prepares a view of `map_size` bytes
  // (0: the file's size); a writable view of a shorter file extends it. With
  // `map_now` the view is mapped at once, else at the first read or write.
  // Raises "Failed to open or create file", "Failed to create file mapping"
  // (also for a view of 0 bytes) or "Failed to map view of file".
  TMemMapFile(std::string file_name, bool map_now, std::uint64_t map_size, int open_mode);
  TMemMapFile(const TMemMapFile&) = delete;
  TMemMapFile& operator=(const TMemMapFile&) = delete;
  // Unmaps the view and closes the file.
  ~TMemMapFile();

  // Copies `count` bytes at the position into `buffer` and advances.
  // "Position beyond EOF" when they reach past the view.
  void Read(void* buffer, std::size_t count);
  // Copies `count` bytes at `position` into `buffer` through the file
  // instead of the view (what the view wrote is the file's: both give the
  // same bytes), so that the read brings none of the view's pages into the
  // process's memory: the way to read places met in no order. "Position
  // beyond EOF" when they reach past the view.
  void ReadThroughFile(std::uint64_t position, void* buffer, std::size_t count);
  // Copies `count` bytes from `buffer` into the view at the position, grows
  // the view of a created file when needed, advances, and raises the used
  // size to the new position when larger.
  void Write(const void* buffer, std::size_t count);
  // `count` bytes of the view at `position`, read in place; "Position beyond
  // EOF" when they reach past it. Valid until the next write.
  const std::uint8_t* View(std::uint64_t position, std::size_t count);

  std::uint64_t Position() const { return position_; }
  void SetPosition(std::uint64_t position) { position_ = position; }
  // The highest end of a write so far.
  std::uint64_t UsedSize() const { return used_size_; }
  // Size of the view (the file's size when it was opened with map size 0).
  std::uint64_t MapSize() const { return map_size_; }
  // Size of the file when it was opened.
  std::uint64_t FileSize() const { return file_size_; }
  const std::string& FileName() const { return file_name_; }
  int OpenMode() const { return open_mode_; }

 private:
  // Maps `size` bytes; keeps the former view when this fails.
  void MapView(std::uint64_t size);
  // Counts an access to `count` bytes at `position` towards the pages
  // brought into memory, and gives them back when they reach
  // kResidentBytes. A read that faults brings in the pages around it too
  // (up to 64 KiB), so an access outside the window of the last one counts
  // as that many bytes.
  void Touch(std::uint64_t position, std::size_t count);
  // Maps the view when it is not mapped yet.
  void EnsureMapped();
  [[noreturn]] void BeyondEof() const;

  std::string file_name_;
  int open_mode_;
  bool writable_;
  std::uint64_t map_size_;
  std::uint64_t file_size_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t used_size_ = 0;
  // The bytes counted since the pages were last given back, the range
  // they lie in, and the 64 KiB window of the last access.
  std::uint64_t touched_bytes_ = 0;
  std::uint64_t touched_first_ = UINT64_MAX;
  std::uint64_t touched_end_ = 0;
  std::uint64_t last_window_ = UINT64_MAX;
  os::File file_;
  os::MappedFile view_;
};

// A mapped file on a new "~xq" file in the temporary directory, created with
// kCreateMode and mapped at once. The file is deleted when this object ends,
// and at once when its creation fails.
class TxqTempMapFile {
 public:
  explicit TxqTempMapFile(std::uint64_t map_size);
  TxqTempMapFile(const TxqTempMapFile&) = delete;
  TxqTempMapFile& operator=(const TxqTempMapFile&) = delete;

  TMemMapFile& File() { return file_; }
  const std::string& FileName() const { return file_.FileName(); }

 private:
  // Deletes the named file when it ends; declared before the mapped file so
  // that it ends after it, once the handle is closed.
  struct Remover {
    std::string name;
    ~Remover();
  };
  Remover remover_;
  TMemMapFile file_;
};

}  // namespace zl::sql
