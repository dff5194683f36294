// The commands on the records through the window's buttons and menu: add,
// view and modify, delete, change the top flag, the row current after them,
// and what they do on an empty list and when a statement fails.
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "app_test_support.h"
#include "csv_import_wizard.h"
#include "platform/os/file.h"
#include "platform/os/testing.h"
#include "process_support.h"
#include "records_support.h"

namespace zl::app::test {
namespace {

using zl::os::MessageAnswer;

using RecordsCommandsTest = RecordsTest;

TEST_F(RecordsCommandsTest, AddingNumbersRecordsFromOne) {
  Start();
  TMainWindow& w = window();
  for (const char* cb : {"111", "222", "333"}) {
    WhenShown(editor(), [&] {
      EXPECT_EQ(editor().Mode, TEditorMode::kCreate);
      EXPECT_TRUE(Child<QLineEdit>(editor(), "barcodeEdit")->text().isEmpty());
      EXPECT_EQ(Child<QComboBox>(editor(), "quantityCombo")->currentText(), "1");
      EXPECT_EQ(Child<QComboBox>(editor(), "flagCombo")->currentText(), "X");
      QTest::keyClicks(Child<QLineEdit>(editor(), "barcodeEdit"), cb);
      QTest::keyClicks(Child<QLineEdit>(editor(), "text1Edit"), QString("t1 ") + cb);
      // Enter is the OK button's.
      QTest::keyClick(Child<QLineEdit>(editor(), "text2Edit"), Qt::Key_Return);
    });
    Child<QPushButton>(w, "addButton")->click();
    Settle();
    EXPECT_EQ(editor().Result, "OK");
  }
  EXPECT_EQ(Stored(), (std::vector<TStoredArticle>{{1, "111", "t1 111", "", 1, "O"},
                                                   {2, "222", "t1 222", "", 1, "O"},
                                                   {3, "333", "t1 333", "", 1, "O"}}));
  // The list was queried again after each addition.
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 1),
            (std::vector<std::string>{"111", "222", "333"}));
  // The menu item runs the same command; a cancelled addition adds nothing.
  Answer(MessageAnswer::kYes);
  WhenShown(editor(), [&] { Child<QPushButton>(editor(), "backButton")->click(); });
  Child<QAction>(w, "addMenuItem")->trigger();
  EXPECT_EQ(editor().Result, "");
  EXPECT_EQ(Stored().size(), 3u);
  EXPECT_TRUE(std::all_of(messages().begin(), messages().end(),
                          [](const auto& m) { return m.caption == GetText(kTextConfirmCaption); }));
}

TEST_F(RecordsCommandsTest, ModifyChangesTheSelectedRecordOnly) {
  WriteStoredArticles(
      path("article.dbf"),
      {{1, "111", "a", "b", 1, "N"}, {2, "222", "c", "d", 2, "O"}, {3, "333", "e", "f", 3, "N"}});
  Start();
  TMainWindow& w = window();
  const std::vector<std::string> before = DbfRecords(path("article.dbf"));
  SelectRow(1);
  WhenShown(editor(), [&] {
    EXPECT_EQ(editor().Mode, TEditorMode::kModify);
    EXPECT_EQ(editor().Num, 2);
    EXPECT_EQ(Child<QLineEdit>(editor(), "barcodeEdit")->text(), "222");
    EXPECT_EQ(Child<QLineEdit>(editor(), "text1Edit")->text(), "c");
    EXPECT_EQ(Child<QLineEdit>(editor(), "text2Edit")->text(), "d");
    EXPECT_EQ(Child<QComboBox>(editor(), "quantityCombo")->currentText(), "2");
    EXPECT_EQ(Child<QComboBox>(editor(), "flagCombo")->currentIndex(), 0);
    Child<QLineEdit>(editor(), "text1Edit")->setText("changed");
    Child<QComboBox>(editor(), "quantityCombo")->setEditText("7");
    Child<QComboBox>(editor(), "flagCombo")->setCurrentIndex(1);
    Child<QPushButton>(editor(), "okButton")->click();
  });
  Child<QPushButton>(w, "viewEditButton")->click();
  const std::vector<std::string> after = DbfRecords(path("article.dbf"));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[2], before[2]);
  EXPECT_EQ(Stored()[1], (TStoredArticle{2, "222", "changed", "d", 7, "N"}));
  // The grid's row shows it without a new query: the cursor stayed there.
  Settle();
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 2),
            (std::vector<std::string>{"a", "changed", "e"}));
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 5), (std::vector<std::string>{" ", " ", " "}));
  EXPECT_EQ(w.ListQuery().FieldByName("num").AsInteger(), 2);
  EXPECT_EQ(Child<TDBGrid>(w, "recordGrid")->currentIndex().row(), 1);

  // A double click opens the same record.
  WhenShown(editor(), [&] {
    EXPECT_EQ(Child<QLineEdit>(editor(), "text1Edit")->text(), "changed");
    Child<QPushButton>(editor(), "okButton")->click();
  });
  emit Child<TDBGrid>(w, "recordGrid")
      ->doubleClicked(Child<TDBGrid>(w, "recordGrid")->currentIndex());
  EXPECT_EQ(Stored()[1], (TStoredArticle{2, "222", "changed", "d", 7, "N"}));
}

TEST_F(RecordsCommandsTest, DeleteAsksAndOnlyYesDeletes) {
  WriteStoredArticles(
      path("article.dbf"),
      {{1, "111", "a", "", 1, "N"}, {2, "222", "b", "", 1, "N"}, {3, "333", "c", "", 1, "N"}});
  Start();
  TMainWindow& w = window();
  SelectRow(1);
  Child<QPushButton>(w, "deleteButton")->click();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, GetText(kTextDeleteQuestion));
  EXPECT_EQ(messages()[0].caption, GetText(kTextConfirmCaption));
  EXPECT_EQ(messages()[0].buttons, zl::os::MessageButtons::kYesNo);
  EXPECT_EQ(Stored().size(), 3u);

  Answer(MessageAnswer::kYes);
  Child<QAction>(w, "deleteMenuItem")->trigger();
  Settle();
  EXPECT_EQ(Stored(), (std::vector<TStoredArticle>{{1, "111", "a", "", 1, "N"},
                                                   {3, "333", "c", "", 1, "N"}}));
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 1), (std::vector<std::string>{"111", "333"}));

  // Deleting the last rows leaves an empty list whose cells draw empty.
  Child<QPushButton>(w, "deleteButton")->click();
  Settle();
  Child<QPushButton>(w, "deleteButton")->click();
  Settle();
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(Child<TDBGrid>(w, "recordGrid")->model()->rowCount(), 0);
  EXPECT_EQ(w.ListCellText(1, Child<TDBGrid>(w, "recordGrid")->DataSource().Columns()[1], "stale"),
            "");
  EXPECT_EQ(w.ListCellText(5, Child<TDBGrid>(w, "recordGrid")->DataSource().Columns()[5], "O"), "");
  // Commands on the empty list do nothing.
  const std::size_t shown = messages().size();
  for (QAction* action :
       {Child<QAction>(w, "viewEditRecordAction"), Child<QAction>(w, "deleteRecordAction"),
        Child<QAction>(w, "toggleFlagAction")}) {
    action->trigger();
  }
  Settle();
  EXPECT_EQ(messages().size(), shown);
  EXPECT_FALSE(editor().isVisible());
}

// Every deletion of a session reaches the file, however many came before
// it: the grid's own row goes first, then the statement deletes the record.
TEST_F(RecordsCommandsTest, EveryDeletionOfASessionReachesTheFile) {
  std::vector<TStoredArticle> rows;
  for (int n = 1; n <= 8; ++n) rows.push_back({n, std::to_string(100 + n), "t", "", 1, "N"});
  WriteStoredArticles(path("article.dbf"), rows);
  Start();
  TMainWindow& w = window();
  Answer(MessageAnswer::kYes);
  // Rows from the top, the middle and the end of the list, in turn.
  for (const int row : {0, 3, 5, 1, 0, 2}) {
    SelectRow(row);
    const int num = w.ListQuery().FieldByName("num").AsInteger();
    Child<QPushButton>(w, "deleteButton")->click();
    Settle();
    rows.erase(std::find_if(rows.begin(), rows.end(),
                            [num](const TStoredArticle& r) { return r.Num == num; }));
    ASSERT_EQ(Stored(), rows) << "deleting record " << num;
    ASSERT_EQ(Child<TDBGrid>(w, "recordGrid")->model()->rowCount(), static_cast<int>(rows.size()));
  }
  // The six questions, and nothing else.
  EXPECT_EQ(messages().size(), 6u);
}

// After a deletion the row that followed the deleted one is current (the
// one before it when it was the last), under every sort order and with
// criteria in force: two deletions in a row remove two neighbouring rows of
// the list, never the first one.
TEST_F(RecordsCommandsTest, ADeletionLeavesTheFollowingRowCurrent) {
  const std::vector<TStoredArticle> rows = {{1, "D", "e", "b", 4, "N"}, {2, "A", "c", "f", 2, "O"},
                                            {3, "F", "a", "d", 6, "N"}, {4, "C", "g", "a", 1, "O"},
                                            {5, "G", "b", "g", 5, "N"}, {6, "B", "f", "c", 3, "O"},
                                            {7, "E", "d", "e", 7, "O"}};
  struct TCase {
    const char* name;
    // Column titles clicked in turn.
    std::vector<QString> titles;
    // Only the flagged records are listed.
    bool flagged = false;
  };
  const TCase cases[] = {
      {"record number", {}},
      {"barcode", {"Code Barre"}},
      {"barcode descending", {"Code Barre", "Code Barre"}},
      {"text 1", {"Texte 1"}},
      {"text 2 descending", {"Texte 2", "Texte 2"}},
      {"quantity", {"Qtite"}},
      {"top flag", {"Top"}},
      {"top flag descending", {"Top", "Top"}},
      {"criteria", {"Texte 1"}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Fresh(std::string("d") + std::to_string(&c - cases));
    WriteStoredArticles(dir + "article.dbf", rows);
    Start();
    TMainWindow& w = window();
    TDBGrid& grid = *Child<TDBGrid>(w, "recordGrid");
    if (c.flagged) Child<QRadioButton>(w, "flaggedRadio")->setChecked(true);
    Child<QToolButton>(w, "refreshButton")->click();
    Settle();
    for (const QString& title : c.titles) {
      for (int column = 0; column < grid.model()->columnCount(); ++column) {
        if (grid.model()->headerData(column, Qt::Horizontal).toString() == title) {
          emit grid.horizontalHeader()->sectionClicked(column);
        }
      }
      Settle();
    }
    std::vector<std::string> listed = Column(grid, 1);
    ASSERT_GE(listed.size(), 4u);
    Answer(MessageAnswer::kYes);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_Up);
    QTest::keyClick(&grid, Qt::Key_Up);
    Settle();
    const std::size_t chosen = listed.size() - 3;
    ASSERT_EQ(w.ListQuery().FieldByName("cb").AsString(), listed[chosen]);
    std::vector<TStoredArticle> expected = rows;
    for (int deletion = 0; deletion < 2; ++deletion) {
      Child<QPushButton>(w, "deleteButton")->click();
      Settle();
      std::erase_if(expected, [&](const TStoredArticle& r) { return r.Cb == listed[chosen]; });
      listed.erase(listed.begin() + static_cast<std::ptrdiff_t>(chosen));
      ASSERT_EQ(Column(grid, 1), listed);
      EXPECT_EQ(grid.currentIndex().row(), static_cast<int>(chosen));
      EXPECT_EQ(w.ListQuery().FieldByName("cb").AsString(), listed[chosen]);
    }
    EXPECT_EQ(ReadArticles(dir + "article.dbf"), expected);

    // The last row deleted: the new last row is current.
    Child<QPushButton>(w, "deleteButton")->click();
    Settle();
    listed.pop_back();
    ASSERT_EQ(Column(grid, 1), listed);
    EXPECT_EQ(grid.currentIndex().row(), static_cast<int>(listed.size()) - 1);
    EXPECT_EQ(w.ListQuery().FieldByName("cb").AsString(), listed.back());
    EXPECT_EQ(ReadArticles(dir + "article.dbf").size(), expected.size() - 1);
  }
}

// The refreshes that no deletion causes (the refresh button, a sort order,
// an addition, a criterion) list the records from the first row.
TEST_F(RecordsCommandsTest, OtherRefreshesStartAtTheFirstRow) {
  WriteStoredArticles(
      path("article.dbf"),
      {{1, "C", "x", "", 1, "N"}, {2, "A", "y", "", 1, "N"}, {3, "B", "x", "", 1, "N"}});
  Start();
  TMainWindow& w = window();
  TDBGrid& grid = *Child<TDBGrid>(w, "recordGrid");
  const std::pair<const char*, std::function<void()>> refreshes[] = {
      {"button", [&] { Child<QToolButton>(w, "refreshButton")->click(); }},
      {"sort", [&] { emit grid.horizontalHeader()->sectionClicked(1); }},
      {"addition",
       [&] {
         WhenShown(editor(), [&] {
           QTest::keyClicks(Child<QLineEdit>(editor(), "barcodeEdit"), "0");
           Child<QPushButton>(editor(), "okButton")->click();
         });
         Child<QPushButton>(w, "addButton")->click();
       }},
      {"criterion",
       [&] { QTest::keyClick(Child<QLineEdit>(w, "text1Criterion"), Qt::Key_Return); }},
  };
  for (const auto& refresh : refreshes) {
    SelectRow(2);
    ASSERT_EQ(w.ListQuery().RecNo(), 3) << refresh.first;
    refresh.second();
    Settle();
    EXPECT_EQ(w.ListQuery().RecNo(), 1) << refresh.first;
    EXPECT_EQ(grid.currentIndex().row(), 0) << refresh.first;
  }
  EXPECT_TRUE(messages().empty());
}

// The same while another copy adds a record before each deletion: the
// table grows through another process's handle, and the rows deleted are
// in turn one it added and one that was there before.
TEST_F(RecordsCommandsTest, EveryDeletionReachesTheFileWhileAnotherCopyAdds) {
  std::vector<TStoredArticle> rows;
  for (int n = 1; n <= 6; ++n) rows.push_back({n, std::to_string(100 + n), "t", "", 1, "N"});
  WriteStoredArticles(path("article.dbf"), rows);
  // The other copy: its own table handle, made before this process opens
  // the table, appends record `n` each time it is told.
  zl::test::Channel to_child, to_parent;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int status = 0;
    try {
      zl::dataset::TDbfTable table;
      SetUpArticleTable(table);
      table.SetName("tother");
      table.SetDbfFileName(path("article.dbf"));
      table.Open();
      for (char c = to_child.Receive(); c >= 'a' && c <= 'z'; c = to_child.Receive()) {
        table.Append();
        table.FieldByName("num").SetAsInteger(c - 'a' + 7);
        table.FieldByName("cb").SetAsString(std::string("9") + c);
        table.FieldByName("quantite").SetAsInteger(1);
        table.FieldByName("topp").SetAsString("N");
        table.Post();
        to_parent.Send('k');
      }
      table.Close();
    } catch (...) {
      status = 1;
    }
    _exit(status);
  }
  Start();
  TMainWindow& w = window();
  Answer(MessageAnswer::kYes);
  for (int step = 0; step < 6; ++step) {
    const char added = static_cast<char>('a' + step);
    to_child.Send(added);
    ASSERT_EQ(to_parent.Receive(), 'k');
    rows.push_back({step + 7, std::string("9") + added, "", "", 1, "N"});
    Child<QToolButton>(w, "refreshButton")->click();
    Settle();
    const std::string cb = step % 2 == 0 ? std::string("9") + added : std::to_string(101 + step);
    const std::vector<std::string> codes = Column(*Child<TDBGrid>(w, "recordGrid"), 1);
    const auto row = std::find(codes.begin(), codes.end(), cb);
    ASSERT_NE(row, codes.end()) << cb;
    SelectRow(static_cast<int>(row - codes.begin()));
    ASSERT_EQ(w.ListQuery().FieldByName("cb").AsString(), cb);
    Child<QPushButton>(w, "deleteButton")->click();
    Settle();
    rows.erase(std::find_if(rows.begin(), rows.end(),
                            [&cb](const TStoredArticle& r) { return r.Cb == cb; }));
    ASSERT_EQ(Stored(), rows) << "deleting " << cb;
  }
  to_child.Send('.');
  EXPECT_EQ(zl::test::WaitChild(pid), 0);
  EXPECT_EQ(messages().size(), 6u);
}

TEST_F(RecordsCommandsTest, TopFlagTogglesInTheTableAndTheRow) {
  WriteStoredArticles(
      path("article.dbf"),
      {{1, "111", "a", "", 1, "O"}, {2, "222", "b", "", 1, "Z"}, {3, "333", "c", "", 1, "N"}});
  Start();
  TMainWindow& w = window();
  SelectRow(0);
  const std::pair<std::string, std::string> steps[] = {{"N", " "}, {"O", "X"}};
  for (const auto& [stored, shown] : steps) {
    Child<QAction>(w, "toggleFlagMenuItem")->trigger();
    Settle();
    EXPECT_EQ(Stored()[0].Topp, stored);
    EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 5)[0], shown);
    // No new query: the cursor stays on the row.
    EXPECT_EQ(Child<TDBGrid>(w, "recordGrid")->currentIndex().row(), 0);
  }
  // A value other than "O" becomes "O".
  SelectRow(1);
  Child<QAction>(w, "toggleFlagAction")->trigger();
  Settle();
  EXPECT_EQ(Stored()[1].Topp, "O");
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 5), (std::vector<std::string>{"X", "X", " "}));
  EXPECT_TRUE(messages().empty());
}

// The article table with a num field `width` digits wide (the program's
// own is 5), holding records of these numbers.
void WriteTableWithNumberWidth(const std::string& file, int width,
                               const std::vector<int>& numbers) {
  zl::dataset::TDbfTable table;
  SetUpArticleTable(table);
  table.DbfFields().Clear();
  table.DbfFields().Add("num, N, " + std::to_string(width) + ", 0");
  for (const char* line : {"cb, C, 20, 0", "lib1, C, 100, 0", "lib2, C, 100, 0",
                           "quantite, N, 3, 0", "topp, C, 2, 0"}) {
    table.DbfFields().Add(line);
  }
  table.SetDbfFileName(file);
  table.Open();
  for (const int num : numbers) {
    table.Append();
    table.FieldByName("num").SetAsInteger(num);
    table.FieldByName("cb").SetAsString(std::to_string(num));
    table.FieldByName("topp").SetAsString("N");
    table.Post();
  }
  table.Close();
}

// The number field's bytes of each record of a table whose num is `width`
// digits wide.
std::vector<std::string> StoredNumbers(const std::string& file, int width) {
  std::vector<std::string> numbers;
  for (const std::string& record : DbfRecords(file)) {
    numbers.push_back(record.substr(1, static_cast<std::size_t>(width)));
  }
  return numbers;
}

// A record number wider than the table's num field is never written: the
// editor refuses the addition with its reason and stays open. The width is
// the table's own, not the program's.
TEST_F(RecordsCommandsTest, AdditionIsRefusedOnceTheNumbersAreUsedUp) {
  struct Case {
    int width;
    int highest_stored;
    // The bytes of the new record's number; empty when it is refused.
    std::string added;
  };
  const Case cases[] = {
      {5, 99999, ""},
      {5, 99998, "99999"},
      {6, 99999, "100000"},
      {3, 999, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    SCOPED_TRACE(c.highest_stored);
    const std::string dir =
        Fresh("w" + std::to_string(c.width) + "_" + std::to_string(c.highest_stored));
    WriteTableWithNumberWidth(dir + "article.dbf", c.width, {c.highest_stored});
    Start();
    Answer(MessageAnswer::kYes);
    WhenShown(editor(), [&] {
      QTest::keyClicks(Child<QLineEdit>(editor(), "barcodeEdit"), "222");
      Child<QPushButton>(editor(), "okButton")->click();
      // A refusal leaves the dialog open: it is left without saving.
      if (editor().isVisible()) Child<QPushButton>(editor(), "backButton")->click();
    });
    Child<QPushButton>(window(), "addButton")->click();
    Settle();
    const std::vector<std::string> numbers = StoredNumbers(dir + "article.dbf", c.width);
    if (c.added.empty()) {
      EXPECT_EQ(numbers.size(), 1u);
      EXPECT_EQ(editor().Result, "");
      ASSERT_FALSE(messages().empty());
      EXPECT_EQ(messages()[0].text, FormatText(GetExtraText(TExtraText::kRecordNumbersUsedUp),
                                               {std::to_string(c.highest_stored)}));
      EXPECT_EQ(messages()[0].caption, GetText(kTextNotPossibleCaption));
    } else {
      ASSERT_EQ(numbers.size(), 2u);
      EXPECT_EQ(numbers[1], c.added);
      EXPECT_EQ(editor().Result, "OK");
      EXPECT_TRUE(messages().empty());
    }
  }
}

// Records whose number reads 0 (stored as 0, or as stars by a number that
// did not fit): each is opened, changed, flagged and deleted through its own
// row, and the other such record stays as it was.
TEST_F(RecordsCommandsTest, RecordsNumberedZeroAreChangedThroughTheirOwnRow) {
  WriteStoredArticles(
      path("article.dbf"),
      {{1, "111", "a", "", 1, "N"}, {100000, "222", "b", "", 1, "N"}, {0, "333", "c", "", 1, "N"}});
  ASSERT_EQ(DbfRecords(path("article.dbf"))[1].substr(1, 5), "*****");
  Start();
  TMainWindow& w = window();
  auto select = [&](const std::string& cb) {
    const std::vector<std::string> codes = Column(*Child<TDBGrid>(w, "recordGrid"), 1);
    const auto at = std::find(codes.begin(), codes.end(), cb);
    ASSERT_NE(at, codes.end()) << cb;
    SelectRow(static_cast<int>(at - codes.begin()));
  };

  select("222");
  WhenShown(editor(), [&] {
    EXPECT_EQ(Child<QLineEdit>(editor(), "text1Edit")->text(), "b");
    Child<QLineEdit>(editor(), "text1Edit")->setText("changed");
    Child<QPushButton>(editor(), "okButton")->click();
  });
  Child<QPushButton>(w, "viewEditButton")->click();
  Settle();
  EXPECT_EQ(Stored(), (std::vector<TStoredArticle>{{1, "111", "a", "", 1, "N"},
                                                   {0, "222", "changed", "", 1, "N"},
                                                   {0, "333", "c", "", 1, "N"}}));

  select("333");
  Child<QAction>(w, "toggleFlagAction")->trigger();
  Settle();
  EXPECT_EQ(Stored()[2].Topp, "O");
  EXPECT_EQ(Stored()[1].Topp, "N");

  Answer(MessageAnswer::kYes);
  select("222");
  Child<QPushButton>(w, "deleteButton")->click();
  Settle();
  EXPECT_EQ(Stored(), (std::vector<TStoredArticle>{{1, "111", "a", "", 1, "N"},
                                                   {0, "333", "c", "", 1, "O"}}));
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 1).size(), 2u);
  // The delete's question, and nothing else.
  EXPECT_EQ(messages().size(), 1u);
}

// Another copy deleted the record after this one listed it: a change, a
// flag or a delete of it stores nothing, says that the record no longer
// exists and shows the list as the table holds it.
TEST_F(RecordsCommandsTest, ACommandOnARecordDeletedElsewhereSaysItIsGone) {
  enum Command { kModify, kFlag, kDelete };
  struct Case {
    Command command;
    int num;  // of the record the other copy deletes
  };
  const Case cases[] = {{kModify, 2}, {kFlag, 2}, {kDelete, 2}, {kModify, 0}, {kFlag, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    SCOPED_TRACE(c.num);
    const std::string dir = Fresh("c" + std::to_string(c.command) + "_" + std::to_string(c.num));
    const std::string file = dir + "article.dbf";
    WriteStoredArticles(file, {{1, "111", "a", "", 1, "N"},
                               {c.num, "222", "b", "", 1, "N"},
                               {3, "333", "c", "", 1, "N"}});
    Start();
    TMainWindow& w = window();
    const std::vector<std::string> codes = Column(*Child<TDBGrid>(w, "recordGrid"), 1);
    SelectRow(static_cast<int>(std::find(codes.begin(), codes.end(), "222") - codes.begin()));
    ASSERT_EQ(w.ListQuery().FieldByName("cb").AsString(), "222");
    {
      // The other copy: a table handle of its own.
      zl::dataset::TDbfTable other;
      SetUpArticleTable(other);
      other.SetDbfFileName(file);
      other.Open();
      ASSERT_TRUE(other.Locate("cb", {zl::data::Variant(std::string("222"))}, {}));
      other.Delete();
      other.Close();
    }
    const std::vector<std::string> before = DbfRecords(file);
    Answer(MessageAnswer::kYes);
    switch (c.command) {
      case kModify:
        WhenShown(editor(), [&] {
          Child<QLineEdit>(editor(), "text1Edit")->setText("changed");
          Child<QPushButton>(editor(), "okButton")->click();
        });
        Child<QPushButton>(w, "viewEditButton")->click();
        EXPECT_FALSE(editor().isVisible());
        EXPECT_EQ(editor().Result, "");
        break;
      case kFlag:
        Child<QAction>(w, "toggleFlagAction")->trigger();
        break;
      case kDelete:
        Child<QPushButton>(w, "deleteButton")->click();
        break;
    }
    Settle();
    EXPECT_EQ(DbfRecords(file), before);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back().text, GetExtraText(TExtraText::kRecordGone));
    EXPECT_EQ(messages().back().caption, GetText(kTextNotPossibleCaption));
    EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 1),
              (std::vector<std::string>{"111", "333"}));
    EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 2), (std::vector<std::string>{"a", "c"}));
    // The row that followed the gone record is current.
    const auto gone = std::find(codes.begin(), codes.end(), "222");
    EXPECT_EQ(w.ListQuery().FieldByName("cb").AsString(), *(gone + 1));
    EXPECT_EQ(Child<TDBGrid>(w, "recordGrid")->currentIndex().row(), gone - codes.begin());
  }
}

// A statement that fails tells why, and the list keeps the stored state.
// Another copy holds a record's lock only while it writes it: a command on
// that record waits for the lock instead of dropping its change.
TEST_F(RecordsCommandsTest, ACommandWaitsForARecordAnotherCopyHoldsForAMoment) {
  WriteStoredArticles(path("article.dbf"),
                      {{1, "111", "a", "", 1, "O"}, {2, "222", "b", "", 1, "N"}});
  Start();
  TMainWindow& w = window();
  const std::string table = zl::test::ReadFile(path("article.dbf"));
  const uint64_t header = static_cast<uint8_t>(table[8]) | static_cast<uint8_t>(table[9]) << 8;
  const uint64_t record = static_cast<uint8_t>(table[10]) | static_cast<uint8_t>(table[11]) << 8;
  zl::test::Channel to_parent;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The range of record 1, as the engine locks it, for 300 ms.
    zl::os::File file;
    int status = file.Open(path("article.dbf"), zl::os::kModeReadWriteShared) != 0 ||
                 file.Lock(0x40000000 + header, record) != 0;
    to_parent.Send('k');
    usleep(300000);
    file.Unlock(0x40000000 + header, record);
    _exit(status);
  }
  ASSERT_EQ(to_parent.Receive(), 'k');
  Child<QAction>(w, "toggleFlagMenuItem")->trigger();
  Settle();
  EXPECT_EQ(zl::test::WaitChild(pid), 0);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(Stored()[0].Topp, "N");
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 5), (std::vector<std::string>{" ", " "}));
}

TEST_F(RecordsCommandsTest, FailedStatementsShowTheirMessage) {
  WriteStoredArticles(path("article.dbf"),
                      {{1, "111", "a", "", 1, "O"}, {2, "222", "b", "", 1, "N"}});
  Start();
  TMainWindow& w = window();
  const std::vector<std::string> before = DbfRecords(path("article.dbf"));
  // The table's own writes fail (the index's semaphore file, which reads
  // write too, is left alone so that the list can be read).
  zl::os::SetWriteFault(112, 0, true, "article.dbf");
  Child<QAction>(w, "toggleFlagMenuItem")->trigger();
  Settle();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].caption, GetText(kTextNotPossibleCaption));
  EXPECT_FALSE(messages()[0].text.empty());
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 5), (std::vector<std::string>{"X", " "}));

  Answer(MessageAnswer::kYes);
  SelectRow(1);
  Child<QPushButton>(w, "deleteButton")->click();
  Settle();
  ASSERT_EQ(messages().size(), 3u);
  EXPECT_EQ(messages()[2].caption, GetText(kTextNotPossibleCaption));
  // The row that went from the result is back: the list was queried again,
  // with the record that was not deleted current again.
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 1), (std::vector<std::string>{"111", "222"}));
  EXPECT_EQ(w.ListQuery().FieldByName("cb").AsString(), "222");
  EXPECT_EQ(Child<TDBGrid>(w, "recordGrid")->currentIndex().row(), 1);
  EXPECT_EQ(DbfRecords(path("article.dbf")), before);
  // Once the disk takes writes again, the command works.
  zl::os::ClearWriteFault();
  SelectRow(1);
  Child<QPushButton>(w, "deleteButton")->click();
  Settle();
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 1), (std::vector<std::string>{"111"}));
  EXPECT_EQ(messages().size(), 4u);
}

}  // namespace
}  // namespace zl::app::test
