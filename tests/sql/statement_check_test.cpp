// The statement check and rewrite: statements parsed by the SQL grammar and
// checked against a query's registry give the rewritten texts, the join
// items, the filter text and the GROUP BY / ORDER BY bindings, or their
// exact message; what a failed check leaves behind; a closed table opened.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset/table_component.h"
#include "dataset/table_dataset.h"
#include "platform/data/format_settings.h"
#include "platform/data/memdataset.h"
#include "platform/data/params.h"
#include "platform/os/testing.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_helpers.h"
#include "sql/sql_query.h"
#include "storage/work_areas.h"
#include "temp_dir_fixture.h"
#include "test_support.h"

namespace zl::sql::test {
namespace {

using data::TFieldType;

// An in-memory table with string fields (CB, LIB1, LIB2, TOPP, DEPOT) and
// integer ones (the others); closed unless `open`.
std::unique_ptr<data::TMemoryDataSet> Table(const std::string& name,
                                            const std::vector<std::string>& fields,
                                            bool open = true) {
  // Field sizes follow the field kind: each text field is 20 long and each integer field has size
  // 0. The dataset's name is what error messages, the registry lookup and the "main" line of Dump
  // show.
  auto dataset = std::make_unique<data::TMemoryDataSet>();
  dataset->SetName(name);
  for (const std::string& f : fields) {
    // The kind is picked by name only. For example "CB" becomes a string of 20, while "NUM", "QTY"
    // or any unknown name becomes an integer.
    const bool text = f == "CB" || f == "LIB1" || f == "LIB2" || f == "TOPP" || f == "DEPOT";
    dataset->FieldDefs().Add(f, text ? TFieldType::ftString : TFieldType::ftInteger, text ? 20 : 0);
  }
  // A closed table is returned as is, so that tests can see the check open it.
  if (open) dataset->Open();
  return dataset;
}

// The query of the tests: derived tables become in-memory tables with one
// string field per column of their subquery.
class TestQuery : public TCustomSqlQuery {
 public:
  // Returning nullptr here makes the derived table unknown, and the check then reports "DataSet d
  // doesn't exists". Otherwise each call is recorded as "alias over first table of the subquery",
  // and a table with one field per subquery column is returned.
  std::unique_ptr<data::TDataSet> CreateDerivedDataSet(
      const std::string& name, std::unique_ptr<TSqlAnalyzer> subquery) override {
    if (!make_derived) return nullptr;
    // Reads TableList[0], so the subquery must name at least one table.
    derived.push_back(name + " over " + subquery->TableList[0].TableName);
    std::vector<std::string> fields;
    for (int i = 0; i < subquery->ColumnList.Count(); ++i)
      fields.push_back(subquery->ColumnList[i].Caption == "cb" ? "CB" : "N");
    // The returned table has an empty name, so the dumps show the registry alias (d, e) rather
    // than a dataset name.
    return Table("", fields);
  }
  // Adds up the table counts over every call. After one two-table statement it is 2.
  void TableListHook(TTableList& tables) override { hooked += tables.Count(); }

  // Set false to have CreateDerivedDataSet refuse every derived table.
  bool make_derived = true;
  // One entry per derived table created, across all checks of a test.
  std::vector<std::string> derived;
  int hooked = 0;
};

// What the check left, one line per part that is set.
std::string Dump(const TSqlAnalyzer& a) {
  // Every part starts with a newline, so a dump that is not empty begins with "\n". This is why
  // each expected raw string starts on the line after R"(.
  std::string out;
  const auto line = [&out](const std::string& text) { out += "\n" + text; };
  std::string cols;
  for (int i = 0; i < a.ColumnList.Count(); ++i) {
    const TColumnItem& c = a.ColumnList[i];
    cols += (i > 0 ? ", " : "") + c.ColumnExpr;
    // The caption is shown only when it differs from the expression. For example "article.lib1 as
    // l", but plain "archive.CB" for a star-expanded field.
    if (c.Caption != c.ColumnExpr) cols += " as " + c.Caption;
    if (c.Temporary) cols += " hidden";
    // Aggregate arguments are listed inside one pair of brackets, separated by "; ". For example "
    // [article.quantite]".
    for (int k = 0; k < c.Aggregates.Count(); ++k)
      cols += (k == 0 ? " [" : "; ") + c.Aggregates.GetItem(k).ArgumentText +
              (k + 1 == c.Aggregates.Count() ? "]" : "");
  }
  if (!cols.empty()) line("cols " + cols);
  if (!a.WhereText.empty()) line("where " + a.WhereText);
  for (int i = 0; i < a.JoinList.Count(); ++i) {
    const TJOINOnItem& j = a.JoinList.GetItem(i);
    // JoinKind is printed as its number. The expected dumps show 0 for comma and INNER joins and 2
    // for LEFT JOIN.
    line("join " + std::to_string(j.JoinKind) + " on " + j.OnText + " | " + j.LeftFieldRef + " | " +
         j.RightFieldRef);
  }
  if (a.CrossJoin) line("cross " + a.CrossJoinText);
  // Printed only when the WHERE is not applied on the main table. The expected dumps show this for
  // a WHERE on the right side of a LEFT JOIN.
  if (!a.WhereOnMainTable) line("where after joins");
  if (!a.FilterText.empty()) line("filter " + a.FilterText);
  // GROUP BY and ORDER BY share one loop. ColIndex is the zero-based column index, and " desc"
  // marks a descending item.
  for (const auto* list : {&a.GroupByList, &a.OrderByList}) {
    std::string items;
    for (int i = 0; i < list->Count(); ++i)
      items += (i > 0 ? ", " : "") + std::to_string((*list)[i].ColIndex) +
               ((*list)[i].Desc ? " desc" : "");
    if (!items.empty()) line((list == &a.GroupByList ? "group " : "order ") + items);
  }
  // A negative HavingColumn means there is no HAVING column.
  if (a.HavingColumn >= 0) line("having " + std::to_string(a.HavingColumn));
  for (int i = 0; i < a.UpdateList.Count(); ++i) {
    const TUpdateItem& u = a.UpdateList[i];
    // Dereferences Field, so every update item is expected to be bound to a field. The parenthesis
    // shows which dataset and field the SET name was bound to.
    line("set " + u.ColName + " = " + u.ColExpr + " (" + u.Field->DataSet()->Name() + "." +
         u.Field->FieldName() + ")");
  }
  for (int i = 0; i < a.InsertList.Count(); ++i)
    line("insert " + a.InsertList[i].TableName + " -> " + a.InsertList[i].DataSet->Name());
  for (int i = 0; i < a.WhereOptimizeList.Count(); ++i) {
    const TWhereOptimizeItem& o = a.WhereOptimizeList[i];
    line("optimize " + o.FieldName + " " + o.RangeStart + ".." + o.RangeEnd);
  }
  // Only the first start and end values of the range are shown.
  if (a.UserRange.StartValues.Count() > 0)
    line("range " + a.UserRange.StartValues[0] + ".." + a.UserRange.EndValues[0]);
  if (!a.SubAnalyzers.empty()) line("subqueries " + std::to_string(a.SubAnalyzers.size()));
  if (a.PivotHeadingCount > 0)
    line("pivot " + std::to_string(a.PivotHeadingCount) + " " + std::to_string(a.PivotKeyCount));
  // The main dataset is left out when it is "article", which keeps the most common dumps short.
  if (a.MainDataSet() != nullptr && a.MainDataSet()->Name() != "article")
    line("main " + a.MainDataSet()->Name());
  return out;
}

// The registry: article (fields NUM CB LIB1 LIB2 QUANTITE TOPP), stock (CB
// QTY DEPOT) and archive (CB QUANTITE); parameters p = 'X' and n = 3.
class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration order makes article, stock and archive items 0 to 2. Any dataset a check adds
    // therefore starts at index 3.
    for (data::TDataSet* dataset : {article_.get(), stock_.get(), archive_.get()})
      query_.DataSets().Add().SetDataSet(dataset);
    // p is the string 'X' and n the integer 3. The expected texts show them put in place of :p and
    // :n.
    params_.CreateParam(TFieldType::ftString, "p", data::TParamType::ptInput).SetAsString("X");
    params_.CreateParam(TFieldType::ftInteger, "n", data::TParamType::ptInput).SetAsInteger(3);
  }

  // Parses and checks a statement; the dump, or "error:" and the message.
  std::string Check(const std::string& sql) {
    // A fresh analyzer for each statement means nothing carries over between checks. It is kept in
    // the fixture so that tests can read its lists after Check.
    analyzer_ = std::make_unique<TSqlAnalyzer>();
    // Date literals are read with this format. For example #1/1/2000# appears as 36526 in the
    // rewritten WHERE.
    analyzer_->SetDateFormat("m/d/yyyy");
    analyzer_->SetParams(&params_);
    analyzer_->SetQuery(&query_);
    try {
      // Parse must come before CheckAndRewrite. An ExQueryError from either step becomes "error:"
      // and its message, and any other exception fails the test.
      analyzer_->Parse(sql);
      analyzer_->CheckAndRewrite();
    } catch (const ExQueryError& e) {
      return "error:" + e.Message();
    }
    return Dump(*analyzer_);
  }

  // The tables are declared before query_, so query_ is destroyed first while its registry still
  // refers to them. analyzer_, declared last, is destroyed before both.
  std::unique_ptr<data::TMemoryDataSet> article_ =
      Table("article", {"NUM", "CB", "LIB1", "LIB2", "QUANTITE", "TOPP"});
  std::unique_ptr<data::TMemoryDataSet> stock_ = Table("stock", {"CB", "QTY", "DEPOT"});
  std::unique_ptr<data::TMemoryDataSet> archive_ = Table("archive", {"CB", "QUANTITE"});
  data::TParams params_;
  TestQuery query_;
  std::unique_ptr<TSqlAnalyzer> analyzer_;
};

// One statement with its expected outcome: either "error:" and a message, or a dump.
struct Statement {
  const char* sql;
  const char* outcome;
};

// Each statement fails in parsing or in the check with exactly this message. A quoted file name
// with no OnResolveDataset event is reported as the path without quotes.
TEST_F(CheckTest, Messages) {
  const Statement statements[] = {
      {"CREATE TABLE 't' (a CHAR(10))", "error:No tables defined in FROM clause!"},
      {"SELECT * FROM zz", "error:DataSet zz doesn't exists"},
      {"SELECT * FROM article, [zz]", "error:DataSet [zz] doesn't exists"},
      {"SELECT * FROM 'c:\\data\\orders.dbf'", "error:DataSet c:\\data\\orders.dbf doesn't exists"},
      {"SELECT a.* FROM article", "error:DataSet a doesn't exists"},
      {"UPDATE article SET zz = 1", "error:Field Name zz not found"},
      {"INSERT INTO article (num, zz) VALUES (1, 2)",
       "error:INSERT: Field: zz does not exist in the dataset"},
      {"INSERT INTO zz (num) VALUES (1)", "error:DataSet zz doesn't exists"},
      {"SELECT * FROM article WHERE cb IN "
       "(SELECT stock.cb FROM stock, archive WHERE stock.cb = archive.cb)",
       "error:More than one table in FROM clause in subquery"},
      {"SELECT * FROM article WHERE cb IN (SELECT cb, qty FROM stock)",
       "error:Subquery with more than one column"},
      {"SELECT * FROM article WHERE cb IN (SELECT cb FROM stock) "
       "AND quantite > ALL (SELECT qty FROM stock)",
       "error:In this version all subqueries must be ANY or ALL, but not both"},
      {"SELECT * FROM article, stock", "error:More than one table but no JOINing defined"},
      {"SELECT * FROM article a, stock s WHERE a.num = 5",
       "error:More than one table but no JOINing defined"},
      {"SELECT cb FROM article GROUP BY 2", "error:No. of fields in GROUP unmatched with SELECT"},
      {"SELECT cb FROM article GROUP BY num",
       "error:Fields in GROUP BY must also exists in SELECT columns"},
      {"SELECT cb FROM article ORDER BY 2", "error:Field index incorrect"},
      {"SELECT cb FROM article ORDER BY num", "error:Field num was not found"},
      {"SELECT zz FROM article", "error:Field zz was not found"},
      {"SELECT * FROM article WHERE num = 1 AND zz = 2", "error:Field zz was not found"},
  };
  // Streaming the SQL names the failing statement in the test output.
  for (const Statement& s : statements) EXPECT_EQ(Check(s.sql), s.outcome) << s.sql;
}

// An equality of one field with a literal yields an "optimize" range start..start, and ">" leaves
// the end open, as in "1..". A LIKE gives no range. An aggregate column is written as {Aggregate
// 0}, with its argument in brackets.
TEST_F(CheckTest, SelectTexts) {
  const Statement statements[] = {
      // The application's list query.
      {"select * from article  where  cb like \"AB%\" and  topp=\"O\"order by num", R"(
cols article.NUM, article.CB, article.LIB1, article.LIB2, article.QUANTITE, article.TOPP
where SQLLIKE(article.cb, "AB%", '') AND (article.topp = "O")
order 0
optimize \f"topp" O..O)"},
      {"select max(num) as nb from article", R"(
cols {Aggregate 0} as nb [article.num])"},
      // Stars expand where they stand; a bare field of two tables is the
      // first table's.
      {"SELECT *, quantite + 1 AS n FROM archive", R"(
cols archive.CB, archive.QUANTITE, archive.quantite + 1 as n
main archive)"},
      {"SELECT s.*, cb FROM article, stock s WHERE article.cb = s.cb", R"(
cols stock.CB, stock.QTY, stock.DEPOT, article.cb as cb
where 0 = 0
join 0 on article.cb = stock.cb | article.cb | stock.cb)"},
      // An AS name stands for its column's text, only where it is named,
      // and as one operand.
      {"SELECT lib1 AS l FROM article WHERE l = 'lol'", R"(
cols article.lib1 as l
where article.lib1 = 'lol'
optimize \f"l" lol..lol)"},
      {"SELECT num + quantite AS s FROM article WHERE s * 2 > 1 ORDER BY s", R"(
cols article.num + article.quantite as s
where (article.num + article.quantite) * 2 > 1
order 0)"},
      // Dates lose their wrappers; parameters are put in, in the WHERE, in
      // the values offered for index ranges and in the range clause.
      {"SELECT * FROM archive WHERE quantite >= #1/1/2000# AND cb = :p AND quantite < :n", R"(
cols archive.CB, archive.QUANTITE
where (archive.quantite >= 36526) AND (archive.cb = 'X') AND (archive.quantite < 3)
optimize \f"quantite" 36526..3
optimize \f"cb" X..X
main archive)"},
      {"SELECT * FROM archive WHERE cb = ':p' OR cb = 'a:b'", R"(
cols archive.CB, archive.QUANTITE
where (archive.cb = ':p') OR (archive.cb = 'a:b')
main archive)"},
      {"SELECT * FROM archive WHERE cb = ':p' AND quantite = 1", R"(
cols archive.CB, archive.QUANTITE
where (archive.cb = ':p') AND (archive.quantite = 1)
optimize \f"cb" :p..:p
optimize \f"quantite" 1..1
main archive)"},
      {"SELECT * FROM archive SET RANGE FOR FIELDS 'cb' FROM :p TO 'B' USING INDEX 'CB'", R"(
cols archive.CB, archive.QUANTITE
range 'X'..'B'
main archive)"},
      // A column does not name itself: the cb inside is the field.
      {"SELECT LOWER(cb) AS cb, quantite + 1 AS quantite FROM archive ORDER BY cb", R"(
cols LOWER(archive.cb) as cb, archive.quantite + 1 as quantite
order 0
main archive)"},
      {"SELECT CASE WHEN quantite > 1 THEN TRUE ELSE FALSE END AS big FROM archive", R"(
cols CASE WHEN archive.quantite > 1 THEN True ELSE False END as big
main archive)"},
      // A subquery's hidden HAVING column is no second column.
      {"SELECT cb FROM article WHERE cb IN "
       "(SELECT cb FROM stock GROUP BY cb HAVING COUNT(*) > 1)",
       R"(
cols article.cb as cb
where article.cb = (subquery 0)
subqueries 1)"},
      // Two fields of one table are no join.
      {"SELECT * FROM archive WHERE cb = quantite", R"(
cols archive.CB, archive.QUANTITE
where archive.cb = archive.quantite
main archive)"},
  };
  // Each dump must match exactly, including the newlines and spacing.
  for (const Statement& s : statements) EXPECT_EQ(Check(s.sql), s.outcome) << s.sql;
}

// Items bind to zero-based column indexes, by alias, by 1-based position or by field. For example
// ORDER BY 2 gives "order 1". HAVING adds a hidden column after the visible ones. GROUP BY 3 and
// ORDER BY 3 over two visible columns are still refused, even though the hidden column sits at
// index 2.
TEST_F(CheckTest, GroupAndOrderBindings) {
  const Statement statements[] = {
      {"SELECT lib1 AS t1, COUNT(*) FROM article GROUP BY t1 ORDER BY 2 DESC", R"(
cols article.lib1 as t1, {Aggregate 0} as COUNT(*) [0]
group 0
order 1 desc)"},
      {"SELECT a.cb, SUM(a.quantite) AS total FROM article a GROUP BY a.cb ORDER BY total", R"(
cols article.cb as a.cb, {Aggregate 0} as total [article.quantite]
group 0
order 1)"},
      // The hidden HAVING column is no column of the SELECT list.
      {"SELECT topp, COUNT(*) AS n FROM article GROUP BY topp HAVING COUNT(*) > 1 "
       "ORDER BY n DESC, topp",
       R"(
cols article.topp as topp, {Aggregate 0} as n [0], {Aggregate 0} > 1 as HAVING hidden [0]
group 0
order 1 desc, 0
having 2)"},
      {"SELECT cb, SUM(quantite) FROM article GROUP BY 3 HAVING SUM(quantite) > 1",
       "error:No. of fields in GROUP unmatched with SELECT"},
      {"SELECT cb, SUM(quantite) FROM article GROUP BY cb HAVING SUM(quantite) > 1 ORDER BY 3",
       "error:Field index incorrect"},
      {"SELECT *, COUNT(*) FROM archive GROUP BY cb, 2 HAVING COUNT(*) > 1", R"(
cols archive.CB, archive.QUANTITE, {Aggregate 0} as COUNT(*) [0], {Aggregate 0} > 1 as HAVING hidden [0]
group 0, 1
having 3
main archive)"},
  };
  for (const Statement& s : statements) EXPECT_EQ(Check(s.sql), s.outcome) << s.sql;
}

// An equality between fields of two tables becomes a join item and leaves the WHERE. When nothing
// else is left, the WHERE reads "0 = 0". Otherwise only the remaining conditions stay, as in
// "(article.num > 1)".
TEST_F(CheckTest, Joins) {
  const Statement statements[] = {
      {"SELECT a.num FROM article a, stock s WHERE a.cb = s.cb AND a.num > 1", R"(
cols article.num as a.num
where (article.num > 1)
join 0 on article.cb = stock.cb | article.cb | stock.cb
optimize \f"a.num" 1..)"},
      // One join per table after the first, whatever the order written.
      {"SELECT a.num FROM article a, stock s, archive r WHERE s.cb = r.cb AND a.cb = s.cb", R"(
cols article.num as a.num
where 0 = 0
join 0 on article.cb = stock.cb | article.cb | stock.cb
join 0 on stock.cb = archive.cb | stock.cb | archive.cb)"},
      // A table left without a join: every combination is tested with the
      // whole WHERE.
      {"SELECT a.num FROM article a, stock s, archive r WHERE a.cb = s.cb", R"(
cols article.num as a.num
cross article.cb = stock.cb)"},
      // Two equalities bring the same table in: the first finds its rows,
      // both are its ON condition.
      {"SELECT a.num FROM article a, stock s WHERE a.cb = s.cb AND a.num = s.qty", R"(
cols article.num as a.num
where 0 = 0
join 0 on article.cb = stock.cb AND article.num = stock.qty | article.cb | stock.cb)"},
      // A table joined with itself keeps its aliases.
      {"SELECT a.num, b.num FROM article a, article b WHERE a.num = b.quantite", R"(
cols a.num, b.num
where 0 = 0
join 0 on a.num = b.quantite | a.num | b.quantite)"},
      // ON texts are rewritten like the WHERE; a side without a table takes
      // the first table that has the field.
      {"SELECT a.num FROM article a INNER JOIN stock s ON cb = s.cb AND s.qty > :n", R"(
cols article.num as a.num
join 0 on (a.cb = stock.cb) AND (stock.qty > 3) | article.cb | s.cb)"},
      {"SELECT depot FROM stock JOIN archive ON stock.cb = archive.cb WHERE depot = 'x'", R"(
cols stock.depot as depot
where stock.depot = 'x'
join 0 on stock.cb = archive.cb | stock.cb | archive.cb
optimize \f"depot" x..x
main stock)"},
  };
  // The same exact comparison is used for every statement.
  for (const Statement& s : statements) EXPECT_EQ(Check(s.sql), s.outcome) << s.sql;
}

// The joins are prepared at the end of the check: each knows its fields.
TEST_F(CheckTest, JoinsPrepared) {
  // The second join is stock.cb = archive.cb, which brings archive in after stock was already
  // joined to article.
  Check("SELECT a.num FROM article a, stock s, archive r WHERE s.cb = r.cb AND a.cb = s.cb");
  // Asserted so that GetItem(1) below refers to an existing item.
  ASSERT_EQ(analyzer_->JoinList.Count(), 2);
  const TJOINOnItem& second = analyzer_->JoinList.GetItem(1);
  ASSERT_NE(second.JoinField(), nullptr);
  // The joined field belongs to the table being brought in, and the outer field to the table
  // already joined.
  EXPECT_EQ(second.JoinField()->DataSet(), archive_.get());
  EXPECT_EQ(second.OuterField()->DataSet(), stock_.get());
}

// The pivot column joins GROUP BY and ORDER BY right after the row headings. For example, with
// headings topp and lib1, the cb column sits at index 2, and the groups are 0, 1, 2 and the orders
// 0, 2. GROUP BY and ORDER BY must name the headings once each, in SELECT order, or one of the
// four messages below is given.
TEST_F(CheckTest, Transform) {
  const Statement statements[] = {
      {"TRANSFORM SUM(quantite) AS total SELECT topp FROM article GROUP BY topp PIVOT cb", R"(
cols article.topp as topp, article.cb, {Aggregate 0} as total [article.quantite]
group 0, 1
pivot 1 2)"},
      // The pivot column follows the row headings, before the hidden HAVING.
      {"TRANSFORM SUM(quantite) SELECT topp, lib1 FROM article GROUP BY topp, lib1 "
       "HAVING SUM(quantite) > 1 ORDER BY topp PIVOT cb",
       R"(
cols article.topp as topp, article.lib1 as lib1, article.cb, {Aggregate 0} > 1 as HAVING hidden [article.quantite], {Aggregate 0} as SUM OF quantite [article.quantite]
group 0, 1, 2
order 0, 2
having 3
pivot 2 3)"},
      {"TRANSFORM SUM(quantite) SELECT topp FROM article GROUP BY topp, topp PIVOT cb",
       "error:Number of columns in SELECT mismatch in GROUP BY"},
      {"TRANSFORM SUM(quantite) SELECT topp, lib1 FROM article GROUP BY lib1, topp PIVOT cb",
       "error:Column order in GROUP BY must match in SELECT"},
      {"TRANSFORM SUM(quantite) SELECT topp FROM article GROUP BY topp ORDER BY topp, topp "
       "PIVOT cb",
       "error:Number of columns in SELECT mismatch in ORDER BY"},
      {"TRANSFORM SUM(quantite) SELECT topp, lib1 FROM article GROUP BY topp, lib1 "
       "ORDER BY lib1, topp PIVOT cb",
       "error:Column order in order BY must match in SELECT"},
  };
  // Each TRANSFORM statement is checked like the SELECT ones.
  for (const Statement& s : statements) EXPECT_EQ(Check(s.sql), s.outcome) << s.sql;
}

// SET items are bound to their fields, with parameters put in. NULL leaves an empty expression,
// hence the two spaces in "lib2 =  ". An INSERT shows the table as written and the dataset it
// resolved to.
TEST_F(CheckTest, DataChanges) {
  const Statement statements[] = {
      {"UPDATE article SET quantite = quantite + :n, lib2 = NULL WHERE topp = 'O'", R"(
where article.topp = 'O'
set quantite = article.quantite + 3 (article.QUANTITE)
set lib2 =  (article.LIB2)
optimize \f"topp" O..O)"},
      {"DELETE FROM stock WHERE depot = :p", R"(
where stock.depot = 'X'
optimize \f"depot" X..X
main stock)"},
      {"INSERT INTO archive (cb, quantite) VALUES (:p, 2)", R"(
insert archive -> archive)"},
  };
  for (const Statement& s : statements) EXPECT_EQ(Check(s.sql), s.outcome) << s.sql;
}

TEST_F(CheckTest, NeedsItsQuery) {
  // This analyzer is never given a query, so its check fails before using any table.
  TSqlAnalyzer analyzer;
  analyzer.Parse("SELECT * FROM article");
  EXPECT_EQ(QueryErrorOf([&] { analyzer.CheckAndRewrite(); }), "XQuery component not defined !");
  // The fixture's own analyzer, which has its query, checks normally right after.
  EXPECT_EQ(Check("SELECT * FROM article, stock s WHERE article.cb = s.cb"),
            "\ncols article.NUM, article.CB, article.LIB1, article.LIB2, article.QUANTITE, "
            "article.TOPP, stock.CB, stock.QTY, stock.DEPOT\nwhere 0 = 0\njoin 0 on article.cb = "
            "stock.cb | article.cb | stock.cb");
  // TableListHook saw the two tables of the successful statement.
  EXPECT_EQ(query_.hooked, 2);
}

// OnSetFilter assigned and omSetFilter: the WHERE on the main table goes to
// the filter without table prefixes, literals untouched.
TEST_F(CheckTest, FilterText) {
  // An empty handler is enough, because only its presence matters here.
  query_.OnSetFilter = [](TCustomSqlQuery&, data::TDataSet&, const std::string&, bool, bool&) {};
  const Statement statements[] = {
      {"SELECT a.cb FROM article a WHERE a.cb = 'a.b' AND lib1 > 'article.x'", R"(
cols article.cb as a.cb
where (article.cb = 'a.b') AND (a.lib1 > 'article.x')
filter (cb = 'a.b') AND (lib1 > 'article.x')
optimize \f"a.cb" a.b..a.b
optimize \f"lib1" article.x..)"},
      {"SELECT cb FROM article WHERE cb IN (SELECT cb FROM stock)", R"(
cols article.cb as cb
where article.cb = (subquery 0)
subqueries 1)"},
      {"DELETE FROM [stock] WHERE [stock].depot = 'stock.x'", R"(
where [stock].depot = 'stock.x'
filter depot = 'stock.x'
optimize \f"[stock].depot" stock.x..stock.x
main stock)"},
      {"SELECT a.num FROM article a LEFT JOIN stock s ON a.cb = s.cb WHERE s.qty > 0", R"(
cols article.num as a.num
where stock.qty > 0
join 2 on article.cb = stock.cb | a.cb | s.cb
where after joins
optimize \f"s.qty" 0..)"},
  };
  for (const Statement& s : statements) EXPECT_EQ(Check(s.sql), s.outcome) << s.sql;
  // With omSetRange the same kind of DELETE gets index ranges but no filter line.
  query_.WhereOptimizeMethod = omSetRange;
  EXPECT_EQ(Check("DELETE FROM stock WHERE depot = 'x'"), R"(
where stock.depot = 'x'
optimize \f"depot" x..x
main stock)");
}

// Tables given as file names come from OnResolveDataset and are registered
// under their alias, owned by the registry.
TEST_F(CheckTest, TablesFromFileNames) {
  // Each resolve call is recorded as "file as table", with the table name as it came in.
  std::vector<std::string> calls;
  std::vector<std::string> freed;
  // Records its name when destroyed, so the test can see when the registry frees it. It is never
  // opened here, so any Active result comes from the check.
  class Orders : public data::TMemoryDataSet {
   public:
    explicit Orders(std::vector<std::string>& freed) : freed_(freed) {
      FieldDefs().Add("NUM", TFieldType::ftInteger);
    }
    ~Orders() override { freed_.push_back(Name()); }

   private:
    std::vector<std::string>& freed_;
  };
  std::string rename;
  bool supply = false;
  // Records the call first, then renames the table if a new name is set, and returns a dataset
  // only when supply is set.
  query_.OnResolveDataset = [&](TCustomSqlQuery&, const std::string& file,
                                std::string& table) -> std::unique_ptr<data::TDataSet> {
    calls.push_back(file + " as " + table);
    if (!rename.empty()) table = rename;
    if (!supply) return nullptr;
    auto orders = std::make_unique<Orders>(freed);
    orders->SetName("orders set");
    return orders;
  };
  // With no dataset returned, the message names the file.
  EXPECT_EQ(Check("SELECT * FROM 'c:\\data\\orders.dbf'"),
            "error:DataSet c:\\data\\orders.dbf doesn't exists");
  rename = "ORD";
  // The rename changes the name in the message. With still no dataset, nothing is registered and
  // the count stays at three.
  EXPECT_EQ(Check("SELECT * FROM 'c:\\data\\orders.dbf' o"), "error:DataSet ORD doesn't exists");
  EXPECT_EQ(query_.DataSets().Count(), 3);

  supply = true;
  // The column list uses the renamed table ORD, while the WHERE uses the registry alias "orders".
  // The main line shows the dataset's own name.
  EXPECT_EQ(Check("SELECT * FROM 'c:\\data\\orders.dbf' WHERE num > 1"), R"(
cols ORD.NUM
where orders.num > 1
optimize \f"num" 1..
main orders set)");
  // Index 3 is the first item after the three registered in SetUp.
  TQueryDataSetItem& item = query_.DataSets().Items(3);
  EXPECT_EQ(item.Alias(), "orders");
  EXPECT_TRUE(item.AutoCreated());
  // Orders was created closed, so the check opened it.
  EXPECT_TRUE(item.DataSet()->Active());
  EXPECT_EQ(analyzer_->TableList[0].TableName, "ORD");

  // Freed before the next statement. An alias already registered refuses
  // the dataset, which goes at once.
  query_.FreeDerivedDataSets();
  // The stock.dbf call also returns an Orders, which is refused because of the alias clash.
  EXPECT_EQ(Check("SELECT * FROM 'c:\\data\\stock.dbf'"), "error:Alias already exists");
  // The first entry is the dataset freed by FreeDerivedDataSets, and the second is the one refused
  // just now.
  EXPECT_EQ(freed, (std::vector<std::string>{"orders set", "orders set"}));
  EXPECT_EQ(query_.DataSets().Count(), 3);

  rename.clear();
  // With no rename, the table keeps its written name "orders.dbf", while the registry alias is
  // again "orders".
  EXPECT_EQ(Check("INSERT INTO 'orders.dbf' (num) VALUES (1)"), R"(
insert orders.dbf -> orders set)");
  EXPECT_EQ(query_.DataSets().Items(3).Alias(), "orders");
  // Each call received the file as both file and table name. The rename happens after the call is
  // recorded.
  EXPECT_EQ(calls, (std::vector<std::string>{"c:\\data\\orders.dbf as c:\\data\\orders.dbf",
                                             "c:\\data\\orders.dbf as c:\\data\\orders.dbf",
                                             "c:\\data\\orders.dbf as c:\\data\\orders.dbf",
                                             "c:\\data\\stock.dbf as c:\\data\\stock.dbf",
                                             "orders.dbf as orders.dbf"}));
  query_.FreeDerivedDataSets();
  // The Orders registered by the INSERT is the third one freed.
  EXPECT_EQ(freed.size(), 3u);
}

// A failed check leaves the datasets it opened open and its registry items
// in place until the query frees them.
TEST_F(CheckTest, FailureKeepsWhatWasOpened) {
  // article is closed so the test can see the check reopen it even though the check fails.
  article_->Close();
  // Every file name resolves to a new, closed table named orders.
  query_.OnResolveDataset = [](TCustomSqlQuery&, const std::string&,
                               std::string&) -> std::unique_ptr<data::TDataSet> {
    return Table("orders", {"NUM"}, false);
  };
  // The unknown field is found only after both tables were resolved and opened.
  EXPECT_EQ(Check("SELECT zz FROM 'orders.dbf', article WHERE orders.num = article.num"),
            "error:Field zz was not found");
  // The resolved table stays registered as a fourth item and stays open after the error.
  ASSERT_EQ(query_.DataSets().Count(), 4);
  EXPECT_TRUE(query_.DataSets().Items(3).DataSet()->Active());
  EXPECT_TRUE(article_->Active());
  query_.FreeDerivedDataSets();
  // FreeDerivedDataSets drops the auto-created item, leaving the three from SetUp.
  EXPECT_EQ(query_.DataSets().Count(), 3);

  // A target that does not stay open.
  auto shy = Table("shy", {"CB"}, false);
  // Closes itself as soon as it opens, so the check's open attempt cannot leave it active.
  shy->AfterOpen = [](data::TDataSet& dataset) { dataset.Close(); };
  // Registered with no alias, and found by its dataset name "shy".
  query_.DataSets().Add().SetDataSet(shy.get());
  EXPECT_EQ(Check("INSERT INTO shy (cb) VALUES ('x')"), "error:DataSet shy is not opened !");
}

// A derived table becomes a registered dataset over its subquery's result;
// the subqueries after it move down in the list and in the WHERE.
TEST_F(CheckTest, DerivedTables) {
  // The derived d is registered as item 3. The IN subquery over archive is the only sub-analyzer
  // left, numbered 0 in the rewritten WHERE.
  EXPECT_EQ(Check("SELECT d.cb FROM (SELECT cb FROM stock) d, article "
                  "WHERE article.cb IN (SELECT cb FROM archive) AND d.cb = article.cb"),
            R"(
cols d.cb
where (article.cb = (subquery 0))
join 0 on d.cb = article.cb | d.cb | article.cb
subqueries 1
main d)");
  // The sub-analyzer left is archive's, which confirms that the derived table's subquery was taken
  // out of the list.
  EXPECT_EQ(analyzer_->SubAnalyzers[0]->TableList[0].TableName, "archive");
  EXPECT_EQ(query_.DataSets().Items(3).Alias(), "d");
  EXPECT_TRUE(query_.DataSets().Items(3).AutoCreated());
  query_.FreeDerivedDataSets();

  // e comes from two columns, so it gets fields CB and N, and its WHERE refers to e.n.
  EXPECT_EQ(Check("SELECT * FROM (SELECT cb FROM stock) d, (SELECT cb, qty FROM archive) e "
                  "WHERE d.cb = e.cb AND e.n IN (SELECT qty FROM stock)"),
            R"(
cols d.CB, e.CB, e.N
where (e.n = (subquery 0))
join 0 on d.cb = e.cb | d.cb | e.cb
subqueries 1
main d)");
  // Three creations over the two statements: one derived table in the first and two in the second.
  EXPECT_EQ(query_.derived,
            (std::vector<std::string>{"d over stock", "e over archive", "d over stock"}));
  query_.FreeDerivedDataSets();

  // With creation refused, the derived alias is unknown and nothing is added to the registry.
  query_.make_derived = false;
  EXPECT_EQ(Check("SELECT * FROM (SELECT cb FROM stock) d"), "error:DataSet d doesn't exists");
  EXPECT_EQ(query_.DataSets().Count(), 3);
}

// The application's table component, closed, is opened by the check.
class CheckTableTest : public zl::test::TempDirTest {
 protected:
  void SetUp() override {
    // OS state, format settings and the dataset unit are reset before the storage engine starts,
    // so each test begins from the same state.
    TempDirTest::SetUp();
    os::ResetOsState();
    data::ResetFormatSettings();
    dataset::ResetDatasetUnit();
    // The engine is started and given default format settings before any table is made.
    dataset::StartStorageEngine(0x0409);
    dataset::ApplySystemSettingsToEngine(data::TFormatSettings{});
    dataset::DisableEngineErrorHandling();
  }
  void TearDown() override {
    // Work areas are reset first, then OS state, and the temporary directory is removed last.
    storage::ResetWorkAreas();
    os::ResetOsState();
    TempDirTest::TearDown();
  }
};

TEST_F(CheckTableTest, ClosedTableOpens) {
  // A file table with its fields added from definition lines. It is never opened by the test
  // itself.
  dataset::TDbfTable article;
  article.SetName("tarticle");
  for (const char* line : {"num, N, 5, 0", "cb, C, 20, 0", "lib1, C, 100, 0", "lib2, C, 100, 0",
                           "quantite, N, 3, 0", "topp, C, 2, 0"})
    article.DbfFields().Add(line);
  article.SetDbfFileName("article.dbf");
  TestQuery query;
  TQueryDataSetItem& item = query.DataSets().Add();
  // The alias "article" differs from the dataset name "tarticle", which is why the dump ends with
  // "main tarticle".
  item.SetAlias("article");
  item.SetDataSet(&article);
  // Checked closed first, so that Active afterwards shows the check opened it.
  ASSERT_FALSE(article.Active());

  TSqlAnalyzer analyzer;
  analyzer.SetQuery(&query);
  analyzer.Parse("select * from article where cb like 'AB%' and quantite > 0 order by lib2 desc");
  // Unlike the fixture's Check, no date format or parameters are set, and any error would fail the
  // test.
  analyzer.CheckAndRewrite();
  EXPECT_TRUE(article.Active());
  // The single-quoted LIKE pattern is kept as written, and ORDER BY lib2 DESC binds to column 3.
  EXPECT_EQ(Dump(analyzer), R"(
cols article.NUM, article.CB, article.LIB1, article.LIB2, article.QUANTITE, article.TOPP
where SQLLIKE(article.cb, 'AB%', '') AND (article.quantite > 0)
order 3 desc
optimize \f"quantite" 0..
main tarticle)");
}

}  // namespace
}  // namespace zl::sql::test
