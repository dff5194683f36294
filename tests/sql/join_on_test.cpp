// JOIN ... ON: preparing the items and walking the joined tables, against
// sqlite3 on generated tables and on hand-made ones.
#include "sql/join_on.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "statement_support.h"
#include "temp_dir_fixture.h"

namespace zl::sql::test {
namespace {

using data::TFieldType;
using data::Variant;

// Records each combination handed to it: the listed fields, NULL for a
// table on the NULL-row list.
class RecordingSink : public TJoinRowSink {
 public:
  RecordingSink(StatementModel& model, std::vector<data::TField*> fields)
      : model_(model), fields_(std::move(fields)) {}
  void AddResultRow(data::TDataSet* dataset) override {
    EXPECT_EQ(dataset, model_.analyzer.MainDataSet());
    Row row;
    for (data::TField* f : fields_) {
      if (model_.query.IsNullRowDataSet(f->DataSet()) || f->IsNull())
        row.push_back(Variant::Null());
      else
        row.push_back(f->AsVariant());
    }
    rows.push_back(std::move(row));
  }
  Rows rows;

 private:
  StatementModel& model_;
  std::vector<data::TField*> fields_;
};

// The fields named "TABLE.FIELD" of the model's tables.
std::vector<data::TField*> Fields(StatementModel& model, const std::vector<std::string>& names) {
  std::vector<data::TField*> fields;
  for (const std::string& name : names) {
    const std::size_t dot = name.find('.');
    data::TDataSet* dataset = model.analyzer.FindDataSetByName(name.substr(0, dot));
    fields.push_back(dataset ? dataset->FindField(name.substr(dot + 1)) : nullptr);
    EXPECT_NE(fields.back(), nullptr) << name;
  }
  return fields;
}

// Prepares the joins and runs the scan over the main table: every row is
// joined, and the combinations that `where` (expression text, may be
// empty) accepts are recorded.
Rows RunJoin(StatementModel& model, const std::vector<std::string>& columns,
             const std::string& where = "") {
  TSqlAnalyzer& a = model.analyzer;
  a.JoinList.PrepareJoin();
  TExprParser where_parser(&a, a.MainDataSet());
  where_parser.ParseExpression(where);
  RecordingSink sink(model, Fields(model, columns));
  data::TDataSet& main = *a.MainDataSet();
  for (main.First(); !main.Eof(); main.Next()) a.JoinList.DoJoin(sink, where_parser.Expression());
  EXPECT_TRUE(model.query.NullRowDataSets().empty());
  return sink.rows;
}

// --- Generated tables against sqlite3 ------------------------------------------------

// Three tables with integer, string and float keys that repeat and miss on
// both sides; about a tenth of the other values are NULL.
struct JoinTables {
  std::vector<FieldSpec> a_fields{{"ID", TFieldType::ftInteger},
                                  {"KI", TFieldType::ftInteger},
                                  {"KS", TFieldType::ftString, 10},
                                  {"KF", TFieldType::ftFloat},
                                  {"V", TFieldType::ftInteger}};
  std::vector<FieldSpec> b_fields{{"ID", TFieldType::ftInteger},    {"KI", TFieldType::ftInteger},
                                  {"KS", TFieldType::ftString, 10}, {"KF", TFieldType::ftFloat},
                                  {"W", TFieldType::ftFloat},       {"J", TFieldType::ftInteger}};
  std::vector<FieldSpec> c_fields{{"ID", TFieldType::ftInteger},
                                  {"KI", TFieldType::ftInteger},
                                  {"KS", TFieldType::ftString, 10},
                                  {"J", TFieldType::ftInteger},
                                  {"X", TFieldType::ftInteger}};
  Rows a, b, c;

  explicit JoinTables(std::uint64_t seed) {
    Random r(seed);
    const int keys = 5 + r.Below(36);
    // The joined tables' keys are shifted: some match nothing.
    auto key = [&](int shift) { return r.Below(keys) + shift; };
    auto maybe_null = [&](Variant v) { return r.OneIn(10) ? Variant::Null() : v; };
    const int na = r.Below(201), nb = r.Below(61), nc = r.Below(41);
    for (int i = 0; i < na; ++i)
      a.push_back({i + 1, key(0), "k" + std::to_string(key(0)), key(0) * 0.5,
                   maybe_null(r.Below(200) - 100)});
    for (int i = 0; i < nb; ++i)
      b.push_back({i + 1, key(keys / 3), "k" + std::to_string(key(keys / 3)), key(keys / 3) * 0.5,
                   maybe_null((r.Below(80) - 40) * 0.25), key(0)});
    for (int i = 0; i < nc; ++i)
      c.push_back({i + 1, key(keys / 4), "k" + std::to_string(key(keys / 4)), key(keys / 2),
                   maybe_null(r.Below(100) - 50)});
  }
};

// One join statement: the model's items and the SQL sqlite3 runs.
struct JoinCase {
  const char* name;
  int tables;  // 2: A and B; 3: A, B and C
  std::vector<std::tuple<TJoinKind, std::string, std::string, std::string>> joins;
  const char* where;
  std::vector<std::string> columns;
  const char* sql;
};

const std::vector<JoinCase>& JoinCases() {
  static const std::vector<JoinCase> cases = {
      {"inner on integers",
       2,
       {{jkInner, "A.KI", "B.KI", "A.KI = B.KI"}},
       "",
       {"A.ID", "A.V", "B.ID", "B.W"},
       "SELECT A.ID, A.V, B.ID, B.W FROM A JOIN B ON A.KI = B.KI"},
      {"left on strings",
       2,
       {{jkLeftOuter, "A.KS", "B.KS", "A.KS = B.KS"}},
       "",
       {"A.ID", "B.ID", "B.KS"},
       "SELECT A.ID, B.ID, B.KS FROM A LEFT JOIN B ON A.KS = B.KS"},
      {"left on floats with a further condition",
       2,
       {{jkLeftOuter, "B.KF", "A.KF", "B.KF = A.KF AND B.W > 0"}},
       "",
       {"A.ID", "A.KF", "B.ID", "B.W"},
       "SELECT A.ID, A.KF, B.ID, B.W FROM A LEFT JOIN B ON B.KF = A.KF AND B.W > 0"},
      {"inner then left",
       3,
       {{jkInner, "A.KI", "B.KI", "A.KI = B.KI"}, {jkLeftOuter, "B.J", "C.J", "B.J = C.J"}},
       "",
       {"A.ID", "B.ID", "C.ID", "C.X"},
       "SELECT A.ID, B.ID, C.ID, C.X FROM A JOIN B ON A.KI = B.KI LEFT JOIN C ON B.J = C.J"},
      {"left then left on the joined table",
       3,
       {{jkLeftOuter, "A.KS", "B.KS", "A.KS = B.KS"}, {jkLeftOuter, "C.J", "B.J", "C.J = B.J"}},
       "",
       {"A.ID", "B.ID", "C.ID"},
       "SELECT A.ID, B.ID, C.ID FROM A LEFT JOIN B ON A.KS = B.KS LEFT JOIN C ON C.J = B.J"},
      {"left then left on the main table",
       3,
       {{jkLeftOuter, "A.KI", "B.KI", "A.KI = B.KI"}, {jkLeftOuter, "A.KI", "C.KI", "A.KI = C.KI"}},
       "",
       {"A.ID", "B.ID", "C.ID", "C.X"},
       "SELECT A.ID, B.ID, C.ID, C.X FROM A LEFT JOIN B ON A.KI = B.KI LEFT JOIN C ON A.KI = C.KI"},
      {"WHERE on a joined table",
       3,
       {{jkLeftOuter, "A.KI", "B.KI", "A.KI = B.KI"}, {jkInner, "B.J", "C.J", "B.J = C.J"}},
       "B.W > 0 OR C.X < 0",
       {"A.ID", "B.ID", "B.W", "C.ID", "C.X"},
       "SELECT A.ID, B.ID, B.W, C.ID, C.X FROM A LEFT JOIN B ON A.KI = B.KI JOIN C ON B.J = C.J "
       "WHERE B.W > 0 OR C.X < 0"},
  };
  return cases;
}

class JoinAgainstSqlite : public ::testing::TestWithParam<std::size_t> {};

TEST_P(JoinAgainstSqlite, GeneratedTables) {
  const JoinCase& jc = JoinCases()[GetParam()];
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    const JoinTables t(seed);
    Sqlite oracle;
    oracle.CreateTable("A", t.a_fields, t.a);
    oracle.CreateTable("B", t.b_fields, t.b);
    oracle.CreateTable("C", t.c_fields, t.c);
    StatementModel model;
    model.AddTable("A", t.a_fields, t.a);
    model.AddTable("B", t.b_fields, t.b);
    if (jc.tables == 3) model.AddTable("C", t.c_fields, t.c);
    for (const auto& [kind, left, right, on] : jc.joins) model.AddJoin(kind, left, right, on);
    const Rows ours = Sorted(RunJoin(model, jc.columns, jc.where));
    const Rows expected = Sorted(oracle.Query(jc.sql));
    ExpectSameRows(ours, expected, std::string(jc.name) + ", seed " + std::to_string(seed));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinAgainstSqlite,
                         ::testing::Range<std::size_t>(0, JoinCases().size()),
                         [](const auto& info) {
                           std::string name = JoinCases()[info.param].name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// --- Hand-made tables -----------------------------------------------------------------

std::vector<FieldSpec> KeyValue(const char* key = "K", const char* value = "V") {
  return {{key, TFieldType::ftInteger}, {value, TFieldType::ftString, 10}};
}

TEST(Join, KeptDifferences) {
  // A LEFT level whose next, inner, level finds nothing still gives its
  // row, with every later table NULL (SQLite drops it).
  {
    StatementModel m;
    m.AddTable("A", KeyValue(), {{1, "a1"}, {2, "a2"}});
    m.AddTable("B", KeyValue(), {{1, "b1"}});
    m.AddTable("C", KeyValue(), {{9, "c9"}});
    m.AddJoin(jkLeftOuter, "A.K", "B.K", "A.K = B.K");
    m.AddJoin(jkInner, "B.K", "C.K", "B.K = C.K");
    EXPECT_EQ(
        Sorted(RunJoin(m, {"A.V", "B.V", "C.V"})),
        (Rows{{"a1", Variant::Null(), Variant::Null()}, {"a2", Variant::Null(), Variant::Null()}}));
  }
  // NULL keys: the joined table's NULL key is indexed as 0, and a main row
  // whose key is NULL looks for nothing; the ON condition, false over a
  // NULL, keeps the 0 of the main table from meeting the NULL.
  {
    StatementModel m;
    m.AddTable("A", KeyValue(), {{0, "a0"}, {Variant::Null(), "anull"}});
    m.AddTable("B", KeyValue(), {{Variant::Null(), "bnull"}, {0, "b0"}});
    m.AddJoin(jkLeftOuter, "A.K", "B.K", "A.K = B.K");
    EXPECT_EQ(Sorted(RunJoin(m, {"A.V", "B.V"})), (Rows{{"a0", "b0"}, {"anull", Variant::Null()}}));
  }
}

TEST(Join, QualifierIsTheWholeTableName) {
  // Table A must not claim "AB.K": the joined side is A.K.
  StatementModel m;
  m.AddTable("AB", KeyValue(), {{1, "ab1"}, {2, "ab2"}});
  m.AddTable("A", KeyValue(), {{2, "a2"}, {3, "a3"}});
  m.AddJoin(jkInner, "AB.K", "[A].K", "AB.K = A.K");
  EXPECT_EQ(RunJoin(m, {"AB.V", "A.V"}), (Rows{{"ab2", "a2"}}));
  EXPECT_EQ(m.analyzer.JoinList.GetItem(0).JoinField()->DataSet(), m.analyzer.FindDataSet("A"));
  EXPECT_EQ(m.analyzer.JoinList.GetItem(0).OuterField()->DataSet(), m.analyzer.FindDataSet("AB"));
}

TEST(Join, AliasesAndUnqualifiedReferences) {
  // An unqualified reference belongs to the first table; tables may be
  // named by alias.
  StatementModel m;
  m.AddTable("article", KeyValue(), {{1, "x"}, {2, "y"}}, "a");
  m.AddTable("stock", KeyValue("K", "Q"), {{2, "s2"}}, "s");
  m.AddJoin(jkLeftOuter, "K", "[s].[K]", "A.K = S.K");
  EXPECT_EQ(Sorted(RunJoin(m, {"a.V", "s.Q"})), (Rows{{"x", Variant::Null()}, {"y", "s2"}}));
}

TEST(Join, OuterFieldOnANullRowIsNull) {
  // The second join's outer side is B, which stands on its NULL row for
  // a1: its last row (K 5, J 7) must not be read, or C's row 7 would join.
  StatementModel m;
  m.AddTable("A", KeyValue(), {{1, "a1"}, {5, "a5"}});
  m.AddTable("B", {{"K", TFieldType::ftInteger}, {"J", TFieldType::ftInteger}}, {{5, 7}});
  m.AddTable("C", KeyValue("J", "V"), {{7, "c7"}});
  m.AddJoin(jkLeftOuter, "A.K", "B.K", "A.K = B.K");
  m.AddJoin(jkLeftOuter, "B.J", "C.J", "B.J = C.J");
  EXPECT_EQ(Sorted(RunJoin(m, {"A.V", "B.J", "C.V"})),
            (Rows{{"a1", Variant::Null(), Variant::Null()}, {"a5", 7, "c7"}}));
}

TEST(Join, NullRowsLastOnlyForTheirRow) {
  // b1 finds no C row and gives a row with C NULL; b2 then finds c2: C is
  // no longer on the NULL-row list when b2 is joined.
  StatementModel m;
  m.AddTable("A", KeyValue(), {{1, "a1"}});
  m.AddTable("B", {{"K", TFieldType::ftInteger}, {"J", TFieldType::ftInteger}}, {{1, 10}, {1, 20}});
  m.AddTable("C", KeyValue("J", "V"), {{20, "c20"}});
  m.AddJoin(jkLeftOuter, "A.K", "B.K", "A.K = B.K");
  m.AddJoin(jkLeftOuter, "B.J", "C.J", "B.J = C.J");
  EXPECT_EQ(Sorted(RunJoin(m, {"B.J", "C.V"})), (Rows{{10, Variant::Null()}, {20, "c20"}}));
}

TEST(Join, WhereIsTestedOnEachCombination) {
  // The WHERE names the joined table: each combination is tested as it
  // comes, the NULL row of a LEFT join included.
  StatementModel m;
  m.AddTable("A", KeyValue(), {{1, "a1"}, {2, "a2"}, {3, "a3"}});
  m.AddTable("B", KeyValue("K", "W"), {{1, "keep"}, {1, "drop"}, {2, "drop"}});
  m.AddJoin(jkLeftOuter, "A.K", "B.K", "A.K = B.K");
  EXPECT_EQ(Sorted(RunJoin(m, {"A.V", "B.W"}, "B.W = 'keep' OR A.K = 3")),
            (Rows{{"a1", "keep"}, {"a3", Variant::Null()}}));
}

TEST(Join, ClearEmptiesTheNullRowList) {
  StatementModel m;
  data::TMemoryDataSet& a = m.AddTable("A", KeyValue(), {{1, "a1"}});
  m.AddTable("B", KeyValue(), {});
  m.AddJoin(jkLeftOuter, "A.K", "B.K", "A.K = B.K");
  m.analyzer.JoinList.PrepareJoin();
  // A failure in the middle of a walk leaves the list as it was.
  struct Failing : TJoinRowSink {
    void AddResultRow(data::TDataSet*) override { throw ExQueryError("sink failed"); }
  } failing;
  a.First();
  EXPECT_THROW(m.analyzer.JoinList.DoJoin(failing), ExQueryError);
  EXPECT_FALSE(m.query.NullRowDataSets().empty());
  m.analyzer.JoinList.Clear();
  EXPECT_EQ(m.analyzer.JoinList.Count(), 0);
  EXPECT_TRUE(m.query.NullRowDataSets().empty());
}

TEST(Join, PrepareErrors) {
  struct Case {
    const char* name;
    TJoinKind kind;
    const char* left;
    const char* right;
    const char* message;
  };
  const Case cases[] = {
      {"unknown table", jkInner, "A.K", "X.K", kInvalidJoinName},
      {"unknown joined field", jkInner, "A.K", "B.NOPE", kInvalidJoinName},
      {"unknown outer field", jkInner, "A.NOPE", "B.K", kInvalidJoinName},
      {"outer side on a later table", jkInner, "C.K", "B.K", kInvalidJoinName},
      {"no equality", jkInner, "", "", kInvalidJoinName},
      {"right join", jkRight, "A.K", "B.K", kUnsupportedJoin},
      {"full outer join", jkFullOuter, "A.K", "B.K", kUnsupportedJoin},
  };
  for (const Case& c : cases) {
    StatementModel m;
    m.AddTable("A", KeyValue(), {{1, "a"}});
    m.AddTable("B", KeyValue(), {{1, "b"}});
    m.AddTable("C", KeyValue(), {{1, "c"}});
    m.AddJoin(c.kind, c.left, c.right, "A.K = B.K");
    m.AddJoin(jkInner, "B.K", "C.K", "B.K = C.K");
    EXPECT_EQ(QueryErrorOf([&] { m.analyzer.JoinList.PrepareJoin(); }), c.message) << c.name;
  }
}

TEST(Join, ItemAssignCopiesTheTexts) {
  StatementModel m;
  m.AddTable("A", KeyValue(), {{1, "a"}});
  m.AddTable("B", KeyValue(), {{1, "b"}});
  TJOINOnItem& prepared = m.AddJoin(jkLeftOuter, "A.K", "B.K", "A.K = B.K");
  m.analyzer.JoinList.PrepareJoin();
  ASSERT_NE(prepared.KeyList(), nullptr);
  TJOINOnItem& copy = m.analyzer.JoinList.Add();
  copy.Assign(prepared);
  EXPECT_EQ(copy.JoinKind, jkLeftOuter);
  EXPECT_EQ(copy.OnText, "A.K = B.K");
  EXPECT_EQ(copy.LeftFieldRef, "A.K");
  EXPECT_EQ(copy.RightFieldRef, "B.K");
  EXPECT_EQ(copy.KeyList(), nullptr);
  EXPECT_EQ(copy.Resolver(), nullptr);
}

}  // namespace
}  // namespace zl::sql::test
