// TStream with its memory and file streams.
#include "platform/data/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/data/exceptions.h"
#include "platform/data/messages.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"

namespace zl::data {

// Takes the end offset by seeking there, then seeks back to the saved position, so the caller's
// position is unchanged; it relies on Seek returning the new absolute offset.
std::int64_t TStream::Size() {
  const std::int64_t position = Position();
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

// A zero or negative count reads nothing; a short read, such as reaching the end of the data,
// becomes an EStreamError instead of a smaller count.
void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EStreamError(msg::kReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EStreamError(msg::kWriteError);
}

// With count zero or less the whole source is copied from its start, which is rewound first;
// otherwise count bytes are copied from the source's current position. Data moves through one
// buffer of at most 64 KiB: for count 150000 the chunks are 65536, 65536 and 18928. A short read
// or write throws, so a returned count is the full amount copied.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count <= 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr std::int64_t kChunk = 65536;
  std::vector<char> buffer(static_cast<std::size_t>(std::min(count, kChunk)));
  for (std::int64_t left = count; left > 0;) {
    const std::int64_t n = std::min(left, kChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

std::string TStream::ReadRest() {
  // The remaining length is clamped at zero when the position lies past the end.
  const std::int64_t left = Size() - Position();
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(left, 0)), '\0');
  // Shrinks the string to what Read delivered, in case that is fewer bytes than asked.
  bytes.resize(
      static_cast<std::size_t>(Read(bytes.data(), static_cast<std::int64_t>(bytes.size()))));
  return bytes;
}

// --- TMemoryStream ---------------------------------------------------------

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  // A position at or past the end gives n of zero or less, so reading there returns 0 without
  // touching the buffer.
  const std::int64_t n = std::min(count, Size() - position_);
  if (n <= 0) return 0;
  std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  const std::int64_t end = position_ + count;
  // Grows the storage when the write runs past the end; after a seek beyond the end, this resize
  // also covers the gap between the old end and position_.
  if (end > Size()) data_.resize(static_cast<std::size_t>(end));
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = position_;
  if (origin == TSeekOrigin::soEnd) base = Size();
  // Any offset is accepted as long as the result is not negative, so the position may lie past the
  // end; reads there return 0 and writes extend the data.
  const std::int64_t position = base + offset;
  if (position < 0) throw EStreamError(msg::kSeekError);
  position_ = position;
  return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError(msg::kWriteError);
  data_.resize(static_cast<std::size_t>(size));
  // Pulls the position back to the new end when the data shrinks below it.
  position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  // Reads into a separate vector that replaces data_ only after ReadBuffer succeeds, so a failed
  // read leaves the current contents and position as they were.
  std::vector<char> data(static_cast<std::size_t>(source.Size()));
  source.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  data_ = std::move(data);
  position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) const {
  // Writes at dest's current position and leaves this stream's own position alone.
  dest.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TMemoryStream::LoadFromFile(const std::string& file_name) {
  // The file is closed by TFileStream's destructor when file leaves scope, also when reading
  // throws.
  TFileStream file(file_name, TFileMode::fmOpenRead);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& file_name) const {
  // fmCreate truncates an existing file before anything is written.
  TFileStream file(file_name, TFileMode::fmCreate);
  SaveToStream(file);
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::string& file_name, TFileMode mode) : file_name_(file_name) {
  // O_CLOEXEC keeps the descriptor from passing into programs started with exec.
  int flags = O_CLOEXEC;
  switch (mode) {
    case TFileMode::fmCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case TFileMode::fmOpenRead:
      flags |= O_RDONLY;
      break;
    case TFileMode::fmOpenWrite:
      flags |= O_WRONLY;
      break;
    case TFileMode::fmOpenReadWrite:
      flags |= O_RDWR;
      break;
  }
  do {
    // The 0666 mode only matters when O_CREAT makes a new file and is reduced by the process
    // umask; an open interrupted by a signal is retried.
    fd_ = ::open(file_name.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    const bool create = mode == TFileMode::fmCreate;
    // The last argument tells the error mapping that write access was asked for; it is set for
    // fmCreate and fmOpenWrite.
    const int code =
        os::CodeFromOpenErrno(errno, file_name, create || mode == TFileMode::fmOpenWrite);
    // A failed fmCreate raises EFCreateError; the other modes raise EFOpenError, both carrying the
    // mapped code.
    if (create) throw EFCreateError(msg::Fill(msg::kFCreateError, {file_name}), code);
    throw EFOpenError(msg::Fill(msg::kFOpenError, {file_name}), code);
  }
}

// Adopts an already open descriptor, which the destructor then closes.
TFileStream::TFileStream(int descriptor, std::string file_name)
    : file_name_(std::move(file_name)), fd_(descriptor) {}

TFileStream::~TFileStream() {
  // A negative descriptor marks a stream with nothing to close.
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  // Loops because read may return fewer bytes than asked; it retries after EINTR and stops early
  // at end of file (n == 0), returning the bytes read so far.
  while (done < count) {
    const ssize_t n =
        ::read(fd_, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EStreamError(msg::kReadError, os::CodeFromErrno(errno));
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  // Through the file layer, whose injected faults (a full disk) then reach
  // the streams too.
  if (const int code =
          os::WriteDescriptor(fd_, file_name_, buffer, static_cast<std::size_t>(count));
      code != os::kOk) {
    throw EStreamError(msg::kWriteError, code);
  }
  // WriteDescriptor either writes everything or reports a code, so reaching here means count bytes
  // were written.
  return count;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == TSeekOrigin::soCurrent) whence = SEEK_CUR;
  if (origin == TSeekOrigin::soEnd) whence = SEEK_END;
  // lseek may move beyond the end of the file; a later write there extends it.
  const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (position < 0) throw EStreamError(msg::kSeekError, os::CodeFromErrno(errno));
  return position;
}

std::int64_t TFileStream::Size() {
  struct stat st {};
  // Uses fstat instead of the base seek-to-end, so the file position does not move; a failure is
  // reported as a seek error.
  if (::fstat(fd_, &st) != 0) throw EStreamError(msg::kSeekError, os::CodeFromErrno(errno));
  return st.st_size;
}

void TFileStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError(msg::kWriteError);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    throw EStreamError(msg::kWriteError, os::CodeFromErrno(errno, true));
  }
  // Moves the position back to the new end when truncation cut below it.
  if (Position() > size) Seek(size, TSeekOrigin::soBeginning);
}

}  // namespace zl::data
