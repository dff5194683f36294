// The CSV import wizard driven through its widgets: texts in each language,
// the page states, the refusal of a missing file name, the preview, and the
// open dialog.
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app_test_support.h"
#include "csv_import_wizard.h"
#include "interface_texts.h"
#include "records_support.h"

namespace zl::app::test {
namespace {

// Fixture that starts the application before each test, so that forms().ImportWizard exists when
// any test body runs, and that hides the wizard before the base tear-down.
class ImportWizardTest : public AppTest {
 protected:
  // Start is called only after AppTest::SetUp, so the application starts on the state the base
  // set-up has prepared.
  void SetUp() override {
    AppTest::SetUp();
    Start();
  }
  // The wizard is hidden first, so no test leaves it shown when the base tear-down runs.
  void TearDown() override {
    wizard().hide();
    AppTest::TearDown();
  }

  // Dereferences the form built by Start, so it is only usable once SetUp has run.
  TCsvImportWizard& wizard() { return *forms().ImportWizard; }

  // Shows the wizard without a modal loop, so that the test drives it.
  TCsvImportWizard& Open() {
    wizard().show();
    // Settle is called before returning, so every test reads the widgets only after it.
    Settle();
    return wizard();
  }

  // The preview's texts: per row, the line number then the ten cells.
  std::vector<std::vector<std::string>> PreviewRows() {
    // The table view's model is read directly, so the texts compared are the ones the grid holds,
    // not the painted cells.
    QAbstractItemModel& model = *Child<QTableView>(wizard(), "previewGrid")->model();
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
      // The vertical header carries the file line number of the row, which goes first so that
      // expected rows read as line number, then cells.
      std::vector<std::string> cells{model.headerData(row, Qt::Vertical).toString().toStdString()};
      for (int column = 0; column < model.columnCount(); ++column) {
        cells.push_back(model.index(row, column).data().toString().toStdString());
      }
      while (cells.size() > 1 && cells.back().empty()) cells.pop_back();
      // The loop above has dropped trailing empty cells but never the line number, so a row with
      // cells "111", "Vis 3;5", "x" and seven blanks compares as four strings.
      rows.push_back(cells);
    }
    return rows;
  }

  // Item texts of a combo in display order, so a whole list can be compared in one expectation.
  std::vector<std::string> Items(const QComboBox& combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo.count(); ++i) items.push_back(combo.itemText(i).toStdString());
    return items;
  }
};

// For each language, the window title, labels, field lists and preview titles must take that
// language's text.
TEST_F(ImportWizardTest, TextsFollowTheLanguage) {
  struct Case {
    int language;
    const char* caption;
    const char* separator_label;
    const char* first_item;
    const char* no_field;
    const char* first_title;
    const char* barcode_label;
  };
  // One case per language: caption, separator label, first field item, the "no field" item, first
  // preview column title and the barcode label.
  const Case cases[] = {
      {kFrench, "Importation données à partir de fichier csv", "Séparateur de champs", "Champs 1",
       "Pas de champs", "CHPS 1", "Code Barre"},
      {kEnglish, "Data importation from csv files", "Field separator", "Field 1", "No field",
       "Field 1", "Barcod"},
      {kPortuguese, "Importação de dados a partir de ficheiro csv", "Separador de campos",
       "Campo 1", "Nenhum campo", "CPO 1", "Código de barras"},
      {kSpanish, "Importación de datos desde fichero csv", "Separador de campos", "Campo 1",
       "Ningún campo", "CPO 1", "Código de barras"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The language is set before each Open, so the texts checked below are the ones the wizard has
    // once it is shown.
    AppState().Settings.Language = c.language;
    TCsvImportWizard& w = Open();
    EXPECT_EQ(w.windowTitle().toStdString(), c.caption);
    EXPECT_EQ(Child<QLabel>(w, "separatorLabel")->text().toStdString(), c.separator_label);
    EXPECT_EQ(Child<QLabel>(w, "barcodeFieldLabel")->text().toStdString(), c.barcode_label);
    // Barcode and text 1 offer exactly the ten field items.
    EXPECT_EQ(Child<QComboBox>(w, "barcodeFieldCombo")->count(), 10);
    EXPECT_EQ(Child<QComboBox>(w, "text1FieldCombo")->count(), 10);
    EXPECT_EQ(Child<QComboBox>(w, "barcodeFieldCombo")->itemText(0).toStdString(), c.first_item);
    // Text 2 and quantity have an eleventh item, at index 10, which is the "no field" choice
    // checked next.
    EXPECT_EQ(Child<QComboBox>(w, "text2FieldCombo")->count(), 11);
    EXPECT_EQ(Child<QComboBox>(w, "quantityFieldCombo")->itemText(10).toStdString(), c.no_field);
    EXPECT_EQ(Child<QTableView>(w, "previewGrid")
                  ->model()
                  ->headerData(0, Qt::Horizontal)
                  .toString()
                  .toStdString(),
              c.first_title);
    // Hidden again so that the next case's Open shows it anew under the new language.
    w.hide();
    // Every remark of the import has its text in the language.
    for (int key = static_cast<int>(TExtraText::kImportLineTooLong);
         key <= static_cast<int>(TExtraText::kImportStopped); ++key) {
      // Every enum value from kImportLineTooLong to kImportStopped is tried as an integer, so each
      // remark in that range needs a nonempty text.
      EXPECT_FALSE(GetExtraText(static_cast<TExtraText>(key)).empty()) << key;
    }
  }
  // Back in French, the tenth column title and the last field item confirm that numbering runs 1
  // to 10.
  AppState().Settings.Language = kFrench;
  EXPECT_EQ(Child<QTableView>(Open(), "previewGrid")
                ->model()
                ->headerData(9, Qt::Horizontal)
                .toString()
                .toStdString(),
            "CHPS 10");
  EXPECT_EQ(Items(*Child<QComboBox>(wizard(), "barcodeFieldCombo")).back(), "Champs 10");
}

// Each show resets page, buttons, separator, header lines, field choices and preview, but keeps
// the file name typed earlier.
TEST_F(ImportWizardTest, EachShowStartsOnPageOneWithTheDefaults) {
  TCsvImportWizard& w = Open();
  // Page one's state: stack index 0, Previous disabled, Next enabled, Import hidden, separator ","
  // out of "," and ";", header lines "0" out of seven items, fields 1, 2, 3 and "no field" for
  // quantity, and an empty ten-column preview.
  auto expect_page_one = [&] {
    EXPECT_EQ(w.Page(), 1);
    EXPECT_EQ(Child<QStackedWidget>(w, "pages")->currentIndex(), 0);
    EXPECT_FALSE(Child<QPushButton>(w, "previousButton")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(w, "nextButton")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(w, "importButton")->isHidden());
    EXPECT_EQ(Child<QComboBox>(w, "separatorCombo")->currentText().toStdString(), ",");
    EXPECT_EQ(Items(*Child<QComboBox>(w, "separatorCombo")), (std::vector<std::string>{",", ";"}));
    EXPECT_EQ(Child<QComboBox>(w, "headerLinesCombo")->currentText().toStdString(), "0");
    EXPECT_EQ(Child<QComboBox>(w, "headerLinesCombo")->count(), 7);
    EXPECT_EQ(Child<QComboBox>(w, "barcodeFieldCombo")->currentIndex(), 0);
    EXPECT_EQ(Child<QComboBox>(w, "text1FieldCombo")->currentIndex(), 1);
    EXPECT_EQ(Child<QComboBox>(w, "text2FieldCombo")->currentIndex(), 2);
    EXPECT_EQ(Child<QComboBox>(w, "quantityFieldCombo")->currentIndex(), 10);
    EXPECT_EQ(Child<QTableView>(w, "previewGrid")->model()->columnCount(), 10);
    EXPECT_EQ(Child<QTableView>(w, "previewGrid")->model()->rowCount(), 0);
  };
  expect_page_one();

  // A readable file is needed, since Next refuses an empty file name; the separator change checks
  // that it is reset later.
  zl::test::WriteFile(path("a.csv"), "1,2\n");
  Child<QLineEdit>(w, "csvFileEdit")->setText(QString::fromStdString(path("a.csv")));
  Child<QComboBox>(w, "separatorCombo")->setCurrentIndex(1);
  // Page two turns the buttons round: Previous enabled, Next disabled, Import shown.
  Child<QPushButton>(w, "nextButton")->click();
  EXPECT_EQ(w.Page(), 2);
  EXPECT_TRUE(Child<QPushButton>(w, "previousButton")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(w, "nextButton")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(w, "importButton")->isHidden());
  // A field choice changed on page two must also be undone by the next show.
  Child<QComboBox>(w, "quantityFieldCombo")->setCurrentIndex(3);

  // Shown again: the defaults and page 1; the file name stays.
  w.hide();
  // Hidden then shown again: the defaults return while csvFileEdit keeps the path.
  Open();
  expect_page_one();
  EXPECT_EQ(Child<QLineEdit>(w, "csvFileEdit")->text().toStdString(), path("a.csv"));
}

// With no file name, Next shows one English message with its caption and stays on page 1.
TEST_F(ImportWizardTest, NextWithoutAFileNameIsRefused) {
  AppState().Settings.Language = kEnglish;
  TCsvImportWizard& w = Open();
  // Messages left from start-up are cleared, so the count covers only the refusal.
  messages().clear();
  Child<QPushButton>(w, "nextButton")->click();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, "The file is not selected");
  EXPECT_EQ(messages()[0].caption, "Operation cancelled");
  EXPECT_EQ(w.Page(), 1);
}

TEST_F(ImportWizardTest, PreviewShowsEveryLineWithItsNumber) {
  // The file holds a header line, a blank line, a quoted field holding the separator, a line of
  // spaces only, doubled quotes, twelve fields and an unclosed quote, each on its own CRLF line.
  zl::test::WriteFile(path("p.csv"),
                      "code;texte\r\n"
                      "\r\n"
                      "111;\"Vis 3;5\";x\r\n"
                      "   \r\n"
                      "222;\"dit \"\"oui\"\"\"\r\n"
                      "1;2;3;4;5;6;7;8;9;10;11;12\r\n"
                      "\"open;quote\r\n");
  TCsvImportWizard& w = Open();
  Child<QLineEdit>(w, "csvFileEdit")->setText(QString::fromStdString(path("p.csv")));
  Child<QComboBox>(w, "separatorCombo")->setCurrentIndex(1);
  Child<QComboBox>(w, "headerLinesCombo")->setCurrentIndex(1);
  Child<QPushButton>(w, "nextButton")->click();
  ASSERT_EQ(w.Page(), 2);
  using Rows = std::vector<std::vector<std::string>>;
  const Rows expected = {
      {"3", "111", "Vis 3;5", "x"},
      {"5", "222", "dit oui"},
      {"6", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
      {"7", "open;quote"},
  };
  EXPECT_EQ(PreviewRows(), expected);

  // Back, then with ',' and no header line: the new preview replaces the
  // last one.
  Child<QPushButton>(w, "previousButton")->click();
  // Previous returns to page 1 with the preview settings still editable.
  EXPECT_EQ(w.Page(), 1);
  Child<QComboBox>(w, "separatorCombo")->setCurrentIndex(0);
  Child<QComboBox>(w, "headerLinesCombo")->setCurrentIndex(0);
  Child<QPushButton>(w, "nextButton")->click();
  const Rows rows = PreviewRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "code;texte"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"3", "111;Vis 3;5;x"}));

  // A file that is gone shows an empty preview.
  Child<QPushButton>(w, "previousButton")->click();
  // A name that does not exist still moves to page 2, with no row in the preview.
  Child<QLineEdit>(w, "csvFileEdit")->setText(QString::fromStdString(path("gone.csv")));
  Child<QPushButton>(w, "nextButton")->click();
  EXPECT_EQ(w.Page(), 2);
  EXPECT_EQ(Child<QTableView>(w, "previewGrid")->model()->rowCount(), 0);
}

// A FIFO (or a device) chosen as the CSV file is refused before a byte is
// read: opening it would wait for a writer that never comes, and the
// program would hang. The preview and the import say the file cannot be
// read, and nothing is imported.
TEST_F(ImportWizardTest, AFileThatIsNotARegularFileIsRefusedWithoutWaiting) {
  // The pipe lives in the test's temporary directory and is made with mode 0600.
  const std::string fifo = path("pipe.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The table's records are taken before anything runs, to show that the refused import changed
  // nothing.
  const std::vector<std::string> before = DbfRecords(path("article.dbf"));
  TCsvImportWizard& w = Open();
  Child<QLineEdit>(w, "csvFileEdit")->setText(QString::fromStdString(fifo));
  {
    // Each click runs inside its own FifoRescue scope on the pipe, and the test stops at once if
    // Finish returns true.
    FifoRescue rescue({fifo});
    Child<QPushButton>(w, "nextButton")->click();
    ASSERT_FALSE(rescue.Finish());
  }
  ASSERT_EQ(w.Page(), 2);
  EXPECT_EQ(Child<QTableView>(w, "previewGrid")->model()->rowCount(), 0);
  {
    FifoRescue rescue({fifo});
    Child<QPushButton>(w, "importButton")->click();
    ASSERT_FALSE(rescue.Finish());
  }
  // The expected refusal is the unreadable-file text formatted with the pipe's path; the preview
  // and the import each show it, hence two equal messages.
  const std::string refused = FormatText(GetExtraText(TExtraText::kFileUnreadable), {fifo});
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[0].text, refused);
  EXPECT_EQ(messages()[1].text, refused);
  // The wizard stays open after the refused import.
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(DbfRecords(path("article.dbf")), before);
}

TEST_F(ImportWizardTest, PreviewConvertsUtf8) {
  // The first cell must hold the bytes that follow the three leading ones, and the two UTF-8 texts
  // must reach the cells unchanged.
  zl::test::WriteFile(path("u.csv"), "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9,\xE2\x82\xAC\n");
  TCsvImportWizard& w = Open();
  Child<QLineEdit>(w, "csvFileEdit")->setText(QString::fromStdString(path("u.csv")));
  Child<QPushButton>(w, "nextButton")->click();
  // One line, so one row numbered 1 with two cells.
  EXPECT_EQ(PreviewRows(),
            (std::vector<std::vector<std::string>>{{"1", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}}));
}

// Going back and forth keeps the separator, header lines and field choices, and Settings reports
// them.
TEST_F(ImportWizardTest, PreviousAndNextKeepTheSettings) {
  zl::test::WriteFile(path("k.csv"), "h\nh\na;b\n");
  TCsvImportWizard& w = Open();
  Child<QLineEdit>(w, "csvFileEdit")->setText(QString::fromStdString(path("k.csv")));
  Child<QComboBox>(w, "separatorCombo")->setCurrentIndex(1);
  Child<QComboBox>(w, "headerLinesCombo")->setCurrentIndex(2);
  Child<QPushButton>(w, "nextButton")->click();
  Child<QComboBox>(w, "barcodeFieldCombo")->setCurrentIndex(4);
  Child<QComboBox>(w, "text1FieldCombo")->setCurrentIndex(9);
  Child<QComboBox>(w, "text2FieldCombo")->setCurrentIndex(10);
  Child<QComboBox>(w, "quantityFieldCombo")->setCurrentIndex(1);
  Child<QPushButton>(w, "previousButton")->click();
  EXPECT_EQ(Child<QComboBox>(w, "separatorCombo")->currentIndex(), 1);
  EXPECT_EQ(Child<QComboBox>(w, "headerLinesCombo")->currentIndex(), 2);
  Child<QPushButton>(w, "nextButton")->click();
  EXPECT_EQ(PreviewRows(), (std::vector<std::vector<std::string>>{{"3", "a", "b"}}));
  // Settings returns field numbers as combo index plus one: barcode index 4 gives 5, text 1 index
  // 9 gives 10, quantity index 1 gives 2, while text 2 at index 10, the "no field" item, gives 0.
  const TImportSettings settings = w.Settings();
  EXPECT_EQ(settings.FileName, path("k.csv"));
  EXPECT_EQ(settings.Separator, ';');
  EXPECT_EQ(settings.HeaderLines, 2);
  EXPECT_EQ(settings.Fields.Barcode, 5);
  EXPECT_EQ(settings.Fields.Text1, 10);
  EXPECT_EQ(settings.Fields.Text2, 0);
  EXPECT_EQ(settings.Fields.Quantity, 2);
}

// The open dialog has French texts, asks for an existing file, lists .csv names in either case but
// not .txt, and writes the chosen path into the file name field.
TEST_F(ImportWizardTest, OpenDialogListsCsvFilesOfEitherCase) {
  zl::test::WriteFile(path("a.csv"), "1\n");
  zl::test::WriteFile(path("B.CSV"), "1\n");
  zl::test::WriteFile(path("c.txt"), "1\n");
  TCsvImportWizard& w = Open();
  // The dialog is a child of the main window named "openDialog", so its settings can be checked
  // before it is shown.
  QFileDialog& dialog = *Child<QFileDialog>(window(), "openDialog");
  std::vector<std::string> listed;
  // Queued before the click, so it runs from the event loop the click enters while the dialog is
  // open, and must end that loop by accepting or rejecting.
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Sélectionnez le fichier csv");
    EXPECT_EQ(dialog.defaultSuffix().toStdString(), "csv");
    EXPECT_EQ(dialog.nameFilters(), QStringList{"fichier csv (*.csv)"});
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    // Pointed at the test directory, which holds the three files written above.
    dialog.setDirectory(QString::fromStdString(dir().string()));
    // Without the dialog's own file system model the folder cannot be listed; rejecting still ends
    // the dialog so the click returns.
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (model == nullptr) {
      ADD_FAILURE() << "no file system model";
      dialog.reject();
      return;
    }
    const QModelIndex folder = model->index(QString::fromStdString(dir().string()));
    // The model lists the folder in the background, then filters it.
    auto list = [&] {
      listed.clear();
      for (int row = 0; row < model->rowCount(folder); ++row) {
        listed.push_back(model->fileName(model->index(row, 0, folder)).toStdString());
      }
      std::sort(listed.begin(), listed.end());
      // Sorted by byte value, the upper-case "B.CSV" comes before "a.csv"; "c.txt" must be left
      // out by the filter.
      return listed == std::vector<std::string>{"B.CSV", "a.csv"};
    };
    QElapsedTimer waited;
    waited.start();
    // Polls for up to 5000 ms, handling events in slices of 20 ms, until both names are listed.
    while (!list() && waited.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Typed as a user would (the name field has the focus).
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText("B.CSV");
    // Accepting with "B.CSV" typed must put the full path of that file into csvFileEdit.
    static_cast<QDialog&>(dialog).accept();
  });
  Child<QPushButton>(w, "browseButton")->click();
  EXPECT_EQ(listed, (std::vector<std::string>{"B.CSV", "a.csv"}));
  EXPECT_EQ(Child<QLineEdit>(w, "csvFileEdit")->text().toStdString(), path("B.CSV"));

  // Cancelled: the name stays.
  QTimer::singleShot(0, [&] { dialog.reject(); });
  // The dialog is rejected at once, and the earlier path must remain.
  Child<QPushButton>(w, "browseButton")->click();
  EXPECT_EQ(Child<QLineEdit>(w, "csvFileEdit")->text().toStdString(), path("B.CSV"));
}

}  // namespace
}  // namespace zl::app::test
