// Memory mapping of an open file.
#include "platform/os/mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/os/errors.h"
#include "platform/os/file.h"

namespace zl::os {

// The destructor releases the mapping. An mmap view stays valid after its descriptor closes, so
// the File it came from may be closed before or after.
MappedFile::~MappedFile() { Unmap(); }

// The moved-from view is left with null data and size 0, so its destructor's Unmap does nothing
// and the mapping is released only once.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // The view held before is released first; overwriting the pointer would otherwise leak that
    // mapping.
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

// Any previous view is dropped even when mapping then fails. A size of 0 maps the whole file. For
// a 4096-byte file opened for writing, size 8192 with writable grows the file to 8192 through
// Reserve, which an injected write fault can fail.
int MappedFile::Map(File& file, uint64_t size, bool writable) {
  Unmap();
  if (!file.IsOpen()) return kInvalidHandle;
  // The low four bits of the open mode hold the access kind; a file opened read-only cannot back a
  // writable view.
  int access = file.mode() & 0x0F;
  if (writable && access == kOpenRead) return kAccessDenied;
  uint64_t file_size = 0;
  if (int code = file.GetSize(&file_size); code != kOk) return code;
  if (size == 0) size = file_size;
  // An empty file cannot be mapped, and a length above SIZE_MAX would not fit the size_t that mmap
  // takes.
  if (size == 0 || size > SIZE_MAX) return kInvalidParameter;
  if (size > file_size) {
    // A read-only view cannot reach past the end of the file.
    if (!writable) return kInvalidParameter;
    if (int code = file.Reserve(size); code != kOk) return code;
  }
  int prot = PROT_READ | (writable ? PROT_WRITE : 0);
  // MAP_SHARED sends writes through the view to the file and lets other mappings of it see them.
  void* p = mmap(nullptr, static_cast<size_t>(size), prot, MAP_SHARED, file.descriptor(), 0);
  if (p == MAP_FAILED) return errno == ENOMEM ? kNotEnoughMemory : CodeFromErrno(errno);
  data_ = static_cast<uint8_t*>(p);
  size_ = size;
  return kOk;
}

void MappedFile::AdviseRandomAccess() {
  if (data_ != nullptr) madvise(data_, static_cast<size_t>(size_), MADV_RANDOM);
}

void MappedFile::ReleasePages(uint64_t offset, uint64_t size) {
  // There is nothing to do when no view exists, the offset is at or past its end, or the range is
  // empty; the range is clipped to the view.
  if (data_ == nullptr || offset >= size_ || size == 0) return;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // madvise needs a page-aligned start, so the range widens outward to whole pages. With 4096-byte
  // pages, offset 5000 and size 100 give end 5100, first 4096 and last 8192, so one page is
  // dropped.
  const uint64_t first = offset / page * page;
  const uint64_t end = std::min(size_, offset + std::min(size, size_ - offset));
  const uint64_t last = (end + page - 1) / page * page;
  // The view is a shared mapping of the file: dropping its pages keeps
  // what was written through them in the file's cache.
  madvise(data_ + first, static_cast<size_t>(std::min(last, size_) - first), MADV_DONTNEED);
}

// On an empty view this only clears the fields; size_ must hold the mapped length for munmap.
void MappedFile::Unmap() {
  if (data_ != nullptr) munmap(data_, static_cast<size_t>(size_));
  data_ = nullptr;
  size_ = 0;
}

}  // namespace zl::os
