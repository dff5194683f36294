// The text file reader: line ends, blank lines, fields and its errors.
#include "text_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/errors.h"
#include "test_support.h"

namespace zl::app {
namespace {

// The temporary directory lets each test write its own files through path().
class TextFileTest : public zl::test::TempDirTest {};

struct LineCase {
  const char* name;
  std::string bytes;
  // The loop below collects these by calling CurrentLine and LineNumber before each Next.
  std::vector<std::string> lines;  // CurrentLine after each read
  std::vector<int> line_numbers;   // LineNumber after each read
};

TEST_F(TextFileTest, ReadsNonBlankLinesAndCountsEveryLine) {
  const LineCase cases[] = {
      {"lf", "a\nb\n", {"a", "b"}, {1, 2}},
      {"crlf", "a\r\nb\r\n", {"a", "b"}, {1, 2}},
      {"no final break", "a\r\nb", {"a", "b"}, {1, 2}},
      {"blank lines", "\n  \t\n a \n\t\n\r\nb\n\n", {" a ", "b"}, {3, 6}},
      {"cr inside a line stays", "a\rb\n", {"a\rb"}, {1}},
      {"bytes kept", "\xE9t\xE9;\x80\n", {"\xE9t\xE9;\x80"}, {1}},
      {"only blanks", " \n\t\n", {}, {}},
      {"empty", "", {}, {}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    zl::test::WriteFile(path("t.txt"), c.bytes);
    TTextFile file;
    file.SetFileName(path("t.txt"));
    std::vector<std::string> lines;
    std::vector<int> numbers;
    // SetFileName already holds the first non-blank line, so the loop reads before it advances.
    // Eof stays false while a line is pending.
    while (!file.Eof()) {
      lines.push_back(file.CurrentLine());
      numbers.push_back(file.LineNumber());
      file.Next();
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(numbers, c.line_numbers);
    // Once the end is reached, whatever CurrentLine holds is blank.
    EXPECT_TRUE(IsBlankLine(file.CurrentLine()));
  }
}

TEST_F(TextFileTest, NextReportsWhetherALineWasRead) {
  zl::test::WriteFile(path("t.txt"), "a\n\nb");
  TTextFile file;
  file.SetFileName(path("t.txt"));
  EXPECT_EQ(file.CurrentLine(), "a");
  EXPECT_TRUE(file.Next());
  EXPECT_EQ(file.CurrentLine(), "b");
  EXPECT_FALSE(file.Eof());  // the last line is still to be handled
  EXPECT_FALSE(file.Next());
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(file.LineNumber(), 3);
}

TEST_F(TextFileTest, SameNameDoesNothingAndAnEmptyNameCloses) {
  zl::test::WriteFile(path("t.txt"), "a\nb\n");
  TTextFile file;
  file.SetFileName(path("t.txt"));
  file.Next();
  // Naming the open file again keeps the read position, so "b" stays current.
  file.SetFileName(path("t.txt"));
  EXPECT_EQ(file.CurrentLine(), "b");
  file.SetFileName("");
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.Eof());
}

// Fields are numbered from 1. A number below 1 or past the last separator gives "". Blanks and
// quotes are kept as they are in the line.
TEST_F(TextFileTest, GetFieldCutsAtEverySeparator) {
  struct Case {
    std::string line;
    int n;
    std::string field;
  };
  const Case cases[] = {
      {"a;b", 1, "a"},
      {"a;b", 2, "b"},
      {"a;b", 3, ""},
      {";b", 1, ""},
      {";b", 2, "b"},
      {"a;;b", 2, ""},
      {"a;;b", 3, "b"},
      {"a;", 1, "a"},
      {"a;", 2, ""},
      {"a;b", 0, ""},
      {"a;b", -1, ""},
      {" a ;\"b\"", 1, " a "},
      {" a ;\"b\"", 2, "\"b\""},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " field " + std::to_string(c.n));
    const std::string name = path("f.txt");
    zl::test::WriteFile(name, c.line + "\n");
    TTextFile file;
    file.SetSeparator(';');
    file.SetFileName(name);
    EXPECT_EQ(file.GetField(c.n), c.field);
  }
}

TEST_F(TextFileTest, FailuresCarryTheirMessages) {
  TTextFile file;
  // A reader with no file is at its end, yet Next throws rather than returning false.
  EXPECT_TRUE(file.Eof());
  try {
    file.Next();
    FAIL() << "Next without a file";
  } catch (const ETextFileError& e) {
    EXPECT_EQ(e.Message(), "No valid file selected");
  }
  const std::string missing = path("missing.txt");
  try {
    file.SetFileName(missing);
    FAIL() << "missing file";
  } catch (const ETextFileError& e) {
    // The message quotes the full path.
    EXPECT_EQ(e.Message(), "Could not open the file \"" + missing + "\" for reading");
    // What failed, for the caller to word: the file and the system's code.
    EXPECT_EQ(e.Failure(), TTextFileFailure::kCannotOpen);
    EXPECT_EQ(e.FileName(), missing);
    EXPECT_EQ(e.SystemCode(), zl::os::kFileNotFound);
  }
  // A failed open leaves the reader closed.
  EXPECT_FALSE(file.IsOpen());
  std::filesystem::create_directory(path("folder"));
  try {
    // A directory fails at the read, not at the open. The message says "Unknown error" while
    // SystemCode still carries kAccessDenied.
    file.SetFileName(path("folder"));
    FAIL() << "directory";
  } catch (const ETextFileError& e) {
    EXPECT_EQ(e.Message(),
              "Read error while reading file \"" + path("folder") + "\": Unknown error");
    EXPECT_EQ(e.Failure(), TTextFileFailure::kReadError);
    EXPECT_EQ(e.FileName(), path("folder"));
    EXPECT_EQ(e.SystemCode(), zl::os::kAccessDenied);
  }
  EXPECT_FALSE(file.IsOpen());
  // After failed opens Next still throws, because nothing was left open.
  EXPECT_THROW(file.Next(), ETextFileError);
}

}  // namespace
}  // namespace zl::app
