// The mapped temporary file.
#include "sql/xqbase_mapfile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/os/errors.h"
#include "sql/xqmiscel.h"

namespace zl::sql {

TMemMapFile::TMemMapFile(std::string file_name, bool map_now, std::uint64_t map_size, int open_mode)
    : file_name_(std::move(file_name)),
      open_mode_(open_mode),
      // The access part of the mode decides: 16 and 64 read as 0 does.
      writable_(open_mode == kCreateMode || (open_mode & 0x0F) != os::kOpenRead),
      map_size_(map_size) {
  int code;
  if (open_mode == kCreateMode)
    code = file_.Create(file_name_, os::kModeReadWriteExclusive);
  else if (os::ValidOpenMode(open_mode))
    code = file_.Open(file_name_, open_mode);
  else
    code = os::kInvalidAccessCode;
  if (code != os::kOk) throw ExQueryError("Failed to open or create file");
  if (file_.GetSize(&file_size_) != os::kOk) throw ExQueryError("Failed to open or create file");
  if (map_size_ == 0) map_size_ = file_size_;
  // No view of 0 bytes, and a read-only view cannot reach past the file.
  if (map_size_ == 0 || (!writable_ && map_size_ > file_size_))
    throw ExQueryError("Failed to create file mapping");
  if (map_now) MapView(map_size_);
}

TMemMapFile::~TMemMapFile() = default;

void TMemMapFile::MapView(std::uint64_t size) {
  // The new view is made beside the old one, which stays if this fails.
  os::MappedFile next;
  int code = next.Map(file_, size, writable_);
  if (code == os::kDiskFull)
    throw ExQueryError("Not enough disk space for the temporary file " + file_name_);
  if (code == os::kNotEnoughMemory) throw ExQueryError("Failed to map view of file");
  if (code != os::kOk) throw ExQueryError("Failed to create file mapping");
  view_ = std::move(next);
  // Faults then bring in the pages around them only, which the count of
  // pages brought in (Touch) follows.
  view_.AdviseRandomAccess();
  map_size_ = size;
  // The new view holds none of the old one's pages.
  touched_bytes_ = 0;
  touched_first_ = UINT64_MAX;
  touched_end_ = 0;
  last_window_ = UINT64_MAX;
}

void TMemMapFile::Touch(std::uint64_t position, std::size_t count) {
  constexpr std::uint64_t kFaultAround = 64 * 1024;
  const std::uint64_t window = position / kFaultAround;
  const std::uint64_t charge =
      window == last_window_ ? count : std::max<std::uint64_t>(count, kFaultAround);
  if (touched_bytes_ + charge > kResidentBytes && touched_end_ > touched_first_) {
    // The pages of the accesses before this one go.
    view_.ReleasePages(touched_first_, touched_end_ - touched_first_);
    touched_bytes_ = 0;
    touched_first_ = UINT64_MAX;
    touched_end_ = 0;
  }
  touched_bytes_ += charge;
  last_window_ = (position + count) / kFaultAround;
  touched_first_ = std::min(touched_first_, window * kFaultAround);
  touched_end_ = std::max(touched_end_, (last_window_ + 1) * kFaultAround);
}

void TMemMapFile::EnsureMapped() {
  if (!view_.IsMapped()) MapView(map_size_);
}

void TMemMapFile::BeyondEof() const { throw ExQueryError("Position beyond EOF"); }

const std::uint8_t* TMemMapFile::View(std::uint64_t position, std::size_t count) {
  if (count > map_size_ || position > map_size_ - count) BeyondEof();
  EnsureMapped();
  Touch(position, count);
  return view_.data() + position;
}

void TMemMapFile::Read(void* buffer, std::size_t count) {
  std::memcpy(buffer, View(position_, count), count);
  position_ += count;
}

void TMemMapFile::ReadThroughFile(std::uint64_t position, void* buffer, std::size_t count) {
  if (count > map_size_ || position > map_size_ - count) BeyondEof();
  // Bytes of the view past the file's end (before the view first wrote
  // there) read as zeros, as the view gives them.
  std::size_t done = 0;
  if (file_.ReadAt(position, buffer, count, &done) != os::kOk)
    throw ExQueryError("Cannot read the temporary file " + file_name_);
  if (done < count) std::memset(static_cast<std::uint8_t*>(buffer) + done, 0, count - done);
}

void TMemMapFile::Write(const void* buffer, std::size_t count) {
  if (count > UINT64_MAX - position_) BeyondEof();
  std::uint64_t end = position_ + count;
  if (end > map_size_) {
    if (open_mode_ != kCreateMode) BeyondEof();
    std::uint64_t size = map_size_ <= UINT64_MAX / 2 ? map_size_ * 2 : end;
    MapView(std::max(size, end));
  } else {
    if (!writable_) throw ExQueryError("Cannot write to a read-only file mapping");
    EnsureMapped();
  }
  Touch(position_, count);
  std::memcpy(view_.data() + position_, buffer, count);
  position_ = end;
  used_size_ = std::max(used_size_, end);
}

TxqTempMapFile::Remover::~Remover() {
  if (!name.empty()) os::DeleteFile(name);
}

TxqTempMapFile::TxqTempMapFile(std::uint64_t map_size)
    : remover_{GetTemporaryFileName(kTempFilePrefix)},
      file_(remover_.name, true, map_size, TMemMapFile::kCreateMode) {}

}  // namespace zl::sql
