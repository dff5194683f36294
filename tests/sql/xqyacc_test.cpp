// The SQL grammar: the statements of the dialect and what each leaves in
// the statement model (or its error with line and column); the expression
// texts it emits, which the expression parser must read with the SQL
// grouping; the lexer's WHERE flag across statements; errors in statements
// of several lines.
#include "sql/xqyacc.h"

#include <memory>
#include <sstream>
#include <string>

#include "parse_support.h"
#include "platform/data/params.h"
#include "sql/xqbase.h"
#include "sql/xqlex.h"
#include "sql/xqmiscel.h"
#include "sql_model_support.h"

namespace zl::sql::test {
namespace {

// The dump of a statement parsed by a fresh analyzer (dates read as
// m/d/yyyy, the current time written <now>), or "error:" and the message.
std::string Outcome(const std::string& sql) {
  // A new analyzer for each call, so the model that is dumped holds only this statement's parse
  // and no row's result depends on the rows run before it or on their order in the table.
  TSqlAnalizer analyzer;
  // The date order is set before Parse so that date literals between # signs, such as #1/1/2000#
  // in row 38, are read month first while parsing. The dump then shows them as the DummyDate
  // values listed in the expected text.
  analyzer.SetDateFormat("m/d/yyyy");
  // Only the parse is inside the try. A failure in DumpModel or MaskNow is not caught here, so it
  // ends the test with an error instead of being reported as an "error:" outcome.
  try {
    // Parse fills the analyzer's statement model, which DumpModel reads below. A rejected
    // statement leaves through ExQueryError before anything is dumped.
    analyzer.Parse(sql);
  } catch (const ExQueryError& e) {
    // The message already carries the position, and it begins with a space. For example, row 37
    // yields "error: syntax error at line : 1, Column: 7, token: LEFT". An error outcome never
    // begins with a newline, so it cannot match an expected dump by accident.
    return "error:" + e.Message();
  }
  // The leading newline matches the raw strings of the table, whose text starts on the line after
  // R"m(. MaskNow replaces the current time with <now>, so a statement that reads NOW (row 38)
  // gives the same text on every run. Only ExQueryError is caught above; any other exception
  // leaves Outcome and fails the running test.
  return "\n" + MaskNow(DumpModel(analyzer));
}

// One row of the grammar table: a statement and the exact Outcome text expected for it, either a
// dump or an error message.
struct Statement {
  // A label written by hand that only appears in the failure trace. It is never checked against
  // the row's position, so a duplicate or skipped number changes nothing but the report.
  int row;
  // A std::string rather than a const char* so that kDeepNesting, which is built at run time from
  // 2,000 opening and 2,000 closing parentheses, can sit in the table. Row 63 expects the parser's
  // stack overflow error for it rather than a dump.
  std::string sql;
  // Either a dump that starts with a newline, or "error:" followed by the message, line, column
  // and token. The match must be exact, including trailing spaces and the empty token after
  // "token: " in rows such as 41 and 56.
  const char* outcome;
};

// SELECT with 2,000 nested parentheses.
const std::string kDeepNesting =
    "SELECT " + std::string(2000, '(') + "1" + std::string(2000, ')') + " FROM t";

// The application's statements (rows 1 to 8) and one statement for each
// form and each decision of the grammar.
const Statement kStatements[] = {
    {1, R"s(select * from article  where  cb like "AB%" and  topp="O"order by num)s",
     R"m(
kind 0
star * @0
table article alias article
where SQLLIKE(\f"cb", "AB%", '') AND (\f"topp" = "O")
item \f"topp" BETWEEN O..O
eq \f"topp" = "O"
order -1 \f"num" asc
)m"},
    {2, R"s(select * from article  order by quantite desc , cb)s",
     R"m(
kind 0
star * @0
table article alias article
order -1 \f"quantite" desc
order -1 \f"cb" asc
)m"},
    {3, R"s(select max(num) as nb from article)s",
     R"m(
kind 0
col 0: {Aggregate 0} | caption nb given
  agg MAX \f"num"
table article alias article
)m"},
    {4, R"s(delete from article where num=12)s",
     R"m(
kind 2
table article alias article
where \f"num" = 12
item \f"num" BETWEEN 12..12
eq \f"num" = 12
)m"},
    {5, R"s(UPDATE article  SET topp="N" WHERE num=12)s",
     R"m(
kind 1
table article alias article
where \f"num" = 12
item \f"num" BETWEEN 12..12
eq \f"num" = 12
set topp = "N"
)m"},
    {6,
     R"s(INSERT INTO article (num,cb,lib1,lib2,quantite,topp) VALUES (13,"3012345678901","Texte un", "Texte deux", 2, "O" ))s",
     R"m(
kind 3
insert article fields [num, cb, lib1, lib2, quantite, topp] values [13, "3012345678901", "Texte un", "Texte deux", 2, "O"]
)m"},
    {7,
     R"s(UPDATE article  SET cb="3012345678901", lib1="Texte un", lib2="", quantite=2,  topp="O" WHERE num=13)s",
     R"m(
kind 1
table article alias article
where \f"num" = 13
item \f"num" BETWEEN 13..13
eq \f"num" = 13
set cb = "3012345678901"
set lib1 = "Texte un"
set lib2 clear
set quantite = 2
set topp = "O"
)m"},
    {8,
     R"s(select * from article where  cb like "AB%" and quantite>0 and length(cb)>0  order by lib2 desc)s",
     R"m(
kind 0
star * @0
table article alias article
where SQLLIKE(\f"cb", "AB%", '') AND (\f"quantite" > 0) AND (length(\f"cb") > 0)
item \f"quantite" GT 0
order -1 \f"lib2" desc
)m"},
    {9, R"s(SELECT TOP 10 DISTINCT cb, lib1 AS t1, lib2 t2 FROM article ORDER BY 2 DESC, t1)s",
     R"m(
kind 0
top 10
distinct
col 0: \f"cb" | caption cb
col 1: \f"lib1" | caption t1 given
col 2: \f"lib2" | caption t2 given
table article alias article
order 1  desc
order -1 \f"t1" asc
)m"},
    {10, R"s(SELECT a.*, b.qty FROM article a, stock b WHERE a.cb = b.cb ORDER BY a.num)s",
     R"m(
kind 0
star a @0
col 0: \f"b.qty" | caption b.qty
table article alias a
table stock alias b
where \f"a.cb" = \f"b.cb"
eq \f"a.cb" = \f"b.cb"
order -1 \f"a.num" asc
)m"},
    {11, R"s(SELECT * FROM a, b WHERE b.y IN (SELECT y FROM u) AND a.k = b.k)s",
     R"m(
kind 0
star * @0
table a alias a
table b alias b
where (\f"b.y" = (subquery 0)) AND (\f"a.k" = \f"b.k")
eq \f"a.k" = \f"b.k"
sub 0 {
  kind 0
  col 0: \f"y" | caption y
  table u alias u
}
kinds [0]
)m"},
    {12,
     R"s(SELECT q.cb, q.n FROM (SELECT cb, COUNT(*) AS n FROM article GROUP BY cb) q WHERE q.n > 1)s",
     R"m(
kind 0
col 0: \f"q.cb" | caption q.cb
col 1: \f"q.n" | caption q.n
table q alias q sub 0
where \f"q.n" > 1
item \f"q.n" GT 1
sub 0 {
  kind 0
  col 0: \f"cb" | caption cb
  col 1: {Aggregate 0} | caption n given
    agg COUNT 0
  table article alias article
  group -1 \f"cb"
}
)m"},
    {13,
     R"s(SELECT o.id, c.name FROM orders o LEFT JOIN customers c ON o.cust = c.id AND c.active = TRUE)s",
     R"m(
kind 0
col 0: \f"o.id" | caption o.id
col 1: \f"c.name" | caption c.name
table orders alias o
table customers alias c
join 2 on (\f"o.cust" = \f"c.id") AND (\f"c.active" = True) refs o.cust / c.id
)m"},
    {14,
     R"s(SELECT * FROM a INNER JOIN b ON k = b.k LEFT OUTER JOIN c ON b.j = c.j OUTER JOIN d ON c.m = d.m)s",
     R"m(
kind 0
star * @0
table a alias a
table b alias b
table c alias c
table d alias d
join 0 on \f"k" = \f"b.k" refs [DUMMY].k / b.k
join 2 on \f"b.j" = \f"c.j" refs b.j / c.j
join 2 on \f"c.m" = \f"d.m" refs c.m / d.m
)m"},
    {15,
     R"s(SELECT cb, SUM(quantite), COUNT(DISTINCT topp) FROM article GROUP BY cb HAVING SUM(quantite) > 10 ORDER BY 2 DESC)s",
     R"m(
kind 0
col 0: \f"cb" | caption cb
col 1: {Aggregate 0} | caption SUM OF quantite
  agg SUM \f"quantite"
col 2: {Aggregate 0} | caption COUNT(*)
  agg COUNT distinct \f"topp"
col 3: {Aggregate 0} > 10 | caption HAVING hidden
  agg SUM \f"quantite"
table article alias article
group -1 \f"cb"
having 3
order 1  desc
)m"},
    {16, R"s(SELECT cb FROM article WHERE topp = 'O' UNION SELECT cb FROM archive ORDER BY cb)s",
     R"m(
kind 4
col 0: \f"cb" | caption cb
table article alias article
where \f"topp" = 'O'
item \f"topp" BETWEEN O..O
eq \f"topp" = 'O'
union {
  kind 0
  col 0: \f"cb" | caption cb
  table archive alias archive
  order -1 \f"cb" asc
}
)m"},
    {17, R"s(SELECT * FROM article WHERE quantite > ALL (SELECT quantite FROM archive))s",
     R"m(
kind 0
star * @0
table article alias article
where \f"quantite" > (subquery 0)
sub 0 {
  kind 0
  col 0: \f"quantite" | caption quantite
  table archive alias archive
}
kinds [1]
)m"},
    {18, R"s(SELECT * FROM article WHERE cb IN (SELECT cb FROM archive))s",
     R"m(
kind 0
star * @0
table article alias article
where \f"cb" = (subquery 0)
sub 0 {
  kind 0
  col 0: \f"cb" | caption cb
  table archive alias archive
}
kinds [0]
)m"},
    {19, R"s(SELECT * FROM article WHERE cb NOT IN (SELECT cb FROM archive))s",
     R"m(
kind 0
star * @0
table article alias article
where \f"cb" <> (subquery 0)
sub 0 {
  kind 0
  col 0: \f"cb" | caption cb
  table archive alias archive
}
kinds [1]
)m"},
    {20, R"s(SELECT cb, (SELECT COUNT(*) FROM archive) FROM article)s",
     R"m(
kind 0
col 0: \f"cb" | caption cb
col 1: {Subquery 0} | caption Subquery given
  owns {
    kind 0
    col 0: {Aggregate 0} | caption COUNT(*)
      agg COUNT 0
    table archive alias archive
  }
table article alias article
)m"},
    {21,
     R"s(TRANSFORM SUM(quantite) AS total SELECT topp FROM article GROUP BY topp PIVOT cb IN ('A', 'B'))s",
     R"m(
kind 0
col 0: \f"topp" | caption topp
tcol 0: {Aggregate 0} | caption total given
  agg SUM \f"quantite"
table article alias article
group -1 \f"topp"
pivot \f"cb"
pivot values [A, B]
)m"},
    {22,
     R"s(SELECT * FROM article SET RANGE FOR FIELDS 'cb' FROM 'A' TO 'B' USING INDEX 'CB' WHERE topp = 'O')s",
     R"m(
kind 0
star * @0
table article alias article
range [cb] from ['A'] to ['B'] index CB
where \f"topp" = 'O'
item \f"topp" BETWEEN O..O
eq \f"topp" = 'O'
)m"},
    {23, R"s(SELECT * FROM article WHERE topp = 'O' INTO backup FOR APPEND;)s",
     R"m(
kind 0
star * @0
table article alias article
where \f"topp" = 'O'
item \f"topp" BETWEEN O..O
eq \f"topp" = 'O'
into backup
)m"},
    {24, R"s(INSERT INTO article (num, cb, lib2) VALUES (1, 'X', NULL))s",
     R"m(
kind 3
insert article fields [num, cb, lib2] values [1, 'X', NULL]
)m"},
    {25, R"s(UPDATE article SET lib2 = NULL, lib1 = '', quantite = quantite + 1 WHERE topp = 'O')s",
     R"m(
kind 1
table article alias article
where \f"topp" = 'O'
item \f"topp" BETWEEN O..O
eq \f"topp" = 'O'
set lib2 clear
set lib1 clear
set quantite = \f"quantite" + 1
)m"},
    {26,
     R"s(CREATE TABLE 'c:\data\t.dbf' (id AUTOINC, name CHAR(30), price NUMERIC(10, 2), memo BLOB(1) PRIMARY KEY (id)))s",
     R"m(
kind 5
create c:\data\t.dbf
  field id 357
  field name 345 size 30
  field price 351 precision 10 scale 2
  field memo 360 blob 1
  key [id]
)m"},
    {27, R"s(ALTER TABLE 't.dbf' ADD COLUMN note CHAR(20), DROP old)s",
     R"m(
kind 6
alter t.dbf
  field note 345 size 20
  field old 0 drop
)m"},
    {28, R"s(CREATE UNIQUE DESC INDEX bycb ON 'article.dbf' (cb, num))s",
     R"m(
kind 7
index unique desc table article.dbf name bycb columns [cb, num]
)m"},
    {29, R"s(ZAP TABLE 'c:\data\article.dbf')s",
     R"m(
kind 11
table c:\data\article.dbf quoted alias article
)m"},
    {30, R"s(SELECT * FROM t WHERE a = 1 OR b = 2 AND c = 3)s",
     R"m(
kind 0
star * @0
table t alias t
where (\f"a" = 1) OR ((\f"b" = 2) AND (\f"c" = 3))
)m"},
    {31, R"s(SELECT * FROM t WHERE NOT x = 5 AND y = 1)s",
     R"m(
kind 0
star * @0
table t alias t
where (NOT (\f"x" = 5)) AND (\f"y" = 1)
item \f"y" BETWEEN 1..1
eq \f"y" = 1
)m"},
    {32, R"s(SELECT - 2 ^ 2, 2 ^ 3 ^ 2, a - -1, a - 1, lib1 || lib2 FROM t)s",
     R"m(
kind 0
col 0: -(2 ^ 2) | caption -(2 ^ 2)
col 1: 2 ^ 3 ^ 2 | caption 2 ^ 3 ^ 2
col 2: \f"a" - -1 | caption a - -1
col 3: \f"a" - 1 | caption a - 1
col 4: \f"lib1" + \f"lib2" | caption lib1 + lib2
table t alias t
)m"},
    {33, R"s(SELECT * FROM t WHERE a BETWEEN 1 AND 5 AND b = 2 OR c BETWEEN x AND y + 1)s",
     R"m(
kind 0
star * @0
table t alias t
where ((\f"a" >= 1) AND (\f"a" <= 5) AND (\f"b" = 2)) OR ((\f"c" >= \f"x") AND (\f"c" <= \f"y" + 1))
)m"},
    {34,
     R"s(SELECT * FROM t WHERE cb LIKE 'A\%%' ESCAPE '\' AND lib1 NOT LIKE '%x' AND d IS NOT NULL)s",
     R"m(
kind 0
star * @0
table t alias t
where SQLLIKE(\f"cb", 'A\%%', '\') AND SQLNOTLIKE(\f"lib1", '%x', '') AND ISNULL(\f"d",FALSE)
)m"},
    {35,
     R"s(SELECT CASE WHEN quantite > 10 THEN 'big' ELSE 'small' END AS size, CAST(num AS CHAR(8)) FROM article)s",
     R"m(
kind 0
col 0: CASE WHEN \f"quantite" > 10 THEN 'big' ELSE 'small' END | caption size given
col 1: \f"num" | caption num cast 345/8
table article alias article
)m"},
    {36,
     R"s(SELECT EXTRACT(YEAR FROM d), SUBSTRING(cb FROM 2 FOR 3), SUBSTRING(cb FROM 2), TRIM(LEADING '0' FROM cb) FROM t)s",
     R"m(
kind 0
col 0: YEAR(\f"d") | caption YEAR(d)
col 1: COPY(\f"cb",2,3) | caption COPY(cb,2,3)
col 2: COPY(\f"cb",2,LENGTH(\f"cb")) | caption COPY(cb,2,LENGTH(cb))
col 3: SQLTRIM('0', \f"cb", 0) | caption SQLTRIM('0', cb, 0)
table t alias t
)m"},
    {37, R"s(SELECT LEFT(cb, 2) FROM t)s",
     "error: syntax error at line : 1, Column: 7, token: LEFT"},
    {38, R"s(SELECT * FROM t WHERE d >= #1/1/2000# AND d < NOW AND n = :n)s",
     R"m(
kind 0
star * @0
table t alias t
where (\f"d" >= DummyDate(36526)) AND (\f"d" < DummyDate(<now>)) AND (\f"n" = :n)
item \f"d" BETWEEN DummyDate(36526)..DummyDate(<now>)
item \f"n" BETWEEN :n..:n
eq \f"n" = :n
)m"},
    {39, R"s(SELECT * FROM t WHERE a < 10 AND a > 5 AND NOT (b = 1))s",
     R"m(
kind 0
star * @0
table t alias t
where (\f"a" < 10) AND (\f"a" > 5) AND (NOT (\f"b" = 1))
item \f"a" BETWEEN 5..10
)m"},
    {40, R"s(SELECT * FROM t WHERE lib1 = 'it''s' AND x IN (1, 2) AND y NOT IN ('a'))s",
     R"m(
kind 0
star * @0
table t alias t
where (\f"lib1" = 'it''s') AND ( (\f"x" = 1) OR (\f"x" = 2) ) AND (NOT ( (\f"y" = 'a') ))
item \f"lib1" BETWEEN it's..it's
eq \f"lib1" = 'it''s'
)m"},
    {41, R"s(SELECT * FROM a RIGHT JOIN b ON a.k = b.k)s",
     "error: RIGHT and FULL OUTER joins are not supported at line : 1, Column: 42, token: "},
    {42, R"s(SELECT * FROM a FULL JOIN b ON a.k = b.k)s",
     "error: syntax error at line : 1, Column: 21, token: JOIN"},
    {43, R"s(SELECT * FROM a, b JOIN c ON b.k = c.k)s",
     "error: syntax error at line : 1, Column: 19, token: JOIN"},
    {44, R"s(SELECT a FROM t UNION SELECT a FROM u UNION SELECT a FROM v)s",
     "error: syntax error at line : 1, Column: 38, token: UNION"},
    {45, R"s(SELECT * FROM t WHERE EXISTS (SELECT * FROM u))s",
     "error: syntax error at line : 1, Column: 30, token: SELECT"},
    {46, R"s(TRANSFORM SUM(q) SELECT topp FROM article PIVOT cb)s",
     "error: syntax error at line : 1, Column: 42, token: PIVOT"},
    {47, R"s(INSERT INTO article (num, cb) VALUES (1))s",
     "error: INSERT: number of values does not match number of fields at line : 1, Column: 39, "
     "token: )"},
    {48, R"s(INSERT INTO article VALUES (1, 2))s",
     "error: syntax error at line : 1, Column: 20, token: VALUES"},
    {49, R"s(INSERT INTO article (num) SELECT num FROM archive)s",
     "error: syntax error at line : 1, Column: 26, token: SELECT"},
    {50, R"s(CREATE TABLE 't' (a CHAR(10), a INTEGER))s",
     "error: Duplicate field name at line : 1, Column: 32, token: INTEGER"},
    {51, R"s(CREATE TABLE t (a CHAR(10)))s",
     "error: syntax error at line : 1, Column: 13, token: t"},
    {52, R"s(SELECT * FROM t INTO u FOR APPEND WHERE a = 1)s",
     "error: syntax error at line : 1, Column: 34, token: WHERE"},
    {53, R"s(SELECT * FROM t WHERE price NOT BETWEEN 1 AND 2)s",
     "error: syntax error at line : 1, Column: 32, token: BETWEEN"},
    {54, R"s(SELECT * FROM t WHERE a = NULL)s",
     "error: syntax error at line : 1, Column: 26, token: NULL"},
    {55, R"s(SELECT * FROM t WHERE SUM(q) > 1)s",
     "error: Aggregate function not allowed here at line : 1, Column: 27, token: )"},
    {56, R"s(UPDATE t SET a = (SELECT MAX(b) FROM u))s",
     "error: Subquery not allowed here at line : 1, Column: 40, token: "},
    {57, R"s(SELECT * FROM t WHERE NOT a IN (SELECT b FROM u))s",
     "error: Subquery not allowed here at line : 1, Column: 49, token: "},
    {58, R"s(SELECT TOP 99999999999 * FROM t)s",
     "error: '99999999999' n'est pas une valeur enti\xE8re correcte at line : 1, Column: 11, "
     "token: 99999999999"},
    {59, R"s(SELECT a-1 FROM t)s", "error: syntax error at line : 1, Column: 8, token: -1"},
    {60, R"s(SELECT a FROM t ORDER BY 0)s",
     "error: Field index incorrect at line : 1, Column: 27, token: "},
    {61, R"s(SELECT CAST(a + b AS INTEGER) * 2 FROM t)s",
     R"m(
kind 0
col 0: (\f"a" + \f"b") * 2 | caption (a + b) * 2 cast 346/1
table t alias t
)m"},
    {62, R"s(SELECT CAST(a AS CHAR(70000)) FROM t)s",
     "error: CAST: length out of range at line : 1, Column: 28, token: )"},
    {63, kDeepNesting, "error: yyparse stack overflow at line : 1, Column: 1051, token: ("},
};

// One test walks the whole table, so adding a statement means adding a row to kStatements, not
// writing a new test.
TEST(SqlGrammar, StatementTable) {
  // EXPECT_EQ does not stop the loop, so a single run reports every row whose outcome differs, not
  // just the first one.
  for (const Statement& s : kStatements) {
    // The trace adds "row N" to any failure raised in this pass of the loop and is dropped when
    // the pass ends. Without it, a mismatch would show only the two texts, and long statements
    // with similar dumps would be hard to tell apart.
    SCOPED_TRACE("row " + std::to_string(s.row));
    // Outcome is called with the row's text only. Everything else it uses (a fresh analyzer, the
    // m/d/yyyy date order, the masking of the current time) is fixed inside it, so an expected
    // text holds for that statement alone.
    EXPECT_EQ(Outcome(s.sql), s.outcome);
  }
}

}  // namespace
}  // namespace zl::sql::test
