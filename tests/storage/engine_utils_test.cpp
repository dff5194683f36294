// Number texts, text helpers, paths and files.
#include "storage/engine_utils.h"

#include <filesystem>

#include "platform/os/file.h"
#include "platform/os/testing.h"
#include "storage/engine_errors.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

using UtilsTest = test::EngineTest;

TEST_F(UtilsTest, NormalizeNumber) {
  const struct {
    char decimal;
    const char* in;
    const char* out;
  } cases[] = {
      {'.', " $1,234.50 ", "1234.50"},
      {',', "1.234,50", "1234.50"},
      {'.', "+12", "12"},
      {'.', "- -.5", "-0.5"},
      {'.', ".5", "0.5"},
      {'.', "12.", "12"},
      {'.', "12abc", "12"},
      {'.', "1-2", "1"},
      {'.', "", ""},
  };
  // NormalizeNumber drops spaces, $ and thousands separators, turns the decimal separator into a
  // point, adds a leading 0, drops a bare trailing point and stops at the first character that
  // cannot go on: "1-2" keeps 1 and "12abc" keeps 12.
  for (const auto& c : cases) {
    Engine().DecimalSeparator = c.decimal;
    std::string text = c.in;
    NormalizeNumber(text);
    EXPECT_EQ(text, c.out) << '"' << c.in << '"';
  }
}

TEST_F(UtilsTest, ValIntClampsAndCuts) {
  // Results are clamped to the 16-bit range, so 40000 gives 32767 and -40000 gives -32768; "$12
  // 34" stops at the space after 12.
  EXPECT_EQ(ValInt("40000"), 32767);
  EXPECT_EQ(ValInt("-40000"), -32768);
  EXPECT_EQ(ValInt(" +1,234 "), 1234);
  EXPECT_EQ(ValInt("$12 34"), 12);
  EXPECT_EQ(ValInt("99999999999999999999999"), 32767);
  EXPECT_EQ(ValInt(""), 0);
  EXPECT_EQ(ValInt("x"), 0);
}

TEST_F(UtilsTest, NumberTexts) {
  EXPECT_EQ(StrInt(42, 5), "   42");
  // StrFloat right-aligns to the width, and width 0 adds no padding; the separator comes from
  // Engine().DecimalSeparator.
  EXPECT_EQ(StrFloat(3.14159, 8, 2), "    3.14");
  Engine().DecimalSeparator = ',';
  EXPECT_EQ(StrFloat(3.5, 0, 1), "3,5");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  // PadRight never cuts a longer text.
  EXPECT_EQ(PadRight("abcdef", 4), "abcdef");
  EXPECT_EQ(PadRight("ab", 0), "ab");
}

TEST_F(UtilsTest, Texts) {
  EXPECT_EQ(AllTrim("\t ab c \r\n"), "ab c");
  EXPECT_EQ(LTrim("  a "), "a ");
  EXPECT_EQ(RTrim("  a "), "  a");
  EXPECT_EQ(UpperCase("\xE9t\xE9"), "\xC9T\xC9");
  // Occurs counts the three matches at 0, 3 and 5; NthPos returns a 1-based position, so the
  // second match is at 4 and a missing match gives 0.
  EXPECT_EQ(Occurs("ab", "abxabab"), 3);
  EXPECT_EQ(Occurs("", "abc"), 0);
  EXPECT_EQ(NthPos(2, "ab", "abxabab"), 4);
  EXPECT_EQ(NthPos(4, "ab", "abxabab"), 0);
  EXPECT_EQ(Replicate('*', 3), "***");
  EXPECT_TRUE(IsAlpha("\xE9x"));
  EXPECT_FALSE(IsAlpha("1"));
  EXPECT_EQ(OemToAnsiStr(AnsiToOemStr("caf\xE9")), "caf\xE9");
}

TEST_F(UtilsTest, Paths) {
  // FSplit splits at the last backslash, so the dot in dir.x is not taken as the extension.
  TPathParts p = FSplit("C:\\data\\dir.x\\ARTICLE.DBF");
  EXPECT_EQ(p.dir, "C:\\data\\dir.x\\");
  EXPECT_EQ(p.name, "ARTICLE");
  EXPECT_EQ(p.ext, ".DBF");
  p = FSplit("plain");
  EXPECT_EQ(p.dir, "");
  EXPECT_EQ(p.ext, "");
  // A dot in a directory name does not count, so DefaultExtension adds .DBF; it keeps an extension
  // the name already has, while ForceExtension replaces it.
  EXPECT_EQ(DefaultExtension("a/b.c/name", "DBF"), "a/b.c/name.DBF");
  EXPECT_EQ(DefaultExtension("name.dbf", "DBF"), "name.dbf");
  EXPECT_EQ(ForceExtension("dir/name.dbf", "DBT"), "dir/name.DBT");
  EXPECT_EQ(StripExtension("dir.x/name"), "dir.x/name");
}

TEST_F(UtilsTest, EraseFilesKeepsFilesInUse) {
  zl::test::WriteFile(path("a1.tmp"), "x");
  zl::test::WriteFile(path("a2.tmp"), "x");
  zl::test::WriteFile(path("b.dat"), "x");
  zl::os::File held;
  // Holding a2.tmp open exclusively makes its erase fail, while the pattern still matches a1.tmp
  // without regard to case.
  ASSERT_EQ(held.Open("a2.tmp", zl::os::kModeReadWriteExclusive), 0);
  EraseFiles("A*.TMP");
  EXPECT_FALSE(std::filesystem::exists(path("a1.tmp")));
  EXPECT_TRUE(std::filesystem::exists(path("a2.tmp")));
  EXPECT_TRUE(std::filesystem::exists(path("b.dat")));
  // EraseFiles erases what it can and then records error 5, with a context that counts the files
  // left.
  EXPECT_EQ(Engine().LastError, 5);
  EXPECT_EQ(Engine().ErrorContext, "Could not erase 1 files like A*.TMP");
  held.Close();
  // LastError is cleared so the next check sees only the second call.
  Engine().LastError = 0;
  EraseFiles("a2.tmp");
  EXPECT_EQ(Engine().LastError, 0);
  EXPECT_FALSE(std::filesystem::exists(path("a2.tmp")));
}

TEST_F(UtilsTest, FilesAndSpace) {
  zl::test::WriteFile(path("today.txt"), "x");
  EXPECT_TRUE(FileDateIsToday("today.txt"));
  EXPECT_FALSE(FileDateIsToday("missing.txt"));
  zl::os::SetDiskFreeOverride(int64_t{10} << 40);
  // 10 << 40 bytes is 10 << 30 KB, which is past the 32-bit limit, so the result is clamped to
  // 2147483647; the 4096 bytes below give 4.
  EXPECT_EQ(DiskFreeKB(""), 2147483647);
  zl::os::SetDiskFreeOverride(4096);
  EXPECT_EQ(DiskFreeKB(dir().string()), 4);
  // This platform has no drive letters: only the current drive (0) answers.
  EXPECT_EQ(DiskFreeKBOfDrive(0), 4);
  EXPECT_EQ(DiskFreeKBOfDrive(3), -1);
  std::string name = UniqueFilename();
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(std::filesystem::exists(name));
  // UniqueFilename creates the file, and its name contains TZP.
  EXPECT_NE(std::filesystem::path(name).filename().string().find("TZP"), std::string::npos);
  std::filesystem::remove(name);
}

TEST_F(UtilsTest, FreeMemOfNothingIsError9) {
  std::unique_ptr<uint8_t[]> block;
  GetMem(block, 16);
  // GetMem hands back zero-filled memory.
  EXPECT_EQ(block[15], 0);
  FreeMem(block);
  EXPECT_EQ(Engine().LastError, 0);
  // The first FreeMem emptied the pointer, so freeing it again is error 9.
  FreeMem(block);
  EXPECT_EQ(Engine().LastError, 9);
  EXPECT_EQ(Engine().ErrorContext, "Attempt to free NIL pointer [FreeMem()]");
}

}  // namespace
}  // namespace zl::storage
