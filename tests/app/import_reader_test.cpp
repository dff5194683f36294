// Reading CSV files for the import: the text file reader's line limit,
// fields cut with quotes, each line's encoding found and converted, and the
// lines the reader refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv_reader.h"
#include "test_support.h"
#include "text_file.h"

namespace zl::app {
namespace {

// Gives each test a temporary directory; File writes the bytes under the given name there and
// returns the full path, so cases can build input files inline.
class ImportReaderTest : public zl::test::TempDirTest {
 protected:
  // Writes `bytes` to a file of the test directory and returns its name.
  std::string File(const std::string& bytes, const std::string& name = "t.csv") {
    zl::test::WriteFile(path(name), bytes);
    // Returns path(name), so a later test step can reopen the same file with path("t.csv") without
    // calling File again.
    return path(name);
  }
};

// Uses a limit of 4 characters. A line longer than that keeps its first 4 characters and is
// flagged. A trailing CR before LF does not count towards the limit, but a CR inside the line
// does: "ab\rcdef" keeps "ab\rc". A line made only of blanks is skipped however long it is, while
// "     x" keeps four spaces and is flagged.
TEST_F(ImportReaderTest, LineLimitCutsLongLinesWithoutHoldingThem) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<bool> too_long;
  };
  // 1 << 20 gives a line of 1,048,576 'x' characters, far past the limit of 4.
  const std::string mega(1 << 20, 'x');
  const Case cases[] = {
      {"at the limit", "abcd\nabcde\n", {"abcd", "abcd"}, {false, true}},
      {"CR LF at the limit", "abcd\r\nab\r\n", {"abcd", "ab"}, {false, false}},
      {"CR LF past the limit", "abcde\r\nab", {"abcd", "ab"}, {true, false}},
      {"inner CR kept", "ab\rcdef\n", {"ab\rc"}, {true}},
      {"blanks past the limit are a blank line", "      \t  \nab\n", {"ab"}, {false}},
      {"a blank start then text", "     x\n", {"    "}, {true}},
      {"a huge line", mega + "\nab\n", {"xxxx", "ab"}, {true, false}},
      {"last line without end", "ab\nabcdefg", {"ab", "abcd"}, {false, true}},
  };
  // Each case uses a fresh TTextFile. SetFileName already loads the first line, so the limit must
  // be set before the file is named.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTextFile file;
    file.SetMaxLineLength(4);
    file.SetFileName(File(c.bytes));
    std::vector<std::string> lines;
    std::vector<bool> too_long;
    // Reads the current line before calling Next, so the first line loaded by SetFileName is
    // checked as well.
    for (; !file.Eof(); file.Next()) {
      lines.push_back(file.CurrentLine());
      too_long.push_back(file.LineTooLong());
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(too_long, c.too_long);
  }
  // Without a limit (the language loader) the same huge line is whole.
  TTextFile file;
  // No SetMaxLineLength here, so the whole 1 MiB line comes back and is not flagged.
  file.SetFileName(File(mega + "\n"));
  EXPECT_EQ(file.CurrentLine().size(), mega.size());
  EXPECT_FALSE(file.LineTooLong());
}

// SplitCsvLine returns whether every quote was closed. A quote only opens at the start of a field.
// After the closing quote, text and further quotes are kept as they are, so "\"ab\"c\"d,e" gives
// "abc\"d" and "e". Blanks around a quoted part stay in the field. An open quote runs to the end
// of the line and the call returns false.
TEST_F(ImportReaderTest, SplitHonoursQuotes) {
  struct Case {
    std::string line;
    char separator;
    std::vector<std::string> fields;
    bool closed;
  };
  const Case cases[] = {
      {"a,b,c", ',', {"a", "b", "c"}, true},
      {"a;b,c", ';', {"a", "b,c"}, true},
      {",,", ',', {"", "", ""}, true},
      {"a,", ',', {"a", ""}, true},
      {"\"Vis 3,5\",12", ',', {"Vis 3,5", "12"}, true},
      {"\"say \"\"hi\"\"\";x", ';', {"say \"hi\"", "x"}, true},
      {"\"\"", ',', {""}, true},
      {"\"a\"\"\"", ',', {"a\""}, true},
      {" \"a,b\" ,c", ',', {" a,b ", "c"}, true},
      {"\"ab\"c\"d,e", ',', {"abc\"d", "e"}, true},
      {"Ecran 12\" plat,x", ',', {"Ecran 12\" plat", "x"}, true},
      {"a,\"open, to the end", ',', {"a", "open, to the end"}, false},
      {"\"x\"\"", ',', {"x\""}, false},
      {"a,\"", ',', {"a", ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Starts with a "stale" entry to check that the call replaces the vector's contents instead of
    // appending to them.
    std::vector<std::string> fields{"stale"};
    EXPECT_EQ(SplitCsvLine(c.line, c.separator, fields), c.closed);
    EXPECT_EQ(fields, c.fields);
  }
  // The quote pairs are dropped, including the doubled one at the end: "\"a\"b\"\"" becomes "ab".
  EXPECT_EQ(RemoveQuotes("\"a\"b\"\""), "ab");
}

// Each character that cannot be written in Windows-1252 becomes a single '?', however many bytes
// it took; a four-byte emoji gives one '?'. The call returns the first fault it met: in the last
// case the control byte comes before the arrow, so the result is kControl even though both become
// '?'. A broken sequence replaces only its lead byte and keeps the byte after it, so "a\xC3(b"
// gives "a?(b".
TEST_F(ImportReaderTest, Utf8LinesConvertOrNameTheirFault) {
  struct Case {
    std::string line;
    std::string out;
    TCsvLineFault fault;
  };
  const Case cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC \xC5\x93", "caf\xE9 \x80 \x9C", TCsvLineFault::kNone},
      {"a\tb", "a\tb", TCsvLineFault::kNone},
      {"\xE2\x86\x92 x", "? x", TCsvLineFault::kNotWindows1252},  // an arrow
      {"\xF0\x9F\x98\x80", "?", TCsvLineFault::kNotWindows1252},  // an emoji
      {"a\xC2\x81"
       "b",
       "a?b", TCsvLineFault::kControl},                          // a C1 control
      {std::string("a\0b", 3), "a?b", TCsvLineFault::kControl},  // NUL
      {"a\xC3(b", "a?(b", TCsvLineFault::kBadUtf8},              // broken sequence
      {"a\xC3", "a?", TCsvLineFault::kBadUtf8},                  // cut at the end
      {"\x01\xE2\x86\x92", "??", TCsvLineFault::kControl},       // the first fault
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string out;
    EXPECT_EQ(Utf8ToWindows1252(c.line, out), c.fault);
    EXPECT_EQ(out, c.out);
  }
  // NUL, DEL and CR count as control characters, but tab and high bytes such as 0x80, 0x81 and
  // 0xFF do not.
  EXPECT_TRUE(HoldsControlCharacter(std::string("a\0", 2)));
  EXPECT_TRUE(HoldsControlCharacter("a\x7F"));
  EXPECT_TRUE(HoldsControlCharacter("a\rb"));
  EXPECT_FALSE(HoldsControlCharacter("a\t\x80\x81\xFF"));
}

// The reader's lines: number, Windows-1252 text, fault and how it was read.
struct ReadLine {
  int number;
  std::string text;
  TCsvLineFault fault;
  // Defaults to kAscii, so cases of plain ASCII lines can leave the encoding out.
  TCsvLineEncoding encoding = TCsvLineEncoding::kAscii;
  bool operator==(const ReadLine&) const = default;
};

// Lets gtest print a ReadLine when a comparison fails; fault and encoding are printed as their
// integer values.
std::ostream& operator<<(std::ostream& out, const ReadLine& line) {
  return out << line.number << ":" << line.text << ":" << static_cast<int>(line.fault) << ":"
             << static_cast<int>(line.encoding);
}

// The constructor already sits on the first kept line, so Eof is tested before each read.
// LineNumber gives the line's place in the file, with skipped lines counted.
std::vector<ReadLine> ReadAll(const std::string& file, int header_lines, char separator = ',') {
  TCsvReader reader(file, separator, header_lines);
  std::vector<ReadLine> lines;
  for (; !reader.Eof(); reader.Next()) {
    lines.push_back({reader.LineNumber(), reader.Text(), reader.Fault(), reader.Encoding()});
  }
  return lines;
}

// Each line is read in its own encoding: a file put together from a UTF-8
// file and a Windows-1252 one gives both kinds of line their letters, a
// byte that Windows-1252 leaves unassigned refuses its line, and the byte
// order mark never reaches the first field.
TEST_F(ImportReaderTest, EachLineIsReadInItsOwnEncoding) {
  using F = TCsvLineFault;
  using E = TCsvLineEncoding;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<ReadLine> lines;
  };
  // A line whose UTF-8 decoding fails (cut, overlong or surrogate) is taken as Windows-1252 with
  // no fault. Each of the five unassigned bytes becomes its own '?' and refuses the line. A line
  // holding both valid UTF-8 and a byte that is only Windows-1252 is kMixed and keeps its bytes as
  // they are.
  const Case cases[] = {
      {"ascii", "abc\n", {{1, "abc", F::kNone, E::kAscii}}},
      {"Windows-1252", "caf\xE9\n", {{1, "caf\xE9", F::kNone, E::kWindows1252}}},
      {"UTF-8", "caf\xC3\xA9\n", {{1, "caf\xE9", F::kNone, E::kUtf8}}},
      {"UTF-8 then Windows-1252",
       "\xC3\x89"
       "crou,\xE2\x82\xAC\nVis\n\xC9"
       "crou,\x80\n",
       {{1,
         "\xC9"
         "crou,\x80",
         F::kNone, E::kUtf8},
        {2, "Vis", F::kNone, E::kAscii},
        {3,
         "\xC9"
         "crou,\x80",
         F::kNone, E::kWindows1252}}},
      {"mark before a Windows-1252 line",
       "\xEF\xBB\xBF"
       "3000000000267,caf\xE9\n",
       {{1, "3000000000267,caf\xE9", F::kNone, E::kWindows1252}}},
      {"mark before an ascii line",
       "\xEF\xBB\xBF"
       "3000000000267\n",
       {{1, "3000000000267", F::kNone, E::kAscii}}},
      {"the five unassigned bytes",
       "a\x81\x8D\x8F\x90\x9D"
       "b\n\x80\x8E\x9F\n",
       {{1, "a?????b", F::kNotWindows1252, E::kWindows1252},
        {2, "\x80\x8E\x9F", F::kNone, E::kWindows1252}}},
      {"UTF-8 letter beside an unassigned byte",
       "\xC3\xA9\x81\n",
       {{1, "\xC3\xA9?", F::kNotWindows1252, E::kMixed}}},
      // One line of both: its UTF-8 "\xC9" is read as two Windows-1252
      // characters, and told apart.
      {"UTF-8 and Windows-1252 on one line",
       "\xC3\x89"
       "crou utf8;\xC9"
       "crou cp1252\n",
       {{1,
         "\xC3\x89"
         "crou utf8;\xC9"
         "crou cp1252",
         F::kNone, E::kMixed}}},
      // A capital and a sign that happen to form UTF-8 for a character that
      // Windows-1252 lacks bring no UTF-8 letter.
      {"Windows-1252 guillemets",
       "\xAB"
       "CAF\xC9\xBB\n",
       {{1,
         "\xAB"
         "CAF\xC9\xBB",
         F::kNone, E::kWindows1252}}},
      {"C1 control in UTF-8", "a\xC2\x81\n", {{1, "a?", F::kControl, E::kUtf8}}},
      {"cut sequence", "caf\xC3\n", {{1, "caf\xC3", F::kNone, E::kWindows1252}}},
      {"overlong form", "\xC0\xAF\n", {{1, "\xC0\xAF", F::kNone, E::kWindows1252}}},
      {"surrogate", "\xED\xA0\x80\n", {{1, "\xED\xA0\x80", F::kNone, E::kWindows1252}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAll(File(c.bytes), 0), c.lines);
  }
}

TEST_F(ImportReaderTest, ReaderSkipsHeadersAndBlankLinesAndTellsFaults) {
  using F = TCsvLineFault;
  struct Case {
    const char* name;
    std::string bytes;
    int header_lines;
    std::vector<ReadLine> lines;
  };
  // One character past the reader's own limit, so the line is cut and flagged kTooLong.
  const std::string long_line(TCsvReader::kMaxLineLength + 1, 'y');
  const Case cases[] = {
      {"headers and blanks",
       "\nh1\n  \nh2\r\na,b\r\n\t\nc\n",
       2,
       {{5, "a,b", F::kNone}, {7, "c", F::kNone}}},
      {"more headers than lines", "a\nb\n", 6, {}},
      {"mark on its own line is no header", "\xEF\xBB\xBF\nh\na\n", 1, {{3, "a", F::kNone}}},
      {"mark before the first field",
       "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9,1\n",
       0,
       {{1, "\xE9t\xE9,1", F::kNone, TCsvLineEncoding::kUtf8}}},
      {"Windows-1252 kept",
       "\xE9t\xE9,1\n",
       0,
       {{1, "\xE9t\xE9,1", F::kNone, TCsvLineEncoding::kWindows1252}}},
      {"a character outside the code page",
       "ok\n\xE2\x86\x92,1\n",
       0,
       {{1, "ok", F::kNone}, {2, "?,1", F::kNotWindows1252, TCsvLineEncoding::kUtf8}}},
      {"NUL and CR inside",
       std::string("a\0b\nc\rd\ne\n", 10),
       0,
       {{1, std::string("a\0b", 3), F::kControl}, {2, "c\rd", F::kControl}, {3, "e", F::kNone}}},
      {"open quote",
       "\"a,b\n\"c\",d\n",
       0,
       {{1, "\"a,b", F::kOpenQuote}, {2, "\"c\",d", F::kNone}}},
      {"too long",
       "a\n" + long_line + "\nb\n",
       0,
       {{1, "a", F::kNone},
        {2, long_line.substr(0, TCsvReader::kMaxLineLength), F::kTooLong},
        {3, "b", F::kNone}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAll(File(c.bytes), c.header_lines), c.lines);
  }
}

// The separator is fixed when the reader is built. Reopening the same file with ',' removes the
// quote pair inside the first field, giving "a;b;c" and "d". A file that cannot be opened throws
// from the constructor.
TEST_F(ImportReaderTest, ReaderCutsFieldsAtItsSeparator) {
  TCsvReader reader(File("\"a;b\";c,d\n"), ';', 0);
  EXPECT_EQ(reader.Fields(), (std::vector<std::string>{"a;b", "c,d"}));
  TCsvReader comma(path("t.csv"), ',', 0);
  EXPECT_EQ(comma.Fields(), (std::vector<std::string>{"a;b;c", "d"}));
  EXPECT_THROW(TCsvReader(path("missing.csv"), ',', 0), ETextFileError);
}

}  // namespace
}  // namespace zl::app
