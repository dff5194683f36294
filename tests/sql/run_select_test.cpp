// SELECT execution: statements run over two in-memory tables give exactly
// their rows; the edge cases of the run; the events it fires; the values
// that subqueries and UNION carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/data/conversions.h"
#include "platform/os/hooks.h"
#include "platform/os/testing.h"
#include "select_support.h"

namespace zl::sql::test {
namespace {

using data::TFieldType;
using data::Variant;

struct Case {
  const char* sql;
  const char* rows;
};

void ExpectRows(const Case& c, const std::string& rows) { EXPECT_EQ(rows, c.rows) << c.sql; }

TEST_F(SelectTest, Statements) {
  const Case cases[] = {
      {"SELECT num, quantite * 2 AS q2, cb || '-' FROM articles WHERE quantite > 3",
       "\n1|10|A1-\n3|24|C3-\n4|14|D4-"},
      // Two equalities towards stock: one join on both.
      {"SELECT a.num, s.depot FROM articles a, stock s WHERE a.cb = s.cb AND a.num = s.qty",
       "\n3|Paris"},
      {"SELECT a.num, s.depot FROM articles a INNER JOIN stock s ON a.cb = s.cb ORDER BY 1, 2",
       "\n1|Lyon\n1|Paris\n3|Paris"},
      {"SELECT a.num, s.qty FROM articles a LEFT JOIN stock s ON a.cb = s.cb ORDER BY 1, 2",
       "\n1|4\n1|10\n2|-\n3|3\n4|-\n5|-"},
      // A WHERE on the joined table filters the joined rows.
      {"SELECT a.num, s.depot FROM articles a INNER JOIN stock s ON a.cb = s.cb "
       "WHERE s.qty > 3 ORDER BY 2",
       "\n1|Lyon\n1|Paris"},
      // WHERE subqueries are tested on each joined row.
      {"SELECT a.num, s.depot FROM articles a INNER JOIN stock s ON a.cb = s.cb "
       "WHERE s.qty IN (SELECT qty FROM stock WHERE depot = 'Paris') ORDER BY 1",
       "\n1|Paris\n3|Paris"},
      {"SELECT topp, COUNT(*) AS n, SUM(quantite) FROM articles GROUP BY topp "
       "HAVING SUM(quantite) > 10",
       "\nO|3|20"},
      // HAVING names a grouped expression by repeating it (a NULL key is
      // the empty text); after a star the column has moved.
      {"SELECT topp, UPPER(lib1), COUNT(*) FROM articles GROUP BY 1, 2 "
       "HAVING UPPER(lib1) <> 'POMME'",
       "\nN|POIRE|1\nO|KIWI|1"},
      {"SELECT articles.*, quantite * 2 FROM articles GROUP BY 1 HAVING quantite * 2 > 12",
       "\n3|C3|Pomme|12|-|O|24\n4|D4|-|7|0.5|N|14"},
      {"SELECT topp, lib1, num FROM articles ORDER BY topp DESC, lib1, num DESC",
       "\nO|Kiwi|5\nO|Pomme|3\nO|Pomme|1\nN|-|4\nN|Poire|2"},
      {"SELECT DISTINCT lib1 FROM articles", "\nPomme\nPoire\n-\nKiwi"},
      {"SELECT TOP 2 num, quantite FROM articles ORDER BY quantite DESC", "\n3|12\n4|7"},
      {"SELECT cb FROM articles WHERE topp = 'N' UNION SELECT cb FROM stock WHERE qty > 5",
       "\nB2\nD4\nA1\nZ9"},
      {"SELECT num FROM articles WHERE cb IN (SELECT cb FROM stock)", "\n1\n3"},
      {"SELECT num FROM articles WHERE cb NOT IN (SELECT cb FROM stock)", "\n2\n4\n5"},
      {"SELECT num FROM articles WHERE quantite > ANY (SELECT qty FROM stock)", "\n1\n3\n4"},
      {"SELECT num FROM articles WHERE quantite > ALL (SELECT qty FROM stock)", "\n3"},
      // A NOT turns ANY into ALL: the subqueries of one WHERE must agree.
      {"SELECT num FROM articles WHERE NOT cb IN (SELECT cb FROM stock) "
       "AND num NOT IN (SELECT qty FROM stock)",
       "\n2\n5"},
      {"SELECT num FROM articles WHERE cb IN (SELECT cb FROM stock) "
       "AND NOT num IN (SELECT qty FROM stock)",
       "error:In this version all subqueries must be ANY or ALL, but not both"},
      // Two nested ALL subqueries of 3 and 1 rows: every one of the 3
      // combinations holds for num 3.
      {"SELECT num FROM articles WHERE quantite > ALL (SELECT qty FROM stock WHERE qty < 9) "
       "AND num >= ALL (SELECT qty FROM stock WHERE qty < 4)",
       "\n3"},
      {"SELECT num, (SELECT MAX(qty) FROM stock) FROM articles WHERE num < 3", "\n1|10\n2|10"},
      {"TRANSFORM SUM(quantite) SELECT topp FROM articles GROUP BY topp "
       "PIVOT lib1 IN ('Pomme', 'Kiwi')",
       "\nN|-|-\nO|17|3"},
      // With only the PIVOT subquery the WHERE is still tested.
      {"TRANSFORM SUM(quantite) SELECT topp FROM articles WHERE num > 1 GROUP BY topp "
       "PIVOT cb IN (SELECT cb FROM stock)",
       "\nN|-|-|-|-\nO|-|-|12|-"},
      // A HAVING column between the pivot and the value columns.
      {"TRANSFORM SUM(quantite) SELECT topp FROM articles GROUP BY topp "
       "HAVING COUNT(*) > 1 PIVOT lib1 IN ('Pomme', 'Kiwi')",
       "\nO|17|3"},
      // Aggregates take their own type: AVG over integers is a float, COUNT
      // of a text an integer.
      {"SELECT topp, AVG(quantite), COUNT(lib1), MIN(prix) FROM articles GROUP BY topp",
       "\nN|3.5|1|0.5\nO|6.666666666666667|3|1.5"},
      {"SELECT NOT MAX(cb = 'A1'), SUM(quantite + num) * 2 FROM articles", "\nF|84"},
      // Derived tables: a query over the subquery's result, alone and
      // joined.
      {"SELECT d.topp, d.n FROM (SELECT topp, COUNT(*) AS n FROM articles GROUP BY topp) d "
       "WHERE d.n > 2",
       "\nO|3"},
      {"SELECT a.num, d.total FROM articles a INNER JOIN "
       "(SELECT cb, SUM(qty) AS total FROM stock GROUP BY cb) d ON a.cb = d.cb ORDER BY 1",
       "\n1|14\n3|3"},
      {"SELECT a.num FROM articles a, articles b WHERE a.num = b.num",
       "error:Table articles appears twice in FROM"},
      {"SELECT num FROM articles WHERE cb", "error:Expresion is not of boolean type !"},
  };
  for (const Case& c : cases) ExpectRows(c, Run(c.sql));
}

TEST_F(SelectTest, EdgeCases) {
  data::TMemoryDataSet empty;
  empty.SetName("empty");
  empty.FieldDefs().Add("N", TFieldType::ftInteger, 0);
  empty.Open();
  query_.DataSets().Add().SetDataSet(&empty);

  const Case cases[] = {
      {"SELECT n FROM empty", ""},
      // Aggregates over no rows: one row, without values for the other
      // columns; groups of no rows: none.
      {"SELECT n, COUNT(*), SUM(n), MAX(n) FROM empty", "\n-|0|0|0"},
      {"SELECT n, COUNT(*) FROM empty GROUP BY n", ""},
      {"SELECT TOP 5 num FROM articles WHERE num <= 3", "\n1\n2\n3"},
      // Duplicates go first, then the first 2 stay.
      {"SELECT TOP 2 DISTINCT topp FROM articles", "\nO\nN"},
      {"SELECT num, cb, topp FROM articles WHERE num = 1 "
       "UNION SELECT qty, depot FROM stock WHERE qty = 3",
       "\n1|A1|O\n3|Paris|-"},
      // A UNION column is as wide as its widest part, a CAST's too.
      {"SELECT CAST(cb AS CHAR(2)), topp FROM articles WHERE num = 1 "
       "UNION SELECT depot, depot FROM stock WHERE qty = 3",
       "\nA1|O\nParis|Paris"},
      {"SELECT num FROM articles WHERE num = ANY (SELECT qty FROM stock WHERE qty > 100)", ""},
      {"SELECT num FROM articles WHERE num = ALL (SELECT qty FROM stock WHERE qty > 100)",
       "\n1\n2\n3\n4\n5"},
  };
  for (const Case& c : cases) ExpectRows(c, Run(c.sql));
}

// The query's events as one line each.
class SelectEventsTest : public SelectTest {
 protected:
  SelectEventsTest() {
    query_.OnSetFilter = [this](TCustomSqlQuery&, data::TDataSet& d, const std::string& filter,
                                bool joining, bool& handled) {
      Log("SetFilter " + d.Name() + " [" + filter + "] " + Flag(joining));
      handled = handle_filter;
      if (handled) {
        d.OnFilterRecord = [](data::TDataSet& ds, bool& accept) {
          accept = ds.FieldByName("QUANTITE").AsInteger() > 3;
        };
        d.SetFiltered(true);
      }
    };
    query_.OnCancelFilter = [this](TCustomSqlQuery&, data::TDataSet& d, bool joining) {
      Log("CancelFilter " + d.Name() + " " + Flag(joining));
      d.SetFiltered(false);
    };
    query_.OnSetUserRange = [this](TCustomSqlQuery&, data::TDataSet& d, const std::string& index,
                                   const data::TStringList& fields, const data::TStringList& start,
                                   const data::TStringList& end) {
      Log("SetUserRange " + d.Name() + " " + index + " " + fields[0] + " " + start[0] + ".." +
          end[0]);
    };
    query_.OnCancelUserRange = [this](TCustomSqlQuery&, data::TDataSet& d) {
      Log("CancelUserRange " + d.Name());
    };
    query_.OnIndexNeededFor = [this](TCustomSqlQuery&, data::TDataSet& d, const std::string& fields,
                                     bool activate, bool joining, bool& accept) {
      Log("IndexNeededFor " + d.Name() + " [" + fields + "] " + Flag(activate) + " " +
          Flag(joining) + " " + Flag(accept));
      accept = accept_index;
    };
    query_.OnSetRange = [this](TCustomSqlQuery&, TRelationalOperator op, data::TDataSet& d,
                               const std::string& fields, const std::string& start,
                               const std::string& end, bool joining) {
      Log("SetRange " + std::to_string(op) + " " + d.Name() + " [" + fields + "] " + start + ".." +
          end + " " + Flag(joining));
    };
    query_.OnCancelRange = [this](TCustomSqlQuery&, data::TDataSet& d, bool joining) {
      Log("CancelRange " + d.Name() + " " + Flag(joining));
    };
    query_.OnProgress = [this](TCustomSqlQuery&, TxProgressStatus status, int min, int max,
                               int position) {
      static const char* const kNames[] = {"Start", "Progress", "End"};
      if (status == psXProgress && !log_steps) return;
      Log(std::string(kNames[status]) + " " + std::to_string(min) + " " + std::to_string(max) +
          " " + std::to_string(position));
    };
  }

  static std::string Flag(bool value) { return value ? "T" : "F"; }
  void Log(const std::string& line) { log += "\n" + line; }

  std::string log;
  bool handle_filter = false;
  bool accept_index = true;
  bool log_steps = false;  // psXProgress too
};

TEST_F(SelectEventsTest, FilterHandledAndNot) {
  EXPECT_EQ(Run("SELECT num FROM articles WHERE quantite > 3"), "\n1\n3\n4");
  EXPECT_EQ(log, "\nSetFilter articles [quantite > 3] F\nStart 1 5 1\nEnd 0 0 0");

  // Handled: the dataset delivers the rows; the WHERE is not tested again.
  log.clear();
  handle_filter = true;
  EXPECT_EQ(Run("SELECT num FROM articles WHERE quantite > 3"), "\n1\n3\n4");
  EXPECT_EQ(log,
            "\nSetFilter articles [quantite > 3] F\nStart 1 3 1\nCancelFilter articles F"
            "\nEnd 0 0 0");
  EXPECT_FALSE(articles_.Filtered());
}

TEST_F(SelectEventsTest, UserRangeAndIndexRange) {
  EXPECT_EQ(Run("SELECT num FROM articles SET RANGE FOR FIELDS 'cb' FROM 'A' TO 'C' "
                "USING INDEX 'CB' WHERE num < 3"),
            "\n1\n2");
  EXPECT_EQ(log,
            "\nSetFilter articles [num < 3] F\nSetUserRange articles CB cb 'A'..'C'"
            "\nStart 1 5 1\nCancelUserRange articles\nEnd 0 0 0");

  // One condition a range serves: asked for, activated, set and taken back.
  log.clear();
  query_.WhereOptimizeMethod = omSetRange;
  EXPECT_EQ(Run("SELECT num FROM articles WHERE num >= 4"), "\n4\n5");
  EXPECT_EQ(log,
            "\nIndexNeededFor articles [num] F F T\nStart 1 5 1"
            "\nIndexNeededFor articles [num] T F T\nSetRange 2 articles [num] 4.. F"
            "\nCancelRange articles F\nEnd 0 0 0");

  // Refused: no range.
  log.clear();
  accept_index = false;
  EXPECT_EQ(Run("SELECT num FROM articles WHERE num = 2"), "\n2");
  EXPECT_EQ(log, "\nIndexNeededFor articles [num] F F T\nStart 1 5 1\nEnd 0 0 0");
}

TEST_F(SelectEventsTest, IndexRequestsUnderSetRange) {
  query_.WhereOptimizeMethod = omSetRange;
  // Two conditions: no range is asked for.
  EXPECT_EQ(Run("SELECT num FROM articles WHERE num > 1 AND quantite < 10"), "\n2\n4\n5");
  EXPECT_EQ(log, "\nStart 1 5 1\nEnd 0 0 0");

  // A descending ORDER BY asks for no index and is sorted.
  log.clear();
  EXPECT_EQ(Run("SELECT num FROM articles ORDER BY num DESC"), "\n5\n4\n3\n2\n1");
  EXPECT_EQ(log, "\nStart 1 5 1\nEnd 0 0 0");

  // An ascending one is offered; accepted, the dataset's order stands.
  log.clear();
  EXPECT_EQ(Run("SELECT lib1, num FROM articles ORDER BY lib1, num"),
            "\nPomme|1\nPoire|2\nPomme|3\n-|4\nKiwi|5");
  EXPECT_EQ(log, "\nIndexNeededFor articles [lib1;num] T F F\nStart 1 5 1\nEnd 0 0 0");

  // Not when grouping sorts afterwards: the ORDER BY is kept.
  log.clear();
  EXPECT_EQ(Run("SELECT topp, MIN(num) FROM articles GROUP BY topp ORDER BY 2"), "\nO|1\nN|2");
  EXPECT_EQ(log, "\nStart 1 5 1\nEnd 0 0 0");
}

TEST_F(SelectEventsTest, FailureMidScanEndsTheRun) {
  os::SilentHost& host = os::DefaultSilentHost();
  handle_filter = true;
  EXPECT_THROW(Execute("SELECT 10 DIV (quantite - 5) FROM articles WHERE num > 0"), EExpression);
  EXPECT_EQ(log,
            "\nSetFilter articles [num > 0] F\nStart 1 3 1\nCancelFilter articles F"
            "\nEnd 0 0 0");
  EXPECT_EQ(host.cursor_changes, (std::vector<int>{os::crSQLWait, os::crDefault}));
  EXPECT_FALSE(articles_.Filtered());
}

TEST_F(SelectEventsTest, CancelOnTheFirstRow) {
  int asked = 0;
  query_.OnCancelQuery = [&](TCustomSqlQuery&, bool& cancel) {
    ++asked;
    cancel = true;
  };
  // One row, as the scan made it: not grouped, and without the hidden
  // argument column.
  TSqlAnalyzer& a = Execute("SELECT topp, SUM(quantite) FROM articles GROUP BY topp");
  EXPECT_EQ(ResultText(*a.GetResultSet()), "\nO|-");
  EXPECT_EQ(a.GetResultSet()->Fields().Count(), 2);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(log, "\nStart 1 5 1\nEnd 0 0 0");
  EXPECT_EQ(os::DefaultSilentHost().cursor_changes,
            (std::vector<int>{os::crSQLWait, os::crDefault}));

  // No UNION part either.
  EXPECT_EQ(Run("SELECT num FROM articles UNION SELECT qty FROM stock ORDER BY qty"), "\n1");
}

TEST_F(SelectEventsTest, ProgressIsThrottled) {
  data::TMemoryDataSet big;
  big.SetName("big");
  big.FieldDefs().Add("N", TFieldType::ftInteger, 0);
  for (int i = 1; i <= 100; ++i) big.AppendRow({i});
  big.Open();
  query_.DataSets().Add().SetDataSet(&big);
  query_.SetShowWaitCursor(false);
  log_steps = true;
  Execute("SELECT n FROM big");
  // More than 5 percent each: rows 7, 13, 19, ... 97, counted from 1.
  EXPECT_EQ(log.substr(0, 45), "\nStart 1 100 1\nProgress 0 0 7\nProgress 0 0 13");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 + 16);
  EXPECT_TRUE(os::DefaultSilentHost().cursor_changes.empty());
}

// Values that subqueries and UNION carry: quotes, exact floats, NULL.
class SelectValuesTest : public SelectTest {
 protected:
  SelectValuesTest() {
    notes_.SetName("notes");
    notes_.FieldDefs().Add("TXT", TFieldType::ftString, 10);
    notes_.FieldDefs().Add("VAL", TFieldType::ftFloat, 0);
    notes_.FieldDefs().Add("CNT", TFieldType::ftInteger, 0);
    notes_.AppendRow({"l'an", 0.1 + 0.2, 1});
    notes_.AppendRow({"x", 1.0 / 3.0, 2});
    notes_.AppendRow({Variant::Null(), Variant::Null(), Variant::Null()});
    notes_.Open();
    query_.DataSets().Add().SetDataSet(&notes_);
  }
  data::TMemoryDataSet notes_;
};

TEST_F(SelectValuesTest, SubqueryAndUnionValues) {
  const Case cases[] = {
      {"SELECT txt FROM notes WHERE val IN (SELECT val FROM notes WHERE cnt > 0)", "\nl'an\nx"},
      {"SELECT cnt FROM notes WHERE txt IN (SELECT txt FROM notes WHERE cnt > 0)", "\n1\n2"},
      {"SELECT num, (SELECT MIN(txt) FROM notes) FROM articles WHERE num = 1", "\n1|l'an"},
      {"SELECT txt, val, cnt FROM notes WHERE cnt = 1 "
       "UNION SELECT txt, val, cnt FROM notes WHERE cnt IS NULL OR cnt = 2",
       "\nl'an|0.30000000000000004|1\nx|0.3333333333333333|2\n-|-|-"},
  };
  for (const Case& c : cases) ExpectRows(c, Run(c.sql));
}

TEST_F(SelectTest, BlobColumnHoldsItsOwnRowsBookmark) {
  data::TMemoryDataSet memos;
  memos.SetName("memos");
  memos.FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  memos.FieldDefs().Add("BODY", TFieldType::ftMemo, 0);
  memos.AppendRow({1, "un"});
  memos.AppendRow({2, "deux"});
  memos.AppendRow({3, "trois"});
  memos.AppendRow({4, Variant::Null()});
  memos.Open();
  memos.First();
  memos.Delete();  // row 3 is now the second row
  query_.DataSets().Add().SetDataSet(&memos);

  TResultSet& set = *Execute("SELECT id, body FROM memos WHERE id > 2").GetResultSet();
  ASSERT_EQ(set.GetRecordCount(), 2);
  set.SetRecNo(1);
  TResultField& body = set.Fields().Items(1);
  EXPECT_EQ(body.SourceField(), memos.FindField("BODY"));
  memos.GotoBookmark(data::BookmarkFromInt32(body.GetAsInteger()));
  EXPECT_EQ(memos.FieldByName("BODY").AsString(), "trois");
  set.SetRecNo(2);
  EXPECT_TRUE(body.GetIsNull());
}

}  // namespace
}  // namespace zl::sql::test
