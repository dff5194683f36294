// Reading CSV files for the import: the text file reader's line limit,
// fields cut with quotes, the encoding found and converted, and the lines
// the reader refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csvsplit.h"
#include "test_support.h"
#include "textfile.h"

namespace zl::app {
namespace {

class ImportReaderTest : public zl::test::TempDirTest {
 protected:
  // Writes `bytes` to a file of the test directory and returns its name.
  std::string File(const std::string& bytes, const std::string& name = "t.csv") {
    zl::test::WriteFile(path(name), bytes);
    return path(name);
  }
};

TEST_F(ImportReaderTest, LineLimitCutsLongLinesWithoutHoldingThem) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<bool> too_long;
  };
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTextFile file;
    file.SetMaxLineLength(4);
    file.SetFileName(File(c.bytes));
    std::vector<std::string> lines;
    std::vector<bool> too_long;
    for (; !file.Eof(); file.Next()) {
      lines.push_back(file.CurrentLine());
      too_long.push_back(file.LineTooLong());
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(too_long, c.too_long);
  }
  // Without a limit (the language loader) the same huge line is whole.
  TTextFile file;
  file.SetFileName(File(mega + "\n"));
  EXPECT_EQ(file.CurrentLine().size(), mega.size());
  EXPECT_FALSE(file.LineTooLong());
}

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
    std::vector<std::string> fields{"stale"};
    EXPECT_EQ(SplitCsvLine(c.line, c.separator, fields), c.closed);
    EXPECT_EQ(fields, c.fields);
  }
  EXPECT_EQ(RemoveQuotes("\"a\"b\"\""), "ab");
}

TEST_F(ImportReaderTest, EncodingIsFoundFromTheWholeFile) {
  struct Case {
    const char* name;
    std::string bytes;
    TCsvEncoding encoding;
  };
  const std::string ascii(200000, 'a');
  const Case cases[] = {
      {"ascii", "abc\n", TCsvEncoding::kWindows1252},
      {"empty", "", TCsvEncoding::kWindows1252},
      {"Windows-1252", "caf\xE9\n", TCsvEncoding::kWindows1252},
      {"UTF-8", "caf\xC3\xA9\n", TCsvEncoding::kUtf8},
      {"mark alone", "\xEF\xBB\xBF", TCsvEncoding::kUtf8},
      {"mark with bad bytes", "\xEF\xBB\xBF\xE9\n", TCsvEncoding::kUtf8},
      // A single bad byte anywhere makes the whole file Windows-1252, even
      // past the first buffer.
      {"UTF-8 then a bad byte", "caf\xC3\xA9\n" + ascii + "\xE9\n", TCsvEncoding::kWindows1252},
      {"sequence across buffers", ascii.substr(0, 65535) + "\xC3\xA9", TCsvEncoding::kUtf8},
      {"cut sequence at the end", "caf\xC3", TCsvEncoding::kWindows1252},
      {"overlong form", "\xC0\xAF", TCsvEncoding::kWindows1252},
      {"surrogate", "\xED\xA0\x80", TCsvEncoding::kWindows1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectCsvEncoding(File(c.bytes)), c.encoding);
  }
  EXPECT_EQ(DetectCsvEncoding(path("missing.csv")), TCsvEncoding::kWindows1252);
}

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
  EXPECT_TRUE(HoldsControlCharacter(std::string("a\0", 2)));
  EXPECT_TRUE(HoldsControlCharacter("a\x7F"));
  EXPECT_TRUE(HoldsControlCharacter("a\rb"));
  EXPECT_FALSE(HoldsControlCharacter("a\t\x80\x81\xFF"));
}

// The reader's lines: number, Windows-1252 text and fault.
struct ReadLine {
  int number;
  std::string text;
  TCsvLineFault fault;
  bool operator==(const ReadLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReadLine& line) {
  return out << line.number << ":" << line.text << ":" << static_cast<int>(line.fault);
}

std::vector<ReadLine> ReadAll(const std::string& file, int header_lines, char separator = ',') {
  TCsvReader reader(file, separator, header_lines);
  std::vector<ReadLine> lines;
  for (; !reader.Eof(); reader.Next()) {
    lines.push_back({reader.LineNumber(), reader.Text(), reader.Fault()});
  }
  return lines;
}

TEST_F(ImportReaderTest, ReaderSkipsHeadersAndBlankLinesAndTellsFaults) {
  using F = TCsvLineFault;
  struct Case {
    const char* name;
    std::string bytes;
    int header_lines;
    std::vector<ReadLine> lines;
  };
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
       {{1, "\xE9t\xE9,1", F::kNone}}},
      {"Windows-1252 kept", "\xE9t\xE9,1\n", 0, {{1, "\xE9t\xE9,1", F::kNone}}},
      {"a character outside the code page",
       "ok\n\xE2\x86\x92,1\n",
       0,
       {{1, "ok", F::kNone}, {2, "?,1", F::kNotWindows1252}}},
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

TEST_F(ImportReaderTest, ReaderCutsFieldsAtItsSeparator) {
  TCsvReader reader(File("\"a;b\";c,d\n"), ';', 0);
  EXPECT_EQ(reader.Fields(), (std::vector<std::string>{"a;b", "c,d"}));
  TCsvReader comma(path("t.csv"), ',', 0);
  EXPECT_EQ(comma.Fields(), (std::vector<std::string>{"a;b;c", "d"}));
  EXPECT_THROW(TCsvReader(path("missing.csv"), ',', 0), ETextFileError);
}

}  // namespace
}  // namespace zl::app
