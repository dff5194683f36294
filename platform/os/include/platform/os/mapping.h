// Memory mapping of an open file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zl::os {

class File;

// A view of the first `size` bytes of an open file. A writable view of a
// shorter file first extends the file to `size` bytes with their blocks
// reserved (File::Reserve): a store into a sparse page on a full disk would
// kill the process, so a full disk is reported by Map instead. Not copyable; the view
// is unmapped by the destructor. The file's handle may be closed while the
// view lives.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps `size` bytes of `file` (0: its current size, which must not be 0),
  // read-write when `writable`, else read-only. Returns a code (5 for a
  // writable view of a read-only handle, 87 for an empty view, 112 when the
  // disk has no room for the extension). The view held before is unmapped
  // first: map into a new object to keep the old view should this fail.
  int Map(File& file, uint64_t size, bool writable);
  // Unmaps the view (nothing when none).
  void Unmap();
  // Tells the system that the view is read and written in no order, so
  // that a fault brings in only the pages around it (no read-ahead, no
  // large blocks of the file at once).
  void AdviseRandomAccess();
  // Lets the process give back the memory of the pages of `size` bytes
  // from `offset` (whole pages inside the view; the range is widened to
  // them): the view stays, its bytes stay those of the file (the view is
  // shared with it, so changes made through it are kept), and a page read
  // or written again comes back from the file.
  void ReleasePages(uint64_t offset, uint64_t size);

  bool IsMapped() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace zl::os
