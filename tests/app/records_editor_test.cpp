// The record editor driven through its controls: typed texts stored as
// typed, quantities and flags, refused entries, the typing rules of its
// zones, cancelling, view mode and a failing save.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app_test_support.h"
#include "platform/os/codepage.h"
#include "platform/os/testing.h"
#include "record_number_lock.h"
#include "records_support.h"

namespace zl::app::test {
namespace {

using zl::os::MessageAnswer;

class RecordsEditorTest : public RecordsTest {
 protected:
  // Opens the editor on the grid's row (to modify it) or for a new record,
  // runs `steps` in it and returns once it has closed.
  void Modify(int row, const std::function<void()>& steps) {
    SelectRow(row);
    WhenShown(editor(), steps);
    Child<QPushButton>(window(), "viewEditButton")->click();
    Settle();
  }
  void Add(const std::function<void()>& steps) {
    WhenShown(editor(), steps);
    Child<QPushButton>(window(), "addButton")->click();
    Settle();
  }
  static void Retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeText(edit, text);
  }
};

// Texts holding SQL's quotes, the expression language's escape, a text of
// the engine's own rewrite and characters beyond ASCII.
const std::vector<std::string>& AwkwardTexts() {
  static const std::vector<std::string> texts = {"O\"Brien",  Ansi("l'été"),   "a\"b'c",
                                                 "\\f\"cb\"", "{Aggregate 0}", "\" or 1=1 or \"",
                                                 Ansi("€uro")};
  return texts;
}

TEST_F(RecordsEditorTest, TypedTextsAreStoredAsTyped) {
  WriteStoredArticles(path("article.dbf"), {{1, "KEEP", "keep", "keep", 1, "N"}});
  Start();
  int num = 1;
  for (const std::string& text : AwkwardTexts()) {
    const std::vector<std::string> before = DbfRecords(path("article.dbf"));
    Add([&] {
      for (QLineEdit* edit :
           {Child<QLineEdit>(editor(), "barcodeEdit"), Child<QLineEdit>(editor(), "text1Edit"),
            Child<QLineEdit>(editor(), "text2Edit")}) {
        TypeText(edit, Q(text));
      }
      Child<QPushButton>(editor(), "okButton")->click();
    });
    ++num;
    std::vector<std::string> after = DbfRecords(path("article.dbf"));
    ASSERT_EQ(after.size(), before.size() + 1) << text;
    after.pop_back();
    EXPECT_EQ(after, before) << text;
    EXPECT_EQ(Stored().back(), (TStoredArticle{num, zl::os::UpperCase(text), text, text, 1, "O"}));

    // The same text put into the first record by a change.
    const std::vector<std::string> others(before.begin() + 1, before.end());
    Modify(0, [&] {
      Retype(Child<QLineEdit>(editor(), "text2Edit"), Q(text));
      Child<QPushButton>(editor(), "okButton")->click();
    });
    after = DbfRecords(path("article.dbf"));
    EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.end() - 1), others) << text;
    EXPECT_EQ(Stored().front(), (TStoredArticle{1, "KEEP", "keep", text, 1, "N"}));
    EXPECT_EQ(Column(*Child<TDBGrid>(window(), "recordGrid"), 3).front(), Q(text).toStdString());
  }
  EXPECT_TRUE(messages().empty()) << messages()[0].text;
}

TEST_F(RecordsEditorTest, QuantityTextAndFlagChoice) {
  Start();
  const std::tuple<QString, int, int, std::string> cases[] = {
      // quantity text, CombTop index, stored quantity, stored flag
      {"abc", 0, 1, "O"},   {"", 1, 1, "N"},       {"0", 0, 0, "O"},
      {"999", 1, 999, "N"}, {"-99", -1, -99, "N"}, {" 12", 0, 12, "O"},
  };
  int num = 0;
  for (const auto& [text, top, quantity, flag] : cases) {
    Add([&, text = text, top = top] {
      QTest::keyClicks(Child<QLineEdit>(editor(), "barcodeEdit"), "1");
      Child<QComboBox>(editor(), "quantityCombo")->setEditText(text);
      Child<QComboBox>(editor(), "flagCombo")->setCurrentIndex(top);
      Child<QPushButton>(editor(), "okButton")->click();
    });
    ++num;
    ASSERT_EQ(Stored().size(), static_cast<std::size_t>(num));
    EXPECT_EQ(Stored().back().Quantite, quantity) << text.toStdString();
    EXPECT_EQ(Stored().back().Topp, flag) << text.toStdString();
  }
}

TEST_F(RecordsEditorTest, RefusedEntriesKeepTheEditorOpen) {
  Start();
  struct TCase {
    QString cb, lib1, quantity;
    // Put after the typed text 1, as a paste does.
    QString pasted;
    std::string message;
  };
  // A blank barcode, quantities the three-digit field cannot hold, texts
  // the table's code page cannot hold (a pasted control that would be one
  // of its unassigned bytes among them), which name their zone.
  const std::string refused = GetText(kTextEntryRefused);
  const TCase cases[] = {{"   ", "x", "1", "", refused},
                         {"1", "x", "1000", "", refused},
                         {"1", "x", "-100", "", refused},
                         {"1", QString::fromUtf8("Ωmega"), "1", "", EntryRefusedText(kTextText1)},
                         {"1", "a", "1", QString(QChar(0x8D)) + "b", EntryRefusedText(kTextText1)}};
  for (const TCase& c : cases) {
    messages().clear();
    Add([&] {
      TypeText(Child<QLineEdit>(editor(), "barcodeEdit"), c.cb);
      TypeText(Child<QLineEdit>(editor(), "text1Edit"), c.lib1);
      Child<QLineEdit>(editor(), "text1Edit")->insert(c.pasted);
      Child<QComboBox>(editor(), "quantityCombo")->setEditText(c.quantity);
      Child<QPushButton>(editor(), "okButton")->click();
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_EQ(messages()[0].caption, GetText(kTextNotPossibleCaption));
      EXPECT_EQ(messages()[0].text, c.message);
      EXPECT_EQ(messages()[0].buttons, zl::os::MessageButtons::kOk);
      EXPECT_TRUE(editor().isVisible());
      EXPECT_EQ(Child<QLineEdit>(editor(), "text1Edit")->text(), c.lib1 + c.pasted);
      EXPECT_EQ(editor().Result, "");
      Answer(MessageAnswer::kYes);
      QTest::keyClick(&editor(), Qt::Key_Escape);
      zl::os::DefaultSilentHost().has_forced_answer = false;
    });
    EXPECT_TRUE(Stored().empty());
  }
}

// A control character pasted into a zone (a NUL would cut the text where
// it stands) is refused, in an addition and in a change alike: the message
// names the zone, nothing is written and the editor keeps what was typed.
// A tab is a character like any other.
TEST_F(RecordsEditorTest, ControlCharactersAreRefusedNamingTheZone) {
  WriteStoredArticles(path("article.dbf"), {{1, "111", "a", "b", 1, "N"}});
  Start();
  const QString nul = QString("AB") + QChar(0) + "\" or \"1\"=\"1";
  struct TCase {
    const char* zone;
    int label;  // the text that labels the zone
    QString pasted;
  };
  const TCase cases[] = {{"barcodeEdit", kTextBarcodeTitle, nul},
                         {"text1Edit", kTextText1, nul},
                         {"text2Edit", kTextText2, nul},
                         {"text1Edit", kTextText1, "a\rb"},
                         {"text2Edit", kTextText2, QString("a") + QChar(0x7F)}};
  for (const bool adding : {true, false}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(adding ? "add" : "modify");
      SCOPED_TRACE(c.zone);
      messages().clear();
      const std::vector<std::string> before = DbfRecords(path("article.dbf"));
      const auto steps = [&] {
        QLineEdit* edit = Child<QLineEdit>(editor(), c.zone);
        edit->clear();
        if (std::string(c.zone) != "barcodeEdit") {
          TypeText(Child<QLineEdit>(editor(), "barcodeEdit"), "9");
        }
        edit->insert(c.pasted);
        const QString typed = edit->text();
        ASSERT_TRUE(typed.contains(c.pasted.left(3)));
        Child<QPushButton>(editor(), "okButton")->click();
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].text, EntryRefusedText(c.label));
        EXPECT_NE(messages()[0].text.find(GetText(kTextEntryRefused)), std::string::npos);
        EXPECT_NE(messages()[0].text.find(GetText(c.label)), std::string::npos);
        EXPECT_EQ(messages()[0].caption, GetText(kTextNotPossibleCaption));
        EXPECT_TRUE(editor().isVisible());
        EXPECT_EQ(edit->text(), typed);
        EXPECT_EQ(editor().Result, "");
        Answer(MessageAnswer::kYes);
        QTest::keyClick(&editor(), Qt::Key_Escape);
        zl::os::DefaultSilentHost().has_forced_answer = false;
      };
      if (adding) {
        Add(steps);
      } else {
        Modify(0, steps);
      }
      EXPECT_EQ(DbfRecords(path("article.dbf")), before);
    }
  }
  EXPECT_EQ(Column(*Child<TDBGrid>(window(), "recordGrid"), 2), std::vector<std::string>{"a"});

  messages().clear();
  Modify(0, [&] {
    Child<QLineEdit>(editor(), "text1Edit")->setText("a\tb");
    Child<QPushButton>(editor(), "okButton")->click();
  });
  EXPECT_EQ(Stored(), (std::vector<TStoredArticle>{{1, "111", "a\tb", "b", 1, "N"}}));
  EXPECT_TRUE(messages().empty());
}

TEST_F(RecordsEditorTest, TypingIsUpperCaseAndLimitedButSetTextsStayWhole) {
  const std::string long_cb = "abcdefghij0123456789";
  WriteStoredArticles(path("article.dbf"), {{1, long_cb, "a", "abc", 3, "O"}});
  Start();
  Add([&] {
    TypeText(Child<QLineEdit>(editor(), "barcodeEdit"), QString::fromUtf8("abcdéfghßµijklmnop"));
    EXPECT_EQ(Child<QLineEdit>(editor(), "barcodeEdit")->text(),
              QString::fromUtf8("ABCDÉFGHßµIJK"));
    TypeText(Child<QLineEdit>(editor(), "text1Edit"), QString(105, 'x'));
    EXPECT_EQ(Child<QLineEdit>(editor(), "text1Edit")->text().size(), 100);
    Answer(MessageAnswer::kYes);
    Child<QPushButton>(editor(), "backButton")->click();
  });
  zl::os::DefaultSilentHost().has_forced_answer = false;

  // A longer barcode from elsewhere shows and saves whole; typing does not
  // make it longer. Emptying a text stores it empty.
  Modify(0, [&] {
    EXPECT_EQ(Child<QLineEdit>(editor(), "barcodeEdit")->text().toStdString(), long_cb);
    Child<QLineEdit>(editor(), "barcodeEdit")->end(false);
    QTest::keyClick(Child<QLineEdit>(editor(), "barcodeEdit"), 'z');
    EXPECT_EQ(Child<QLineEdit>(editor(), "barcodeEdit")->text().toStdString(), long_cb);
    Child<QLineEdit>(editor(), "text2Edit")->clear();
    Child<QPushButton>(editor(), "okButton")->click();
  });
  EXPECT_EQ(Stored(), (std::vector<TStoredArticle>{{1, long_cb, "a", "", 3, "O"}}));
}

TEST_F(RecordsEditorTest, CancellingAsksAndNoKeepsWhatWasTyped) {
  WriteStoredArticles(path("article.dbf"), {{1, "111", "a", "b", 1, "N"}});
  Start();
  const std::vector<std::string> before = DbfRecords(path("article.dbf"));
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"button", [&] { Child<QPushButton>(editor(), "backButton")->click(); }},
      {"Escape", [&] { QTest::keyClick(Child<QLineEdit>(editor(), "text1Edit"), Qt::Key_Escape); }},
      {"close box", [&] { editor().close(); }},
  };
  for (const auto& way : ways) {
    const char* name = way.first;
    const std::function<void()>& cancel = way.second;
    messages().clear();
    Modify(0, [&] {
      Retype(Child<QLineEdit>(editor(), "text1Edit"), "typed");
      Answer(MessageAnswer::kNo);
      cancel();
      ASSERT_EQ(messages().size(), 1u) << name;
      EXPECT_EQ(messages()[0].text, GetText(kTextCancelEditing));
      EXPECT_EQ(messages()[0].caption, GetText(kTextConfirmCaption));
      EXPECT_TRUE(editor().isVisible()) << name;
      EXPECT_EQ(Child<QLineEdit>(editor(), "text1Edit")->text(), "typed");
      Answer(MessageAnswer::kYes);
      cancel();
      EXPECT_FALSE(editor().isVisible()) << name;
    });
    EXPECT_EQ(editor().Result, "");
    EXPECT_EQ(DbfRecords(path("article.dbf")), before) << name;
    EXPECT_EQ(Column(*Child<TDBGrid>(window(), "recordGrid"), 2), std::vector<std::string>{"a"});
  }
}

TEST_F(RecordsEditorTest, ViewModeShowsUntilModifyIsAsked) {
  WriteStoredArticles(path("article.dbf"), {{7, "777", "a", "b", 4, "O"}});
  dialog_answer_ = "englishRadio";
  Start();
  TRecordEditor& e = editor();
  e.Mode = TEditorMode::kView;
  e.DataSet = &window().ListQuery();
  WhenShown(e, [&] {
    EXPECT_EQ(e.windowTitle(), "Creation/Modification Barcod ");
    const std::pair<QLabel*, int> labels[] = {{Child<QLabel>(e, "barcodeLabel"), 45},
                                              {Child<QLabel>(e, "text1Label"), 46},
                                              {Child<QLabel>(e, "text2Label"), 47},
                                              {Child<QLabel>(e, "quantityLabel"), 48},
                                              {Child<QLabel>(e, "flagLabel"), 49}};
    for (const auto& [label, n] : labels) EXPECT_EQ(label->text(), Q(GetText(n)));
    EXPECT_EQ(Child<QPushButton>(e, "okButton")->toolTip(), Q(GetText(kTextConfirmEditing)));
    EXPECT_EQ(Child<QPushButton>(e, "backButton")->toolTip(), Q(GetText(kTextCancelEditing)));
    EXPECT_EQ(e.Num, 7);
    EXPECT_EQ(Child<QLineEdit>(e, "barcodeEdit")->text(), "777");
    EXPECT_FALSE(Child<QWidget>(e, "fieldsPanel")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(e, "okButton")->isVisible());
    EXPECT_TRUE(Child<QPushButton>(e, "backButton")->isVisible());
    EXPECT_TRUE(Child<QToolButton>(e, "modifyButton")->isVisible());
    Child<QToolButton>(e, "modifyButton")->click();
    EXPECT_EQ(e.Mode, TEditorMode::kModify);
    EXPECT_TRUE(Child<QWidget>(e, "fieldsPanel")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(e, "okButton")->isVisible());
    EXPECT_FALSE(Child<QToolButton>(e, "modifyButton")->isVisible());
    Retype(Child<QLineEdit>(e, "text1Edit"), "seen");
    Child<QPushButton>(e, "okButton")->click();
  });
  e.exec();
  EXPECT_EQ(e.Result, "OK");
  EXPECT_EQ(Stored(), (std::vector<TStoredArticle>{{7, "777", "seen", "b", 4, "O"}}));
  EXPECT_EQ(Column(*Child<TDBGrid>(window(), "recordGrid"), 2), std::vector<std::string>{"seen"});
}

// A save that the disk refuses shows why and keeps the editor open with
// what was typed; the grid's row keeps the stored values. Once the disk
// takes writes again, OK saves.
TEST_F(RecordsEditorTest, FailedSaveKeepsTheEditorOpen) {
  WriteStoredArticles(path("article.dbf"), {{1, "111", "a", "b", 1, "N"}});
  Start();
  const std::vector<std::string> before = DbfRecords(path("article.dbf"));
  Modify(0, [&] {
    Retype(Child<QLineEdit>(editor(), "text1Edit"), "new");
    zl::os::SetWriteFault(112, 0, true, "article.dbf");
    Child<QPushButton>(editor(), "okButton")->click();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].caption, GetText(kTextNotPossibleCaption));
    EXPECT_NE(messages()[0].text.find("Disk"), std::string::npos) << messages()[0].text;
    EXPECT_TRUE(editor().isVisible());
    EXPECT_EQ(Child<QLineEdit>(editor(), "text1Edit")->text(), "new");
    EXPECT_EQ(editor().Result, "");
    Settle();
    EXPECT_EQ(Column(*Child<TDBGrid>(window(), "recordGrid"), 2), std::vector<std::string>{"a"});
    EXPECT_EQ(DbfRecords(path("article.dbf")), before);
    zl::os::ClearWriteFault();
    Child<QPushButton>(editor(), "okButton")->click();
  });
  EXPECT_EQ(editor().Result, "OK");
  EXPECT_EQ(Stored(), (std::vector<TStoredArticle>{{1, "111", "new", "b", 1, "N"}}));
  EXPECT_EQ(Column(*Child<TDBGrid>(window(), "recordGrid"), 2), std::vector<std::string>{"new"});

  // A failed addition leaves nothing behind and reports no success.
  zl::os::SetWriteFault(112, 0, true, "article.dbf");
  Add([&] {
    QTest::keyClicks(Child<QLineEdit>(editor(), "barcodeEdit"), "222");
    Child<QPushButton>(editor(), "okButton")->click();
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_TRUE(editor().isVisible());
    Answer(MessageAnswer::kYes);
    Child<QPushButton>(editor(), "backButton")->click();
  });
  zl::os::ClearWriteFault();
  EXPECT_EQ(editor().Result, "");
  EXPECT_EQ(Stored().size(), 1u);
}

// The silent host, except that waits let the event loop run, as the
// program's own host does.
class TEventHost : public zl::os::SilentHost {
 public:
  void ProcessEvents() override { QCoreApplication::processEvents(); }
};

// An addition waits while another copy holds the record numbers and takes
// the number after the one that copy added; a second OK or a cancel
// meanwhile starts nothing. When the other copy keeps them past the wait,
// the editor says so and stays open.
TEST_F(RecordsEditorTest, AdditionWaitsForAnotherCopyAdding) {
  Start();
  TEventHost host;
  host.has_forced_answer = true;
  host.forced_answer = MessageAnswer::kYes;
  zl::os::SetHost(&host);
  TRecordNumberLock other(window().ArticleTable().DbfFileName());
  ASSERT_TRUE(other.Acquire());
  Add([&] {
    QTest::keyClicks(Child<QLineEdit>(editor(), "barcodeEdit"), "222");
    QTimer::singleShot(300, [&] {
      WriteStoredArticles(path("article.dbf"), {{1, "111", "", "", 1, "N"}});
      Child<QPushButton>(editor(), "okButton")->click();
      QTest::keyClick(Child<QLineEdit>(editor(), "text1Edit"), Qt::Key_Escape);
      other.Release();
    });
    Child<QPushButton>(editor(), "okButton")->click();
  });
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(editor().Result, "OK");
  EXPECT_EQ(Stored(),
            (std::vector<TStoredArticle>{{1, "111", "", "", 1, "N"}, {2, "222", "", "", 1, "O"}}));

  ASSERT_TRUE(other.Acquire());
  Add([&] {
    QTest::keyClicks(Child<QLineEdit>(editor(), "barcodeEdit"), "333");
    Child<QPushButton>(editor(), "okButton")->click();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, GetExtraText(TExtraText::kRecordNumbersBusy));
    EXPECT_EQ(host.messages[0].caption, GetText(kTextNotPossibleCaption));
    EXPECT_TRUE(editor().isVisible());
    Child<QPushButton>(editor(), "backButton")->click();
  });
  zl::os::SetHost(nullptr);
  EXPECT_EQ(editor().Result, "");
  EXPECT_EQ(Stored().size(), 2u);
}

}  // namespace
}  // namespace zl::app::test
