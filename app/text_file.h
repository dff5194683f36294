// TTextFile: reads a text file line by line, skipping blank lines, and cuts
// the current line into numbered fields at a separator character. The CSV
// import and the language file loader read their files through it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/exceptions.h"

namespace zl::app {

// The longest line that the program's text files (the CSV import, the
// language file) hold whole, in bytes without its end.
inline constexpr std::size_t kLongestTextLine = 64 * 1024;

// What failed in the text file reader.
enum class TTextFileFailure {
  kNoFile,      // Next without an open file
  kCannotOpen,  // the file cannot be opened (or is refused by its kind or size)
  kReadError,   // the system failed a read
};

// A failure of the text file reader, with its fixed message. It also says
// what failed, on which file and, for a failure of the system, the file
// layer's code (0 when none), so that a caller can word it for the user.
class ETextFileError : public zl::data::Exception {
 public:
  explicit ETextFileError(std::string message, TTextFileFailure failure = TTextFileFailure::kNoFile,
                          std::string file_name = {}, int system_code = 0)
      : Exception(std::move(message)),
        failure_(failure),
        file_name_(std::move(file_name)),
        system_code_(system_code) {}

  TTextFileFailure Failure() const { return failure_; }
  const std::string& FileName() const { return file_name_; }
  int SystemCode() const { return system_code_; }

 private:
  TTextFileFailure failure_;
  std::string file_name_;
  int system_code_;
};

// One text file read from start to end. Lines end at LF or CR LF (the CR is
// dropped); the last line may lack its end. Bytes are kept as they are
// (Windows-1252). A line is blank when it holds only blanks and tabs.
class TTextFile {
 public:
  TTextFile() = default;
  // Closes the file.
  ~TTextFile();
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;

  // The current non-blank line.
  const std::string& CurrentLine() const { return current_line_; }
  const std::string& FileName() const { return file_name_; }
  // A name different from the current one closes the open file, then (when
  // not empty) opens the new one and reads its first non-blank line. Raises
  // ETextFileError when it cannot be opened or read; IsOpen is then off.
  void SetFileName(const std::string& name);
  // The largest file opened, in bytes; set it before the file name. 0 (the
  // default) opens whatever the name names. Otherwise only a regular file
  // (or a link to one) of at most that size is opened: a FIFO, a device, a
  // directory or a larger file is refused like a file that cannot be
  // opened, before a byte is read, so that it can neither block the
  // program nor feed it without end.
  void SetMaxFileSize(std::uint64_t size) { max_file_size_ = size; }
  // Lines read since the file was opened, blank ones included.
  std::int32_t LineNumber() const { return line_number_; }
  bool IsOpen() const { return fd_ >= 0; }
  // The field separator; set it before the file name.
  char Separator() const { return separator_; }
  void SetSeparator(char separator) { separator_ = separator; }
  // The longest line held whole, in bytes without its end; 0 (the default)
  // sets no limit. A longer line keeps its first MaxLineLength bytes in
  // CurrentLine and LineTooLong is set; the rest is read past without being
  // held, so that a huge line costs no memory.
  std::size_t MaxLineLength() const { return max_line_length_; }
  void SetMaxLineLength(std::size_t length) { max_line_length_ = length; }
  // True when CurrentLine was longer than MaxLineLength and is cut.
  bool LineTooLong() const { return line_too_long_; }

  // Reads the next non-blank line into CurrentLine (empty at the end of the
  // file). True when the file has more to read or the line is not blank.
  // Raises "No valid file selected" without an open file.
  bool Next();
  // True when the file is at its end and CurrentLine is blank, so the last
  // line is still handled after the end was reached. True without an open
  // file.
  bool Eof();
  // Field n (from 1) of CurrentLine: the text between the (n-1)th and the
  // nth separator, untrimmed and with its quotes; empty for an empty field
  // and for a number outside the fields.
  std::string GetField(int n) const;

 private:
  void Close();
  // True when nothing is left to read; fills the buffer when it is empty.
  bool AtFileEnd();
  // Reads one line, without its end, into `line`, up to MaxLineLength
  // bytes (LineTooLong tells when more was skipped). True when the whole
  // line, skipped part included, is blank.
  bool ReadLine(std::string& line);
  // Closes the file and raises the read error of the system error `error`.
  [[noreturn]] void RaiseReadError(int error);

  std::string current_line_;
  std::string file_name_;
  std::int32_t line_number_ = 0;
  char separator_ = ',';
  std::size_t max_line_length_ = 0;
  std::uint64_t max_file_size_ = 0;
  bool line_too_long_ = false;
  // CurrentLine, with the part a limit skipped, is blank.
  bool current_blank_ = true;
  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t buffer_pos_ = 0;
  std::size_t buffer_len_ = 0;
};

// True when the text holds only blanks and tabs (or nothing).
bool IsBlankLine(const std::string& text);

}  // namespace zl::app
