// Reading CSV files for the import wizard: lines cut into fields with
// double-quote quoting, each line's encoding (Windows-1252 or UTF-8) found
// and converted, and the lines that cannot be imported told apart with
// their reason. The preview and the import read through TCsvReader, so
// that both see the same fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_file.h"

namespace zl::app {

// Cuts one line into its fields at `separator`. A field whose first
// character other than blanks and tabs is a double quote is quoted: up to
// its closing quote it may hold the separator, and a doubled quote in it
// stands for one quote; the quotes that open and close it are dropped, and
// what follows the closing quote up to the separator is kept as it stands.
// In any other field a quote is a plain character. A line has at least one
// field. Returns false when a quote is still open at the end of the line;
// the last field then runs to the end.
bool SplitCsvLine(std::string_view line, char separator, std::vector<std::string>& fields);

// The text with every double-quote character removed.
std::string RemoveQuotes(std::string_view text);

// The byte order mark that may start a UTF-8 file.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// How a line's bytes were read.
enum class TCsvLineEncoding {
  kAscii,        // no byte above 127: both encodings read it alike
  kUtf8,         // valid UTF-8 holding bytes above 127
  kWindows1252,  // bytes above 127 that are not valid UTF-8
  kMixed,        // read as Windows-1252 too, but beside those bytes it holds
                 // UTF-8 sequences of characters that Windows-1252 has: text
                 // of both encodings put together on one line, whose UTF-8
                 // letters then read as two or three other characters
};

// Why a line cannot be imported.
enum class TCsvLineFault {
  kNone,
  kTooLong,         // longer than TCsvReader::kMaxLineLength bytes
  kControl,         // NUL or another control character than tab
  kBadUtf8,         // not valid UTF-8 (Utf8ToWindows1252 only)
  kNotWindows1252,  // a character that Windows-1252 lacks, or a byte it
                    // leaves unassigned
  kOpenQuote,       // a quote still open at the end of the line
};

// Converts one UTF-8 line to Windows-1252 into `out`. What cannot be
// imported becomes '?' in `out`, and the result names the first such fault:
// kBadUtf8 for a malformed sequence, kControl for a control character other
// than tab (C1 controls included), kNotWindows1252 for a character that the
// code page lacks; kNone when the whole line converts.
TCsvLineFault Utf8ToWindows1252(std::string_view line, std::string& out);

// True when the Windows-1252 text holds a control character other than tab
// (bytes 0-31 and 127).
bool HoldsControlCharacter(std::string_view text);

// Converts one line of a file to Windows-1252 into `out`, deciding its
// encoding on its own: a line that is valid UTF-8 and holds a byte above
// 127 is read as UTF-8 (as Utf8ToWindows1252 does), any other as
// Windows-1252, where a byte the code page leaves unassigned becomes '?'
// and refuses the line (kNotWindows1252), as does a control character
// (kControl, kept as it stands). A file may mix both kinds of line; a line
// read as Windows-1252 that also holds UTF-8 letters is told apart
// (kMixed), for the user to check.
TCsvLineFault DecodeCsvLine(std::string_view line, std::string& out, TCsvLineEncoding& encoding);

// A CSV file read line by line: the text file reader with lines limited to
// kMaxLineLength bytes, a UTF-8 byte order mark at the start of the file
// dropped (however its first line is read), `header_lines` non-blank lines
// skipped, each line converted to Windows-1252 by DecodeCsvLine and
// checked. Blank lines are skipped and are not header lines.
class TCsvReader {
 public:
  // Lines longer than this are refused without being held whole.
  static constexpr std::size_t kMaxLineLength = kLongestTextLine;

  // Opens the file; ETextFileError when it cannot be opened or read.
  TCsvReader(const std::string& file_name, char separator, int header_lines);

  // True when every line has been handed out.
  bool Eof() { return file_.Eof(); }
  // Moves to the next non-blank line. ETextFileError on a read error.
  void Next();

  // The current line's number in the file, blank lines counted.
  std::int32_t LineNumber() const { return file_.LineNumber(); }
  // The current line in Windows-1252 (what converts of it; cut to
  // kMaxLineLength bytes when too long).
  const std::string& Text() const { return text_; }
  // How the current line was read.
  TCsvLineEncoding Encoding() const { return encoding_; }
  // Why the line cannot be imported, kNone when it can. An open quote is
  // found when the fields are cut.
  TCsvLineFault Fault();
  // The fields of the current line, quotes interpreted (cut at the first
  // call).
  const std::vector<std::string>& Fields();

 private:
  // Converts and checks the text file's current line.
  void TakeLine();

  TTextFile file_;
  char separator_;
  TCsvLineEncoding encoding_ = TCsvLineEncoding::kAscii;
  std::string text_;
  TCsvLineFault fault_ = TCsvLineFault::kNone;
  std::vector<std::string> fields_;
  bool fields_cut_ = false;
};

}  // namespace zl::app
