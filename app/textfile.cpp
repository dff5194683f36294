/*
 * Reads a whole file line by line through a 64 KiB buffer, skipping blank lines and cutting the
 * current line into fields at a separator. SetFileName opens the file and loads the first
 * non-blank line through Next, which repeats ReadLine until a line is not blank. Lines are held
 * whole, whatever their length, and an open or read failure raises ETextFileError with only its
 * message.
 */
#include "textfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/path.h"

namespace zl::app {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// The reason of a read error by the run-time library's I/O error number; a
// handle that is not open is its error 103, every other system error is
// unknown to it.
std::string ReadErrorReason(int error) {
  switch (error) {
    case 103:
      return "File not open";
    case 104:
      return "File not open for input";
    case 106:
      return "Invalid file format";
    default:
      return "Unknown error";
  }
}

}  // namespace

bool IsBlankLine(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

TTextFile::~TTextFile() { Close(); }

void TTextFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_pos_ = buffer_len_ = 0;
}

void TTextFile::SetFileName(const std::string& name) {
  if (name == file_name_) return;
  Close();
  file_name_ = name;
  if (name.empty()) return;
  const std::string resolved = zl::os::ResolveFileName(name);
  // Any file is opened as it is, with no check of its kind or size.
  fd_ = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw ETextFileError("Could not open the file \"" + name + "\" for reading");
  buffer_.resize(kBufferSize);
  line_number_ = 0;
  Next();
}

void TTextFile::RaiseReadError(int error) {
  Close();
  // Only EBADF has its own reason; every other error number is worded as unknown.
  throw ETextFileError("Read error while reading file \"" + file_name_ +
                       "\": " + ReadErrorReason(error == EBADF ? 103 : 0));
}

bool TTextFile::AtFileEnd() {
  if (fd_ < 0) return true;
  if (buffer_pos_ < buffer_len_) return false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseReadError(errno);
    buffer_pos_ = 0;
    buffer_len_ = static_cast<std::size_t>(got);
    return got == 0;
  }
}

void TTextFile::ReadLine(std::string& line) {
  line.clear();
  while (!AtFileEnd()) {
    const char* start = buffer_.data() + buffer_pos_;
    const std::size_t available = buffer_len_ - buffer_pos_;
    const void* lf = std::memchr(start, '\n', available);
    const std::size_t take =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : available;
    // The whole line is appended, so memory grows with the longest line.
    line.append(start, take);
    buffer_pos_ += take;
    if (lf) {
      ++buffer_pos_;
      break;
    }
  }
  // Only one CR is dropped at the line's end, so "a\r\r\n" keeps one CR.
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool TTextFile::Next() {
  if (!IsOpen()) throw ETextFileError("No valid file selected");
  current_line_.clear();
  // Blank lines are read and counted until a line holds more than blanks and tabs.
  while (!AtFileEnd() && IsBlankLine(current_line_)) {
    ReadLine(current_line_);
    ++line_number_;
  }
  // False only when the end is reached and the last line read is blank.
  return !AtFileEnd() || !IsBlankLine(current_line_);
}

// Stays false while a non-blank last line is still current, so it is handled before the loop ends.
bool TTextFile::Eof() { return !IsOpen() || (AtFileEnd() && IsBlankLine(current_line_)); }

std::string TTextFile::GetField(int n) const {
  const std::size_t length = current_line_.size();
  std::size_t pos = 0;  // 0-based index of the next character
  int count = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  // A separator is stepped over only between fields, so "a,,c" gives an empty field 2 and "c" as
  // field 3.
  while (pos < length && count < n) {
    if (count > 0 && current_line_[pos] == separator_) ++pos;
    if (pos < length) {
      ++count;
      start = pos;
      while (pos < length && current_line_[pos] != separator_) ++pos;
      end = pos;
    }
  }
  if (count == n && end > start) return current_line_.substr(start, end - start);
  return {};
}

}  // namespace zl::app
