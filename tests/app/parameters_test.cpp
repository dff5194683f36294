// The parameter file as the main window reads it at its first activation
// and writes it at close.
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <optional>

#include "app_test_support.h"
#include "platform/os/testing.h"
#include "storage/bytes.h"

namespace zl::app::test {
namespace {

namespace fs = std::filesystem;

// A parameter record as the file holds it.
std::string Record(int language, int position, const std::string& printer, int length = -1) {
  // Builds a 116-byte record: a four-byte header at offset 0, little-endian language at 4 and
  // position at 8, a length byte at 12, then up to 100 name bytes from offset 13, with zeros after
  // them.
  std::string bytes(116, '\0');
  bytes.replace(0, 4, "\x03ZLT");
  auto* raw = reinterpret_cast<std::uint8_t*>(bytes.data());
  zl::storage::PutLE32(raw + 4, static_cast<std::uint32_t>(language));
  zl::storage::PutLE32(raw + 8, static_cast<std::uint32_t>(position));
  // A negative length stores the name's own size. Passing an explicit value lets a case claim 250
  // bytes while only 100 name bytes are written.
  bytes[12] = static_cast<char>(length < 0 ? static_cast<int>(printer.size()) : length);
  // The name is cut at 100 bytes, so 13 + 100 leaves the record at exactly 116 bytes.
  bytes.replace(13, std::min<std::size_t>(printer.size(), 100), printer.substr(0, 100));
  return bytes;
}

// A file of nullopt means nothing is written before Start. A printer of -1 expects no selection in
// the combo.
struct ParameterCase {
  const char* name;
  std::optional<std::string> file;
  std::vector<std::string> printers;
  bool dialog;
  int language;
  int position;
  int printer;      // selected item of CombImprimante (the last is the PDF printer)
  bool file_after;  // the file is there before the close
};

using ParameterTest = AppTest;

TEST_F(ParameterTest, FilesAreReadAsTheyStand) {
  const std::string long_name(100, 'P');
  // The expectations fall back to French for a missing file, a 50-byte file or language 7, and to
  // position 0 for a missing or short file. A 200-byte file (116 + 84) is still read. A printer
  // listed twice ends on its later index, 2.
  const ParameterCase cases[] = {
      {"missing", std::nullopt, {}, true, kFrench, 0, 0, false},
      {"valid", Record(3, 5, "Office"), {"Laser", "Office"}, false, kPortuguese, 5, 1, true},
      {"50 bytes", Record(2, 5, "").substr(0, 50), {}, false, kFrench, 0, 0, false},
      {"200 bytes",
       Record(4, 2, "Laser") + std::string(84, 'z'),
       {"Laser"},
       false,
       kSpanish,
       2,
       0,
       true},
      {"language 7", Record(7, 1, ""), {}, false, kFrench, 1, 0, true},
      {"length byte 250",
       Record(2, 0, long_name + "tail", 250),
       {"Laser", long_name},
       false,
       kEnglish,
       0,
       1,
       true},
      {"position 99", Record(2, 99, ""), {}, false, kEnglish, 0, 0, true},
      {"printer absent", Record(2, 3, "Gone"), {"Laser"}, false, kEnglish, 3, -1, true},
      {"printer listed twice",
       Record(2, 3, "Laser"),
       {"Laser", "Office", "Laser"},
       false,
       kEnglish,
       3,
       2,
       true},
  };
  int number = 0;
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own program folder from a numbered name, so no file carries over from the
    // previous case.
    const std::string program = Fresh("case" + std::to_string(++number));
    const std::string file = program + "ZEBROLITH.PAR";
    SetPrinters(c.printers);
    if (c.file) zl::test::WriteFile(file, *c.file);
    Start();
    // Only the "missing" case expects a dialog; a short file is dropped without one.
    EXPECT_EQ(dialogs_shown_, c.dialog ? 1 : 0);
    EXPECT_EQ(AppState().Settings.Language, c.language);
    QRadioButton* radios[] = {Child<QRadioButton>(window(), "frenchRadio"),
                              Child<QRadioButton>(window(), "englishRadio"),
                              Child<QRadioButton>(window(), "portugueseRadio"),
                              Child<QRadioButton>(window(), "spanishRadio")};
    // c.language - 1 indexes the array, so the language constants must run from 1 to 4 in the
    // order French, English, Portuguese, Spanish.
    EXPECT_TRUE(radios[c.language - 1]->isChecked());
    EXPECT_EQ(Child<QComboBox>(window(), "labelFormatCombo")->currentIndex(), c.position);
    EXPECT_EQ(Child<QComboBox>(window(), "printerCombo")->currentIndex(), c.printer);
    // For a missing or 50-byte file, nothing exists between the start and the close.
    EXPECT_EQ(fs::exists(file), c.file_after);
    EXPECT_TRUE(messages().empty());
    Quit();
    // Whatever was read, the close always leaves a full 116-byte record.
    EXPECT_EQ(fs::file_size(file), 116u);
  }
}

TEST_F(ParameterTest, WithoutAStoredPrinterTheDefaultElseThePdfPrinterIsSelected) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::vector<std::string> printers;
    std::string default_printer;
    // An empty name expects no selection, and the written record then holds a zero length byte.
    std::string selected;  // "" for none
  };
  const Case cases[] = {
      {"first start, a default printer", std::nullopt, {"Laser", "Office"}, "Office", "Office"},
      {"first start, no default printer", std::nullopt, {"Laser"}, "", "PDF file"},
      {"first start, no print queue", std::nullopt, {}, "", "PDF file"},
      {"a default printer not listed", std::nullopt, {"Laser"}, "Gone", "PDF file"},
      {"no name stored", Record(2, 0, ""), {"Laser"}, "Laser", "Laser"},
      {"the PDF printer stored", Record(2, 0, "PDF file"), {"Laser"}, "Laser", "PDF file"},
      {"a stored printer that is gone", Record(2, 0, "Gone"), {"Laser"}, "Laser", ""},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = Fresh("printer" + std::to_string(++number));
    SetPrinters(c.printers);
    // Set before Start so that the first activation sees this default.
    AppState().DefaultPrinter = c.default_printer;
    if (c.file) zl::test::WriteFile(program + "ZEBROLITH.PAR", *c.file);
    Start();
    EXPECT_EQ(Child<QComboBox>(window(), "printerCombo")->currentData().toString().toStdString(),
              c.selected);
    Quit();
    // Compares the length byte and the name that follows it. For "Office" this is byte 6 followed
    // by the six letters; for none it is a single zero byte.
    EXPECT_EQ(zl::test::ReadFile(program + "ZEBROLITH.PAR").substr(12, 1 + c.selected.size()),
              static_cast<char>(c.selected.size()) + c.selected);
  }
}

TEST_F(ParameterTest, WrittenRecordHoldsTheChoices) {
  SetPrinters({"Laser", "Office"});
  // Starts from language 4, position 7 and "Office". Only the position and printer change, so
  // language 4 must survive into the written record.
  zl::test::WriteFile(path("ZEBROLITH.PAR"), Record(4, 7, "Office"));
  Start();
  Child<QComboBox>(window(), "labelFormatCombo")->setCurrentIndex(9);
  Child<QComboBox>(window(), "printerCombo")->setCurrentIndex(0);
  Quit();
  EXPECT_EQ(Bytes("ZEBROLITH.PAR"), Record(4, 9, "Laser"));
}

TEST_F(ParameterTest, FailedWriteKeepsTheOldFileAndTheWindowCloses) {
  const std::string old = Record(2, 4, "");
  zl::test::WriteFile(path("ZEBROLITH.PAR"), old);
  Start();
  Child<QRadioButton>(window(), "spanishRadio")->setChecked(true);
  // Applying Spanish first makes the failure message appear in Spanish.
  Child<QPushButton>(window(), "applyLanguageButton")->click();
  // The write fault is armed only around the close and cleared after Settle, so only the parameter
  // write meets it.
  zl::os::SetWriteFault(112, 0, true);
  window().close();
  Settle();
  zl::os::ClearWriteFault();
  // In the language chosen (French: "Il y a eu un problème", "Fichier non
  // sauvegardé !!").
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, Ansi("Se ha producido un problema"));
  EXPECT_EQ(messages()[0].caption, "Fichero no guardado !!");
  // The French texts are checked from the table directly, because the shown message is in Spanish.
  EXPECT_EQ(GetExtraText(TExtraText::kParametersProblem, kFrench), Ansi("Il y a eu un problème"));
  EXPECT_EQ(GetExtraText(TExtraText::kParametersNotSaved, kFrench),
            Ansi("Fichier non sauvegardé !!"));
  EXPECT_FALSE(window().isVisible());
  // A failed write leaves the old bytes in place, and the loop below checks that no .TMP file
  // remains in the folder.
  EXPECT_EQ(Bytes("ZEBROLITH.PAR"), old);
  for (const auto& entry : fs::directory_iterator(dir())) {
    EXPECT_NE(entry.path().extension(), ".TMP") << "left behind: " << entry.path();
  }
}

}  // namespace
}  // namespace zl::app::test
