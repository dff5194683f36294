// The main window's life on a temporary data directory: the data directory,
// the table and its grid, the first activation, the language dialog and a
// failing first show.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "app_test_support.h"
#include "data_grid.h"
#include "dataset/table_component.h"

namespace zl::app::test {
namespace {

namespace fs = std::filesystem;

// The fields of a table as python3-dbfread reads them.
std::string DbfreadFields(const std::string& table) {
  // Runs python3 with the dbfread module on the table and prints each field as
  // name:type:length:decimals, joined by commas; stderr is merged in so that a failure shows in
  // the output.
  const std::string command =
      "/usr/bin/python3 -c \"import sys, dbfread; t = dbfread.DBF(sys.argv[1]); "
      "print(','.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) "
      "for f in t.fields))\" " +
      table + " 2>&1";
  std::string output;
  // A failed popen is recorded as a failure and gives an empty string, which no expected field
  // list matches.
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // A nonzero exit from the script is a failure, with its output attached.
  EXPECT_EQ(pclose(pipe), 0) << output;
  return output;
}

using MainWindowTest = AppTest;

// The data directory is the program's own only when it already holds article.dbf in either case;
// otherwise it is the user data directory, and each start is checked for where the table and
// parameter file end up.
TEST_F(MainWindowTest, DataStayBesideTheProgramOnlyWhereItHoldsTheTable) {
  struct Case {
    const char* name;
    const char* table;  // file made in the program's directory first, "" none
    bool beside_program;
  };
  // An empty program directory and one with only the index both go to the user directory.
  const Case cases[] = {
      {"empty, writable program directory", "", false},
      {"an installation with its table", "article.dbf", true},
      {"its table in upper case", "ARTICLE.DBF", true},
      {"only the index", "article.mdx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = Fresh(std::string("p ") + c.name);
    // Each case has its own user directory, so one case's files cannot satisfy the next.
    const std::string user = path(std::string("u ") + c.name) + "/Zebrolith/";
    AppState().UserDataDirectory = user;
    const std::string table = c.table;
    // Only the index file is written, empty, for the case that must not count as an installation.
    if (table == "article.mdx") zl::test::WriteFile(program + table, "");
    if (table.ends_with(".dbf") || table.ends_with(".DBF")) {
      WriteArticles(program + table, {{1, "111", "", ""}});
    }
    Start();
    // The expected data directory follows the case, and the table is opened there.
    const std::string data = c.beside_program ? program : user;
    EXPECT_EQ(AppState().DataDir, data);
    EXPECT_EQ(window().ArticleTable().DbfFileName(), DataFile(data, "article.dbf"));
    Quit();
    // The parameter file is written where the table is, and nothing of the
    // user's data is left beside a program that did not hold them.
    EXPECT_TRUE(fs::exists(data + "ZEBROLITH.PAR"));
    EXPECT_EQ(fs::exists(program + "ZEBROLITH.PAR"), c.beside_program);
    // When the user directory is used, the table is made there.
    EXPECT_EQ(fs::exists(user + "article.dbf"), !c.beside_program);
  }

  // The platform's user data directory, made when missing.
  AppState().UserDataDirectory.clear();
  // With no user directory set, DataDirectory goes to XDG_DATA_HOME and appends "Zebrolith/".
  AppState().ProgramDirectory = path("bin");
  fs::create_directories(path("bin"));
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(path("xdg")));
  const std::string user_dir = DataDirectory();
  // The variable is removed right after the call, so later starts do not see it.
  qunsetenv("XDG_DATA_HOME");
  EXPECT_EQ(user_dir, path("xdg") + "/Zebrolith/");
  EXPECT_TRUE(fs::is_directory(path("xdg/Zebrolith")));
}

// An existing ARTICLE.DBF is opened as it is, and no lower-case table or index is made beside it.
TEST_F(MainWindowTest, AnUpperCaseTableIsTheOneOpened) {
  WriteArticles(path("ARTICLE.DBF"), {{1, "111", "", ""}});
  Start();
  EXPECT_EQ(window().ArticleTable().DbfFileName(), path("ARTICLE.DBF"));
  EXPECT_EQ(Column(*Child<TDBGrid>(window(), "recordGrid"), 1), std::vector<std::string>{"111"});
  EXPECT_FALSE(fs::exists(path("article.dbf")));
  EXPECT_FALSE(fs::exists(path("article.mdx")));
}

// On an empty directory the table and its index are made, with the field layout checked through an
// outside reader, no rows and no message.
TEST_F(MainWindowTest, EmptyDirectoryGetsTheTableAndItsIndex) {
  Start();
  EXPECT_TRUE(fs::exists(path("article.dbf")));
  EXPECT_TRUE(fs::exists(path("article.mdx")));
  // NUM numeric 5, CB character 20, LIB1 and LIB2 character 100, QUANTITE numeric 3, TOPP
  // character 2.
  EXPECT_EQ(DbfreadFields(path("article.dbf")),
            "NUM:N:5:0,CB:C:20:0,LIB1:C:100:0,LIB2:C:100:0,QUANTITE:N:3:0,TOPP:C:2:0\n");
  EXPECT_EQ(Child<TDBGrid>(window(), "recordGrid")->model()->rowCount(), 0);
  EXPECT_TRUE(messages().empty());
  // The report project is looked for in the data directory.
  EXPECT_EQ(window().ReportProjectFileName(), path("docimp.rav"));
}

// Records are listed by number, not by barcode: numbers 1, 2, 3 hold codes 333, 222, 111 and show
// in that order.
TEST_F(MainWindowTest, GridShowsTheRecordsByNumber) {
  WriteArticles(path("article.dbf"), {{1, "333", "", ""}, {2, "222", "", ""}, {3, "111", "", ""}});
  Start();
  TDBGrid& grid = *Child<TDBGrid>(window(), "recordGrid");
  QHeaderView& header = *grid.horizontalHeader();
  std::vector<std::string> titles;
  for (int c = 1; c < 6; ++c) {
    titles.push_back(grid.model()->headerData(c, Qt::Horizontal).toString().toStdString());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Code Barre", "Texte 1", "Texte 2", "Qtite", "Top"}));
  // Column 0 holds the record number and is hidden; columns 1 to 5 have the titles above.
  EXPECT_TRUE(grid.isColumnHidden(0));
  EXPECT_EQ(header.sectionSize(1), 144);
  EXPECT_EQ(header.sectionSize(2), 188);
  EXPECT_EQ(header.sectionSize(3), 182);
  EXPECT_EQ(header.sectionSize(5), 47);
  // Model column 3 carries a bold font for the second text field.
  const QFont lib2 = grid.model()->index(0, 3).data(Qt::FontRole).value<QFont>();
  EXPECT_TRUE(lib2.bold());
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"333", "222", "111"}));

  // At 800 x 600 every column shows whole.
  EXPECT_EQ(window().size(), QSize(800, 600));
  // At the window's 800 by 600 size, each visible column ends inside the viewport.
  for (int c = 1; c < 6; ++c) {
    EXPECT_LE(grid.columnViewportPosition(c) + grid.columnWidth(c), grid.viewport()->width()) << c;
  }

  // The selected row and the list query's cursor go together.
  EXPECT_EQ(grid.currentIndex().row(), 0);
  // Selecting a grid row moves the list query to that record, and moving the query moves the
  // selected row.
  grid.setCurrentIndex(grid.model()->index(2, 1));
  EXPECT_EQ(window().ListQuery().FieldByName("num").AsInteger(), 3);
  window().ListQuery().Prior();
  Settle();
  EXPECT_EQ(grid.currentIndex().row(), 1);
  window().ListQuery().First();
  Settle();
  EXPECT_EQ(grid.currentIndex().row(), 0);
  EXPECT_EQ(window().ListQuery().FieldByName("num").AsInteger(), 1);
}

TEST_F(MainWindowTest, GridReachesEveryRowAndKeepsTheCursor) {
  std::vector<TArticle> rows;
  for (int i = 1; i <= 600; ++i) rows.push_back({i, std::to_string(100000 + i), "", ""});
  WriteArticles(path("article.dbf"), rows);
  Start();
  TDBGrid& grid = *Child<TDBGrid>(window(), "recordGrid");
  zl::data::TDataSet& table = window().ListQuery();
  // The whole list is counted at once; reading a row for display leaves
  // the cursor where it stood.
  EXPECT_EQ(grid.model()->rowCount(), 600);
  // From the first record, MoveBy(9) selects row 9, record 10.
  table.MoveBy(9);
  Settle();
  EXPECT_EQ(grid.currentIndex().row(), 9);
  // Reading rows 599 and 300 for display leaves the query on record 10.
  EXPECT_EQ(grid.model()->index(599, 1).data().toString(), "100600");
  EXPECT_EQ(grid.model()->index(300, 1).data().toString(), "100301");
  EXPECT_EQ(table.FieldByName("num").AsInteger(), 10);

  // ctrl+End reaches the last record in one step, ctrl+Home the first.
  QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
  // One ctrl+End goes to row 599, record 600; ctrl+Home goes back to row 0, record 1.
  Settle();
  EXPECT_EQ(grid.currentIndex().row(), 599);
  EXPECT_EQ(table.FieldByName("num").AsInteger(), 600);
  QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(grid.currentIndex().row(), 0);
  EXPECT_EQ(table.FieldByName("num").AsInteger(), 1);
  // The scroll bar spans every row: at its end the last row shows.
  grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  // Scrolling to the end shows row 599 without moving the cursor, which stays on record 1.
  Settle();
  EXPECT_TRUE(grid.viewport()->rect().intersects(grid.visualRect(grid.model()->index(599, 1))));
  EXPECT_EQ(table.FieldByName("num").AsInteger(), 1);
  table.Last();
  Settle();
  EXPECT_EQ(grid.currentIndex().row(), 599);

  // An edit of the active row shows at once; a posted one stays (the flag
  // "O" shows as "X").
  table.Edit();
  table.FieldByName("topp").SetAsString("O");
  table.UpdateRecord();
  EXPECT_EQ(grid.model()->index(599, 5).data().toString(), "X");
  table.Post();
  Settle();
  EXPECT_EQ(grid.model()->index(599, 5).data().toString(), "X");
  table.Delete();
  Settle();
  // Deleting the last of 600 records leaves 599 rows with the selection on the new last row, 598.
  EXPECT_EQ(grid.model()->rowCount(), 599);
  EXPECT_EQ(grid.currentIndex().row(), 598);

  // The cell hook turns field texts into cell texts.
  grid.DataSource().CellText = [](int data_col, const TDBGridColumn&, const std::string& text) {
    // A hook that throws for data column 5 leaves that cell empty, while other cells show the
    // hook's text.
    if (data_col == 5) throw std::runtime_error("no");
    return "<" + text + ">";
  };
  EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "<100001>");
  EXPECT_EQ(grid.model()->index(0, 5).data().toString(), "");
}

// On first start the language dialog is shown once, English is applied, and ZEBROLITH.PAR is only
// written at quit.
TEST_F(MainWindowTest, FirstStartAsksTheLanguageOnceAndKeepsIt) {
  dialog_answer_ = "englishRadio";
  Start();
  EXPECT_EQ(dialogs_shown_, 1);
  EXPECT_EQ(AppState().Settings.Language, kEnglish);
  EXPECT_TRUE(Child<QRadioButton>(window(), "englishRadio")->isChecked());
  EXPECT_EQ(Child<QPushButton>(window(), "addButton")->text(), "Add");
  EXPECT_FALSE(fs::exists(path("ZEBROLITH.PAR")));
  Child<QToolButton>(window(), "quitButton")->click();
  Settle();
  EXPECT_FALSE(window().isVisible());
  // The 116-byte file is zero except the leading signature, the language byte at offset 4 and the
  // printer name from offset 12.
  std::string expected(116, '\0');
  expected.replace(0, 4, "\x03ZLT");
  expected[4] = 2;  // English
  // No printer queue: the PDF printer was selected, under its own name.
  expected.replace(12, 9, "\x08PDF file");
  EXPECT_EQ(Bytes("ZEBROLITH.PAR"), expected);

  // After a restart the stored English is used and the dialog is not shown again.
  Restart();
  EXPECT_EQ(dialogs_shown_, 1);
  EXPECT_TRUE(Child<QRadioButton>(window(), "englishRadio")->isChecked());
  EXPECT_EQ(Child<QPushButton>(window(), "addButton")->text(), "Add");
}

// The dialog starts on French and stores its choice whether closed by OK, Escape or close().
TEST_F(MainWindowTest, LanguageDialogStoresItsChoiceHoweverClosed) {
  Create();
  TLanguageDialog& dialog = *forms().LanguageDialog;
  EXPECT_EQ(dialog.windowTitle(), "Langue / Language selection");
  EXPECT_TRUE(Child<QRadioButton>(dialog, "frenchRadio")->isChecked());
  const std::pair<QRadioButton*, std::function<void()>> closings[] = {
      {Child<QRadioButton>(dialog, "portugueseRadio"),
       [&] { Child<QPushButton>(dialog, "okButton")->click(); }},
      {Child<QRadioButton>(dialog, "spanishRadio"),
       [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }},
      {Child<QRadioButton>(dialog, "englishRadio"), [&] { dialog.close(); }},
  };
  for (const auto& [radio, close] : closings) {
    dialog.show();
    radio->setChecked(true);
    close();
    EXPECT_FALSE(dialog.isVisible());
    // After each closing the stored language equals the dialog's selection; the last one, English,
    // remains.
    EXPECT_EQ(AppState().Settings.Language, dialog.SelectedLanguage());
  }
  EXPECT_EQ(AppState().Settings.Language, kEnglish);
}

// The first activation's work runs once: later activations neither show the dialog again nor reset
// a radio that was not applied.
TEST_F(MainWindowTest, ActivationWorkRunsOnce) {
  Start();
  EXPECT_FALSE(AppState().FirstActivation);
  EXPECT_EQ(dialogs_shown_, 1);
  // A choice not applied yet survives further activations.
  Child<QRadioButton>(window(), "spanishRadio")->setChecked(true);
  window().activateWindow();
  (void)QTest::qWaitForWindowActive(&window(), 200);
  // FormActivate is called twice directly, besides the real activation, to check that neither call
  // runs the work again.
  window().FormActivate();
  window().FormActivate();
  Settle();
  EXPECT_EQ(dialogs_shown_, 1);
  EXPECT_TRUE(Child<QRadioButton>(window(), "spanishRadio")->isChecked());
}

// Closing a window that was created but never started leaves the parameter file as it was, here
// with language byte 3.
TEST_F(MainWindowTest, CloseBeforeTheActivationWorkLeavesTheFile) {
  std::string file(116, '\0');
  file.replace(0, 4, "\x03ZLT");
  file[4] = 3;
  zl::test::WriteFile(path("ZEBROLITH.PAR"), file);
  Create();
  // Create without Start means the activation work has not run before FormClose.
  window().FormClose();
  EXPECT_EQ(Bytes("ZEBROLITH.PAR"), file);
}

// A 600-byte table of 'x' gives one message with "210" and caption "Zebrolith"; the window stays
// with an empty grid and the activation work counted as done.
TEST_F(MainWindowTest, DamagedTableShowsOneMessageAndTheWindowStays) {
  zl::test::WriteFile(path("article.dbf"), std::string(600, 'x'));
  Start();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].text.find("210"), std::string::npos) << messages()[0].text;
  EXPECT_EQ(messages()[0].caption, "Zebrolith");
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(Child<TDBGrid>(window(), "recordGrid")->model()->rowCount(), 0);
  EXPECT_FALSE(AppState().FirstActivation);
  // Quitting adds no second message.
  Quit();
  EXPECT_EQ(messages().size(), 1u);
}

// An exception leaving a grid handler is shown as a message with its text, while Abort shows
// nothing.
TEST_F(MainWindowTest, AnExceptionLeavingAHandlerIsShown) {
  Start();
  Child<TDBGrid>(window(), "recordGrid")->OnTitleClick = [](int) {
    throw zl::data::EDatabaseError("title click failed");
  };
  // The header's click signal is emitted directly, so the handler runs without a mouse event.
  emit Child<TDBGrid>(window(), "recordGrid")->horizontalHeader()->sectionClicked(2);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, "title click failed");
  Child<TDBGrid>(window(), "recordGrid")->OnTitleClick = [](int) { zl::data::Abort(); };
  emit Child<TDBGrid>(window(), "recordGrid")->horizontalHeader()->sectionClicked(2);
  // The message count stays 1 after the Abort.
  EXPECT_EQ(messages().size(), 1u);
}

// After start every button, tool button and menu action is enabled, the "any flag" choice is
// selected and the criteria fields have their lengths.
TEST_F(MainWindowTest, EveryCommandIsEnabled) {
  Start();
  TMainWindow& w = window();
  for (QWidget* control : std::initializer_list<QWidget*>{
           Child<QPushButton>(w, "eraseAllButton"), Child<QToolButton>(w, "restoreButton"),
           Child<QToolButton>(w, "backupButton"), Child<QToolButton>(w, "aboutButton"),
           Child<QToolButton>(w, "helpButton"), Child<QPushButton>(w, "addButton"),
           Child<QPushButton>(w, "viewEditButton"), Child<QPushButton>(w, "deleteButton"),
           Child<QToolButton>(w, "refreshButton"), Child<QPushButton>(w, "importButton"),
           Child<QPushButton>(w, "printButton")}) {
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  }
  for (QAction* item :
       {Child<QAction>(w, "addMenuItem"), Child<QAction>(w, "viewEditMenuItem"),
        Child<QAction>(w, "deleteMenuItem"), Child<QAction>(w, "toggleFlagMenuItem")}) {
    EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
  }
  EXPECT_TRUE(Child<QToolButton>(w, "quitButton")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(w, "applyLanguageButton")->isEnabled());
  EXPECT_TRUE(Child<QRadioButton>(w, "anyFlagRadio")->isChecked());
  // Barcode criteria take up to 13 characters, second text criteria up to 100.
  EXPECT_EQ(Child<QLineEdit>(w, "barcodeCriterion")->maxLength(), 13);
  EXPECT_EQ(Child<QLineEdit>(w, "text2Criterion")->maxLength(), 100);
  // With no printer queue the combo has one item: its text is French, "Fichier PDF", while its
  // data keeps the name "PDF file".
  EXPECT_EQ(Child<QComboBox>(w, "printerCombo")->count(), 1);
  EXPECT_EQ(Child<QComboBox>(w, "printerCombo")->itemText(0), "Fichier PDF");
  EXPECT_EQ(Child<QComboBox>(w, "printerCombo")->itemData(0), "PDF file");
}

}  // namespace
}  // namespace zl::app::test
