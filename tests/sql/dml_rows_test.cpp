// INSERT, UPDATE and DELETE through ExecSQL on the application's table: its
// own statements, the edge cases of the row actions, the key UPDATE under
// the CB order, and what a statement that fails at row 20 of 50 leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataset_test_support.h"
#include "platform/data/memdataset.h"
#include "platform/os/hooks.h"
#include "platform/os/testing.h"
#include "process_support.h"
#include "select_support.h"
#include "storage/work_areas.h"
#include "table_checks.h"
#include "temp_dir_fixture.h"

namespace zl::sql::test {
namespace {

using data::TFieldType;
using data::Variant;

// The application's table with `rows` records num 1..rows (cb "CB<num>",
// in the order of num), registered as article on a query.
class ArticleTableTest : public dataset::test::DatasetTest {
 protected:
  void SetUp() override {
    DatasetTest::SetUp();
    dataset::test::SetArticleSettings(table_);
    table_.Open();
    item_ = &query_.DataSets().Add();
    item_->SetAlias("article");
    item_->SetDataSet(&table_);
  }
  void TearDown() override {
    table_.Close();
    DatasetTest::TearDown();
  }

  void AddRows(int rows) {
    for (int num = 1; num <= rows; ++num) {
      table_.Append();
      table_.FieldByName("num").SetAsInteger(num);
      table_.FieldByName("cb").SetAsString(Cb(num));
      table_.FieldByName("lib1").SetAsString("L" + std::to_string(num));
      table_.FieldByName("quantite").SetAsInteger(num % 7);
      table_.FieldByName("topp").SetAsString("N");
      table_.Post();
    }
  }
  static std::string Cb(int num) {
    std::string digits = std::to_string(num);
    return "CB" + std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits;
  }

  // Runs a statement with ExecSQL; "" or the message of the error.
  std::string Exec(const std::string& sql) {
    query_.SetSQLText(sql);
    try {
      query_.ExecSQL();
    } catch (const data::Exception& e) {
      return e.Message();
    }
    return "";
  }

  // One row of the table as "num|cb|lib1|lib2|quantite|topp".
  std::string Row() {
    std::string out;
    for (const char* name : {"num", "cb", "lib1", "lib2", "quantite", "topp"}) {
      if (!out.empty()) out += "|";
      data::TField& field = table_.FieldByName(name);
      out += field.IsNull() ? "-" : field.AsString();
    }
    return out;
  }
  // Every row, by num.
  std::string Rows() {
    std::vector<std::pair<int, std::string>> rows;
    for (table_.First(); !table_.Eof(); table_.Next())
      rows.emplace_back(table_.FieldByName("num").AsInteger(), Row());
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& row : rows) out += "\n" + row.second;
    return out;
  }
  // The row of a num ("" when there is none).
  std::string RowOf(int num) {
    for (table_.First(); !table_.Eof(); table_.Next())
      if (table_.FieldByName("num").AsInteger() == num) return Row();
    return "";
  }
  int RecordCount() {
    int count = 0;
    for (table_.First(); !table_.Eof(); table_.Next()) ++count;
    return count;
  }

  dataset::TDbfTable table_;
  TSqlQuery query_;
  TQueryDataSetItem* item_ = nullptr;
};

TEST_F(ArticleTableTest, ApplicationStatements) {
  AddRows(2);
  const struct {
    const char* sql;
    int affected;
    const char* rows;
  } steps[] = {
      {"INSERT INTO article (num,cb,lib1,lib2,quantite,topp) VALUES (3,\"3012345678901\","
       "\"Texte un\", \"Texte deux\", 2, \"O\" )",
       1, "\n1|CB001|L1||1|N\n2|CB002|L2||2|N\n3|3012345678901|Texte un|Texte deux|2|O"},
      {"UPDATE article  SET cb=\"3012345678902\", lib1=\"Texte trois\", lib2=\"\", quantite=4,  "
       "topp=\"N\" WHERE num=3",
       1, "\n1|CB001|L1||1|N\n2|CB002|L2||2|N\n3|3012345678902|Texte trois||4|N"},
      {"UPDATE article  SET topp=\"O\" WHERE num=1", 1,
       "\n1|CB001|L1||1|O\n2|CB002|L2||2|N\n3|3012345678902|Texte trois||4|N"},
      {"delete from article where num=2", 1, "\n1|CB001|L1||1|O\n3|3012345678902|Texte trois||4|N"},
      {"UPDATE article  SET topp=\"O\" WHERE num=2", 0,
       "\n1|CB001|L1||1|O\n3|3012345678902|Texte trois||4|N"},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(Exec(step.sql), "") << step.sql;
    EXPECT_EQ(query_.RowsAffected(), step.affected) << step.sql;
    EXPECT_EQ(Rows(), step.rows) << step.sql;
    dataset::test::IndexValid(table_, table_.RecordCount());
  }

  // The next record number: the highest plus one, 1 for an empty table.
  const auto next_number = [&] {
    query_.SetSQLText("select max(num) as nb from article");
    query_.Open();
    const int next = query_.RecordCount() > 0 ? query_.FieldByName("nb").AsInteger() + 1 : 1;
    query_.Close();
    return next;
  };
  EXPECT_EQ(next_number(), 4);
  EXPECT_EQ(Exec("delete from article where num>0"), "");
  EXPECT_EQ(query_.RowsAffected(), 2);
  EXPECT_EQ(RecordCount(), 0);
  EXPECT_EQ(next_number(), 1);
}

// The row actions over in-memory tables t (A integer, B text, C float, M
// memo; rows 1 x 1.5 "un" and 2 y 2.5 NULL) and src (the same fields; rows
// 7 s 7.5 "sept" and 8 NULL NULL "huit").
class RowActionsTest : public SqlTempTest {
 protected:
  RowActionsTest() {
    for (auto [table, name] : {std::pair{&t_, "t"}, std::pair{&src_, "src"}}) {
      table->SetName(name);
      table->FieldDefs().Add("A", TFieldType::ftInteger, 0);
      table->FieldDefs().Add("B", TFieldType::ftString, 10);
      table->FieldDefs().Add("C", TFieldType::ftFloat, 0);
      table->FieldDefs().Add("M", TFieldType::ftMemo, 0);
      query_.DataSets().Add().SetDataSet(table);
    }
    t_.AppendRow({1, "x", 1.5, "un"});
    t_.AppendRow({2, "y", 2.5, Variant::Null()});
    src_.AppendRow({7, "s", 7.5, "sept"});
    src_.AppendRow({8, Variant::Null(), Variant::Null(), "huit"});
    t_.Open();
    src_.Open();
  }

  // Runs a statement with ExecSQL: the rows of t after it, or "error:" and
  // the message.
  std::string Exec(const std::string& sql) {
    query_.SetSQLText(sql);
    try {
      query_.ExecSQL();
    } catch (const data::Exception& e) {
      return "error:" + e.Message();
    }
    return Rows();
  }
  // Runs a parsed statement that a test changed first.
  std::string Run(TSqlAnalyzer& analyzer) {
    query_.SetRowsAffected(0);
    try {
      analyzer.ExecuteStatement();
    } catch (const data::Exception& e) {
      return "error:" + e.Message();
    }
    return Rows();
  }
  std::unique_ptr<TSqlAnalyzer> Parsed(const std::string& sql) {
    auto analyzer = std::make_unique<TSqlAnalyzer>(nullptr, &query_);
    analyzer->Parse(sql);
    return analyzer;
  }
  // Adds a SELECT to an INSERT: its rows are the rows inserted.
  static void AddSelect(TSqlAnalyzer& insert, const std::string& sql) {
    insert.SubAnalyzers.push_back(std::make_unique<TSqlAnalyzer>(&insert));
    insert.SubAnalyzers.back()->Parse(sql);
  }
  // The rows of t, "A|B|C|M" each, NULL as '-', by A.
  std::string Rows() {
    std::vector<std::pair<int, std::string>> rows;
    for (t_.First(); !t_.Eof(); t_.Next()) {
      std::string row;
      for (int f = 0; f < t_.FieldCount(); ++f) {
        data::TField& field = t_.Fields()[f];
        row += (f > 0 ? "|" : "") + (field.IsNull() ? std::string("-") : field.AsString());
      }
      rows.emplace_back(t_.Fields()[0].AsInteger(), row);
    }
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& row : rows) out += "\n" + row.second;
    return out;
  }

  data::TMemoryDataSet t_, src_;
  TSqlQuery query_;
};

TEST_F(RowActionsTest, Statements) {
  const struct {
    const char* sql;
    int affected;
    const char* rows;
  } cases[] = {
      // NULL assigns nothing: the new row's field stays as it was made.
      {"INSERT INTO t (a, b, m) VALUES (3, NULL, '6D656D6F')", 1,
       "\n1|x|1.5|un\n2|y|2.5|-\n3|-|-|memo"},
      {"INSERT INTO t (a, m) VALUES (3, 'memo')", 0, "error:m is not a hex digit"},
      // An empty value clears; a value that is NULL leaves the field (b is
      // cleared before m takes it).
      {"UPDATE t SET b = '', c = c * 2, m = b WHERE a = 1", 1, "\n1|-|3|un\n2|y|2.5|-"},
      {"UPDATE t SET b = m, c = NULL WHERE a = 2", 1, "\n1|x|1.5|un\n2|y|-|-"},
      {"UPDATE t SET a = a + 10 WHERE a IN (SELECT a + 1 FROM src)", 0, "\n1|x|1.5|un\n2|y|2.5|-"},
      {"UPDATE t SET a = a + 10 WHERE a < ANY (SELECT a FROM src) AND b = 'y'", 1,
       "\n1|x|1.5|un\n12|y|2.5|-"},
      {"DELETE FROM t", 2, ""},
      {"DELETE FROM t WHERE b IN (SELECT b FROM src WHERE a = 8)", 0, "\n1|x|1.5|un\n2|y|2.5|-"},
  };
  for (const auto& c : cases) {
    // Each on the two rows as they were.
    t_.EmptyRows();
    t_.AppendRow({1, "x", 1.5, "un"});
    t_.AppendRow({2, "y", 2.5, Variant::Null()});
    t_.Refresh();
    EXPECT_EQ(Exec(c.sql), c.rows) << c.sql;
    EXPECT_EQ(query_.RowsAffected(), c.affected) << c.sql;
    EXPECT_EQ(t_.State(), data::TDataSetState::dsBrowse) << c.sql;
  }
}

TEST_F(RowActionsTest, InsertForms) {
  // Without field names, the fields in order: fewer values fill the first
  // fields only, more are left over.
  auto fewer = Parsed("INSERT INTO t (a, b) VALUES (5, 'f')");
  fewer->InsertList[0].FieldNames.Clear();
  EXPECT_EQ(Run(*fewer), "\n1|x|1.5|un\n2|y|2.5|-\n5|f|-|-");
  auto more = Parsed("INSERT INTO t (a, b, c, m) VALUES (6, 'g', 6.5, '6D')");
  more->InsertList[0].FieldNames.Clear();
  more->InsertList[0].ExprList.Add("99");
  EXPECT_EQ(Run(*more), "\n1|x|1.5|un\n2|y|2.5|-\n5|f|-|-\n6|g|6.5|m");

  // From a SELECT: its rows by position, or by the names of the fields; a
  // memo comes from its own row of the source.
  auto by_position = Parsed("INSERT INTO t (a) VALUES (0)");
  by_position->InsertList[0].FieldNames.Clear();
  AddSelect(*by_position, "SELECT a, b, c, m FROM src");
  EXPECT_EQ(Run(*by_position),
            "\n1|x|1.5|un\n2|y|2.5|-\n5|f|-|-\n6|g|6.5|m\n7|s|7.5|sept\n8|-|-|huit");
  EXPECT_EQ(query_.RowsAffected(), 2);

  auto none = Parsed("INSERT INTO t (a, m) VALUES (0, NULL)");
  AddSelect(*none, "SELECT a, m FROM src WHERE a > 100");
  const std::string before = Rows();
  EXPECT_EQ(Run(*none), before);
  EXPECT_EQ(query_.RowsAffected(), 0);

  auto missing = Parsed("INSERT INTO t (a, b) VALUES (0, NULL)");
  AddSelect(*missing, "SELECT a, c AS x FROM src");
  EXPECT_EQ(Run(*missing), "error:Field b was not found");
  EXPECT_EQ(query_.RowsAffected(), 0);
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(t_.State(), data::TDataSetState::dsBrowse);
}

// How a statement is made to fail at the row of num 20.
enum class Fault { kWrite, kValue, kRefused, kLock };
// The table component's messages for a failed write and a record lock
// another process holds.
constexpr char kDiskFull[] =
    "Dataset error: Error # 101 (Disk write error (probable cause: Disk Full).)";
constexpr char kNotLocked[] = "Dataset error: Error # 1200 (Record not locked)";

// The first line of a message.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\r')); }

TEST_F(ArticleTableTest, FailureAtRowTwentyOfFifty) {
  AddRows(50);
  const std::string row20 = RowOf(20);
  const struct {
    const char* sql;
    Fault fault;
    const char* error;
  } cases[] = {
      {"UPDATE article SET lib2 = \"changed\" WHERE num > 0", Fault::kWrite, kDiskFull},
      {"UPDATE article SET lib2 = \"changed\", quantite = quantite + 0 * (100 DIV (num - 20))",
       Fault::kValue, "Division by zero"},
      {"UPDATE article SET lib2 = \"changed\" WHERE num > 0", Fault::kRefused, "lib2 refused"},
      {"UPDATE article SET lib2 = \"changed\"", Fault::kLock, kNotLocked},
      {"delete from article where num > 0", Fault::kWrite, kDiskFull},
      {"delete from article", Fault::kLock, kNotLocked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // The table as it was made.
    table_.Close();
    std::filesystem::remove("article.dbf");
    std::filesystem::remove("article.mdx");
    table_.Open();
    AddRows(50);

    const auto is_row20 = [this] { return table_.FieldByName("num").AsInteger() == 20; };
    table_.BeforePost = [&](data::TDataSet&) {
      if (c.fault == Fault::kWrite && is_row20()) os::SetWriteFault(112, 0, false, ".dbf");
    };
    table_.BeforeDelete = table_.BeforePost;
    // The field itself refuses the value on row 20.
    if (c.fault == Fault::kRefused)
      table_.FieldByName("lib2").OnValidate = [&](data::TField&) {
        if (is_row20()) throw data::Exception("lib2 refused");
      };
    zl::test::Channel to_child, to_parent;
    pid_t child = -1;
    if (c.fault == Fault::kLock) {
      child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Row 20 locked through handles of the child's own.
        int status = 1;
        try {
          dataset::TDbfTable mine;
          dataset::test::SetArticleSettings(mine);
          mine.SetName("tchild");
          mine.Open();
          if (mine.Locate("num", Variant(20), {})) {
            storage::Select(mine.WorkAreaNumber());
            if (storage::RLock()) status = 0;
          }
          to_parent.Send(status == 0 ? 'l' : 'x');
          to_child.Receive();  // the lock is held until the parent is done
        } catch (...) {
          status = 2;
          to_parent.Send('x');
        }
        _exit(status);
      }
      ASSERT_EQ(to_parent.Receive(), 'l');
    }

    EXPECT_EQ(FirstLine(Exec(c.sql)), c.error);
    os::ClearWriteFault();
    if (child > 0) {
      to_child.Send('e');
      EXPECT_EQ(zl::test::WaitChild(child), 0);
    }
    table_.BeforePost = nullptr;
    table_.BeforeDelete = nullptr;
    table_.FieldByName("lib2").OnValidate = nullptr;

    // Rows 1-19 changed and counted, 20 and later as they were.
    EXPECT_EQ(query_.RowsAffected(), 19);
    EXPECT_EQ(table_.State(), data::TDataSetState::dsBrowse);
    const bool deleting = std::string(c.sql).starts_with("delete");
    EXPECT_EQ(RowOf(19), deleting ? "" : "19|CB019|L19|changed|5|N");
    EXPECT_EQ(RowOf(20), row20);
    EXPECT_EQ(RowOf(21), "21|CB021|L21||0|N");
    EXPECT_EQ(RecordCount(), deleting ? 31 : 50);
    dataset::test::IndexValid(table_, 50);
    // What the next statement writes does not take row 20 with it.
    EXPECT_EQ(Exec("UPDATE article SET topp = \"O\" WHERE num = 50"), "");
    EXPECT_EQ(RowOf(20), row20);
  }
}

TEST_F(ArticleTableTest, FailedInsertLeavesTheTableAsItWas) {
  AddRows(3);
  const std::string before = Rows();
  table_.BeforePost = [](data::TDataSet&) { os::SetWriteFault(112, 0, false, ".dbf"); };
  EXPECT_EQ(FirstLine(Exec("INSERT INTO article (num,cb,lib1,lib2,quantite,topp) VALUES "
                           "(4,\"CB004\", \"Texte un\", \"Texte deux\", 2, \"O\" )")),
            kDiskFull);
  os::ClearWriteFault();
  table_.BeforePost = nullptr;
  EXPECT_EQ(query_.RowsAffected(), 0);
  EXPECT_EQ(table_.State(), data::TDataSetState::dsBrowse);
  EXPECT_EQ(Rows(), before);
  dataset::test::IndexValid(table_, table_.RecordCount());
}

// A text parameter holding a NUL byte, which a text field cannot hold (it
// would end the text there), is refused by INSERT, a prepared INSERT and
// UPDATE alike, as it is where a value is put into a statement's text; the
// table stays as it was. An INSERT stored it cut at the NUL without a word.
TEST_F(ArticleTableTest, TextParametersHoldingANulAreRefused) {
  AddRows(2);
  const std::string before = Rows();
  const std::string text("ab\0cd", 5);
  const std::string refused = "Parameter lib1 holds a NUL character";
  const auto run = [&](const std::string& sql, bool prepare) {
    query_.SetSQLText(sql);
    try {
      if (prepare) query_.Prepare();
      query_.ParamByName("lib1").SetAsString(text);
      query_.ExecSQL();
    } catch (const data::Exception& e) {
      return e.Message();
    }
    return std::string();
  };
  EXPECT_EQ(run("INSERT INTO article (num, cb, lib1) VALUES (3, \"CB003\", :lib1)", false),
            refused);
  EXPECT_EQ(run("INSERT INTO article (num, cb, lib1) VALUES (3, \"CB003\", :lib1)", true), refused);
  EXPECT_EQ(run("UPDATE article SET lib1 = :lib1 WHERE num = 2", false), refused);
  EXPECT_EQ(Rows(), before);
  dataset::test::IndexValid(table_, table_.RecordCount());
}

TEST_F(ArticleTableTest, ChangedRowsAreChangedOnce) {
  AddRows(50);
  // The CB order is active: a new key moves the row after those still to
  // come, where a scan that changed as it walked would meet it again.
  EXPECT_EQ(Exec("UPDATE article SET cb = \"9\" + cb"), "");
  EXPECT_EQ(query_.RowsAffected(), 50);
  EXPECT_EQ(RowOf(1), "1|9CB001|L1||1|N");
  EXPECT_EQ(RowOf(50), "50|9CB050|L50||1|N");
  dataset::test::IndexValid(table_, 50);

  // Deleted rows shown: each selected row is deleted once.
  table_.Close();
  table_.SetHideDeletedRecs(false);
  table_.Open();
  EXPECT_EQ(Exec("delete from article where num <= 10"), "");
  EXPECT_EQ(query_.RowsAffected(), 10);
  EXPECT_EQ(Exec("delete from article where num <= 10"), "");
  EXPECT_EQ(query_.RowsAffected(), 10);  // shown, and deleted again
  table_.Close();
  table_.SetHideDeletedRecs(true);
  table_.Open();
  EXPECT_EQ(RecordCount(), 40);
  dataset::test::IndexValid(table_, 50);
}

TEST_F(ArticleTableTest, PositionsAndControlsComeBack) {
  AddRows(50);
  int before = 0, after = 0;
  query_.OnBeforeQuery = [&](TCustomSqlQuery&) { ++before; };
  query_.OnAfterQuery = [&](TCustomSqlQuery&) { ++after; };
  for (const char* sql :
       {"UPDATE article SET lib2 = \"x\"", "UPDATE article SET quantite = 100 DIV (num - 20)"}) {
    SCOPED_TRACE(sql);
    before = after = 0;
    ASSERT_TRUE(table_.Locate("num", Variant(37), {}));
    bool controls_were_disabled = false;
    table_.BeforePost = [&](data::TDataSet& d) { controls_were_disabled = d.ControlsDisabled(); };
    Exec(sql);
    table_.BeforePost = nullptr;
    EXPECT_TRUE(controls_were_disabled);
    EXPECT_FALSE(table_.ControlsDisabled());
    EXPECT_EQ(table_.FieldByName("num").AsInteger(), 37);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
  }
  // Off: the table stays where the statement left it.
  query_.SetAutoDisableControls(false);
  ASSERT_TRUE(table_.Locate("num", Variant(37), {}));
  EXPECT_EQ(Exec("UPDATE article SET lib2 = \"y\" WHERE num = 3"), "");
  EXPECT_EQ(table_.FieldByName("num").AsInteger(), 3);
}

// The raw records of the table's file, from the lengths its header gives.
std::vector<std::string> FileRecords(const std::string& file) {
  const std::string bytes = zl::test::ReadFile(file);
  const std::size_t header = static_cast<unsigned char>(bytes[8]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8;
  const std::size_t length = static_cast<unsigned char>(bytes[10]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(bytes[11])) << 8;
  std::vector<std::string> records;
  for (std::size_t at = header; at + length <= bytes.size(); at += length)
    records.push_back(bytes.substr(at, length));
  return records;
}

// A prepared INSERT's values are typed parameters: each run stores, byte for
// byte, what the INSERT with the same values written as literals stores.
TEST_F(ArticleTableTest, PreparedInsertStoresWhatItsLiteralsStore) {
  struct Values {
    std::string cb, lib1, lib2;
    int quantite;
    std::string topp;
  };
  const Values values[] = {
      {"3012345678901", "Texte un", "Texte deux", 2, "O"},
      {"O\"Brien", "a\"\"b'c", "\"", -99, "N"},
      {"", "", "", 0, ""},
      {"0012", "1e5", "-3", 999, "O"},
      {":cb", "#01/02/2003#", "DummyDate(1) {Subquery 0}", 1, "N"},
      {"  blancs", "caf\xE9 \x80\x9C", "%_%", -5, "O"},
  };
  // The literal of a text as the application writes it: each '"' doubled.
  const auto literal = [](const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  const int count = static_cast<int>(std::size(values));
  for (int i = 0; i < count; ++i) {
    const Values& v = values[i];
    ASSERT_EQ(
        Exec("INSERT INTO article (num,cb,lib1,lib2,quantite,topp) VALUES (" +
             std::to_string(i + 1) + "," + literal(v.cb) + "," + literal(v.lib1) + ", " +
             literal(v.lib2) + ", " + std::to_string(v.quantite) + ", " + literal(v.topp) + " )"),
        "");
  }
  query_.SetSQLText(
      "INSERT INTO article (num,cb,lib1,lib2,quantite,topp) "
      "VALUES (:num,:cb,:lib1,:lib2,:quantite,:topp)");
  query_.Prepare();
  ASSERT_TRUE(query_.Prepared());
  for (int i = 0; i < count; ++i) {
    const Values& v = values[i];
    query_.ParamByName("num").SetAsInteger(count + i + 1);
    // An empty text is NULL, as an empty literal is.
    for (auto [name, text] : {std::pair{"cb", &v.cb}, std::pair{"lib1", &v.lib1},
                              std::pair{"lib2", &v.lib2}, std::pair{"topp", &v.topp}}) {
      data::TParam& param = query_.ParamByName(name);
      if (text->empty())
        param.Clear();
      else
        param.SetAsString(*text);
    }
    query_.ParamByName("quantite").SetAsInteger(v.quantite);
    query_.ExecSQL();
    EXPECT_EQ(query_.RowsAffected(), 1);
  }
  EXPECT_TRUE(query_.Prepared());
  const std::vector<std::string> records = FileRecords(path("article.dbf"));
  ASSERT_EQ(records.size(), 2u * count);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const std::string& typed = records[static_cast<std::size_t>(count + i)];
    const std::string& written = records[static_cast<std::size_t>(i)];
    // All but the record number (bytes 1 to 5).
    EXPECT_EQ(typed.substr(0, 1) + typed.substr(6), written.substr(0, 1) + written.substr(6));
    const std::string num = std::to_string(count + i + 1);
    EXPECT_EQ(typed.substr(1, 5), std::string(5 - num.size(), ' ') + num);
  }
}

// A prepared INSERT follows its query: a statement of another kind is
// refused, another text runs unprepared, another parameter list or target
// dataset is prepared for anew, a closed target is opened again, and a
// failed row is an error of its run only.
TEST_F(ArticleTableTest, PreparedInsertFollowsItsQuery) {
  const auto prepare = [&](const std::string& sql) {
    query_.SetSQLText(sql);
    try {
      query_.Prepare();
    } catch (const data::Exception& e) {
      return e.Message();
    }
    return std::string();
  };
  const auto run = [&](int num, const std::string& cb) {
    query_.ParamByName("num").SetAsInteger(num);
    query_.ParamByName("cb").SetAsString(cb);
    try {
      query_.ExecSQL();
    } catch (const data::Exception& e) {
      return e.Message();
    }
    return std::string();
  };
  AddRows(2);
  for (const char* sql :
       {"UPDATE article SET lib2 = :p", "SELECT * FROM article", "DELETE FROM article"}) {
    EXPECT_EQ(prepare(sql), "Only INSERT ... VALUES can be prepared") << sql;
    EXPECT_FALSE(query_.Prepared());
  }
  EXPECT_EQ(prepare("INSERT INTO nowhere (num) VALUES (:num)"), "DataSet nowhere doesn't exists");
  EXPECT_FALSE(query_.Prepared());

  const std::string insert = "INSERT INTO article (num, cb) VALUES (:num, :cb)";
  ASSERT_EQ(prepare(insert), "");
  EXPECT_EQ(run(3, "CB003"), "");
  // A value the field cannot take fails its run alone.
  query_.ParamByName("num").SetAsString("trois");
  EXPECT_NE(Exec(insert), "");
  EXPECT_TRUE(query_.Prepared());
  EXPECT_EQ(run(4, "CB004"), "");
  EXPECT_EQ(RecordCount(), 4);

  // Parameters made anew: the statement reads the new ones.
  query_.Params().Clear();
  query_.Params().CreateParam(TFieldType::ftInteger, "num", data::TParamType::ptInput);
  query_.Params().CreateParam(TFieldType::ftString, "cb", data::TParamType::ptInput);
  EXPECT_EQ(run(5, "CB005"), "");
  EXPECT_EQ(RowOf(5), "5|CB005|||0|");

  // The target closed is opened again, as for a text; then another table
  // under its alias.
  table_.Close();
  EXPECT_EQ(run(6, "CB006"), "");
  EXPECT_TRUE(table_.Active());
  dataset::TDbfTable other;
  dataset::test::SetArticleSettings(other, "other.dbf");
  other.SetName("tother");
  other.Open();
  item_->SetDataSet(&other);
  EXPECT_EQ(run(7, "CB007"), "");
  EXPECT_EQ(other.RecordCount(), 1);
  EXPECT_EQ(other.FieldByName("cb").AsString(), "CB007");
  item_->SetDataSet(&table_);
  other.Close();
  EXPECT_EQ(RecordCount(), 6);

  // Another text runs as a text, and the preparation is gone.
  EXPECT_EQ(Exec("DELETE FROM article WHERE num > 4"), "");
  EXPECT_FALSE(query_.Prepared());
  EXPECT_EQ(RecordCount(), 4);
  // Deleted records keep their keys.
  EXPECT_TRUE(dataset::test::IndexValid(table_, 6));
}

}  // namespace
}  // namespace zl::sql::test
