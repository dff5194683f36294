// Statement dispatch: what Open and ExecSQL accept, the syntax error as
// message or event, the data definition events and the PACK, ZAP and
// REINDEX hooks, SELECT ... INTO, and the number format around a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "platform/data/format_settings.h"
#include "select_support.h"

namespace zl::sql::test {
namespace {

using data::TFieldType;
using data::Variant;

// A query whose PACK, ZAP and REINDEX hooks write down their tables.
class HookedQuery : public TSqlQuery {
 public:
  // Closes the query when this derived object is destroyed.
  ~HookedQuery() override { CloseOnDestroy(); }
  void PackHook(TTableList& tables) override { Note("pack", tables); }
  void ZapHook(TTableList& tables) override { Note("zap", tables); }
  void ReindexHook(TTableList& tables) override { Note("reindex", tables); }
  std::string log;

 private:
  // Appends a newline, the hook name and each table name as written in the statement.
  void Note(const char* hook, TTableList& tables) {
    log += std::string("\n") + hook;
    for (int i = 0; i < tables.Count(); ++i) log += " " + tables[i].TableName;
  }
};

class DispatchTest : public SelectTest {
 protected:
  // Registers the base fixture's articles_ and stock_ tables, so statements can name them.
  DispatchTest() {
    for (data::TDataSet* dataset :
         {static_cast<data::TDataSet*>(&articles_), static_cast<data::TDataSet*>(&stock_)})
      query_.DataSets().Add().SetDataSet(dataset);
  }
  // ExecSQL (or Open) of a text on the hooked query; "" or the error's
  // message (an EAbort as "abort").
  std::string ExecOn(const std::string& sql, bool open = false) {
    // Closing first makes each run start without the previous result open.
    query_.Close();
    query_.SetSQLText(sql);
    try {
      // The flag picks the path, so each statement can be tried with Open as well as ExecSQL.
      if (open)
        query_.Open();
      else
        query_.ExecSQL();
    } catch (const data::EAbort&) {
      // The EAbort handler comes first, so an abort reads "abort" rather than a message.
      return "abort";
    } catch (const data::Exception& e) {
      return e.Message();
    }
    // An empty string means the run succeeded.
    return "";
  }
  HookedQuery query_;
};

// Open takes only SELECT, including UNION, and ExecSQL takes only the data-changing and table
// statements. A syntax error is reported whichever path is used. Its column is one past the last
// character when the text ends early: "SELECT * FROM articles WHERE" has 28 characters and reports
// column 29.
TEST_F(DispatchTest, WhatEachPathAccepts) {
  const struct {
    const char* sql;
    bool open;
    const char* error;
  } cases[] = {
      {"  ", false, "SQL statement cannot be empty"},
      {"", true, "SQL statement cannot be empty"},
      {"select * from articles", false,
       "You must use SELECT only with Open method or Active property!"},
      {"SELECT cb FROM articles UNION SELECT cb FROM stock", false,
       "You must use SELECT only with Open method or Active property!"},
      {"UPDATE articles SET topp = 'N'", true,
       "You must use UPDATE, DELETE, INSERT or CREATE TABLE only with ExecSQL method !"},
      {"ZAP TABLE articles", true,
       "You must use UPDATE, DELETE, INSERT or CREATE TABLE only with ExecSQL method !"},
      {"SELECT * FROM articles WHERE", false, " syntax error at line : 1, Column: 29, token: "},
      {"UPDATE articles SET topp = 'N' WHERE num =", true,
       " syntax error at line : 1, Column: 43, token: "},
      {"SELECT cb FROM articles UNION SELECT cb FROM stock", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExecOn(c.sql, c.open), c.error) << c.sql;
  // The UNION opened: its rows are the query's.
  EXPECT_EQ(query_.RecordCount(), 9);
  EXPECT_EQ(ExecOn("UPDATE articles SET topp = 'N'"), "");
  // With no WHERE, the UPDATE touched every one of the five article rows.
  EXPECT_EQ(query_.RowsAffected(), 5);
}

TEST_F(DispatchTest, SyntaxErrorGoesToItsEventAndEndsSilently) {
  std::string reported;
  query_.OnSyntaxError = [&](TCustomSqlQuery&, const std::string& message, const std::string& token,
                             int line, int column, int length) {
    reported = message + "|" + token + "|" + std::to_string(line) + "|" + std::to_string(column) +
               "|" + std::to_string(length);
  };
  // With OnSyntaxError set, the error is passed to the event with its message, token, line, column
  // and length, and the run then ends as an EAbort.
  EXPECT_EQ(ExecOn("SELECT * FROM articles\nWHERE num = = 1", true), "abort");
  EXPECT_EQ(reported, "syntax error|=|2|12|1");
  EXPECT_FALSE(query_.Active());
  reported.clear();
  EXPECT_EQ(ExecOn("DELETE FROM articles WHERE num = = 1"), "abort");
  EXPECT_EQ(reported, "syntax error|=|1|33|1");
  // The failed DELETE did not run, so all five rows remain.
  EXPECT_EQ(articles_.RecordCount(), 5);
}

TEST_F(DispatchTest, DataDefinitionEventsAndHooks) {
  // Without events: nothing happens, and no error.
  EXPECT_EQ(ExecOn("CREATE TABLE 't.dbf' (id AUTOINC, name CHAR(30))"), "");

  std::string log;
  query_.OnCreateTable = [&](TCustomSqlQuery&, TCreateTableItem& item) {
    log += "\ncreate " + item.TableName + " " + std::to_string(item.Fields.Count());
  };
  query_.OnAlterTable = [&](TCustomSqlQuery&, TCreateTableItem& item) {
    log += "\nalter " + item.TableName + " " + item.Fields.Get(0)->FieldName;
  };
  query_.OnCreateIndex = [&](TCustomSqlQuery&, bool unique, bool descending,
                             const std::string& table, const std::string& index,
                             const data::TStringList& columns) {
    log += "\nindex " + std::to_string(unique) + std::to_string(descending) + " " + table + " " +
           index + " " + columns[0] + "," + columns[1];
  };
  query_.OnDropTable = [&](TCustomSqlQuery&, const std::string& table) {
    log += "\ndrop table " + table;
  };
  query_.OnDropIndex = [&](TCustomSqlQuery&, const std::string& table, const std::string& index) {
    log += "\ndrop index " + table + " " + index;
  };
  // Every statement goes through ExecSQL. The table statements reach the events, and PACK, ZAP and
  // REINDEX reach the hooks.
  for (const char* sql : {"CREATE TABLE 't.dbf' (id AUTOINC, name CHAR(30))",
                          "ALTER TABLE 't.dbf' ADD COLUMN note CHAR(20), DROP old",
                          "CREATE UNIQUE DESC INDEX bycb ON 'article.dbf' (cb, num)",
                          "DROP TABLE 't.dbf'", "DROP INDEX 't.dbf' bycb", "PACK TABLE articles",
                          "ZAP TABLE 'c:\\data\\article.dbf'", "REINDEX TABLE stock"})
    EXPECT_EQ(ExecOn(sql), "") << sql;
  // ALTER reports its first added column. unique and descending are both printed as 1, giving
  // "11".
  EXPECT_EQ(log,
            "\ncreate t.dbf 2\nalter t.dbf note\nindex 11 article.dbf bycb cb,num"
            "\ndrop table t.dbf\ndrop index t.dbf bycb");
  // The quoted path reaches the ZAP hook without its quotes.
  EXPECT_EQ(query_.log, "\npack articles\nzap c:\\data\\article.dbf\nreindex stock");
  // The hooks did nothing to the data, so articles_ still has its five rows.
  EXPECT_EQ(articles_.RecordCount(), 5);
}

TEST_F(DispatchTest, SelectInto) {
  data::TMemoryDataSet target;
  target.SetName("target");
  // NUM and DEPOT match select columns by name. OTHER matches none and stays null, and qty finds
  // no field.
  target.FieldDefs().Add("NUM", TFieldType::ftFloat, 0);
  target.FieldDefs().Add("DEPOT", TFieldType::ftString, 10);
  target.FieldDefs().Add("OTHER", TFieldType::ftString, 10);
  target.Open();
  query_.DataSets().Add().SetDataSet(&target);
  int runs = 0;
  // Counts runs, so the test can see whether the SELECT ran before an INTO failure.
  query_.OnAfterQuery = [&](TCustomSqlQuery&) { ++runs; };

  // The joined table's values go into the fields of their names.
  EXPECT_EQ(ExecOn("SELECT a.num, s.depot, s.qty FROM articles a INNER JOIN stock s "
                   "ON a.cb = s.cb ORDER BY 2 INTO target FOR APPEND",
                   true),
            "");
  std::vector<std::string> rows;
  for (int i = 0; i < target.RowCount(); ++i)
    rows.push_back(target.Row(i)[0].AsString() + "|" + target.Row(i)[1].AsString() + "|" +
                   (target.Row(i)[2].IsNull() ? "-" : "?"));
  // Sorted so the check does not depend on the order in which rows were appended.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"1|Lyon|-", "1|Paris|-", "3|Paris|-"}));

  // An alias that no registry item has fails once the SELECT has run.
  runs = 0;
  EXPECT_EQ(ExecOn("SELECT num FROM articles INTO nowhere FOR APPEND", true),
            "The INTO table defined does not exists");
  // The SELECT ran once, and the INTO failure left the query closed.
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(query_.Active());
}

TEST_F(DispatchTest, SelectIntoCopiesMemosFromTheirRowsAndStopsAtAFailedPost) {
  data::TMemoryDataSet memos, target;
  for (auto [table, name] : {std::pair{&memos, "memos"}, std::pair{&target, "target"}}) {
    table->SetName(name);
    table->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
    table->FieldDefs().Add("BODY", TFieldType::ftMemo, 0);
    query_.DataSets().Add().SetDataSet(table);
  }
  // Rows are added before Open, and row 3 has a null memo.
  memos.AppendRow({1, "un"});
  memos.AppendRow({2, "deux"});
  memos.AppendRow({3, Variant::Null()});
  memos.AppendRow({4, "quatre"});
  memos.Open();
  target.Open();

  // Sorted, so that no row is copied while its table stands on it.
  EXPECT_EQ(
      ExecOn("SELECT id, body FROM memos WHERE id > 1 ORDER BY id DESC INTO target FOR APPEND",
             true),
      "");
  std::vector<std::string> rows;
  for (int i = 0; i < target.RowCount(); ++i)
    rows.push_back(target.Row(i)[0].AsString() + ":" +
                   (target.Row(i)[1].IsNull() ? "-" : target.Row(i)[1].AsString()));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"2:deux", "3:-", "4:quatre"}));

  // The second row's Post fails: the row is cancelled and the error goes on.
  int posts = 0;
  target.BeforePost = [&](data::TDataSet&) {
    // The second Post throws, after the first row of this run was posted.
    if (++posts == 2) throw data::EDatabaseError("disk full");
  };
  EXPECT_EQ(ExecOn("SELECT id, body FROM memos INTO target FOR APPEND", true), "disk full");
  // Three rows from the first run plus one posted row. The failed row was cancelled, leaving the
  // table browsing.
  EXPECT_EQ(target.RowCount(), 4);
  EXPECT_EQ(target.State(), data::TDataSetState::dsBrowse);
}

TEST_F(DispatchTest, NumbersAreReadWithAPointUnderACommaLocale) {
  const std::string name = zl::test::CommaDecimalLocale();
  ASSERT_FALSE(name.empty()) << "no locale with ',' decimals can be set up";
  const char* old = std::getenv("LC_ALL");
  const std::string saved = old ? old : "";
  // Format settings are re-read after LC_ALL changes, so they take the comma decimal separator.
  setenv("LC_ALL", name.c_str(), 1);
  data::ResetFormatSettings();
  const data::TFormatSettings comma = data::FormatSettings();
  ASSERT_EQ(comma.DecimalSeparator, ',');

  // The literal 1.5 is read with a point even though the settings use a comma.
  EXPECT_EQ(ExecOn("UPDATE articles SET prix = 1.5 WHERE num = 1"), "");
  query_.SetSQLText("UPDATE articles SET prix = :p WHERE num = 2");
  query_.ParamByName("p").SetAsFloat(2.5);
  query_.ExecSQL();
  // A run leaves the comma settings as they were, and so does a run that fails with division by
  // zero.
  EXPECT_EQ(data::FormatSettings(), comma);
  EXPECT_EQ(ExecOn("UPDATE articles SET prix = 1.5 WHERE 1 DIV (num - num) = 0"),
            "Division by zero");
  EXPECT_EQ(data::FormatSettings(), comma);

  // LC_ALL is restored to its saved value, or removed if it was unset.
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  data::ResetFormatSettings();
  // Read back under default settings, the two updated prices are 1.5 and 2.5.
  EXPECT_EQ(ResultText(*Execute("SELECT prix FROM articles WHERE num < 3").GetResultSet()),
            "\n1.5\n2.5");
}

}  // namespace
}  // namespace zl::sql::test
