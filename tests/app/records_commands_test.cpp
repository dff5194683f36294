// The commands on the records through the window's buttons and menu: add,
// view and modify, delete, change the top flag, and what they do on an
// empty list and when a statement fails.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app_test_support.h"
#include "platform/os/testing.h"
#include "records_support.h"

namespace zl::app::test {
namespace {

using zl::os::MessageAnswer;

using RecordsCommandsTest = RecordsTest;

TEST_F(RecordsCommandsTest, AddingNumbersRecordsFromOne) {
  Start();
  TFprincip& w = window();
  for (const char* cb : {"111", "222", "333"}) {
    WhenShown(editor(), [&] {
      EXPECT_EQ(editor().Mode, "C");
      EXPECT_TRUE(editor().ecb->text().isEmpty());
      EXPECT_EQ(editor().CombQuantite->currentText(), "1");
      EXPECT_EQ(editor().CombTop->currentText(), "X");
      QTest::keyClicks(editor().ecb, cb);
      QTest::keyClicks(editor().elib1, QString("t1 ") + cb);
      // Enter is the OK button's.
      QTest::keyClick(editor().elib2, Qt::Key_Return);
    });
    w.sAjout->click();
    Settle();
    EXPECT_EQ(editor().Result, "OK");
  }
  EXPECT_EQ(Stored(), (std::vector<TStoredArticle>{{1, "111", "t1 111", "", 1, "O"},
                                                   {2, "222", "t1 222", "", 1, "O"},
                                                   {3, "333", "t1 333", "", 1, "O"}}));
  // The list was queried again after each addition.
  EXPECT_EQ(Column(*w.s, 1), (std::vector<std::string>{"111", "222", "333"}));
  // The menu item runs the same command; a cancelled addition adds nothing.
  Answer(MessageAnswer::kYes);
  WhenShown(editor(), [&] { editor().sretour->click(); });
  w.majoutcompte->trigger();
  EXPECT_EQ(editor().Result, "");
  EXPECT_EQ(Stored().size(), 3u);
  EXPECT_TRUE(std::all_of(messages().begin(), messages().end(),
                          [](const auto& m) { return m.caption == GetText(38); }));
}

TEST_F(RecordsCommandsTest, ModifyChangesTheSelectedRecordOnly) {
  WriteStoredArticles(
      path("article.dbf"),
      {{1, "111", "a", "b", 1, "N"}, {2, "222", "c", "d", 2, "O"}, {3, "333", "e", "f", 3, "N"}});
  Start();
  TFprincip& w = window();
  const std::vector<std::string> before = DbfRecords(path("article.dbf"));
  SelectRow(1);
  WhenShown(editor(), [&] {
    EXPECT_EQ(editor().Mode, "M");
    EXPECT_EQ(editor().Num, 2);
    EXPECT_EQ(editor().ecb->text(), "222");
    EXPECT_EQ(editor().elib1->text(), "c");
    EXPECT_EQ(editor().elib2->text(), "d");
    EXPECT_EQ(editor().CombQuantite->currentText(), "2");
    EXPECT_EQ(editor().CombTop->currentIndex(), 0);
    editor().elib1->setText("changed");
    editor().CombQuantite->setEditText("7");
    editor().CombTop->setCurrentIndex(1);
    editor().boutok->click();
  });
  w.smodif->click();
  const std::vector<std::string> after = DbfRecords(path("article.dbf"));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[2], before[2]);
  EXPECT_EQ(Stored()[1], (TStoredArticle{2, "222", "changed", "d", 7, "N"}));
  // The grid's row shows it without a new query: the cursor stayed there.
  Settle();
  EXPECT_EQ(Column(*w.s, 2), (std::vector<std::string>{"a", "changed", "e"}));
  EXPECT_EQ(Column(*w.s, 5), (std::vector<std::string>{" ", " ", " "}));
  EXPECT_EQ(w.xQuery1.FieldByName("num").AsInteger(), 2);
  EXPECT_EQ(w.s->currentIndex().row(), 1);

  // A double click opens the same record.
  WhenShown(editor(), [&] {
    EXPECT_EQ(editor().elib1->text(), "changed");
    editor().boutok->click();
  });
  emit w.s->doubleClicked(w.s->currentIndex());
  EXPECT_EQ(Stored()[1], (TStoredArticle{2, "222", "changed", "d", 7, "N"}));
}

TEST_F(RecordsCommandsTest, DeleteAsksAndOnlyYesDeletes) {
  WriteStoredArticles(
      path("article.dbf"),
      {{1, "111", "a", "", 1, "N"}, {2, "222", "b", "", 1, "N"}, {3, "333", "c", "", 1, "N"}});
  Start();
  TFprincip& w = window();
  SelectRow(1);
  w.ssupprime->click();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, GetText(44));
  EXPECT_EQ(messages()[0].caption, GetText(38));
  EXPECT_EQ(messages()[0].buttons, zl::os::MessageButtons::kYesNo);
  EXPECT_EQ(Stored().size(), 3u);

  Answer(MessageAnswer::kYes);
  w.msupprimecompte->trigger();
  Settle();
  EXPECT_EQ(Stored(), (std::vector<TStoredArticle>{{1, "111", "a", "", 1, "N"},
                                                   {3, "333", "c", "", 1, "N"}}));
  EXPECT_EQ(Column(*w.s, 1), (std::vector<std::string>{"111", "333"}));

  // Deleting the last rows leaves an empty list whose cells draw empty.
  w.ssupprime->click();
  Settle();
  w.ssupprime->click();
  Settle();
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(w.s->model()->rowCount(), 0);
  EXPECT_EQ(w.sDrawColumnCell(1, w.s->DataSource().Columns()[1], "stale"), "");
  EXPECT_EQ(w.sDrawColumnCell(5, w.s->DataSource().Columns()[5], "O"), "");
  // Commands on the empty list do nothing.
  const std::size_t shown = messages().size();
  for (QAction* action : {w.acvisumodifcompte, w.acsupprimecompte, w.acchangetop}) {
    action->trigger();
  }
  Settle();
  EXPECT_EQ(messages().size(), shown);
  EXPECT_FALSE(editor().isVisible());
}

TEST_F(RecordsCommandsTest, TopFlagTogglesInTheTableAndTheRow) {
  WriteStoredArticles(
      path("article.dbf"),
      {{1, "111", "a", "", 1, "O"}, {2, "222", "b", "", 1, "Z"}, {3, "333", "c", "", 1, "N"}});
  Start();
  TFprincip& w = window();
  SelectRow(0);
  const std::pair<std::string, std::string> steps[] = {{"N", " "}, {"O", "X"}};
  for (const auto& [stored, shown] : steps) {
    w.Changerletop1->trigger();
    Settle();
    EXPECT_EQ(Stored()[0].Topp, stored);
    EXPECT_EQ(Column(*w.s, 5)[0], shown);
    // No new query: the cursor stays on the row.
    EXPECT_EQ(w.s->currentIndex().row(), 0);
  }
  // A value other than "O" becomes "O".
  SelectRow(1);
  w.acchangetop->trigger();
  Settle();
  EXPECT_EQ(Stored()[1].Topp, "O");
  EXPECT_EQ(Column(*w.s, 5), (std::vector<std::string>{"X", "X", " "}));
  EXPECT_TRUE(messages().empty());
}

// A statement that fails tells why, and the list keeps the stored state.
TEST_F(RecordsCommandsTest, FailedStatementsShowTheirMessage) {
  WriteStoredArticles(path("article.dbf"),
                      {{1, "111", "a", "", 1, "O"}, {2, "222", "b", "", 1, "N"}});
  Start();
  TFprincip& w = window();
  const std::vector<std::string> before = DbfRecords(path("article.dbf"));
  // The table's own writes fail (the index's semaphore file, which reads
  // write too, is left alone so that the list can be read).
  zl::os::SetWriteFault(112, 0, true, "article.dbf");
  w.Changerletop1->trigger();
  Settle();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].caption, GetText(52));
  EXPECT_FALSE(messages()[0].text.empty());
  EXPECT_EQ(Column(*w.s, 5), (std::vector<std::string>{"X", " "}));

  Answer(MessageAnswer::kYes);
  SelectRow(1);
  w.ssupprime->click();
  Settle();
  ASSERT_EQ(messages().size(), 3u);
  EXPECT_EQ(messages()[2].caption, GetText(52));
  // The row that went from the result is back: the list was queried again.
  EXPECT_EQ(Column(*w.s, 1), (std::vector<std::string>{"111", "222"}));
  EXPECT_EQ(DbfRecords(path("article.dbf")), before);
  // Once the disk takes writes again, the command works.
  zl::os::ClearWriteFault();
  SelectRow(1);
  w.ssupprime->click();
  Settle();
  EXPECT_EQ(Column(*w.s, 1), (std::vector<std::string>{"111"}));
  EXPECT_EQ(messages().size(), 4u);
}

}  // namespace
}  // namespace zl::app::test
