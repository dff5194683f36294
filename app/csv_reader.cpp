#include "csv_reader.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/os/codepage.h"

namespace zl::app {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Decodes UTF-8 one byte at a time and accepts only well-formed sequences:
// no overlong forms, no surrogates, nothing above U+10FFFF.
class Utf8Decoder {
 public:
  enum Result { kMore, kDone, kBad };

  // Takes the next byte. kDone gives the code point that it completes;
  // kBad means the sequence broke here (a continuation byte that does not
  // fit is then to be taken again as the start of the next sequence).
  Result Take(unsigned char b, char32_t& code_point) {
    if (need_ == 0) {
      if (b < 0x80) {
        code_point = b;
        return kDone;
      }
      if (b >= 0xC2 && b <= 0xDF) return Start(1, b & 0x1F, 0x80, 0xBF);
      if (b >= 0xE0 && b <= 0xEF) {
        return Start(2, b & 0x0F, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF);
      }
      if (b >= 0xF0 && b <= 0xF4) {
        return Start(3, b & 0x07, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF);
      }
      return kBad;
    }
    if (b < low_ || b > high_) {
      need_ = 0;
      return kBad;
    }
    value_ = (value_ << 6) | (b & 0x3F);
    low_ = 0x80;
    high_ = 0xBF;
    if (--need_ > 0) return kMore;
    code_point = value_;
    return kDone;
  }

  // True inside a sequence.
  bool Pending() const { return need_ > 0; }

 private:
  Result Start(int need, char32_t value, unsigned char low, unsigned char high) {
    need_ = need;
    value_ = value;
    low_ = low;
    high_ = high;
    return kMore;
  }

  int need_ = 0;
  char32_t value_ = 0;
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
};

// The Windows-1252 byte of a code point of 128 and above; 0 when the code
// page lacks it.
unsigned char Windows1252Byte(char32_t code_point) {
  // 0xA0-0xFF are the same code points; 0x80-0x9F hold 27 characters from
  // elsewhere (the 5 unassigned bytes map to C1 controls, refused before).
  if (code_point >= 0xA0 && code_point <= 0xFF) return static_cast<unsigned char>(code_point);
  static const std::array<char32_t, 32> kLow = [] {
    std::array<char32_t, 32> table{};
    for (int b = 0x80; b < 0xA0; ++b) table[b - 0x80] = zl::os::AnsiToUnicode(static_cast<char>(b));
    return table;
  }();
  for (int i = 0; i < 32; ++i) {
    if (kLow[i] == code_point) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

bool IsControlCode(char32_t code_point) {
  return (code_point < 0x20 && code_point != '\t') || (code_point >= 0x7F && code_point < 0xA0);
}

// True when `line` holds a byte above 127 and is valid UTF-8 throughout.
bool IsUtf8WithHighBytes(std::string_view line) {
  Utf8Decoder decoder;
  char32_t code_point = 0;
  bool high = false;
  for (char c : line) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80 && !decoder.Pending()) continue;
    high = true;
    if (decoder.Take(b, code_point) == Utf8Decoder::kBad) return false;
  }
  return high && !decoder.Pending();
}

// True when `line` holds a well-formed UTF-8 sequence of two or more bytes
// for a character that Windows-1252 has (a letter, a sign, a quotation
// mark): what a UTF-8 text brings. Windows-1252 text rarely holds one, as
// each is a capital or symbol followed by one or two symbols.
bool HoldsUtf8Letters(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (static_cast<unsigned char>(line[i]) < 0xC2) continue;
    Utf8Decoder decoder;
    char32_t code_point = 0;
    for (std::size_t j = i; j < line.size(); ++j) {
      const Utf8Decoder::Result result =
          decoder.Take(static_cast<unsigned char>(line[j]), code_point);
      if (result == Utf8Decoder::kMore) continue;
      if (result == Utf8Decoder::kDone && !IsControlCode(code_point) &&
          Windows1252Byte(code_point) != 0) {
        return true;
      }
      break;
    }
  }
  return false;
}

}  // namespace

bool SplitCsvLine(std::string_view line, char separator, std::vector<std::string>& fields) {
  fields.clear();
  const std::size_t length = line.size();
  std::size_t pos = 0;
  for (;;) {
    std::string field;
    std::size_t p = pos;
    while (p < length && IsBlank(line[p]) && line[p] != separator) ++p;
    if (p < length && line[p] == '"') {
      // The blanks before the opening quote stay, as they stood.
      field.assign(line.substr(pos, p - pos));
      ++p;
      bool closed = false;
      while (p < length) {
        const char c = line[p++];
        if (c != '"') {
          field += c;
        } else if (p < length && line[p] == '"') {
          field += '"';
          ++p;
        } else {
          closed = true;
          break;
        }
      }
      if (!closed) {
        fields.push_back(std::move(field));
        return false;
      }
      pos = p;
    }
    std::size_t end = line.find(separator, pos);
    if (end == std::string_view::npos) end = length;
    field.append(line.substr(pos, end - pos));
    fields.push_back(std::move(field));
    if (end == length) return true;
    pos = end + 1;
  }
}

std::string RemoveQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '"') out += c;
  }
  return out;
}

TCsvLineFault Utf8ToWindows1252(std::string_view line, std::string& out) {
  out.clear();
  out.reserve(line.size());
  TCsvLineFault fault = TCsvLineFault::kNone;
  auto note = [&fault](TCsvLineFault f) {
    if (fault == TCsvLineFault::kNone) fault = f;
  };
  Utf8Decoder decoder;
  char32_t code_point = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(line[i]);
    if (b >= 0x20 && b < 0x7F && !decoder.Pending()) {
      out += static_cast<char>(b);
      continue;
    }
    const bool inside = decoder.Pending();
    switch (decoder.Take(b, code_point)) {
      case Utf8Decoder::kMore:
        break;
      case Utf8Decoder::kBad:
        note(TCsvLineFault::kBadUtf8);
        out += '?';
        // A byte that broke a sequence may start the next one.
        if (inside) --i;
        break;
      case Utf8Decoder::kDone:
        if (IsControlCode(code_point)) {
          note(TCsvLineFault::kControl);
          out += '?';
        } else if (code_point < 0x80) {
          out += static_cast<char>(code_point);
        } else if (const unsigned char c = Windows1252Byte(code_point); c != 0) {
          out += static_cast<char>(c);
        } else {
          note(TCsvLineFault::kNotWindows1252);
          out += '?';
        }
        break;
    }
  }
  if (decoder.Pending()) {
    note(TCsvLineFault::kBadUtf8);
    out += '?';
  }
  return fault;
}

bool HoldsControlCharacter(std::string_view text) {
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return true;
  }
  return false;
}

TCsvLineFault DecodeCsvLine(std::string_view line, std::string& out, TCsvLineEncoding& encoding) {
  if (IsUtf8WithHighBytes(line)) {
    encoding = TCsvLineEncoding::kUtf8;
    return Utf8ToWindows1252(line, out);
  }
  encoding = TCsvLineEncoding::kAscii;
  out.assign(line);
  bool unassigned = false;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x80) continue;
    encoding = TCsvLineEncoding::kWindows1252;
    if (!zl::os::IsAssignedAnsiChar(c)) {
      c = '?';
      unassigned = true;
    }
  }
  if (encoding == TCsvLineEncoding::kWindows1252 && HoldsUtf8Letters(line)) {
    encoding = TCsvLineEncoding::kMixed;
  }
  if (HoldsControlCharacter(out)) return TCsvLineFault::kControl;
  return unassigned ? TCsvLineFault::kNotWindows1252 : TCsvLineFault::kNone;
}

TCsvReader::TCsvReader(const std::string& file_name, char separator, int header_lines)
    : separator_(separator) {
  file_.SetSeparator(separator);
  file_.SetMaxLineLength(kMaxLineLength);
  // Only a regular file, of any size: a FIFO or a device named like a CSV
  // file would block the program in its open or feed it without end.
  file_.SetMaxFileSize(std::numeric_limits<std::uint64_t>::max());
  file_.SetFileName(file_name);
  // A first line that held only the byte order mark is blank.
  if (file_.LineNumber() == 1 && std::string_view(file_.CurrentLine()).starts_with(kUtf8Mark) &&
      IsBlankLine(file_.CurrentLine().substr(kUtf8Mark.size())) && !file_.LineTooLong()) {
    file_.Next();
  }
  for (int i = 0; i < header_lines && !file_.Eof(); ++i) file_.Next();
  TakeLine();
}

void TCsvReader::Next() {
  file_.Next();
  TakeLine();
}

void TCsvReader::TakeLine() {
  fields_.clear();
  fields_cut_ = false;
  std::string_view line = file_.CurrentLine();
  // The mark says how the file was written, whatever its lines turn out
  // to be: it is never part of the first field.
  if (file_.LineNumber() == 1 && line.starts_with(kUtf8Mark)) line.remove_prefix(kUtf8Mark.size());
  fault_ = DecodeCsvLine(line, text_, encoding_);
  // The line was not read whole: that is what is wrong with it.
  if (file_.LineTooLong()) fault_ = TCsvLineFault::kTooLong;
}

const std::vector<std::string>& TCsvReader::Fields() {
  if (!fields_cut_) {
    fields_cut_ = true;
    if (!SplitCsvLine(text_, separator_, fields_) && fault_ == TCsvLineFault::kNone) {
      fault_ = TCsvLineFault::kOpenQuote;
    }
  }
  return fields_;
}

TCsvLineFault TCsvReader::Fault() {
  Fields();
  return fault_;
}

}  // namespace zl::app
