// Texts, languages, fonts and label formats on the real forms.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <filesystem>

#include "app_test_support.h"
#include "data_grid.h"
#include "label_formats.h"
#include "platform/data/strings.h"
#include "qthost.h"

namespace zl::app::test {
namespace {

namespace fs = std::filesystem;

// A language file of `texts` text lines (text n is "Lang n") with its font.
void WriteLanguageFile(const std::string& file, int texts, const std::string& font = "Serif") {
  std::string bytes = "Language;Test\nFont;" + font + "\nCharset;0\n";
  for (int i = 4; i <= 10; ++i) bytes += "line;" + std::to_string(i) + "\n";
  for (int n = 1; n <= texts; ++n)
    bytes += "t" + std::to_string(n) + ";Lang " + std::to_string(n) + "\n";
  zl::test::WriteFile(file, bytes);
}

using TextsTest = AppTest;

TEST_F(TextsTest, ApplyTextsSpeaksEachLanguage) {
  Start();
  TMainWindow& w = window();
  // This walks every language from kFrench to kSpanish, relying on their values being consecutive.
  // The expected text goes through ShownText just as the window's text does.
  for (int language = kFrench; language <= kSpanish; ++language) {
    SCOPED_TRACE(language);
    AppState().Settings.Language = language;
    w.ApplyTexts();
    auto t = [language](int n) { return Q(ShownText(BuiltInText(n, language))); };
    EXPECT_EQ(Child<QPushButton>(w, "addButton")->text(), t(16));
    EXPECT_EQ(Child<QGroupBox>(w, "criteriaGroup")->title(), t(11));
    EXPECT_EQ(Child<TDBGrid>(w, "recordGrid")->model()->headerData(1, Qt::Horizontal).toString(),
              t(45));
    EXPECT_EQ(
        Child<QTabWidget>(w, "pages")
            ->tabText(Child<QTabWidget>(w, "pages")->indexOf(Child<QWidget>(w, "recordsPage"))),
        t(8));
    EXPECT_EQ(Child<QToolButton>(w, "restoreButton")->toolTip(), t(1));
    EXPECT_EQ(Child<QAction>(w, "addMenuItem")->text(), t(16));
    EXPECT_EQ(Child<QAction>(w, "viewEditMenuItem")->text(), t(18));
    EXPECT_EQ(Child<QAction>(w, "deleteMenuItem")->text(), t(118));
    EXPECT_EQ(Child<QAction>(w, "toggleFlagMenuItem")->text(), t(120));
    EXPECT_EQ(Child<QGroupBox>(w, "printerGroup")->title(), t(136));
  }
  // The loop ends on Spanish, so its text is still shown afterwards.
  EXPECT_EQ(Child<QPushButton>(w, "addButton")->text(), QString::fromUtf8("Añadir"));
}

TEST_F(TextsTest, DoubledApostrophesShowAsOne) {
  // The stored texts keep them; the user reads one, from the built-in table
  // and from a language file alike, and already in the window's first texts,
  // shown behind the language choice of a first start.
  Create();
  EXPECT_EQ(Child<QPushButton>(window(), "printButton")->text(), "Lancer l'impression");
  Show();
  TMainWindow& w = window();
  ASSERT_EQ(BuiltInText(31, kFrench), "Lancer l''impression");
  EXPECT_EQ(Child<QPushButton>(w, "printButton")->text(), "Lancer l'impression");
  EXPECT_EQ(Child<QGroupBox>(w, "criteriaGroup")->title(),
            "Restreindre l'affichage aux fiches correspondant aux criteres suivants");
  Quit();
  // This language file holds 31 texts, and text 31 has runs of two, two and three apostrophes.
  std::string bytes = "Langue;Français\nFont;Serif\nCharset;0\n";
  for (int line = 4; line <= 10; ++line) bytes += "line;" + std::to_string(line) + "\n";
  for (int n = 1; n <= 31; ++n)
    bytes += "t;" + std::string(n == 31 ? "l''un '' et l'''autre" : "x") + "\n";
  // Ansi writes the file in the tables' code page, because "Français" has a character outside
  // ASCII.
  zl::test::WriteFile(path("zebrolith.lg"), Ansi(bytes));
  Restart();
  ASSERT_TRUE(AppState().Language->Loaded());
  EXPECT_EQ(AppState().Language->GetText(31, kFrench), "l''un '' et l'''autre");
  // Each doubled apostrophe shows as one: "l''un" becomes "l'un", "''" becomes "'", and in
  // "l'''autre" the first pair becomes one while the third stays, giving "l''autre".
  EXPECT_EQ(Child<QPushButton>(window(), "printButton")->text(), "l'un ' et l''autre");
}

TEST_F(TextsTest, LanguageChangeAppliesAndIsKept) {
  Start();
  TMainWindow& w = window();
  Child<QComboBox>(w, "labelFormatCombo")->setCurrentIndex(6);
  Child<QRadioButton>(w, "spanishRadio")->setChecked(true);
  Child<QPushButton>(w, "applyLanguageButton")->click();
  EXPECT_EQ(Child<QGroupBox>(w, "printerGroup")->title(), "Impresora");
  // Changing the language rebuilds the format list from the new texts, so the choice of index 6
  // falls back to the first item.
  EXPECT_EQ(Child<QComboBox>(w, "labelFormatCombo")->currentIndex(), 0);
  EXPECT_EQ(LabelFormats()[1].Description, "Page 12 etiquetas");
  Quit();
  EXPECT_EQ(Bytes("ZEBROLITH.PAR")[4], 4);
}

TEST_F(TextsTest, LanguageFileFixesTheLanguage) {
  zl::test::WriteFile(path("ZEBROLITH.PAR"),
                      std::string("\x03ZLT\x03", 5) + std::string(111, '\0'));
  WriteLanguageFile(path("zebrolith.lg"), 140);
  Start();
  TMainWindow& w = window();
  EXPECT_TRUE(AppState().Language->Loaded());
  EXPECT_TRUE(Child<QGroupBox>(w, "languageGroup")->isHidden());
  EXPECT_EQ(Child<QPushButton>(w, "addButton")->text(), "Lang 16");
  EXPECT_EQ(Child<QGroupBox>(w, "criteriaGroup")->title(), "Lang 11");
  // The description joins a fixed "Page 12 " with text 123 of the file.
  EXPECT_EQ(LabelFormats()[1].Description, "Page 12 Lang 123");
  Quit();

  // No parameter file and a language file: no question.
  fs::remove(path("ZEBROLITH.PAR"));
  Restart();
  // Without a parameter file a first start would show a dialog; a loaded language file stops it.
  EXPECT_EQ(dialogs_shown_, 0);
  EXPECT_EQ(Child<QPushButton>(window(), "addButton")->text(), "Lang 16");

  // A file without text lines is not loaded: the choice is the user's again.
  WriteLanguageFile(path("zebrolith.lg"), 0);
  Restart();
  EXPECT_FALSE(AppState().Language->Loaded());
  EXPECT_FALSE(Child<QGroupBox>(window(), "languageGroup")->isHidden());
  EXPECT_EQ(Child<QPushButton>(window(), "addButton")->text(), "Ajouter");
}

TEST_F(TextsTest, MessagesAndQtSpeakTheLanguageFilesLanguage) {
  struct Case {
    const char* name;  // as the file's first line names the language
    int language;      // the language of the messages and of Qt's texts
    const char* yes;   // Qt's Yes button
  };
  // The language comes from the name on the file's first line: a Spanish name, a number with
  // blanks around it, an unaccented name in capitals, and an unknown name that falls back to
  // English.
  const Case cases[] = {
      {"Español", kSpanish, "&Sí"},
      {" 3 ", kPortuguese, "&Sim"},
      {"FRANCAIS", kFrench, "&Oui"},
      {"Deutsch", kEnglish, "&Yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a program folder of its own, so one case's files cannot reach another.
    const std::string program = Fresh(c.name);
    // French stored as the language: the file's language wins.
    zl::test::WriteFile(program + "ZEBROLITH.PAR",
                        std::string("\x03ZLT\x01", 5) + std::string(111, '\0'));
    std::string bytes = Ansi(std::string("Langue;") + c.name + "\nFont;Serif\nCharset;0\n");
    for (int n = 4; n <= 150; ++n) bytes += "t;Lang " + std::to_string(n) + "\n";
    zl::test::WriteFile(program + "zebrolith.lg", bytes);
    Start();
    ASSERT_TRUE(AppState().Language->Loaded());
    EXPECT_EQ(TextLanguage(), c.language);
    // Without a language argument, GetExtraText answers in the file's language.
    EXPECT_EQ(GetExtraText(TExtraText::kEditorBack),
              GetExtraText(TExtraText::kEditorBack, c.language));
    // The item's text is turned back into code-page bytes to be compared with the stored text.
    EXPECT_EQ(Ansi(Child<QComboBox>(window(), "printerCombo")->itemText(0).toStdString()),
              GetExtraText(TExtraText::kPdfFileTitle, c.language));
    const std::unique_ptr<QMessageBox> box = zl::dataset::BuildMessageBox(
        "?", "Zebrolith", zl::os::MessageButtons::kYesNo, zl::os::MessageIcon::kQuestion, nullptr);
    // The message boxes built through the dataset layer carry Qt's own buttons, translated into
    // the file's language.
    EXPECT_EQ(box->button(QMessageBox::Yes)->text().toStdString(), c.yes);
  }
}

TEST_F(TextsTest, UnreadableLanguageFileFallsBackSilently) {
  // A directory in the language file's place cannot be read; the start goes on and shows no
  // message.
  fs::create_directory(path("zebrolith.lg"));
  Start();
  EXPECT_FALSE(AppState().Language->Loaded());
  EXPECT_FALSE(Child<QGroupBox>(window(), "languageGroup")->isHidden());
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(Child<QPushButton>(window(), "addButton")->text(), "Ajouter");
}

TEST_F(TextsTest, LanguageAndParameterFilesThatAreNotRegularFilesAreNotRead) {
  struct Case {
    const char* name;
    void (*make)(const std::string& file);
    fs::file_type type;
  };
  // Opening a FIFO blocks until a writer comes, and a link to /dev/zero reads without end. Either
  // would stall a start that read these names.
  const Case cases[] = {
      {"FIFOs", [](const std::string& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
       fs::file_type::fifo},
      {"links to /dev/zero", [](const std::string& file) { fs::create_symlink("/dev/zero", file); },
       fs::file_type::symlink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = Fresh(c.name);
    const std::string language_file = program + "zebrolith.lg";
    const std::string parameter_file = program + "ZEBROLITH.PAR";
    c.make(language_file);
    c.make(parameter_file);
    FifoRescue rescue({language_file, parameter_file});
    Start();
    // Finish returning false means, going by the message, that the start never had to be rescued
    // from a FIFO.
    EXPECT_FALSE(rescue.Finish()) << "the start waited on a FIFO";
    // The start went on with the built-in texts and the usual settings; the
    // parameter file exists, so nothing is asked, and it was left alone.
    EXPECT_FALSE(AppState().Language->Loaded());
    EXPECT_FALSE(Child<QGroupBox>(window(), "languageGroup")->isHidden());
    EXPECT_EQ(Child<QPushButton>(window(), "addButton")->text(), "Ajouter");
    EXPECT_EQ(dialogs_shown_, 0);
    EXPECT_EQ(AppState().Settings.Language, kFrench);
    // symlink_status does not follow links, so this checks that the special file itself was left
    // in place.
    EXPECT_EQ(fs::symlink_status(parameter_file).type(), c.type);
    EXPECT_TRUE(messages().empty());
    // The close puts a regular parameter file in the name's place.
    Quit();
    // After the close the name holds a regular file of 116 bytes, the same size as the parameter
    // files the other tests write.
    EXPECT_EQ(fs::file_size(parameter_file), 116u);
  }
}

// Every control of the classes that take the form font, in every form.
std::vector<QWidget*> FontTakers(const std::vector<QWidget*>& forms) {
  std::vector<QWidget*> takers;
  for (QWidget* form : forms) {
    for (QWidget* w : form->findChildren<QWidget*>()) {
      // Named controls of the form itself (not of its dialogs or of Qt's
      // inner parts).
      if (w->window() != form || w->objectName().isEmpty()) continue;
      const QWidget* stack = w->parentWidget();
      // A tab page sits in the tab widget's inner stack, so its grandparent is the QTabWidget, and
      // indexOf confirms the widget is a page and not some other child of the stack.
      const auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
      const bool page = tabs != nullptr && tabs->indexOf(w) >= 0;
      if (page || qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w) ||
          qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
          qobject_cast<QListWidget*>(w) || qobject_cast<QTableView*>(w)) {
        takers.push_back(w);
      }
    }
  }
  return takers;
}

TEST_F(TextsTest, FontsReachEveryTextControl) {
  // The language file names the Serif font. barcodeCriterion gets a font of its own before Show,
  // so the test can check that an explicit font is kept and the point size stays as it was.
  WriteLanguageFile(path("zebrolith.lg"), 20, "Serif");
  Create();
  QFont own("Monospace");
  Child<QLineEdit>(window(), "barcodeCriterion")->setFont(own);
  const int size = Child<QPushButton>(window(), "addButton")->font().pointSize();
  Show();
  const std::vector<QWidget*> takers = FontTakers(forms().All());
  // The lower bound fails the test if the filter matches almost nothing, which would make the loop
  // below pass without checking anything.
  EXPECT_GT(takers.size(), 40u);
  for (QWidget* w : takers) {
    EXPECT_EQ(w->font().family(), "Serif") << w->objectName().toStdString();
  }
  EXPECT_EQ(Child<TDBGrid>(window(), "recordGrid")->horizontalHeader()->font().family(), "Serif");
  EXPECT_EQ(Child<QLineEdit>(window(), "barcodeCriterion")->font().family(), "Monospace");
  EXPECT_EQ(Child<QPushButton>(window(), "addButton")->font().pointSize(), size);
  EXPECT_EQ(Child<QRadioButton>(*forms().LanguageDialog, "englishRadio")->font().family(), "Serif");
  // The import's preview grid too.
  EXPECT_EQ(Child<QTableView>(*forms().ImportWizard, "previewGrid")->font().family(), "Serif");
  // The lib2 column keeps its own font.
  EXPECT_EQ(Child<TDBGrid>(window(), "recordGrid")->DataSource().Columns()[3].Font->family(),
            "Times New Roman");
}

TEST_F(TextsTest, WithoutAFontNameTheMenuFontServes) {
  Start();
  // The per-class font of QMenu is the one expected when the language file names no font.
  const QString menu = QApplication::font("QMenu").family();
  for (QWidget* w : FontTakers(forms().All())) {
    EXPECT_EQ(w->font().family(), menu) << w->objectName().toStdString();
  }
}

TEST_F(TextsTest, LabelFormatsAreSortedAndKeepTheirNumbers) {
  Start();
  QComboBox& combo = *Child<QComboBox>(window(), "labelFormatCombo");
  auto check_items = [&combo] {
    // The ASSERTs inside the lambda return only from the lambda, so a failure still lets the rest
    // of the test run.
    ASSERT_EQ(combo.count(), 14);
    std::vector<int> entries;
    for (int i = 0; i < combo.count(); ++i) {
      // The description alone is shown; the entry number is the item's data.
      const int entry = combo.itemData(i).toInt();
      entries.push_back(entry);
      ASSERT_GE(entry, 1);
      ASSERT_LE(entry, 14);
      EXPECT_EQ(Ansi(combo.itemText(i).toStdString()), LabelFormats()[entry].Description);
      // Sorted as the texts of description, 200 blanks and number were.
      auto sort_key = [](int n) {
        // Ties between equal descriptions are broken by the entry number as text, so entry 10
        // would sort before entry 2. The 200 blanks, more than a 100-character description, put
        // every description's end ahead of its number.
        return LabelFormats()[n].Description + std::string(200, ' ') + std::to_string(n);
      };
      if (i > 0) {
        EXPECT_LE(
            zl::data::AnsiCompareText(sort_key(combo.itemData(i - 1).toInt()), sort_key(entry)), 0);
      }
    }
    std::sort(entries.begin(), entries.end());
    // After sorting, the entries are exactly 1 to 14, each once.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(entries[i], i + 1);
    EXPECT_EQ(combo.currentIndex(), 0);
  };
  check_items();
  EXPECT_EQ(LabelFormats()[1].Description, "Page 12 etiquettes");
  EXPECT_EQ(LabelFormats()[2].Description, "L7159 (24 etiquettes : 3X8)");
  EXPECT_EQ(LabelFormats()[12].Description,
            "J8651 65 etiquettes (5X13) - 3,81cm X 2,12 cm /1 texte");
  EXPECT_EQ(LabelFormats()[14].ReportName, "etiquette14");
  EXPECT_EQ(LabelFormats()[9].LabelsPerPage, 44);

  AppState().Settings.Language = kEnglish;
  // Applying the texts again rebuilds and re-sorts the list in English.
  window().ApplyTexts();
  check_items();
  EXPECT_EQ(LabelFormats()[1].Description, "Page 12 labels");
}

TEST_F(TextsTest, FormatListOpensInsideTheWindow) {
  // A language whose format description is as long as a description can be.
  std::string bytes = "Language;Test\nFont;Serif\nCharset;0\n";
  for (int line = 4; line <= 10; ++line) bytes += "line;" + std::to_string(line) + "\n";
  for (int n = 1; n <= 136; ++n) {
    // Text 124 is a format description of 100 'W's, one of the widest characters.
    bytes += "t;" + (n == 124 ? std::string(100, 'W') : "Lang " + std::to_string(n)) + "\n";
  }
  zl::test::WriteFile(path("zebrolith.lg"), bytes);
  Start();
  // The window is narrowed to 100 pixels, so the popup must shrink or wrap to stay within the
  // window's frame.
  window().resize(100, 600);
  Child<QTabWidget>(window(), "pages")->setCurrentWidget(Child<QWidget>(window(), "printPage"));
  Settle();
  QComboBox& combo = *Child<QComboBox>(window(), "labelFormatCombo");
  combo.showPopup();
  Settle();
  const QWidget* popup = combo.view()->window();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_LE(popup->width(), window().frameGeometry().width());
  combo.hidePopup();
}

TEST_F(TextsTest, SheetsFitTheirPage) {
  Start();
  for (int i = 11; i <= 14; ++i) {
    const TLabelFormat& f = LabelFormats()[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(f.Columns * f.Rows, f.LabelsPerPage);
    // The sheets must fit an A4 page of 210 × 297 mm; the 1e-9 tolerance covers rounding in the
    // sums of doubles.
    EXPECT_LE(f.Rows * f.LabelHeight + f.MarginTop + f.MarginBottom, 297.0 + 1e-9);
    EXPECT_LE(f.Columns * f.LabelWidth + f.MarginLeft + f.MarginRight, 210.0 + 1e-9);
  }
  const TLabelFormat& j8651 = LabelFormats()[12];
  EXPECT_DOUBLE_EQ(j8651.MarginTop, 10.7);
  EXPECT_DOUBLE_EQ(j8651.MarginLeft, 4.65);
  EXPECT_DOUBLE_EQ(j8651.MarginRight, 4.69);
  EXPECT_EQ(LabelFormats()[5].Columns, 0);
}

TEST_F(TextsTest, StoredFormatPositionIsRestoredWhenInRange) {
  // The 116-byte record (8 + 108) holds the position at bytes 8 to 11 as a little-endian int: 5 is
  // 05 00 00 00, and -1 is FF FF FF FF.
  std::string record = std::string("\x03ZLT\x01\0\0\0", 8) + std::string(108, '\0');
  for (const auto& [position, expected] : {std::pair{5, 5}, std::pair{14, 0}, std::pair{-1, 0}}) {
    SCOPED_TRACE(position);
    const std::string program = Fresh("p" + std::to_string(position + 1));
    record[8] = static_cast<char>(position & 0xFF);
    record[9] = record[10] = record[11] = static_cast<char>(position < 0 ? 0xFF : 0);
    zl::test::WriteFile(program + "ZEBROLITH.PAR", record);
    Start();
    // 14 lies past the last index (13) of the 14 items, so it falls back to 0, as -1 does; 5 is
    // kept.
    EXPECT_EQ(Child<QComboBox>(window(), "labelFormatCombo")->currentIndex(), expected);
  }
}

}  // namespace
}  // namespace zl::app::test
