// The record list: the statement that the criteria and the sort order make,
// what refreshes it, typed criteria that hold SQL's own characters or what
// the table cannot hold, and the texts of its cells.
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "app_test_support.h"
#include "records_support.h"

namespace zl::app::test {
namespace {

using RecordsListTest = AppTest;

// The list query's statement.
std::string ListStatement(TMainWindow& w) { return w.ListQuery().SQL()[0]; }

TEST_F(RecordsListTest, CriteriaMakeTheListStatement) {
  WriteStoredArticles(
      path("article.dbf"),
      {{1, "AB1", "a", "b", 1, "O"}, {2, "AB2", "a", "b", 1, "N"}, {3, "1", "ax", "by", 2, "N"}});
  Start();
  TMainWindow& w = window();
  struct TCase {
    const char* cb;
    const char* lib1;
    const char* lib2;
    QRadioButton* top;
    std::string statement;
    std::vector<std::string> codes;
  };
  const TCase cases[] = {
      {"",
       "",
       "",
       Child<QRadioButton>(w, "anyFlagRadio"),
       "select * from article order by num",
       {"AB1", "AB2", "1"}},
      {"AB",
       "",
       "",
       Child<QRadioButton>(w, "flaggedRadio"),
       "select * from article  where  cb like \"AB%\" and  topp=\"O\"order by num",
       {"AB1"}},
      {"",
       "ax",
       "",
       Child<QRadioButton>(w, "anyFlagRadio"),
       "select * from article  where  lib1 like \"ax%\"order by num",
       {"1"}},
      {"",
       "",
       "b",
       Child<QRadioButton>(w, "unflaggedRadio"),
       "select * from article  where  lib2 like \"b%\" and  topp=\"N\"order by num",
       {"AB2", "1"}},
      {"1",
       "a",
       "by",
       Child<QRadioButton>(w, "unflaggedRadio"),
       "select * from article  where  cb like \"1%\" and  lib1 like \"a%\" and  lib2 like "
       "\"by%\" and  topp=\"N\"order by num",
       {"1"}},
  };
  for (const TCase& c : cases) {
    Child<QLineEdit>(w, "barcodeCriterion")->setText(c.cb);
    Child<QLineEdit>(w, "text1Criterion")->setText(c.lib1);
    Child<QLineEdit>(w, "text2Criterion")->setText(c.lib2);
    c.top->setChecked(true);
    Child<QToolButton>(w, "refreshButton")->click();
    Settle();
    EXPECT_EQ(ListStatement(w), c.statement);
    EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 1), c.codes) << c.statement;
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(RecordsListTest, TitleClicksSortThenReverse) {
  WriteStoredArticles(
      path("article.dbf"),
      {{1, "C", "", "m", 2, "N"}, {2, "A", "", "z", 1, "N"}, {3, "B", "", "a", 2, "O"}});
  Start();
  TMainWindow& w = window();
  auto click_title = [&](const char* title) {
    QHeaderView& header = *Child<TDBGrid>(w, "recordGrid")->horizontalHeader();
    for (int c = 0; c < header.count(); ++c) {
      if (Child<TDBGrid>(w, "recordGrid")->model()->headerData(c, Qt::Horizontal).toString() ==
          title) {
        emit header.sectionClicked(c);
        Settle();
        return;
      }
    }
    ADD_FAILURE() << "no title " << title;
  };
  // Texte 2 ascending, descending; then the quantity ascending, ties by
  // barcode.
  const std::tuple<const char*, std::string, std::vector<std::string>> steps[] = {
      {"Texte 2", " order by lib2 ", {"B", "C", "A"}},
      {"Texte 2", " order by lib2 desc", {"A", "C", "B"}},
      {"Qtite", " order by quantite  , cb", {"A", "B", "C"}},
      {"Qtite", " order by quantite desc , cb", {"B", "C", "A"}},
      {"Qtite", " order by quantite  , cb", {"A", "B", "C"}},
      {"Top", " order by topp  , cb ", {"A", "C", "B"}},
      {"Code Barre", " order by cb ", {"A", "B", "C"}},
  };
  for (const auto& [title, order, codes] : steps) {
    click_title(title);
    EXPECT_EQ(w.OrderClause(), order) << title;
    EXPECT_EQ(ListStatement(w), "select * from article " + order) << title;
    EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 1), codes) << title << order;
  }
  EXPECT_EQ(w.SortColumn(), 1);
  EXPECT_FALSE(w.SortDescending());
  EXPECT_TRUE(messages().empty());
}

TEST_F(RecordsListTest, ButtonAndEnterRefreshButNotTheTopChoice) {
  WriteStoredArticles(path("article.dbf"),
                      {{1, "A1", "x", "y", 1, "O"}, {2, "B1", "x", "y", 1, "N"}});
  Start();
  TMainWindow& w = window();
  const std::string all = "select * from article order by num";
  Child<QRadioButton>(w, "flaggedRadio")->click();
  Settle();
  EXPECT_EQ(ListStatement(w), all);
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 1).size(), 2u);
  for (QLineEdit* edit :
       {Child<QLineEdit>(w, "barcodeCriterion"), Child<QLineEdit>(w, "text1Criterion"),
        Child<QLineEdit>(w, "text2Criterion")}) {
    // The criterion is typed; only Enter refreshes.
    const std::string before = ListStatement(w);
    QTest::keyClicks(edit, "Z");
    Settle();
    EXPECT_EQ(ListStatement(w), before) << edit->objectName().toStdString();
    QTest::keyClick(edit, Qt::Key_Return);
    Settle();
    EXPECT_NE(ListStatement(w).find(" like \"Z%\""), std::string::npos) << ListStatement(w);
    EXPECT_TRUE(Column(*Child<TDBGrid>(w, "recordGrid"), 1).empty());
    edit->clear();
  }
  Child<QToolButton>(w, "refreshButton")->click();
  Settle();
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 1), std::vector<std::string>{"A1"});
}

// Texts that hold SQL's quotes, its escape of the expression language, a
// text of the engine's own rewrite and characters beyond ASCII, typed as
// criteria, find the records that start with them and nothing else.
TEST_F(RecordsListTest, TypedCriteriaFindExactlyTheRecordsStartingWithThem) {
  const std::vector<std::string> texts = {"O\"Brien",  Ansi("l'été"),   "a\"b'c",
                                          "\\f\"cb\"", "{Aggregate 0}", "\" or 1=1 or \"",
                                          Ansi("€uro")};
  std::vector<TStoredArticle> rows;
  int num = 0;
  for (const std::string& text : texts) {
    rows.push_back({++num, "S" + std::to_string(num), text + " starts", text, 1, "N"});
    rows.push_back({++num, "I" + std::to_string(num), "in " + text, "", 1, "N"});
  }
  WriteStoredArticles(path("article.dbf"), rows);
  Start();
  TMainWindow& w = window();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Child<QLineEdit>(w, "text1Criterion")->clear();
    TypeText(Child<QLineEdit>(w, "text1Criterion"), Q(texts[i]));
    QTest::keyClick(Child<QLineEdit>(w, "text1Criterion"), Qt::Key_Return);
    Settle();
    EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 1),
              std::vector<std::string>{"S" + std::to_string(2 * i + 1)})
        << texts[i];
  }
  // The barcode criterion takes such a text too.
  Child<QLineEdit>(w, "text1Criterion")->clear();
  TypeText(Child<QLineEdit>(w, "barcodeCriterion"), Q("\" or 1=1 or \""));
  Child<QToolButton>(w, "refreshButton")->click();
  Settle();
  EXPECT_TRUE(Column(*Child<TDBGrid>(w, "recordGrid"), 1).empty());
  EXPECT_TRUE(messages().empty()) << messages()[0].text;
}

// A criterion holding what the table cannot hold (a control character, of
// which a NUL would end the statement where it stands, or a character
// without a byte in the table's code page) is refused with a message that
// names it, by Enter and the refresh button alike: the list stays as it
// was, and the print run of the listed records prints nothing.
TEST_F(RecordsListTest, CriteriaTheTableCannotHoldAreRefusedNamingTheCriterion) {
  WriteStoredArticles(path("article.dbf"),
                      {{1, "AB1", "ab", "ab", 1, "O"}, {2, "X2", "x", "x", 1, "N"}});
  Start();
  TMainWindow& w = window();
  Child<QLineEdit>(w, "barcodeCriterion")->setText("AB");
  QTest::keyClick(Child<QLineEdit>(w, "barcodeCriterion"), Qt::Key_Return);
  Settle();
  const std::string statement = ListStatement(w);
  const std::string table = Bytes("article.dbf");
  const QString nul = QString("AB") + QChar(0) + "\" or \"1\"=\"1";
  struct TCase {
    const char* criterion;
    int label;  // the text that labels the criterion
    QString text;
  };
  const TCase cases[] = {{"barcodeCriterion", kTextBarcode, nul},
                         {"text1Criterion", kTextText1Criterion, nul},
                         {"text2Criterion", kTextText2Criterion, nul},
                         {"text1Criterion", kTextText1Criterion, "a\nb"},
                         {"text2Criterion", kTextText2Criterion, QString::fromUtf8("Ωmega")}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.criterion);
    QLineEdit* edit = Child<QLineEdit>(w, c.criterion);
    const QString kept = edit->text();
    edit->setText(c.text);
    // The barcode criterion takes its first 13 characters.
    const QString typed = edit->text();
    for (const bool by_enter : {true, false}) {
      messages().clear();
      if (by_enter) {
        QTest::keyClick(edit, Qt::Key_Return);
      } else {
        Child<QToolButton>(w, "refreshButton")->click();
      }
      Settle();
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_EQ(messages()[0].text, EntryRefusedText(c.label));
      std::string label = GetText(c.label);
      while (label.back() == ' ') label.pop_back();
      EXPECT_NE(messages()[0].text.find(label), std::string::npos);
      EXPECT_EQ(messages()[0].caption, GetText(kTextNotPossibleCaption));
      EXPECT_EQ(ListStatement(w), statement);
      EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 1), std::vector<std::string>{"AB1"});
      EXPECT_EQ(edit->text(), typed);
    }
    edit->setText(kept);
  }
  EXPECT_EQ(Bytes("article.dbf"), table);
}

TEST_F(RecordsListTest, TopFlagCellsShowACrossABlankOrTheRawValue) {
  WriteStoredArticles(
      path("article.dbf"),
      {{1, "A", "one", "", 5, "O"}, {2, "B", "two", "", 6, "N"}, {3, "C", "three", "", 7, "Z"}});
  Start();
  TMainWindow& w = window();
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 5), (std::vector<std::string>{"X", " ", "Z"}));
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 2),
            (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(Column(*Child<TDBGrid>(w, "recordGrid"), 4), (std::vector<std::string>{"5", "6", "7"}));
}

}  // namespace
}  // namespace zl::app::test
