// A CSV file given to the import. The input's first byte holds the
// wizard's choices (bit 0: separator ';' rather than ','; bits 1-2: the
// header lines to skip, 0 to 3); the rest is the file.
//
// The file is read through the import's own reader (TCsvReader): lines
// read, each line's encoding decided and the line converted, its faults
// found and its fields cut, as the preview and the import read it.
// Checked: the reading ends, line numbers rise; no line is longer than the
// limit or holds a line end; a line without fault holds no control
// character; a line read as ASCII holds no byte above 127, and one read as
// UTF-8 converts back to UTF-8 and again to the same text; the fields of a
// line without an open quote, each written again in quotes (doubling its
// quotes) and joined by the separator, cut into the same fields.
#include <cstdint>
#include <string>
#include <vector>

#include "csv_reader.h"
#include "fuzz_support.h"
#include "platform/data/exceptions.h"
#include "platform/os/codepage.h"

namespace {

using zl::app::TCsvLineEncoding;
using zl::app::TCsvLineFault;
using zl::fuzz::Hex;

std::string Quoted(const std::string& field) {
  std::string out = "\"";
  for (const char c : field) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

void CheckLine(zl::app::TCsvReader& reader, char separator) {
  const std::string& text = reader.Text();
  ZL_FUZZ_CHECK(text.size() <= zl::app::TCsvReader::kMaxLineLength, "a line over the limit");
  ZL_FUZZ_CHECK(text.find('\n') == std::string::npos, "a line end inside a line: " + Hex(text));
  const TCsvLineFault fault = reader.Fault();
  const std::vector<std::string> fields = reader.Fields();
  ZL_FUZZ_CHECK(!fields.empty(), "a line without fields");
  if (fault == TCsvLineFault::kNone) {
    ZL_FUZZ_CHECK(!zl::app::HoldsControlCharacter(text), "a control character: " + Hex(text));
  }
  if (reader.Encoding() == TCsvLineEncoding::kAscii) {
    for (const char c : text) {
      ZL_FUZZ_CHECK(static_cast<unsigned char>(c) < 128, "an ASCII line: " + Hex(text));
    }
  }
  if (reader.Encoding() == TCsvLineEncoding::kUtf8 && fault == TCsvLineFault::kNone) {
    std::string again;
    const TCsvLineFault back = zl::app::Utf8ToWindows1252(zl::os::AnsiToUtf8(text), again);
    ZL_FUZZ_CHECK(back == TCsvLineFault::kNone && again == text,
                  "UTF-8 line " + Hex(text) + " converts back to " + Hex(again));
  }
  if (fault != TCsvLineFault::kOpenQuote) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) line += separator;
      line += Quoted(fields[i]);
    }
    std::vector<std::string> again;
    ZL_FUZZ_CHECK(zl::app::SplitCsvLine(line, separator, again) && again == fields,
                  "fields of " + Hex(text) + " written as " + Hex(line) + " cut otherwise");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  zl::fuzz::EmptyWorkDir();
  const char separator = (data[0] & 1) != 0 ? ';' : ',';
  const int header_lines = (data[0] >> 1) & 3;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  zl::fuzz::WriteFile("import.csv", file);
  std::size_t line_ends = 0;
  for (const char c : file) line_ends += c == '\n' ? 1 : 0;
  try {
    zl::app::TCsvReader reader("import.csv", separator, header_lines);
    std::int32_t last = 0;
    std::size_t lines = 0;
    for (; !reader.Eof(); reader.Next()) {
      ZL_FUZZ_CHECK(++lines <= line_ends + 1, "more lines than the file holds");
      ZL_FUZZ_CHECK(reader.LineNumber() > last, "line numbers do not rise");
      last = reader.LineNumber();
      CheckLine(reader, separator);
    }
  } catch (const zl::app::ETextFileError& e) {
    zl::fuzz::Fail(std::string("a regular file of the work folder is not read: ") + e.what());
  }
  return 0;
}
