/*
 * Reads a file through a plain descriptor into a 64 KiB buffer and hands it out one non-blank line
 * at a time, cut into fields on request. SetFileName opens the file and calls Next, so CurrentLine
 * is ready at once. Next calls ReadLine until a line is not blank or the file ends, and ReadLine
 * takes bytes from the buffer that AtFileEnd refills with read. A size limit refuses non-regular
 * or oversized files before any byte is read. A line limit keeps only the start of a long line
 * while still tracking whether the skipped rest is blank. Every failure closes the descriptor and
 * raises ETextFileError.
 */
#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/os/errors.h"
#include "platform/os/path.h"

namespace zl::app {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// The reason of a read error by the run-time library's I/O error number; a
// handle that is not open is its error 103, every other system error is
// unknown to it.
std::string ReadErrorReason(int error) {
  // RaiseReadError passes 103 for EBADF and 0 for any other error number, so any error but EBADF
  // gives the unknown reason.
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
  // file_name_ is set before the open, so a second call with a name that just failed to open
  // returns here without raising and IsOpen stays off.
  if (name == file_name_) return;
  Close();
  file_name_ = name;
  // An empty name leaves the reader closed, so a later Next raises "No valid file selected".
  if (name.empty()) return;
  const std::string resolved = zl::os::ResolveFileName(name);
  // `error`: the system's error number, 0 for a file refused by its kind
  // or size.
  const auto refuse = [&name](int error) {
    // An error of 0 gives a system code of 0, so a refusal by kind or size carries no file-layer
    // code.
    return ETextFileError("Could not open the file \"" + name + "\" for reading",
                          TTextFileFailure::kCannotOpen, name,
                          error == 0 ? 0 : zl::os::CodeFromErrno(error));
  };
  if (max_file_size_ == 0) {
    fd_ = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw refuse(errno);
  } else {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
    // come.
    fd_ = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw refuse(errno);
    struct stat st;
    // fstat on the open descriptor judges the file actually opened, so a link is judged by its
    // target; with a limit of 1000, a 1001-byte file is refused.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > max_file_size_) {
      Close();
      throw refuse(0);
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  }
  buffer_.resize(kBufferSize);
  line_number_ = 0;
  // Loads the first non-blank line; LineNumber then counts every line read up to it, blank ones
  // included.
  Next();
}

void TTextFile::RaiseReadError(int error) {
  Close();
  throw ETextFileError("Read error while reading file \"" + file_name_ +
                           "\": " + ReadErrorReason(error == EBADF ? 103 : 0),
                       TTextFileFailure::kReadError, file_name_, zl::os::CodeFromErrno(error));
}

bool TTextFile::AtFileEnd() {
  if (fd_ < 0) return true;
  if (buffer_pos_ < buffer_len_) return false;
  for (;;) {
    // The buffer is refilled only once it is used up; a read of 0 bytes is the end of the file,
    // and EINTR repeats the read.
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseReadError(errno);
    buffer_pos_ = 0;
    buffer_len_ = static_cast<std::size_t>(got);
    return got == 0;
  }
}

bool TTextFile::ReadLine(std::string& line) {
  line.clear();
  line_too_long_ = false;
  // With no limit, the largest size_t is used, so line.size() never exceeds it and limit -
  // line.size() cannot wrap.
  const std::size_t limit =
      max_line_length_ > 0 ? max_line_length_ : std::numeric_limits<std::size_t>::max();
  // Bytes read past the limit: how many, how many of them are not blank,
  // and the last one (a CR there belongs to the line's end).
  std::size_t skipped = 0;
  std::size_t skipped_non_blank = 0;
  char last_skipped = 0;
  while (!AtFileEnd()) {
    const char* start = buffer_.data() + buffer_pos_;
    const std::size_t available = buffer_len_ - buffer_pos_;
    const void* lf = std::memchr(start, '\n', available);
    const std::size_t take =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : available;
    // With a limit of 5, 3 bytes already held and 4 bytes before the LF, keep is 2 and the other 2
    // bytes are only counted.
    const std::size_t keep = std::min(take, limit - line.size());
    line.append(start, keep);
    for (std::size_t i = keep; i < take; ++i) {
      if (start[i] != ' ' && start[i] != '\t') ++skipped_non_blank;
    }
    if (take > keep) {
      skipped += take - keep;
      // The last skipped byte before the LF decides below whether a CR of the line end fell past
      // the limit.
      last_skipped = start[take - 1];
    }
    buffer_pos_ += take;
    if (lf) {
      ++buffer_pos_;
      break;
    }
  }
  // A CR past the limit was counted as a skipped, non-blank byte, so both counts are undone; with
  // a limit of 3, "abc\r\n" ends with nothing skipped and the line is not too long.
  if (skipped > 0 && last_skipped == '\r') {
    --skipped;
    --skipped_non_blank;
  } else if (skipped == 0 && !line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  line_too_long_ = skipped > 0;
  // Blank only when both the held part and the skipped part are blanks and tabs.
  return skipped_non_blank == 0 && IsBlankLine(line);
}

bool TTextFile::Next() {
  if (!IsOpen()) throw ETextFileError("No valid file selected");
  current_line_.clear();
  line_too_long_ = false;
  current_blank_ = true;
  // Every line that ReadLine reads is counted, blank or not, until one is not blank.
  while (!AtFileEnd() && current_blank_) {
    current_blank_ = ReadLine(current_line_);
    ++line_number_;
  }
  // False only when the end is reached and the last line read is blank.
  return !AtFileEnd() || !current_blank_;
}

// Stays false while the last line is not blank, even after the end is reached, so a loop on Eof
// still handles that line.
bool TTextFile::Eof() { return !IsOpen() || (AtFileEnd() && current_blank_); }

std::string TTextFile::GetField(int n) const {
  const std::size_t length = current_line_.size();
  std::size_t pos = 0;  // 0-based index of the next character
  int count = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  // In "a,,c", field 2 starts on the second comma and ends there, so it is empty, and field 3 is
  // "c".
  while (pos < length && count < n) {
    if (count > 0 && current_line_[pos] == separator_) ++pos;
    if (pos < length) {
      ++count;
      start = pos;
      while (pos < length && current_line_[pos] != separator_) ++pos;
      end = pos;
    }
  }
  // An empty field, a number past the last field, and any n below 1 all give an empty string.
  if (count == n && end > start) return current_line_.substr(start, end - start);
  return {};
}

}  // namespace zl::app
