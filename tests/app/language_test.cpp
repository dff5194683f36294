// Interface texts: the built-in table, the language file and its damaged
// forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "app_test_support.h"
#include "interface_texts.h"
#include "test_support.h"

namespace zl::app {
namespace {

using test::Ansi;

// The rows that the program uses.
std::vector<int> UsedRows() {
  // Eight single rows plus 4 to 53, 91 to 101 and 111 to 131 give 8 + 50 + 11 + 21 = 90 rows.
  std::vector<int> rows = {1, 2, 82, 132, 133, 134, 135, 136};
  for (int n = 4; n <= 53; ++n) rows.push_back(n);
  for (int n = 91; n <= 101; ++n) rows.push_back(n);
  for (int n = 111; n <= 131; ++n) rows.push_back(n);
  return rows;
}

// The language loop steps through every integer from kFrench to kSpanish, so each of the 90 rows
// needs a nonempty text in each of those languages.
TEST(BuiltInTexts, EveryUsedRowHasATextInEachLanguage) {
  for (int n : UsedRows()) {
    for (int language = kFrench; language <= kSpanish; ++language) {
      EXPECT_FALSE(BuiltInText(n, language).empty()) << "row " << n << " language " << language;
    }
  }
  // Rows 3 and 60 are not in the used list and hold no text.
  EXPECT_EQ(BuiltInText(3, kFrench), "");
  EXPECT_EQ(BuiltInText(60, kEnglish), "");
}

// Built-in texts keep their doubled apostrophes, stray quotes and trailing spaces exactly as
// stored.
TEST(BuiltInTexts, FrenchAndEnglishAreStoredAsWritten) {
  struct Case {
    int n;
    std::string french, english;
  };
  const Case cases[] = {
      {11, "Restreindre l''affichage aux fiches correspondant aux criteres suivants",
       "Selection criterias"},
      {15, "Critere sur la zone top", "Criteria on top flag\""},
      {44, "Suppression de l article ", "Delete item :"},
      {53, "la saisie n''est pas valide", "Entry not correct"},
      {82, "Creation/Modification fiche code barre", "Creation/Modification Barcod "},
      {131, "65 etiquettes (5X13) - 3,81cm X 2,12 cm /1 texte",
       "65 labels (5X13) -3,81cm X 2,12 cm /1 text "},
      {19, "Voir/modifier la fiche code barre selectionnée", "View/Modif the selected barcod"},
  };
  for (const Case& c : cases) {
    // French is compared after Ansi conversion, English as plain bytes.
    EXPECT_EQ(BuiltInText(c.n, kFrench), Ansi(c.french)) << c.n;
    EXPECT_EQ(BuiltInText(c.n, kEnglish), c.english) << c.n;
  }
  EXPECT_EQ(BuiltInText(9, kPortuguese), "Imprimir");
  EXPECT_EQ(BuiltInText(9, kSpanish), Ansi("Impresión"));
  EXPECT_EQ(BuiltInText(136, kSpanish), "Impresora");
  EXPECT_EQ(BuiltInText(123, kPortuguese), "etiquetas");
}

// Rows 0 and 137 and languages 0 and 5 lie outside the table and give an empty text.
TEST(BuiltInTexts, OutsideTheTableIsEmpty) {
  EXPECT_EQ(BuiltInText(0, kFrench), "");
  EXPECT_EQ(BuiltInText(137, kFrench), "");
  EXPECT_EQ(BuiltInText(16, 0), "");
  EXPECT_EQ(BuiltInText(16, 5), "");
  // A language file that was never loaded answers with the built-in text of the language asked
  // for.
  TLanguageFile language;
  EXPECT_EQ(language.GetText(16, 5), "");
  EXPECT_EQ(language.GetText(16, kEnglish), "Add");
}

// Fixture owning one TLanguageFile that each test loads from zebrolith.lg in the temporary
// directory.
class LanguageFileTest : public zl::test::TempDirTest {
 protected:
  // A language file: the three heading lines, seven ignored lines, then
  // the text lines given.
  void Write(const std::vector<std::string>& texts,
             const std::string& heading = "Name;English\nFont;Serif\nCharset;0\n") {
    std::string bytes = heading;
    for (int i = 0; i < 7; ++i) bytes += "ignored;line\n";
    for (const std::string& text : texts) bytes += text + "\n";
    zl::test::WriteFile(path("zebrolith.lg"), bytes);
  }
  bool Load() { return language_.Load(path("zebrolith.lg")); }
  TLanguageFile language_;
};

// Each text line gives its second field, or its first when the second is blank; leading spaces are
// kept and a third field is ignored.
TEST_F(LanguageFileTest, TextLinesTakeTheSecondFieldElseTheFirst) {
  Write({"a;Load", "b;  ", "Code;", "Code; Barcode", ";", "x;y;z"});
  ASSERT_TRUE(Load());
  EXPECT_EQ(language_.LanguageName, "English");
  EXPECT_EQ(language_.FontName, "Serif");
  EXPECT_EQ(language_.Charset, 0);
  EXPECT_EQ(language_.GetText(1, kFrench), "Load");
  // "b;  " has only spaces after the separator, so the first field "b" is taken.
  EXPECT_EQ(language_.GetText(2, kFrench), "b");
  EXPECT_EQ(language_.GetText(3, kFrench), "Code");
  EXPECT_EQ(language_.GetText(4, kFrench), " Barcode");
  EXPECT_EQ(language_.GetText(5, kFrench), "");  // both fields blank: empty, as written
  EXPECT_EQ(language_.GetText(6, kFrench), "y");
  // Past the file's last text line: the built-in text of the language.
  EXPECT_EQ(language_.GetText(7, kFrench), "Voir l aide");
  EXPECT_EQ(language_.GetText(7, kEnglish), "View the help file");
  EXPECT_EQ(language_.GetText(0, kFrench), "");
  EXPECT_EQ(language_.GetText(301, kFrench), "");
}

TEST_F(LanguageFileTest, BlankLinesDoNotCount) {
  // Empty lines and lines of spaces do not count, so "t1;One" is the eleventh counted line and
  // text 1; the tab-led "\tF;Font" still counts and gives the font "Font".
  zl::test::WriteFile(path("zebrolith.lg"),
                      "\nN;L\n \n\tF;Font\nC;2\n\n4\n5\n6\n7\n8\n9\n10\n\n  \nt1;One\n\nt2;Two\n");
  ASSERT_TRUE(Load());
  EXPECT_EQ(language_.FontName, "Font");
  EXPECT_EQ(language_.Charset, 2);
  EXPECT_EQ(language_.GetText(1, kFrench), "One");
  EXPECT_EQ(language_.GetText(2, kFrench), "Two");
}

TEST_F(LanguageFileTest, LengthsAndCharsets) {
  // A non-numeric character set still loads, with 1.
  Write({"a;A"}, "N;L\nF;Serif\nC;abc\n");
  // A non-numeric character set does not stop the load and is read as 1.
  EXPECT_TRUE(Load());
  EXPECT_EQ(language_.Charset, 1);

  // Ten lines, no text line: not loaded, the font still read.
  Write({});
  // Ten lines and no text line fail the load, yet the font from the heading is kept and texts fall
  // back to the built-in table.
  EXPECT_FALSE(Load());
  EXPECT_EQ(language_.FontName, "Serif");
  EXPECT_EQ(language_.GetText(16, kEnglish), "Add");

  // Five lines.
  zl::test::WriteFile(path("zebrolith.lg"), "a;1\nb;2\nc;3\nd;4\ne;5\n");
  // Five lines do not even fill the heading, so the load fails.
  EXPECT_FALSE(Load());

  // Fifteen lines: texts 1-5 from the file, 6 built in.
  Write({"1;one", "2;two", "3;three", "4;four", "5;five"});
  // Fifteen lines give texts 1 to 5 from the file; text 6 comes from the built-in table.
  EXPECT_TRUE(Load());
  EXPECT_EQ(language_.GetText(5, kEnglish), "five");
  EXPECT_EQ(language_.GetText(6, kEnglish), "Help");

  // 400 lines: 300 texts, the rest ignored.
  std::vector<std::string> many;
  // 10 heading lines plus 390 text lines make 400 lines; only texts 1 to 300 are kept, and 301 is
  // empty.
  for (int i = 1; i <= 390; ++i) many.push_back("t;" + std::to_string(i));
  Write(many);
  EXPECT_TRUE(Load());
  EXPECT_EQ(language_.GetText(136, kEnglish), "136");
  EXPECT_EQ(language_.GetText(300, kEnglish), "300");
  EXPECT_EQ(language_.GetText(301, kEnglish), "");
}

TEST_F(LanguageFileTest, GarbledFilesLoadOrFallBack) {
  // A fixed seed makes the noise the same on every run.
  std::mt19937 random(1234);
  std::string noise(64 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string nul_lines;
  for (int i = 0; i < 20; ++i) nul_lines += std::string("a\0b;c\0d", 7) + "\n";
  const std::string long_line = std::string(10, '\n') + std::string(1024 * 1024, 'x') + ";y\n";
  std::string unmapped;
  for (int i = 0; i < 15; ++i) unmapped += "\x81\x8D;\x8F\x90\x9D\n";
  // Random bytes, lines with NUL bytes, a 1 MiB line and unmapped bytes are each loaded and every
  // row from 0 to 301 read; the results are ignored, so each must only load or fall back without
  // failing.
  for (const std::string& bytes : {noise, nul_lines, long_line, unmapped}) {
    zl::test::WriteFile(path("zebrolith.lg"), bytes);
    Load();
    for (int n = 0; n <= 301; ++n) language_.GetText(n, kFrench);
  }
  // A line past the text file limit: the file is damaged and not used.
  Write({"a;A", "b;" + std::string(64 * 1024, 'x')});
  // A 64 KiB line makes the whole file unused, so text 1 is the built-in French one.
  EXPECT_FALSE(Load());
  EXPECT_EQ(language_.GetText(1, kFrench), "Charger une sauvegarde");

  // Fifteen lines of unmapped bytes load, and text 1 is the second field's bytes unchanged.
  zl::test::WriteFile(path("zebrolith.lg"), unmapped);
  ASSERT_TRUE(Load());
  EXPECT_EQ(language_.GetText(1, kFrench), "\x8F\x90\x9D");

  // A directory in place of the file fails the load and leaves the built-in texts.
  std::filesystem::remove(path("zebrolith.lg"));
  std::filesystem::create_directory(path("zebrolith.lg"));
  EXPECT_FALSE(Load());
  EXPECT_EQ(language_.GetText(16, kFrench), "Ajouter");
}

}  // namespace
}  // namespace zl::app
