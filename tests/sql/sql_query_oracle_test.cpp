// The query component against sqlite3 as an oracle: the same rows written
// through the table component (article.dbf, stock.dbf) and into an in-memory
// sqlite3 database, one corpus of statements, each in our dialect and in
// sqlite3's, with their answers compared, and texts given as parameters to
// both (sqlite3 binds them). Run with the result set in memory and in the
// mapped file, on the article table as the application opens it (its CB tag
// controlling the order) and without an index (file order).
//
// Dialect adaptations (our form -> sqlite3's):
//   TOP n                        -> LIMIT n
//   COPY(s, i, n)                -> substr(s, i, n)
//   POS(t, s)                    -> instr(s, t)
//   TRUNC(x)                     -> CAST(x AS INTEGER)
//   '+' on texts                 -> '||'
//   "double-quoted" literals     -> 'single-quoted' literals
//   LIKE is case-sensitive       -> PRAGMA case_sensitive_like=ON
//   '/' divides as floats        -> CAST(x AS REAL) where '/' divides integers
//   CAST(x AS CHAR(n)), FLOAT    -> CAST(x AS TEXT), REAL
//   CAST(x AS CHAR(n)) that cuts -> substr(CAST(x AS TEXT), 1, n)
//   x op ANY (subquery)          -> EXISTS (subquery with x op column)
//   x op ALL (subquery)          -> NOT EXISTS (subquery with NOT (x op column))
//   a number beside a text in a  -> CAST(x AS TEXT)
//   UNION column
// Values compare with floats equal to 1e-9 relative, integers and floats by
// value, texts with the DBF's trailing blanks trimmed and the empty text as
// NULL (an empty result column reads as NULL).
//
// Intended differences, where sqlite3's statement gives the engine's own
// answer:
//   - '' is NULL: the literal '' is NULL, so that a comparison with it is
//     false whatever the other side (sqlite3: no rows). An empty field of
//     the tables is a text like any other.
//   - DISTINCT and GROUP BY take NULL, '' and 0 as one value (sqlite3:
//     COALESCE to 0).
//   - ROUND halves to the even neighbour and gives an integer (sqlite3: the
//     expected values).
//   - UNION appends its second part, neither sorted nor made distinct with
//     the first (sqlite3: UNION ALL).
//   - SUM, AVG, MIN and MAX over no value give 0 (sqlite3: COALESCE to 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "article_generator.h"
#include "dataset_test_support.h"
#include "sql/sql_helpers.h"
#include "sql/sql_query.h"
#include "statement_support.h"

namespace zl::sql::test {
namespace {

using data::TFieldType;
using data::Variant;

// How two answers are compared.
enum class Compare {
  kInOrder,   // row by row
  kByKeys,    // the keys in order; rows of equal keys as a multiset
  kMultiset,  // the rows in any order
};

// One form of the corpus: our statement, sqlite3's, the comparison and, for
// kByKeys, the result columns of the ORDER BY keys.
struct Form {
  const char* ours;
  const char* theirs;
  Compare compare;
  std::vector<int> keys = {};
};

const Form kCorpus[] = {
    // The application's lists (default order, every sort column, criteria),
    // next number and print queries, as it writes them.
    {"select * from article order by num", "select * from article order by num", Compare::kInOrder},
    {"select * from article  where  cb like \"31%\" and  topp=\"O\"order by num",
     "select * from article where cb like '31%' and topp = 'O' order by num", Compare::kInOrder},
    {"select * from article  order by cb ",
     "select * from article order by cb",
     Compare::kByKeys,
     {1}},
    {"select * from article  order by cb desc",
     "select * from article order by cb desc",
     Compare::kByKeys,
     {1}},
    {"select * from article  where  lib1 like \"Vis%\" order by lib1 ",
     "select * from article where lib1 like 'Vis%' order by lib1",
     Compare::kByKeys,
     {2}},
    {"select * from article  order by lib2 desc",
     "select * from article order by lib2 desc",
     Compare::kByKeys,
     {3}},
    {"select * from article  order by quantite  , cb",
     "select * from article order by quantite, cb",
     Compare::kByKeys,
     {4, 1}},
    {"select * from article  order by quantite desc , cb",
     "select * from article order by quantite desc, cb",
     Compare::kByKeys,
     {4, 1}},
    {"select * from article  order by topp desc , cb ",
     "select * from article order by topp desc, cb",
     Compare::kByKeys,
     {5, 1}},
    {"select * from article  where  lib2 like \"Lot 1%\" and  topp=\"N\" order by topp  , cb ",
     "select * from article where lib2 like 'Lot 1%' and topp = 'N' order by topp, cb",
     Compare::kByKeys,
     {5, 1}},
    {"select max(num) as nb from article", "select max(num) from article", Compare::kInOrder},
    {"select * from article where  quantite>0 and length(cb)>0 ",
     "select * from article where quantite > 0 and length(cb) > 0", Compare::kMultiset},
    {"select * from article where  cb like \"31%\" and quantite>0 and length(cb)>0  order by num",
     "select * from article where cb like '31%' and quantite > 0 and length(cb) > 0 order by num",
     Compare::kInOrder},
    {"select * from article where quantite > 0 and length(cb)>0  order by quantite  , cb",
     "select * from article where quantite > 0 and length(cb) > 0 order by quantite, cb",
     Compare::kByKeys,
     {4, 1}},

    // WHERE forms.
    {"select num, quantite from article where quantite between 2 and 4",
     "select num, quantite from article where quantite between 2 and 4", Compare::kMultiset},
    {"select num from article where not (quantite between 1 and 4)",
     "select num from article where not (quantite between 1 and 4)", Compare::kMultiset},
    {"select num, topp from article where topp in (\"O\", \"X\")",
     "select num, topp from article where topp in ('O', 'X')", Compare::kMultiset},
    {"select num from article where quantite not in (0, 5)",
     "select num from article where quantite not in (0, 5)", Compare::kMultiset},
    {"select num, lib2 from article where lib2 like \"Lot 50\\%%\" escape \"\\\"",
     "select num, lib2 from article where lib2 like 'Lot 50\\%%' escape '\\'", Compare::kMultiset},
    {"select num, cb from article where cb like \"3_5%\"",
     "select num, cb from article where cb like '3_5%'", Compare::kMultiset},
    {"select num from article where lib1 not like \"Vis%\" and lib1 like \"%x1_ inox\"",
     "select num from article where lib1 not like 'Vis%' and lib1 like '%x1_ inox'",
     Compare::kMultiset},
    {"select num from article where (quantite > 3 or topp = \"O\") and not (cb like \"39%\")",
     "select num from article where (quantite > 3 or topp = 'O') and not (cb like '39%')",
     Compare::kMultiset},

    // ORDER BY with mixed directions, DISTINCT, TOP.
    {"select num, quantite, topp from article order by quantite desc, topp, num desc",
     "select num, quantite, topp from article order by quantite desc, topp, num desc",
     Compare::kInOrder},
    {"select distinct quantite from article", "select distinct quantite from article",
     Compare::kMultiset},
    {"select distinct topp, quantite from article", "select distinct topp, quantite from article",
     Compare::kMultiset},
    {"select distinct lib1 from article where quantite = 0",
     "select distinct lib1 from article where quantite = 0", Compare::kMultiset},
    {"select top 10 num, cb from article order by cb, num",
     "select num, cb from article order by cb, num limit 10", Compare::kInOrder},
    {"select top 4 distinct quantite from article order by quantite desc",
     "select distinct quantite from article order by quantite desc limit 4", Compare::kInOrder},

    // Aggregates, GROUP BY, HAVING.
    {"select topp, count(*), sum(quantite), min(cb), max(lib1), avg(quantite) from article "
     "group by topp",
     "select topp, count(*), sum(quantite), min(cb), max(lib1), avg(quantite) from article "
     "group by topp",
     Compare::kMultiset},
    {"select quantite, count(*) as n from article group by quantite having count(*) > 45",
     "select quantite, count(*) from article group by quantite having count(*) > 45",
     Compare::kMultiset},
    {"select topp, count(distinct quantite), max(num) - min(num) from article group by topp",
     "select topp, count(distinct quantite), max(num) - min(num) from article group by topp",
     Compare::kMultiset},
    {"select count(*), sum(quantite), min(num), max(num), avg(num) from article",
     "select count(*), sum(quantite), min(num), max(num), avg(num) from article",
     Compare::kInOrder},
    {"select lib1, count(*) from article group by lib1 having count(*) > 1 order by 2 desc, 1",
     "select lib1, count(*) from article group by lib1 having count(*) > 1 order by 2 desc, 1",
     Compare::kInOrder},

    // Joins: inner, left (both ways), implicit; grouped.
    {"select a.num, s.depot, s.qty from article a inner join stock s on a.num = s.num",
     "select a.num, s.depot, s.qty from article a inner join stock s on a.num = s.num",
     Compare::kMultiset},
    {"select a.num, s.depot, s.price from article a left join stock s on a.num = s.num "
     "where a.num < 60",
     "select a.num, s.depot, s.price from article a left join stock s on a.num = s.num "
     "where a.num < 60",
     Compare::kMultiset},
    {"select s.num, s.depot, a.cb from stock s left join article a on s.num = a.num",
     "select s.num, s.depot, a.cb from stock s left join article a on s.num = a.num",
     Compare::kMultiset},
    {"select a.num, s.qty from article a, stock s where a.num = s.num and s.qty < 0",
     "select a.num, s.qty from article a, stock s where a.num = s.num and s.qty < 0",
     Compare::kMultiset},
    {"select a.topp, sum(s.qty * s.price), count(*) from article a inner join stock s "
     "on a.num = s.num group by a.topp",
     "select a.topp, sum(s.qty * s.price), count(*) from article a inner join stock s "
     "on a.num = s.num group by a.topp",
     Compare::kMultiset},
    {"select s.depot, a.cb from stock s inner join article a on s.num = a.num "
     "where a.topp = \"O\" order by s.depot, a.cb",
     "select s.depot, a.cb from stock s inner join article a on s.num = a.num "
     "where a.topp = 'O' order by s.depot, a.cb",
     Compare::kByKeys,
     {0, 1}},

    // Subqueries: IN, NOT IN, ANY, ALL, a column subquery, derived tables.
    {"select num from article where num in (select num from stock where qty > 50)",
     "select num from article where num in (select num from stock where qty > 50)",
     Compare::kMultiset},
    {"select num from article where num not in (select num from stock)",
     "select num from article where num not in (select num from stock)", Compare::kMultiset},
    {"select num, quantite from article where quantite > any (select qty from stock "
     "where depot = \"Nice\")",
     "select num, quantite from article where exists (select 1 from stock s "
     "where s.depot = 'Nice' and article.quantite > s.qty)",
     Compare::kMultiset},
    {"select num, quantite from article where quantite >= all (select qty from stock "
     "where num = 1)",
     "select num, quantite from article where not exists (select 1 from stock s "
     "where s.num = 1 and not (article.quantite >= s.qty))",
     Compare::kMultiset},
    {"select num, (select max(qty) from stock) from article where num < 5",
     "select num, (select max(qty) from stock) from article where num < 5", Compare::kMultiset},
    {"select d.topp, d.n from (select topp, count(*) as n from article group by topp) d "
     "where d.n > 10",
     "select d.topp, d.n from (select topp, count(*) as n from article group by topp) d "
     "where d.n > 10",
     Compare::kMultiset},
    {"select a.num, d.total from article a inner join (select num, sum(qty) as total "
     "from stock group by num) d on a.num = d.num",
     "select a.num, d.total from article a inner join (select num, sum(qty) as total "
     "from stock group by num) d on a.num = d.num",
     Compare::kMultiset},

    // CASE, CAST, the functions, arithmetic.
    {"select num, case when quantite = 0 then \"zero\" when quantite < 3 then \"peu\" "
     "else \"beaucoup\" end from article",
     "select num, case when quantite = 0 then 'zero' when quantite < 3 then 'peu' "
     "else 'beaucoup' end from article",
     Compare::kMultiset},
    {"select num, cast(quantite as float) / 4, cast(num as char(10)) from article where num < 20",
     "select num, cast(quantite as real) / 4, cast(num as text) from article where num < 20",
     Compare::kMultiset},
    // A name of ORDER BY or GROUP BY that is a column's alias means that
    // column, though an earlier column holds the field the CAST reads; a
    // field's name means the column that holds the field itself.
    {"select qty, cast(qty as char(12)) as x1 from stock where qty < 12 order by x1",
     "select qty, cast(qty as text) as x1 from stock where qty < 12 order by x1",
     Compare::kByKeys,
     {1}},
    {"select num, cast(num as char(5)) as x1 from article where num < 13 order by x1 desc",
     "select num, cast(num as text) as x1 from article where num < 13 order by x1 desc",
     Compare::kInOrder},
    {"select cast(qty as char(12)) as x1, qty from stock where qty < 12 order by qty",
     "select cast(qty as text) as x1, qty from stock where qty < 12 order by qty",
     Compare::kByKeys,
     {1}},
    {"select d.x1, d.n from (select qty, cast(qty as char(1)) as x1, count(*) as n from stock "
     "group by x1) d",
     "select substr(cast(qty as text), 1, 1) as x1, count(*) from stock group by x1",
     Compare::kMultiset},
    {"select cast(qty as char(1)) as x1, qty, count(*) from stock group by qty",
     "select substr(cast(qty as text), 1, 1), qty, count(*) from stock group by qty",
     Compare::kMultiset},
    {"select num, upper(lib1), lower(cb), copy(lib2, 5, 4), pos(\"x\", lib1), length(lib1), "
     "trim(both \" \" from lib2) from article where num < 50",
     "select num, upper(lib1), lower(cb), substr(lib2, 5, 4), instr(lib1, 'x'), length(lib1), "
     "trim(lib2) from article where num < 50",
     Compare::kMultiset},
    {"select num, abs(qty), trunc(price * 3), sqrt(abs(qty)) from stock",
     "select num, abs(qty), cast(price * 3 as integer), sqrt(abs(qty)) from stock",
     Compare::kMultiset},
    {"select num, quantite * 2 + num, num / 4, num - quantite from article",
     "select num, quantite * 2 + num, cast(num as real) / 4, num - quantite from article",
     Compare::kMultiset},
    {"select num, cb + \"-\" + topp from article where topp = \"O\" and length(cb) > 0",
     "select num, cb || '-' || topp from article where topp = 'O' and length(cb) > 0",
     Compare::kMultiset},

    // UNION, compared with UNION ALL; each column holds both parts' values.
    {"select num, cb from article where quantite = 0 union select num, depot from stock "
     "where qty < 0",
     "select num, cb from article where quantite = 0 union all select num, depot from stock "
     "where qty < 0",
     Compare::kMultiset},
    {"select topp from article where num = 1 union select depot from stock where num = 1",
     "select topp from article where num = 1 union all select depot from stock where num = 1",
     Compare::kMultiset},
    {"select num from article where num < 3 union select price from stock where num = 1",
     "select num from article where num < 3 union all select price from stock where num = 1",
     Compare::kMultiset},
    {"select topp, num from article where num = 1 union select qty, price from stock "
     "where num < 10",
     "select topp, num from article where num = 1 union all select cast(qty as text), price "
     "from stock where num < 10",
     Compare::kMultiset},

    // Aggregates over no rows: one row without GROUP BY, none with it.
    {"select count(*) from article where num > 5000",
     "select count(*) from article where num > 5000", Compare::kInOrder},
    {"select topp, count(*) from article where num > 5000 group by topp",
     "select topp, count(*) from article where num > 5000 group by topp", Compare::kInOrder},

    // HAVING repeats a grouped expression.
    {"select quantite * 2, count(*) from article group by 1 having quantite * 2 > 6",
     "select quantite * 2, count(*) from article group by 1 having quantite * 2 > 6",
     Compare::kMultiset},
    {"select topp, quantite + 1, count(*) from article group by 1, 2 "
     "having quantite + 1 < 3 and count(*) > 5",
     "select topp, quantite + 1, count(*) from article group by 1, 2 "
     "having quantite + 1 < 3 and count(*) > 5",
     Compare::kMultiset},

    // Subqueries under OR and NOT, and subqueries without rows.
    {"select num from article where num < 3 or num in (select num from stock where qty > 70)",
     "select num from article where num < 3 or num in (select num from stock where qty > 70)",
     Compare::kMultiset},
    {"select num from article where num < 3 or num in (select num from stock where qty > 1000)",
     "select num from article where num < 3 or num in (select num from stock where qty > 1000)",
     Compare::kMultiset},
    {"select num from article where not num in (select num from stock)",
     "select num from article where not num in (select num from stock)", Compare::kMultiset},
    {"select num from article where not (quantite > 3 or num in (select num from stock "
     "where depot = \"Nice\"))",
     "select num from article where not (quantite > 3 or num in (select num from stock "
     "where depot = 'Nice'))",
     Compare::kMultiset},
    {"select num from article where num not in (select num from stock where depot = \"Paris\") "
     "and not num in (select num from stock where depot = \"Lyon\")",
     "select num from article where num not in (select num from stock where depot = 'Paris') "
     "and not num in (select num from stock where depot = 'Lyon')",
     Compare::kMultiset},
    {"select num, quantite from article where num > 295 or quantite >= all (select qty "
     "from stock where num = 1)",
     "select num, quantite from article where num > 295 or not exists (select 1 from stock s "
     "where s.num = 1 and not (article.quantite >= s.qty))",
     Compare::kMultiset},
    {"select num from article where num < 4 and quantite > all (select qty from stock "
     "where qty > 1000)",
     "select num from article where num < 4 and not exists (select 1 from stock s "
     "where s.qty > 1000 and not (article.quantite > s.qty))",
     Compare::kMultiset},

    // Texts that read like the engine's placeholders stay data; equalities
    // that leave no join order cross-join the tables under a WHERE that
    // holds a subquery.
    {"select topp, count(*)*10 + length('{Aggregate 0}') from article group by topp",
     "select topp, count(*)*10 + length('{Aggregate 0}') from article group by topp",
     Compare::kMultiset},
    {"select topp, max(lib1) + ' {Aggregate 0}' from article group by topp",
     "select topp, max(lib1) || ' {Aggregate 0}' from article group by topp", Compare::kMultiset},
    {"select topp, count(*) from article group by topp having count(*) > length('{Aggregate 0}')",
     "select topp, count(*) from article group by topp having count(*) > length('{Aggregate 0}')",
     Compare::kMultiset},
    {"select a.num from article a, stock s where a.num = s.num and a.quantite = s.qty "
     "and a.num in (select num from stock where qty > 3)",
     "select a.num from article a, stock s where a.num = s.num and a.quantite = s.qty "
     "and a.num in (select num from stock where qty > 3)",
     Compare::kMultiset},

    // Intended differences.
    {"select num from article where lib2 is null", "select num from article where lib2 is null",
     Compare::kMultiset},
    {"select num from article where lib2 = \"\" or cb <> \"\"", "select num from article where 0",
     Compare::kMultiset},
    {"select count(*) as n from (select distinct s.qty from article a left join stock s "
     "on a.num = s.num) d",
     "select count(distinct coalesce(s.qty, 0)) from article a left join stock s "
     "on a.num = s.num",
     Compare::kInOrder},
    {"select distinct quantite, round(quantite / 2) from article",
     "values (0, 0), (1, 0), (2, 1), (3, 2), (4, 2), (5, 2)", Compare::kMultiset},
    {"select count(*), sum(quantite), avg(num), min(num), max(cb) from article "
     "where num > 5000",
     "select count(*), coalesce(sum(quantite), 0), coalesce(avg(num), 0), "
     "coalesce(min(num), 0), max(cb) from article where num > 5000",
     Compare::kInOrder},
};

// Statements that sqlite3 answers and the engine refuses, with the
// engine's message.
struct Refusal {
  const char* ours;
  const char* message;
};

const Refusal kRefused[] = {
    // A text cannot share a column with integers.
    {"select num from article where num < 3 union select depot from stock where num = 1",
     "Invalid integer value: column num of the UNION is an integer in its first part and a "
     "text in its second"},
};

// A value as the comparison takes it: texts without trailing blanks, the
// empty text as NULL, Booleans as 0 or 1.
Variant Normal(const Variant& value) {
  if (value.Type() != data::VarType::String) return value;
  std::string text = value.AsString();
  text.erase(text.find_last_not_of(' ') + 1);
  return text.empty() ? Variant::Null() : Variant(text);
}

Variant FieldValue(data::TField& field) {
  if (field.IsNull()) return Variant::Null();
  switch (FieldTypeToExprType(field.DataType())) {
    case ttFloat:
      return Variant(field.AsFloat());
    case ttInteger:
      return Variant(static_cast<std::int64_t>(field.AsInteger()));
    case ttBoolean:
      return Variant(static_cast<std::int64_t>(field.AsBoolean() ? 1 : 0));
    default:
      return Normal(Variant(field.AsString()));
  }
}

// The rows with a number before each: the number of its run of equal keys.
Rows NumberedByKeys(const Rows& rows, const std::vector<int>& keys) {
  Rows out;
  std::int64_t run = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    bool same = r > 0;
    for (int k : keys)
      same = same && data::VarCompare(rows[r][static_cast<std::size_t>(k)],
                                      rows[r - 1][static_cast<std::size_t>(k)]) == 0;
    if (!same) ++run;
    Row row{Variant(run)};
    row.insert(row.end(), rows[r].begin(), rows[r].end());
    out.push_back(std::move(row));
  }
  return out;
}

// The first rows of an answer, for messages.
std::string Show(const Rows& rows) {
  std::string out;
  for (std::size_t r = 0; r < rows.size() && r < 20; ++r) out += "\n  " + ShowRow(rows[r]);
  if (rows.size() > 20) out += "\n  ... " + std::to_string(rows.size()) + " rows";
  return out.empty() ? "\n  (no rows)" : out;
}

// The result set in memory (or in the mapped file), and the article table
// with the application's index (or none).
struct OracleSetting {
  bool in_memory;
  bool indexed;
};

class OracleTest : public dataset::test::DatasetTest,
                   public ::testing::WithParamInterface<OracleSetting> {
 protected:
  void SetUp() override {
    DatasetTest::SetUp();
    dataset::test::SetArticleSettings(article_);
    if (!GetParam().indexed) article_.IndexList().Clear();
    article_.Open();
    stock_ = dataset::test::MakeTable(
        "stock.dbf", {"num, N, 5, 0", "depot, C, 10, 0", "qty, N, 6, 0", "price, N, 8, 2"});
    stock_->SetName("tstock");
    stock_->Open();

    const std::vector<FieldSpec> article_fields = {
        {"num", TFieldType::ftInteger},      {"cb", TFieldType::ftString},
        {"lib1", TFieldType::ftString},      {"lib2", TFieldType::ftString},
        {"quantite", TFieldType::ftInteger}, {"topp", TFieldType::ftString}};
    const std::vector<FieldSpec> stock_fields = {{"num", TFieldType::ftInteger},
                                                 {"depot", TFieldType::ftString},
                                                 {"qty", TFieldType::ftInteger},
                                                 {"price", TFieldType::ftFloat}};
    const Rows articles = ArticleRows(), stock = StockRows();
    Write(article_, article_fields, articles);
    Write(*stock_, stock_fields, stock);
    sqlite_.CreateTable("article", article_fields, articles);
    sqlite_.CreateTable("stock", stock_fields, stock);
    sqlite_.Exec("PRAGMA case_sensitive_like=ON");

    for (auto [alias, table] : {std::pair{"article", static_cast<data::TDataSet*>(&article_)},
                                std::pair{"stock", static_cast<data::TDataSet*>(stock_.get())}}) {
      TQueryDataSetItem& item = query_.DataSets().Add();
      item.SetAlias(alias);
      item.SetDataSet(table);
    }
    query_.SetResultSetInMemory(GetParam().in_memory);
  }
  void TearDown() override {
    query_.Close();
    stock_->Close();
    article_.Close();
    DatasetTest::TearDown();
  }

  // 300 rows of the label list's shape, made to hold what the corpus
  // needs: empty lib2 texts and barcodes, other top flags, barcodes and
  // lib1 texts repeated, texts with '%' and '_'.
  static Rows ArticleRows() {
    Rows rows;
    for (int i = 0; i < 300; ++i) {
      bench::ArticleRow r = bench::SharedLabelRows().Row(i);
      if (i % 7 == 3) r.lib2.clear();
      if (i % 11 == 5) r.topp = i % 22 == 5 ? "" : "X";
      if (i % 13 == 6) r.cb = rows.back()[1].AsString();
      if (i % 23 == 10) r.cb.clear();
      if (i % 17 == 8) r.lib1 = rows.front()[2].AsString();
      if (i % 19 == 9) r.lib2 = i % 38 == 9 ? "Lot 50% - remise" : "Lot 5_0 - remise";
      rows.push_back({Variant(static_cast<std::int64_t>(r.num)), Variant(r.cb), Variant(r.lib1),
                      Variant(r.lib2), Variant(static_cast<std::int64_t>(r.quantite)),
                      Variant(r.topp)});
    }
    return rows;
  }
  // Stock for one article in four (one to three depots), none for the
  // others, and some for numbers no article has; quantities from -20 to
  // 80 with zeros, prices with cents.
  static Rows StockRows() {
    const char* const depots[] = {"Paris", "Lyon", "Nice", "Lille"};
    Random random(28);
    Rows rows = {
        {Variant(std::int64_t{1}), Variant("Paris"), Variant(std::int64_t{2}), Variant(1.5)},
        {Variant(std::int64_t{1}), Variant("Lyon"), Variant(std::int64_t{-3}), Variant(0.25)}};
    for (int num = 5; num <= 320; num += 4) {
      for (int k = 0; k <= num % 3; ++k) {
        const int qty = random.OneIn(6) ? 0 : random.Below(101) - 20;
        rows.push_back({Variant(static_cast<std::int64_t>(num)), Variant(depots[(num + k) % 4]),
                        Variant(static_cast<std::int64_t>(qty)),
                        Variant(random.Below(100000) / 100.0)});
      }
    }
    return rows;
  }
  static Rows Normalized(Rows rows) {
    for (Row& row : rows)
      for (Variant& value : row) value = Normal(value);
    return rows;
  }
  static void Write(dataset::TDbfTable& table, const std::vector<FieldSpec>& fields,
                    const Rows& rows) {
    for (const Row& row : rows) {
      table.Append();
      for (std::size_t f = 0; f < fields.size(); ++f) {
        data::TField& field = table.FieldByName(fields[f].name);
        if (fields[f].type == TFieldType::ftInteger)
          field.SetAsInteger(static_cast<std::int32_t>(row[f].AsInt64()));
        else if (fields[f].type == TFieldType::ftFloat)
          field.SetAsFloat(row[f].AsFloat());
        else
          field.SetAsString(row[f].AsString());
      }
      table.Post();
    }
  }

  // Our answer: the query opened, every field of every row read.
  Rows Ours(const std::string& sql) {
    query_.Close();
    query_.SetSQLText(sql);
    query_.Open();
    Rows rows;
    for (query_.First(); !query_.Eof(); query_.Next()) {
      Row row;
      for (int f = 0; f < query_.FieldCount(); ++f) row.push_back(FieldValue(query_.Fields()[f]));
      rows.push_back(std::move(row));
    }
    query_.Close();
    return rows;
  }

  dataset::TDbfTable article_;
  std::unique_ptr<dataset::TDbfTable> stock_;
  Sqlite sqlite_;
  TSqlQuery query_;
};

TEST_P(OracleTest, CorpusGivesSqliteAnswers) {
  for (const Form& form : kCorpus) {
    Rows ours;
    try {
      ours = Ours(form.ours);
    } catch (const data::Exception& e) {
      ADD_FAILURE() << form.ours << "\n raised: " << e.Message();
      continue;
    }
    Rows theirs = Normalized(sqlite_.Query(form.theirs));
    const std::string context = std::string(form.ours) + "\n ours:" + Show(ours) + "\n sqlite3 (" +
                                form.theirs + "):" + Show(theirs);
    switch (form.compare) {
      case Compare::kInOrder:
        ExpectSameRows(ours, theirs, context);
        break;
      case Compare::kByKeys: {
        const auto keys_of = [&form](const Rows& rows) {
          Rows keys;
          for (const Row& row : rows) {
            keys.emplace_back();
            for (int k : form.keys) keys.back().push_back(row[static_cast<std::size_t>(k)]);
          }
          return keys;
        };
        ExpectSameRows(keys_of(ours), keys_of(theirs), context);
        ExpectSameRows(Sorted(NumberedByKeys(ours, form.keys)),
                       Sorted(NumberedByKeys(theirs, form.keys)), context);
        break;
      }
      case Compare::kMultiset:
        ExpectSameRows(Sorted(ours), Sorted(theirs), context);
        break;
    }
  }
}

TEST_P(OracleTest, RefusedStatementsSayWhy) {
  for (const Refusal& refusal : kRefused) {
    try {
      const Rows rows = Ours(refusal.ours);
      ADD_FAILURE() << refusal.ours << "\n gave" << Show(rows);
    } catch (const data::Exception& e) {
      EXPECT_EQ(e.Message(), refusal.message) << refusal.ours;
    }
    EXPECT_FALSE(query_.Active());
  }
}

// Texts given as parameters reach the statement byte for byte, as sqlite3
// binds them: each is stored by INSERT as it is and found again, alone, by
// WHERE = :p. Line ends of every kind, quotes of both kinds, the upper half
// of the code page, and all of them mixed (none at the end of a value: the
// table's text fields drop every trailing byte up to the blank).
TEST_P(OracleTest, TextParametersAreStoredAndFoundAsSqliteBindsThem) {
  std::string upper;
  for (int c = 0x80; c <= 0xFF; ++c) upper += static_cast<char>(c);
  const std::vector<std::string> values = {
      "x\r\ny",         // CR LF
      "x\ry",           // a lone CR
      "x\ny",           // a lone LF
      "\r\nx",          // CR LF first
      "Zed's",          // single quotes
      "say \"hi\"",     // double quotes
      "it's \"both\"",  // both
      upper,            // 0x80 to 0xFF
      "a\r\n\r\nb\r\rc\n\nd\n\re'f\"g\x80\xe9\xff\r\n h",
  };

  const std::vector<FieldSpec> fields = {{"k", TFieldType::ftInteger},
                                         {"txt", TFieldType::ftString}};
  std::unique_ptr<dataset::TDbfTable> notes =
      dataset::test::MakeTable("notes.dbf", {"k, N, 5, 0", "txt, C, 200, 0"});
  notes->SetName("tnotes");
  notes->Open();
  TQueryDataSetItem& item = query_.DataSets().Add();
  item.SetAlias("notes");
  item.SetDataSet(notes.get());
  sqlite_.CreateTable("notes", fields, {});

  const auto ours = [this](const std::string& sql, const std::string& value, bool open) {
    query_.Close();
    query_.SetSQLText(sql);
    query_.ParamByName("p").SetAsString(value);
    Rows rows;
    if (!open) {
      query_.ExecSQL();
      return rows;
    }
    query_.Open();
    for (query_.First(); !query_.Eof(); query_.Next())
      rows.push_back({FieldValue(query_.Fields()[0]), FieldValue(query_.Fields()[1])});
    query_.Close();
    return rows;
  };
  // Each value alone found where it was put: k of value i is at(i).
  const auto expect_found = [&](const std::function<std::size_t(std::size_t)>& at,
                                const std::string& step) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string context = step + ", value " + std::to_string(i + 1);
      const Rows found = ours("select k, txt from notes where txt = :p", values[i], true);
      ExpectSameRows(
          found, Normalized(sqlite_.Query("select k, txt from notes where txt = ?1", {values[i]})),
          context);
      ExpectSameRows(found, {{Variant(static_cast<std::int64_t>(at(i))), Variant(values[i])}},
                     context);
    }
    ExpectSameRows(Ours("select k, txt from notes order by k"),
                   Normalized(sqlite_.Query("select k, txt from notes order by k")), step);
  };
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i + 1);
    ours("insert into notes (k, txt) values (" + k + ", :p)", values[i], false);
    sqlite_.Query("insert into notes values (" + k + ", ?1)", {values[i]});
  }
  expect_found([](std::size_t i) { return i + 1; }, "inserted");
  // UPDATE puts them the other way round.
  for (std::size_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(n - i);
    ours("update notes set txt = :p where k = " + k, values[i], false);
    sqlite_.Query("update notes set txt = ?1 where k = " + k, {values[i]});
  }
  expect_found([n](std::size_t i) { return n - i; }, "updated");

  query_.Close();
  query_.DataSets().Delete(item.Index());
  notes->Close();
}

INSTANTIATE_TEST_SUITE_P(ResultSet, OracleTest,
                         ::testing::Values(OracleSetting{true, true}, OracleSetting{false, true},
                                           OracleSetting{true, false}, OracleSetting{false, false}),
                         [](const ::testing::TestParamInfo<OracleSetting>& info) {
                           return std::string(info.param.in_memory ? "InMemory" : "InMappedFile") +
                                  (info.param.indexed ? "" : "InFileOrder");
                         });

}  // namespace
}  // namespace zl::sql::test
