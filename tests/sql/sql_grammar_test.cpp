// The SQL grammar: the statements of the dialect and what each leaves in
// the statement model (or its error with line and column); the expression
// texts it emits, which the expression parser must read with the SQL
// grouping; the lexer's WHERE flag across statements; errors in statements
// of several lines.
#include "sql/sql_grammar.h"

#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "parse_support.h"
#include "platform/data/params.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_helpers.h"
#include "sql/sql_lexer.h"
#include "sql_model_support.h"

namespace zl::sql::test {
namespace {

// The dump of a statement parsed by a fresh analyzer (dates read as
// m/d/yyyy, the current time written <now>), or "error:" and the message.
std::string Outcome(const std::string& sql) {
  TSqlAnalyzer analyzer;
  analyzer.SetDateFormat("m/d/yyyy");
  // Only ExQueryError is turned into text; any other exception escapes and fails the calling test.
  try {
    analyzer.Parse(sql);
  } catch (const ExQueryError& e) {
    return "error:" + e.Message();
  }
  // The leading newline matches the expected dumps, which are raw strings that open with a line
  // break. MaskNow keeps the current time out of the comparison.
  return "\n" + MaskNow(DumpModel(analyzer));
}

struct Statement {
  // Each row must equal its position in kStatements plus one, because TextsKeepTheSqlGrouping
  // finds a statement by kStatements[row - 1]; inserting a row mid-table means renumbering the
  // rest.
  int row;
  std::string sql;
  // Either a model dump starting with a newline, or "error:" followed by the message, line, column
  // and token.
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
     R"m(
kind 0
star * @0
table t alias t
where NOT (\f"a" = (subquery 0))
sub 0 {
  kind 0
  col 0: \f"b" | caption b
  table u alias u
}
kinds [0]
under NOT [1]
)m"},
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

struct Case {
  // The form used by kDecisions, kWhereFlag and kErrors, which need no row number since their
  // failures print the statement itself.
  std::string sql;
  const char* outcome;
};

// The decisions on what the grammar records, and where it refuses.
const Case kDecisions[] = {
    // Per-analyzer pending state: the outer SUM stays with the outer column.
    {R"s(SELECT SUM(x) + (SELECT MAX(y) FROM u) FROM t)s",
     R"m(
kind 0
col 0: {Aggregate 0} + {Subquery 0} | caption Subquery given
  agg SUM \f"x"
  owns {
    kind 0
    col 0: {Aggregate 0} | caption MAX OF y
      agg MAX \f"y"
    table u alias u
  }
table t alias t
)m"},
    // Bounds merge with the latest item on the field when it is the opposite bound.
    {R"s(SELECT * FROM t WHERE a > 1 AND a <= 9 AND a >= 3 AND b <= 2 AND b = 1 AND b > 0)s",
     R"m(
kind 0
star * @0
table t alias t
where (\f"a" > 1) AND (\f"a" <= 9) AND (\f"a" >= 3) AND (\f"b" <= 2) AND (\f"b" = 1) AND (\f"b" > 0)
item \f"a" BETWEEN 1..9
item \f"a" GE 3
item \f"b" LE 2
item \f"b" BETWEEN 1..1
item \f"b" GT 0
eq \f"b" = 1
)m"},
    // Nothing under OR gives an item or a pair.
    {R"s(SELECT * FROM t WHERE a = 1 OR b = 2)s",
     R"m(
kind 0
star * @0
table t alias t
where (\f"a" = 1) OR (\f"b" = 2)
)m"},
    // Subquery predicates under AND, OR and NOT, each NOT noted; anywhere
    // else in a WHERE they are refused.
    {R"s(SELECT a FROM t WHERE NOT (a = 1 AND b = (SELECT c FROM u) OR NOT d > ALL (SELECT e FROM v)))s",
     R"m(
kind 0
col 0: \f"a" | caption a
table t alias t
where NOT (((\f"a" = 1) AND (\f"b" = (subquery 0))) OR (NOT (\f"d" > (subquery 1))))
sub 0 {
  kind 0
  col 0: \f"c" | caption c
  table u alias u
}
sub 1 {
  kind 0
  col 0: \f"e" | caption e
  table v alias v
}
kinds [0, 1]
under NOT [1, 0]
)m"},
    {R"s(SELECT * FROM t WHERE (x IN (SELECT y FROM u)) = TRUE)s",
     "error: Subquery not allowed here at line : 1, Column: 54, token: "},
    {R"s(SELECT * FROM t WHERE CASE WHEN x IN (SELECT y FROM u) THEN 1 ELSE 0 END = 1)s",
     "error: Subquery not allowed here at line : 1, Column: 77, token: "},
    // Parentheses keep conjuncts.
    {R"s(SELECT * FROM t WHERE (x IN (SELECT y FROM u)) AND (a = 1 AND (b = 2)))s",
     R"m(
kind 0
star * @0
table t alias t
where (\f"x" = (subquery 0)) AND ((\f"a" = 1) AND (\f"b" = 2))
item \f"a" BETWEEN 1..1
item \f"b" BETWEEN 2..2
eq \f"a" = 1
eq \f"b" = 2
sub 0 {
  kind 0
  col 0: \f"y" | caption y
  table u alias u
}
kinds [0]
)m"},
    // No field = field conjunct: no join references.
    {R"s(SELECT * FROM a JOIN b ON a.k = b.k + 1 OR a.j = b.j)s",
     R"m(
kind 0
star * @0
table a alias a
table b alias b
join 0 on (\f"a.k" = \f"b.k" + 1) OR (\f"a.j" = \f"b.j") refs  / 
)m"},
    {R"s(SELECT * FROM a JOIN b ON a.k > 1 AND [a].[k] = b.k)s",
     R"m(
kind 0
star * @0
table a alias a
table b alias b
join 0 on (\f"a.k" > 1) AND (\f"[a].[k]" = \f"b.k") refs [a].[k] / b.k
)m"},
    // Aggregates only in columns, HAVING and TRANSFORM, never nested.
    {R"s(SELECT * FROM t JOIN u ON SUM(a) = 1)s",
     "error: Aggregate function not allowed here at line : 1, Column: 31, token: )"},
    {R"s(UPDATE t SET a = SUM(b))s",
     "error: Aggregate function not allowed here at line : 1, Column: 22, token: )"},
    {R"s(INSERT INTO t (a) VALUES (COUNT(*)))s",
     "error: Aggregate function not allowed here at line : 1, Column: 33, token: )"},
    {R"s(TRANSFORM SUM(q) SELECT a FROM t GROUP BY a PIVOT MAX(b))s",
     "error: Aggregate function not allowed here at line : 1, Column: 55, token: )"},
    {R"s(SELECT COUNT(SUM(a)) FROM t)s",
     "error: Aggregate function not allowed here at line : 1, Column: 19, token: )"},
    // Subqueries only where the engine runs them.
    {R"s(SELECT a FROM t GROUP BY a HAVING (SELECT MAX(b) FROM u) = 1)s",
     "error: Subquery not allowed here at line : 1, Column: 61, token: "},
    {R"s(INSERT INTO 'x.dbf' (a) VALUES ((SELECT 1 FROM u)))s",
     "error: Subquery not allowed here at line : 1, Column: 49, token: )"},
    // Nested and mixed subqueries, numbered by their place in the list.
    {R"s(SELECT * FROM t WHERE a IN (SELECT b FROM u WHERE c NOT IN (SELECT d FROM v)))s",
     R"m(
kind 0
star * @0
table t alias t
where \f"a" = (subquery 0)
sub 0 {
  kind 0
  col 0: \f"b" | caption b
  table u alias u
  where \f"c" <> (subquery 0)
  sub 0 {
    kind 0
    col 0: \f"d" | caption d
    table v alias v
  }
  kinds [1]
}
kinds [0]
)m"},
    {R"s(SELECT (SELECT MAX(b) FROM u), x FROM (SELECT x FROM v) d WHERE x > ANY (SELECT y FROM w))s",
     R"m(
kind 0
col 0: {Subquery 0} | caption Subquery given
  owns {
    kind 0
    col 0: {Aggregate 0} | caption MAX OF b
      agg MAX \f"b"
    table u alias u
  }
col 1: \f"x" | caption x
table d alias d sub 0
where \f"x" > (subquery 1)
sub 0 {
  kind 0
  col 0: \f"x" | caption x
  table v alias v
}
sub 1 {
  kind 0
  col 0: \f"y" | caption y
  table w alias w
}
kinds [0]
)m"},
    {R"s(SELECT * FROM t WHERE b = (SELECT MAX(c) FROM u))s",
     R"m(
kind 0
star * @0
table t alias t
where \f"b" = (subquery 0)
sub 0 {
  kind 0
  col 0: {Aggregate 0} | caption MAX OF c
    agg MAX \f"c"
  table u alias u
}
kinds [0]
)m"},
    {R"s(SELECT a = (SELECT MAX(c) FROM u) FROM t)s",
     R"m(
kind 0
col 0: \f"a" = {Subquery 0} | caption Subquery given
  owns {
    kind 0
    col 0: {Aggregate 0} | caption MAX OF c
      agg MAX \f"c"
    table u alias u
  }
table t alias t
)m"},
    // TRANSFORM.
    {R"s(TRANSFORM COUNT(*) SELECT a FROM t GROUP BY a PIVOT b IN (SELECT b FROM u))s",
     R"m(
kind 0
col 0: \f"a" | caption a
tcol 0: {Aggregate 0} | caption COUNT(*)
  agg COUNT 0
table t alias t
group -1 \f"a"
pivot \f"b"
pivot from subquery
sub 0 {
  kind 0
  col 0: \f"b" | caption b
  table u alias u
}
)m"},
    {R"s(TRANSFORM SUM(q) * 2 SELECT a FROM t GROUP BY a PIVOT b)s",
     "error: syntax error at line : 1, Column: 17, token: *"},
    // Data definition and table commands.
    {R"s(DROP TABLE 'x.dbf')s",
     R"m(
kind 8
index table x.dbf name  columns []
)m"},
    {R"s(DROP INDEX 'x.dbf' byname)s",
     R"m(
kind 9
index table x.dbf name byname columns []
)m"},
    {R"s(PACK TABLE article)s",
     R"m(
kind 10
table article alias article
)m"},
    {R"s(REINDEX TABLE "a""b.dbf")s",
     R"m(
kind 12
table a"b.dbf quoted alias a"b
)m"},
    {R"s(ALTER TABLE 't' ADD a CHAR(1), DROP a, DROP A)s",
     "error: Duplicate field name at line : 1, Column: 44, token: A"},
    // Doubled quotes collapse in extracted values.
    {R"s(SELECT * FROM 'c:\x\it''s.dbf' WHERE a = "x""y")s",
     R"m(
kind 0
star * @0
table c:\x\it's.dbf quoted alias it's
where \f"a" = "x""y"
item \f"a" BETWEEN x"y..x"y
eq \f"a" = "x""y"
)m"},
    // Column numbers and casts.
    {R"s(SELECT a FROM t GROUP BY 0)s",
     "error: No. of fields in GROUP unmatched with SELECT at line : 1, Column: 25, token: 0"},
    {R"s(SELECT CAST(a AS DATE), CAST(b AS CHAR(0)) FROM t)s",
     R"m(
kind 0
col 0: \f"a" | caption a cast 348/1
col 1: \f"b" | caption b cast 345/1
table t alias t
)m"},
    // Only an empty string literal clears a field.
    {R"s(UPDATE t SET a = (''), b = "")s",
     R"m(
kind 1
table t alias t
set a = ('')
set b clear
)m"},
    // Signed constants, parameters and BETWEEN items.
    {R"s(SELECT * FROM t WHERE a = - 5 AND b BETWEEN :lo AND 9 AND c <> 'x' AND d BETWEEN 1 AND e)s",
     R"m(
kind 0
star * @0
table t alias t
where (\f"a" = -5) AND ((\f"b" >= :lo) AND (\f"b" <= 9)) AND (\f"c" <> 'x') AND ((\f"d" >= 1) AND (\f"d" <= \f"e"))
item \f"a" BETWEEN -5..-5
item \f"b" BETWEEN :lo..9
item \f"c" NEQ x
eq \f"a" = -5
)m"},
    // A number ending in its point is written so that the expression lexer
    // reads it.
    {R"s(SELECT * FROM t WHERE a = -12. AND b = - 5.)s",
     R"m(
kind 0
star * @0
table t alias t
where (\f"a" = -12.0) AND (\f"b" = -5.0)
item \f"a" BETWEEN -12.0..-12.0
item \f"b" BETWEEN -5.0..-5.0
eq \f"a" = -12.0
eq \f"b" = -5.0
)m"},
    // Stars where they stand; calls and signs.
    {R"s(SELECT *, t.*, a FROM t)s",
     R"m(
kind 0
star * @0
star t @0
col 0: \f"a" | caption a
table t alias t
)m"},
    {R"s(SELECT pi(), copy(a, b + 1, 2), -(a), - -a, a * -b ^ 2 FROM t)s",
     R"m(
kind 0
col 0: pi() | caption pi()
col 1: copy(\f"a", \f"b" + 1, 2) | caption copy(a, b + 1, 2)
col 2: -(\f"a") | caption -(a)
col 3: -(-\f"a") | caption -(-a)
col 4: \f"a" * -(\f"b" ^ 2) | caption a * -(b ^ 2)
table t alias t
)m"},
};

// NOW and date literals are wrapped in DummyDate inside a WHERE condition
// only: the lexer's flag is set by WHERE and cleared by SELECT, GROUP, ORDER
// and PIVOT.
const Case kWhereFlag[] = {
    {R"s(SELECT NOW, #1/1/2000# FROM t)s",
     R"m(
kind 0
col 0: <now> | caption <now>
col 1: 36526 | caption 36526
table t alias t
)m"},
    {R"s(SELECT * FROM t WHERE d = #1/1/2000# OR d > NOW)s",
     R"m(
kind 0
star * @0
table t alias t
where (\f"d" = DummyDate(36526)) OR (\f"d" > DummyDate(<now>))
)m"},
    {R"s(SELECT * FROM t WHERE d IN (SELECT d FROM u WHERE e < NOW) AND f = #12/31/1999#)s",
     R"m(
kind 0
star * @0
table t alias t
where (\f"d" = (subquery 0)) AND (\f"f" = DummyDate(36525))
item \f"f" BETWEEN DummyDate(36525)..DummyDate(36525)
eq \f"f" = DummyDate(36525)
sub 0 {
  kind 0
  col 0: \f"d" | caption d
  table u alias u
  where \f"e" < DummyDate(<now>)
  item \f"e" LT DummyDate(<now>)
}
kinds [0]
)m"},
    {R"s(SELECT a FROM t WHERE a = NOW GROUP BY a HAVING MAX(d) < NOW)s",
     R"m(
kind 0
col 0: \f"a" | caption a
col 1: {Aggregate 0} < <now> | caption HAVING hidden
  agg MAX \f"d"
table t alias t
where \f"a" = DummyDate(<now>)
item \f"a" BETWEEN DummyDate(<now>)..DummyDate(<now>)
eq \f"a" = DummyDate(<now>)
group -1 \f"a"
having 1
)m"},
};

// Errors report the line, the column where the token starts (counted from
// 0) and the token.
const Case kErrors[] = {
    {"SELECT a,\n       b c d\nFROM t", "error: syntax error at line : 2, Column: 11, token: d"},
    {"SELECT *\r\nFROM t\r\nWHERE a = NULL",
     "error: syntax error at line : 3, Column: 10, token: NULL"},
    {"SELECT *\nFROM t\n  ORDER BY 0",
     "error: Field index incorrect at line : 3, Column: 13, token: "},
    {"CREATE TABLE 't' (\n  a CHAR(10),\n  A INTEGER)",
     "error: Duplicate field name at line : 3, Column: 4, token: INTEGER"},
    {R"s(CREATE TABLE 't' (a BLOB(6)))s",
     "error: BLOB FIELD: wrong type (1-5) at line : 1, Column: 26, token: )"},
    {"CREATE TABLE 't' (a CHAR(1)\n PRIMARY KEY (b))",
     "error: PRIMARY KEY: field not found at line : 2, Column: 15, token: )"},
    {"SELECT a FROM t\nORDER BY 99999999999",
     "error: '99999999999' n'est pas une valeur enti\xE8re correcte at line : 2, Column: 9, token: "
     "99999999999"},
    {R"s(CREATE TABLE 't' (a CHAR(4294967296)))s",
     "error: '4294967296' n'est pas une valeur enti\xE8re correcte at line : 1, Column: 35, token: "
     ")"},
    {R"s(SELECT a ! b FROM t)s", "error: syntax error at line : 1, Column: 9, token: !"},
    {R"s(SELECT 'open FROM t)s", "error: syntax error at line : 1, Column: 6, token: '"},
    {R"s(SELECT a FROM t WHERE d = #1/1#)s",
     "error: syntax error at line : 1, Column: 26, token: #1/1#"},
    {"SELECT a\n/* two\nlines */ FROM t WHERE",
     "error: syntax error at line : 3, Column: 22, token: "},
};

TEST(SqlGrammar, StatementTable) {
  // Row 63 checks that 2,000 nested parentheses exhaust the parser's stack and come back as
  // ExQueryError with a position, not a crash.
  for (const Statement& s : kStatements) {
    SCOPED_TRACE("row " + std::to_string(s.row));
    // The whole dump or error text must match; SCOPED_TRACE names the row on failure.
    EXPECT_EQ(Outcome(s.sql), s.outcome);
  }
}

// A host under which any name resolves: a bare name is a user function
// without arguments, a qualified one a result column, a parameter is made
// when first asked for; all of them are integers.
class AnyNameHost : public FakeHost {
 public:
  TResultColumn* FindResultColumn(const std::string& name) override {
    // The column is made on the first lookup of a name and kept in made_, so repeated lookups of
    // the same name return one pointer that lives as long as the host.
    auto& column = made_[name];
    if (!column) column = std::make_unique<FakeColumn>(ttInteger);
    return column.get();
  }
  bool UDFCheck(const std::string&, TParameterList* args, TExprType& type, int&) override {
    // Every name is typed integer and accepted as a function only when called with no argument
    // list (args is nullptr). That is why the trees show bare field names as UDF calls with empty
    // parentheses.
    type = ttInteger;
    return args == nullptr;
  }
  data::TParam* FindParam(const std::string& name) override {
    data::TParam* param = params.FindParam(name);
    // A parameter missing from the host's list is created there as an integer input of value 1, so
    // :n and :lo resolve and later lookups find the same one.
    if (param == nullptr) {
      param = &params.CreateParam(data::TFieldType::ftInteger, name, data::TParamType::ptInput);
      param->SetAsInteger(1);
    }
    return param;
  }

 private:
  std::map<std::string, std::unique_ptr<FakeColumn>> made_;
};

// The trees of the expression texts of a statement, written fully
// parenthesised.
std::vector<std::string> Trees(const std::string& sql) {
  TSqlAnalyzer analyzer;
  analyzer.SetDateFormat("m/d/yyyy");
  // Unlike Outcome, a refused statement throws out of Trees, so callers pass only accepted
  // statements.
  analyzer.Parse(sql);
  AnyNameHost host;
  // One parser reads every text in turn, and its Expression() is dumped right after each
  // ParseExpression, before the next text replaces it. The host is declared first so it outlives
  // the parser that points at it.
  TExprParser parser(&host, nullptr);
  std::vector<std::string> trees;
  for (const std::string& text : ExpressionTexts(analyzer)) {
    parser.ParseExpression(PlainExpression(text));
    trees.push_back(DumpExpression(*parser.Expression()));
  }
  return trees;
}

TEST(SqlGrammar, Decisions) {
  // These statements have no row number, so a failure prints the statement itself.
  for (const Case& c : kDecisions) EXPECT_EQ(Outcome(c.sql), c.outcome) << c.sql;
}

TEST(SqlGrammar, WhereFlag) {
  // The cases show the flag's reach. NOW and dates stay plain in a column list, are wrapped in
  // DummyDate in a WHERE, including a subquery's own WHERE, and are plain again in HAVING once
  // GROUP has cleared the flag.
  for (const Case& c : kWhereFlag) EXPECT_EQ(Outcome(c.sql), c.outcome) << c.sql;
}

// A statement that ended inside its WHERE leaves the lexer's flag set; the
// next statement read by the same lexer starts without it.
TEST(SqlGrammar, WhereFlagDoesNotOutliveItsStatement) {
  std::stringstream input;
  input << "SELECT * FROM t WHERE d < NOW";
  // The lexer reads from the stream and is shared by both parsers below, so its state carries from
  // the first statement to the second.
  TSqlLexer lexer(input);
  lexer.SetDateFormat("m/d/yyyy");
  TSqlAnalyzer first;
  TSqlParser first_parser(&first, &lexer);
  ASSERT_EQ(first_parser.yyparse(), 0) << first_parser.ErrorMessage();
  EXPECT_EQ(MaskNow(first.WhereText), "\\f\"d\" < DummyDate(<now>)");
  // The first statement ended at NOW inside its WHERE, so nothing cleared the flag.
  EXPECT_TRUE(lexer.WhereFlag());

  // SELECT would clear the flag itself; UPDATE and SET do not.
  input.clear();
  // The first parse read the stream to its end. The input.clear() just before resets the stream's
  // state flags, not its text, so the lexer can read on into the appended statement.
  input << "\nUPDATE t SET d = NOW, e = #1/1/2000#";
  TSqlAnalyzer second;
  TSqlParser second_parser(&second, &lexer);
  ASSERT_EQ(second_parser.yyparse(), 0) << second_parser.ErrorMessage();
  ASSERT_EQ(second.UpdateList.Count(), 2);
  // NOW comes out plain and the date as the bare number 36526, not wrapped in DummyDate, so the
  // flag from the first statement did not reach the second.
  EXPECT_EQ(MaskNow(second.UpdateList[0].ColExpr), "<now>");
  EXPECT_EQ(second.UpdateList[1].ColExpr, "36526");
}

// A parse replaces the statement the analyzer held; a failed one leaves it
// empty, its subquery analyzers freed.
TEST(SqlGrammar, ParseReplacesTheStatement) {
  TSqlAnalyzer analyzer;
  // This statement leaves two tables, a WHERE, a subquery and an equality pair, all of which the
  // next parse must drop.
  analyzer.Parse("SELECT * FROM a, b WHERE b.y IN (SELECT y FROM u) AND a.k = b.k");
  analyzer.Parse("DELETE FROM t WHERE n = 1");
  // The model after a second parse must equal a fresh analyzer's for the same text; substr(1)
  // drops the newline Outcome puts in front.
  EXPECT_EQ(DumpModel(analyzer), Outcome("DELETE FROM t WHERE n = 1").substr(1));
  // The statement builds a column subquery and an IN subquery, then is refused because the IN
  // predicate is compared with a, as the Decisions table shows for the same form.
  EXPECT_THROW(
      analyzer.Parse("SELECT (SELECT MAX(y) FROM u) FROM t WHERE (x IN (SELECT y FROM v)) = a"),
      ExQueryError);
  // A dump of "kind 0" and nothing more is an empty model.
  EXPECT_EQ(DumpModel(analyzer), "kind 0\n");
}

TEST(SqlGrammar, Errors) {
  // The rows cover LF and CRLF line ends and a comment spanning lines, whose breaks count toward
  // the reported line.
  for (const Case& c : kErrors) EXPECT_EQ(Outcome(c.sql), c.outcome) << c.sql;
}

TEST(SqlGrammar, EveryExpressionTextParses) {
  std::vector<std::string> accepted;
  for (const Statement& s : kStatements) accepted.push_back(s.sql);
  for (const Case& c : kDecisions) accepted.push_back(c.sql);
  for (const Case& c : kWhereFlag) accepted.push_back(c.sql);
  for (const std::string& sql : accepted) {
    // rfind with position 0 tests that the outcome starts with "error:"; refused statements yield
    // no texts and are skipped.
    if (Outcome(sql).rfind("error:", 0) == 0) continue;
    // Any exception out of the statement parse or out of ParseExpression fails this check for that
    // statement.
    EXPECT_NO_THROW(Trees(sql)) << sql;
  }
}

TEST(SqlGrammar, TextsKeepTheSqlGrouping) {
  const struct {
    int row;
    // The expected dumps of each expression text of the row's statement, in the order
    // ExpressionTexts gives them.
    std::vector<std::string> trees;
  } cases[] = {
      {30, {"((UDF A() = 1) OR ((UDF B() = 2) AND (UDF C() = 3)))"}},
      {31, {"((NOT (UDF X() = 5)) AND (UDF Y() = 1))"}},
      {32,
       {"(-(2 ^ 2))", "((2 ^ 3) ^ 2)", "(UDF A() - -1)", "(UDF A() - 1)",
        "(UDF LIB1() + UDF LIB2())"}},
      {33,
       {"((((UDF A() >= 1) AND (UDF A() <= 5)) AND (UDF B() = 2)) OR ((UDF C() >= UDF X()) AND "
        "(UDF C() <= (UDF Y() + 1))))"}},
      {34,
       {"((SQLLIKE(UDF CB(), 'A\\%%', '\\') AND SQLNOTLIKE(UDF LIB1(), '%x', '')) AND "
        "ISNULL(UDF D(), FALSE))"}},
      {39, {"(((UDF A() < 10) AND (UDF A() > 5)) AND (NOT (UDF B() = 1)))"}},
      {61, {"((UDF A() + UDF B()) * 2)"}},
  };
  // AND binds tighter than OR (row 30), AND chains group from the left (row 39), and ^ groups from
  // the left as ((2 ^ 3) ^ 2) (row 32). CAST keeps a + b together before * 2 (row 61).
  for (const auto& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row));
    // A row number past the table's end would index outside kStatements.
    EXPECT_EQ(Trees(kStatements[c.row - 1].sql), c.trees);
  }
}

// Fixed-seed mutations of the statements of the table: tokens dropped,
// repeated or swapped, keywords inserted, truncation, random bytes. Each
// gives a model or ExQueryError, never a crash or a leak (the sanitizers
// watch), and every text of an accepted statement is read by the
// expression grammar.
class StatementMutator {
 public:
  // Starts from the statements of the table that are accepted.
  explicit StatementMutator(unsigned seed) : rng_(seed) {
    // Rows whose expected outcome starts with "error:" are left out, so each seed is a statement
    // the table expects to be accepted.
    for (const Statement& s : kStatements)
      if (std::string(s.outcome).rfind("error:", 0) != 0) seeds_.push_back(Tokens(s.sql));
  }

  std::string Next() {
    // A copy of a seed, so the seeds never change between calls.
    std::vector<std::string> tokens = seeds_[Pick(seeds_.size())];
    // Pick(2) is 0 or 1, so each statement gets one or two edits.
    const int edits = 1 + static_cast<int>(Pick(2));
    for (int i = 0; i < edits; ++i) Edit(tokens);
    std::string text;
    // Tokens are joined by single spaces, so line breaks and the original spacing are lost, and
    // neighbours such as a.cb and = always end up separated.
    for (const std::string& t : tokens) text += (text.empty() ? "" : " ") + t;
    return text;
  }

 private:
  static std::vector<std::string> Tokens(const std::string& sql) {
    // At each position the alternatives are tried left to right. They are a quoted string in
    // either quote, a #...# date, and a run of letters, digits, underscores and dots (a.cb, 12.5).
    // Then come <>, <=, >=, ||, and lastly any other single non-space character. A doubled quote
    // splits, so 'it''s' becomes 'it' and 's'.
    static const std::regex kToken(
        R"re('[^']*'|"[^"]*"|#[^#]*#|[A-Za-z0-9_.]+|<>|<=|>=|\|\||\S)re");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(sql.begin(), sql.end(), kToken);
         it != std::sregex_iterator(); ++it)
      out.push_back(it->str());
    return out;
  }
  // Uniform over [0, n - 1]. n must be at least 1, so callers check for an empty list or pass a
  // size plus one.
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  void Edit(std::vector<std::string>& tokens) {
    static const char* const kWords[] = {
        "SELECT", "FROM",  "WHERE", "AND",  "OR",        "NOT",   "IN",   "(",       ")",
        ",",      "UNION", "JOIN",  "LEFT", "ON",        "GROUP", "BY",   "HAVING",  "ORDER",
        "CAST",   "AS",    "CASE",  "WHEN", "THEN",      "END",   "NULL", "ANY",     "ALL",
        "COUNT",  "SUM",   "*",     "=",    "TRANSFORM", "PIVOT", "INTO", "SET",     "VALUES",
        "DESC",   "TOP",   "1",     "-",    ":p",        "'s'",   "IS",   "BETWEEN", "LIKE"};
    // at is a valid position when tokens is nonempty and 0 otherwise; each case that reads
    // tokens[at] guards against the empty list first.
    const size_t at = tokens.empty() ? 0 : Pick(tokens.size());
    switch (Pick(6)) {
      case 0:  // drop
        if (!tokens.empty()) tokens.erase(tokens.begin() + static_cast<long>(at));
        break;
      case 1:  // repeat
        if (!tokens.empty()) tokens.insert(tokens.begin() + static_cast<long>(at), tokens[at]);
        break;
      case 2:  // swap
        // The second position is drawn independently and may equal at, leaving the order
        // unchanged.
        if (tokens.size() > 1) std::swap(tokens[at], tokens[Pick(tokens.size())]);
        break;
      case 3:  // a keyword or punctuation
        tokens.insert(tokens.begin() + static_cast<long>(at), kWords[Pick(std::size(kWords))]);
        break;
      case 4:  // truncation
        // Keeps only the tokens before at; at 0 it empties the statement.
        tokens.resize(at);
        break;
      default: {  // random bytes inside a token
        std::string bytes;
        // One to three bytes, each any of the 256 values, including 0 and bytes above 127.
        for (size_t i = 1 + Pick(3); i > 0; --i) bytes += static_cast<char>(Pick(256));
        // An empty list gets one empty token so that tokens[at], with at 0, exists.
        if (tokens.empty()) tokens.emplace_back();
        std::string& t = tokens[at];
        // The insert position runs over 0..size, so the bytes can land before, inside or after the
        // token.
        t.insert(Pick(t.size() + 1), bytes);
        break;
      }
    }
  }
  // Seeded once in the constructor, so the same seed yields the same sequence of statements on
  // every run.
  std::mt19937 rng_;
  std::vector<std::vector<std::string>> seeds_;
};

TEST(SqlGrammar, MutatedStatements) {
  StatementMutator mutator(20240611);
  int accepted = 0;
  // 4,000 statements from one mutator, each edited from a fresh copy of a seed.
  for (int i = 0; i < 4000; ++i) {
    const std::string sql = mutator.Next();
    TSqlAnalyzer analyzer;
    analyzer.SetDateFormat("m/d/yyyy");
    try {
      analyzer.Parse(sql);
    } catch (const ExQueryError&) {
      // A refused statement only needs to fail with ExQueryError; any other exception escapes and
      // fails the test.
      continue;
    }
    ++accepted;
    AnyNameHost host;
    // Each accepted statement gets its own host, so columns and parameters made for one do not
    // carry into the next.
    TExprParser parser(&host, nullptr);
    for (const std::string& text : ExpressionTexts(analyzer)) {
      try {
        // An exception other than the two caught below escapes and fails the test.
        parser.ParseExpression(PlainExpression(text));
      } catch (const EExpression&) {
        // A node refused its operands (a type or an argument count): the
        // text was read.
      } catch (const ExQueryError& e) {
        // A name that is no function of the language was read too.
        EXPECT_EQ(e.Message().rfind(" Unknown Identifier", 0), 0u)
            << sql << "\n  text: " << text << "\n  " << e.Message();
      }
    }
  }
  // The mutations leave a fair share of statements valid.
  EXPECT_GT(accepted, 200);
}

}  // namespace
}  // namespace zl::sql::test
