// Grouping, aggregates, HAVING and the TRANSFORM cross-tab, against sqlite3
// on generated tables and on hand-made ones, with the result set and the
// sort lists in memory and in mapped files.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/data/format_settings.h"
#include "platform/data/strings.h"
#include "statement_support.h"
#include "temp_dir_fixture.h"

namespace zl::sql::test {
namespace {

using data::TFieldType;
using data::Variant;

const Variant kNull = Variant::Null();

// The generated table T: ID, two group keys (K1 integer, K2 text) and three
// values (V integer, F float in quarters, S text) NULL about a tenth of the
// time.
const std::vector<FieldSpec> kFields = {
    {"ID", TFieldType::ftInteger}, {"K1", TFieldType::ftInteger}, {"K2", TFieldType::ftString, 4},
    {"V", TFieldType::ftInteger},  {"F", TFieldType::ftFloat},    {"S", TFieldType::ftString, 8}};
enum { kID, kK1, kK2, kV, kF, kS };

Rows GeneratedRows(std::uint64_t seed) {
  Random r(seed);
  const int groups = 1 + r.Below(12);
  const int count = r.Below(201);
  auto maybe_null = [&](Variant v) { return r.OneIn(10) ? kNull : v; };
  static const char* const kWords[] = {"pomme", "Poire", "kiwi", "O\"x", "a,b", "Zeste", "abc"};
  Rows rows;
  for (int i = 0; i < count; ++i)
    rows.push_back({i + 1, r.Below(groups), std::string(1, static_cast<char>('a' + r.Below(3))),
                    maybe_null(r.Below(101) - 50), maybe_null((r.Below(801) - 400) * 0.25),
                    maybe_null(std::string(kWords[r.Below(7)]))});
  return rows;
}

// The sample standard deviation of the values (two passes, long double);
// 0 for fewer than two.
double SampleDeviation(const std::vector<double>& values) {
  if (values.size() < 2) return 0;
  long double mean = 0;
  for (double v : values) mean += v;
  mean /= values.size();
  long double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  return static_cast<double>(std::sqrt(squares / (values.size() - 1)));
}

// STDEV of a row field over the rows of each group (the group named by the
// texts of its keys), optionally over its distinct values.
std::map<std::string, double> Deviations(const Rows& rows, std::vector<int> keys, int field,
                                         bool distinct) {
  std::map<std::string, std::vector<double>> values;
  std::map<std::string, std::set<double>> seen;
  for (const Row& row : rows) {
    Row key;
    for (int k : keys) key.push_back(row[k]);
    std::vector<double>& list = values[ShowRow(key)];
    if (row[field].IsClear()) continue;
    const double v = row[field].AsFloat();
    if (distinct && !seen[ShowRow(key)].insert(v).second) continue;
    list.push_back(v);
  }
  std::map<std::string, double> out;
  for (const auto& [key, list] : values) out[key] = SampleDeviation(list);
  return out;
}

AggregateSpec Agg(TAggregateKind kind, const char* argument, TExprType type, bool distinct = false,
                  int size = 0) {
  return {kind, distinct, argument, type, size};
}

// One grouped statement: the model's columns and the SQL that sqlite3 runs
// (NULL in the places of the STDEV columns, which the test computes).
struct GroupCase {
  const char* name;
  std::function<void(StatementModel&)> build;
  const char* sql;
  // The STDEV columns: position, field, distinct.
  std::vector<std::tuple<int, int, bool>> deviations;
  std::vector<int> keys;
  bool per_group_rows = false;
};

const std::vector<GroupCase>& GroupCases() {
  static const std::vector<GroupCase> cases = {
      {"one key, every function",
       [](StatementModel& m) {
         m.GroupBy(m.AddColumn("T.K1", ttInteger));
         m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akSUM, "T.V", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttFloat, {Agg(akAVG, "T.V", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akMIN, "T.V", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akMAX, "T.V", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "T.V", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttFloat, {Agg(akSTDEV, "T.V", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "0", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttFloat, {Agg(akSUM, "T.F", ttFloat)});
         m.AddAggregateColumn("{Aggregate 0}", ttFloat, {Agg(akAVG, "T.F", ttFloat)});
         m.AddAggregateColumn("{Aggregate 0}", ttFloat, {Agg(akMAX, "T.F", ttFloat)});
         m.AddAggregateColumn("{Aggregate 0}", ttString, {Agg(akMIN, "T.S", ttString, false, 8)},
                              8);
         m.AddAggregateColumn("{Aggregate 0}", ttString, {Agg(akMAX, "T.S", ttString, false, 8)},
                              8);
         m.AddAggregateColumn("{Aggregate 0}", ttFloat, {Agg(akSTDEV, "T.F", ttFloat)});
       },
       "SELECT K1, COALESCE(SUM(V), 0), COALESCE(AVG(V), 0), COALESCE(MIN(V), 0), "
       "COALESCE(MAX(V), 0), COUNT(V), NULL, COUNT(*), COALESCE(SUM(F), 0), COALESCE(AVG(F), 0), "
       "COALESCE(MAX(F), 0), MIN(S), MAX(S), NULL FROM T GROUP BY K1",
       {{6, kV, false}, {13, kF, false}},
       {kK1}},
      {"two keys, DISTINCT beside plain",
       [](StatementModel& m) {
         m.GroupBy(m.AddColumn("T.K1", ttInteger));
         m.GroupBy(m.AddColumn("T.K2", ttString, 4), true);
         m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akSUM, "T.V", ttInteger, true)});
         m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "T.V", ttInteger, true)});
         m.AddAggregateColumn("{Aggregate 0} - {Aggregate 1}", ttInteger,
                              {Agg(akSUM, "T.V", ttInteger, true), Agg(akSUM, "T.V", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "0", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttFloat, {Agg(akAVG, "T.F", ttFloat, true)});
         m.AddAggregateColumn("{Aggregate 0}", ttFloat, {Agg(akSTDEV, "T.V", ttInteger, true)});
         m.AddAggregateColumn("{Aggregate 0}", ttString, {Agg(akMIN, "T.S", ttString, true, 8)}, 8);
         m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "T.S", ttString, true, 8)});
       },
       "SELECT K1, K2, COALESCE(SUM(DISTINCT V), 0), COUNT(DISTINCT V), "
       "COALESCE(SUM(DISTINCT V), 0) - COALESCE(SUM(V), 0), COUNT(*), "
       "COALESCE(AVG(DISTINCT F), 0), NULL, MIN(DISTINCT S), COUNT(DISTINCT S) FROM T "
       "GROUP BY K1, K2",
       {{7, kV, true}},
       {kK1, kK2}},
      {"HAVING on an aggregate and on the group column",
       [](StatementModel& m) {
         m.GroupBy(m.AddColumn("T.K1", ttInteger));
         m.AddAggregateColumn("T.K1 * 1000 + {Aggregate 0}", ttInteger,
                              {Agg(akSUM, "T.V", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttString, {Agg(akMAX, "T.S", ttString, false, 8)},
                              8);
         m.AddHaving("{Aggregate 0} > 2 AND T.K1 < 8", {Agg(akCOUNT, "0", ttInteger)});
       },
       "SELECT K1, K1 * 1000 + COALESCE(SUM(V), 0), MAX(S) FROM T GROUP BY K1 "
       "HAVING COUNT(*) > 2 AND K1 < 8",
       {},
       {kK1}},
      {"three rows kept per group",
       [](StatementModel& m) {
         m.analyzer.GroupRowCount = 3;
         m.GroupBy(m.AddColumn("T.K1", ttInteger));
         m.AddColumn("T.ID", ttInteger);
         m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akSUM, "T.V", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "T.V", ttInteger)});
       },
       "WITH r AS (SELECT K1, ID, ROW_NUMBER() OVER (PARTITION BY K1 ORDER BY ID) AS n FROM T), "
       "g AS (SELECT K1, COALESCE(SUM(V), 0) AS s, COUNT(V) AS c FROM T GROUP BY K1) "
       "SELECT r.K1, r.ID, CASE WHEN n = 1 THEN s ELSE 0 END, CASE WHEN n = 1 THEN c ELSE 0 END "
       "FROM r JOIN g ON r.K1 = g.K1 WHERE n <= 3",
       {},
       {kK1},
       true},
      {"no GROUP BY",
       [](StatementModel& m) {
         m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akSUM, "T.V", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttString, {Agg(akMIN, "T.S", ttString, false, 8)},
                              8);
         m.AddAggregateColumn("{Aggregate 0} * 2", ttInteger, {Agg(akCOUNT, "0", ttInteger)});
         m.AddAggregateColumn("{Aggregate 0}", ttFloat, {Agg(akAVG, "T.F", ttFloat)});
       },
       "SELECT COALESCE(SUM(V), 0), MIN(S), COUNT(*) * 2, COALESCE(AVG(F), 0) FROM T",
       {},
       {}},
  };
  return cases;
}

class GroupAgainstSqlite : public SqlTempTest,
                           public ::testing::WithParamInterface<std::tuple<std::size_t, bool>> {};

TEST_P(GroupAgainstSqlite, GeneratedTables) {
  const auto [index, in_file] = GetParam();
  const GroupCase& gc = GroupCases()[index];
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    const Rows rows = GeneratedRows(seed);
    StatementModel model(in_file);
    gc.build(model);
    model.MakeResultSet();
    for (const Row& row : rows) model.AddRecordFrom(kFields, row);
    model.analyzer.GroupAndAggregate();
    const Rows ours = model.Records();

    Sqlite oracle;
    oracle.CreateTable("T", kFields, rows);
    Rows expected = oracle.Query(gc.sql);
    for (const auto& [position, field, distinct] : gc.deviations) {
      const auto deviations = Deviations(rows, gc.keys, field, distinct);
      for (Row& row : expected) {
        Row key(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(gc.keys.size()));
        row[position] = deviations.at(ShowRow(key));
      }
    }
    ExpectSameRows(Sorted(ours), Sorted(expected),
                   std::string(gc.name) + ", seed " + std::to_string(seed));
    if (!gc.per_group_rows && gc.keys.size() == 1 && model.analyzer.HavingColumn < 0) {
      // Without HAVING the groups come out in key order.
      for (std::size_t r = 1; r < ours.size(); ++r)
        EXPECT_LT(data::VarCompare(ours[r - 1][0], ours[r][0]), 0) << gc.name;
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GroupAgainstSqlite,
                         ::testing::Combine(::testing::Range<std::size_t>(0, GroupCases().size()),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           std::string name = GroupCases()[std::get<0>(info.param)].name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name + (std::get<1>(info.param) ? "_File" : "_Memory");
                         });

// --- Hand-made groups -----------------------------------------------------------------

class Grouping : public SqlTempTest {
 protected:
  // A model over rows of (K integer, V, S text) grouped by K.
  StatementModel& Model(TExprType value_type = ttInteger) {
    model_ = std::make_unique<StatementModel>();
    value_type_ = value_type;
    model_->GroupBy(model_->AddColumn("T.K", ttInteger));
    return *model_;
  }
  void Fill(const Rows& rows) {
    model_->MakeResultSet();
    const std::vector<FieldSpec> fields = {
        {"K", TFieldType::ftInteger},
        {"V", value_type_ == ttFloat ? TFieldType::ftFloat : TFieldType::ftInteger},
        {"S", TFieldType::ftString, 8}};
    for (const Row& row : rows) model_->AddRecordFrom(fields, row);
  }
  Rows Run() {
    model_->analyzer.GroupAndAggregate();
    return model_->Records();
  }

  std::unique_ptr<StatementModel> model_;
  TExprType value_type_ = ttInteger;
};

TEST_F(Grouping, FinalValuesReadBackExactly) {
  // Columns that are more than their aggregate are parsed: the values must
  // read back as they are, whatever the decimal separator.
  data::FormatSettingsGuard comma(',', '.');
  StatementModel& m = Model(ttFloat);
  m.AddAggregateColumn("{Aggregate 0} * 1", ttFloat, {Agg(akSUM, "T.V", ttFloat)});
  m.AddAggregateColumn("{Aggregate 0} * 1", ttFloat, {Agg(akMIN, "T.V", ttFloat)});
  m.AddAggregateColumn("{Aggregate 0} - 1", ttInteger, {Agg(akMIN, "T.K", ttInteger)});
  m.AddAggregateColumn(
      "{Aggregate 0} + {Aggregate 1}", ttString,
      {Agg(akMIN, "T.S", ttString, false, 16), Agg(akMAX, "T.S", ttString, false, 16)}, 32);
  Fill({{-1, 5e14, "O\"x"},
        {-1, 5e14, "{Aggregate 1}"},
        {2, 0.1, "a,b"},
        {2, 0.2, "a,b"},
        {2, 1e-5, kNull}});
  EXPECT_EQ(Run(), (Rows{{-1, 1e15, 5e14, -2, "O\"x{Aggregate 1}"},
                         {2, 0.1 + 0.2 + 1e-5, 1e-5, 1, "a,ba,b"}}));
  // The sum is the exact double of its additions, not a 15-digit text.
  m.analyzer.ResultSet()->SetRecNo(2);
  EXPECT_EQ(m.analyzer.ResultSet()->Fields().Items(1).GetAsFloat(), 0.1 + 0.2 + 1e-5);
}

TEST_F(Grouping, DistinctIsPerAggregateAndPerGroup) {
  StatementModel& m = Model();
  m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akSUM, "T.V", ttInteger, true)});
  m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "T.V", ttInteger)});
  m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "T.S", ttString, true, 8)});
  Fill({{1, 5, "x"}, {1, 5, "y"}, {1, 7, "y"}, {2, 5, "x"}, {2, 5, "x"}});
  EXPECT_EQ(Run(), (Rows{{1, 12, 3, 2}, {2, 5, 2, 1}}));
}

TEST_F(Grouping, EmptyGroupsAndKeptDifferences) {
  StatementModel& m = Model();
  m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akSUM, "T.V", ttInteger)});
  m.AddAggregateColumn("{Aggregate 0}", ttFloat, {Agg(akAVG, "T.V", ttInteger)});
  m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akMIN, "T.V", ttInteger)});
  m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "T.V", ttInteger)});
  m.AddAggregateColumn("{Aggregate 0}", ttString, {Agg(akMAX, "T.S", ttString, false, 8)}, 8);
  m.AddAggregateColumn("{Aggregate 0}", ttFloat, {Agg(akSTDEV, "T.V", ttInteger)});
  // Group 3 holds only NULLs: its text MAX stays NULL (no "0" in a text
  // column), its numbers are 0. STDEV is the sample deviation.
  Fill({{3, kNull, kNull}, {1, 1, "a"}, {1, 2, kNull}, {1, 3, "c"}, {1, 4, "b"}, {2, 9, "z"}});
  const Rows rows = Run();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Row{1, 10, 2.5, 1, 4, "c", std::sqrt(5.0 / 3.0)}));
  EXPECT_EQ(rows[1], (Row{2, 9, 9.0, 9, 1, "z", 0.0}));
  EXPECT_EQ(rows[2], (Row{3, 0, 0.0, 0, 0, kNull, 0.0}));

  // An empty result gives one aggregate row without GROUP BY (its other
  // columns NULL), none with it.
  StatementModel& whole = Model();
  whole.analyzer.GroupByList.Clear();
  whole.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "0", ttInteger)});
  Fill({});
  EXPECT_EQ(Run(), (Rows{{kNull, 0}}));
  StatementModel& grouped = Model();
  grouped.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "0", ttInteger)});
  Fill({});
  EXPECT_TRUE(Run().empty());
}

TEST_F(Grouping, GroupOrderWithAndWithoutHaving) {
  // Without HAVING the groups follow their keys (here descending); with it
  // they stay in the order their first rows were scanned.
  StatementModel& m = Model();
  m.analyzer.GroupByList[0].Desc = true;
  m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "0", ttInteger)});
  Fill({{2, 0, "x"}, {1, 0, "x"}, {3, 0, "x"}, {1, 0, "x"}});
  EXPECT_EQ(Run(), (Rows{{3, 1}, {2, 1}, {1, 2}}));

  StatementModel& h = Model();
  h.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "0", ttInteger)});
  h.AddHaving("T.K <> 9", {});
  Fill({{2, 0, "x"}, {1, 0, "x"}, {3, 0, "x"}, {1, 0, "x"}});
  EXPECT_EQ(Run(), (Rows{{2, 1}, {1, 2}, {3, 1}}));
}

TEST_F(Grouping, HavingErrors) {
  struct Case {
    const char* having;
    const char* message;
  };
  const Case cases[] = {
      {"{Aggregate 0}", "Expresion is not of boolean type !"},
      {"T.NOPE > 1", "Field T.NOPE was not found"},
  };
  for (const Case& c : cases) {
    StatementModel& m = Model();
    m.AddHaving(c.having, {Agg(akCOUNT, "0", ttInteger)});
    Fill({{1, 0, "x"}});
    EXPECT_EQ(QueryErrorOf([&] { Run(); }), c.message) << c.having;
    EXPECT_FALSE(m.analyzer.ResultSetReferences);
  }
}

TEST_F(Grouping, SortListFollowsTheQuerysStorage) {
  StatementModel& m = Model();
  EXPECT_NE(dynamic_cast<TMemSortList*>(m.analyzer.CreateSortList(false).get()), nullptr);
  m.query.SetResultSetInMemory(false);
  EXPECT_NE(dynamic_cast<TFileSortList*>(m.analyzer.CreateSortList(false).get()), nullptr);
  // A subquery's analyzer uses its root's query.
  TSqlAnalyzer sub(&m.analyzer);
  EXPECT_EQ(sub.Query(), &m.query);
}

TEST_F(Grouping, ResultSetIsNoLongerAPlainSelect) {
  StatementModel& m = Model();
  Fill({{1, 0, "x"}});
  EXPECT_TRUE(m.analyzer.ResultSet()->IsSelect());
  Run();
  EXPECT_FALSE(m.analyzer.ResultSet()->IsSelect());
}

// --- The cross-tab --------------------------------------------------------------------

// P: a row key R, a pivot P and a value V.
const std::vector<FieldSpec> kPivotFields = {
    {"R", TFieldType::ftInteger}, {"P", TFieldType::ftString, 4}, {"V", TFieldType::ftInteger}};

// TRANSFORM <value columns> SELECT P.R FROM P GROUP BY P.R PIVOT P.P, as
// the check leaves it (the pivot column after the row heading, both in
// GROUP BY; the value columns after them, their arguments not hidden).
StatementModel& PivotModel(StatementModel& m, const std::vector<AggregateSpec>& values) {
  m.visible_arguments = true;
  m.GroupBy(m.AddColumn("P.R", ttInteger));
  m.GroupBy(m.AddColumn("P.P", ttString, 4));
  for (const AggregateSpec& v : values) {
    m.AddAggregateColumn("{Aggregate 0}", v.kind == akCOUNT ? ttInteger : ttFloat, {v});
    m.analyzer.TransformColumnList.Add();
  }
  m.analyzer.PivotText = "P.P";
  m.analyzer.PivotHeadingCount = 1;
  m.analyzer.PivotKeyCount = 2;
  return m;
}

// The cross-tab's column names.
std::vector<std::string> ColumnNames(TResultSet& set) {
  std::vector<std::string> names;
  for (int c = 0; c < set.Fields().Count(); ++c) names.push_back(set.Fields().Items(c).FieldName());
  return names;
}

Rows CrosstabRows(TResultSet& set) {
  Rows rows;
  for (std::int32_t r = 1; r <= set.GetRecordCount(); ++r) {
    set.SetRecNo(r);
    Row row;
    for (int c = 0; c < set.Fields().Count(); ++c)
      row.push_back(set.Fields().Items(c).GetAsVariant());
    rows.push_back(std::move(row));
  }
  return rows;
}

Rows PivotRows(std::uint64_t seed) {
  Random r(seed);
  static const char* const kPivots[] = {"x", "y", "Z", "z", "w"};
  const int keys = 1 + r.Below(8);
  Rows rows;
  for (int i = r.Below(201); i > 0; --i)
    rows.push_back(
        {r.Below(keys), kPivots[r.Below(5)], r.OneIn(10) ? kNull : Variant(r.Below(21) - 10)});
  return rows;
}

TEST(CrosstabAgainstSqlite, GeneratedTables) {
  const char* const kFunctions[] = {"SUM", "MIN", "MAX", "AVG", "COUNT"};
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    const Rows rows = PivotRows(seed);
    StatementModel m;
    PivotModel(m, {Agg(akSUM, "P.V", ttInteger), Agg(akMIN, "P.V", ttInteger),
                   Agg(akMAX, "P.V", ttInteger), Agg(akAVG, "P.V", ttInteger),
                   Agg(akCOUNT, "P.V", ttInteger)});
    m.MakeResultSet();
    for (const Row& row : rows) m.AddRecordFrom(kPivotFields, row);
    RunTransform(m, TOrderByList());
    TResultSet& crosstab = *m.analyzer.ResultSet();
    if (rows.empty()) {
      EXPECT_EQ(crosstab.GetRecordCount(), 0);
      continue;
    }

    Sqlite oracle;
    oracle.CreateTable("P", kPivotFields, rows);
    // One column per pivot value and function, in the cross-tab's order:
    // the distinct values, sorted ignoring case.
    const std::vector<std::string> names = ColumnNames(crosstab);
    std::set<std::string> distinct;
    std::string sql = "SELECT R";
    for (std::size_t c = 1; c < names.size(); c += 5) {
      const std::string& p = names[c];
      distinct.insert(p);
      if (c > 1) {
        EXPECT_LE(data::AnsiCompareText(names[c - 5], p), 0);
      }
      for (const char* f : kFunctions) {
        const std::string cell = "CASE WHEN P = '" + p + "' THEN V END";
        sql += std::string(", ") +
               (std::string(f) == "COUNT"
                    ? "CASE WHEN SUM(P = '" + p + "') > 0 THEN COUNT(" + cell + ") END"
                    : std::string(f) + "(" + cell + ")");
      }
    }
    std::set<std::string> expected_pivots;
    for (const Row& p : oracle.Query("SELECT DISTINCT P FROM P"))
      expected_pivots.insert(p[0].AsString());
    EXPECT_EQ(distinct, expected_pivots) << "seed " << seed;
    ExpectSameRows(CrosstabRows(crosstab), oracle.Query(sql + " FROM P GROUP BY R ORDER BY R"),
                   "seed " + std::to_string(seed));
    if (HasFailure()) return;
  }
}

TEST(Crosstab, CellsHeadingsAndPivotTexts) {
  // Every detail row counts once (the first of a cell too); NULLs are
  // skipped and a cell without a value stays NULL; "A" and "a" are two
  // cells (in the order the sorted detail rows give them); the headings
  // come from the grouped record of the same key, although the grouped
  // copy is sorted the other way.
  StatementModel m;
  PivotModel(m, {Agg(akSUM, "P.V", ttInteger), Agg(akCOUNT, "P.V", ttInteger)});
  m.MakeResultSet();
  for (const Row& row : Rows{{1, "a", 1},
                             {1, "a", 2},
                             {1, "A", 10},
                             {1, "b", kNull},
                             {2, "A", 5},
                             {2, "b", 7},
                             {2, "b", kNull}})
    m.AddRecordFrom(kPivotFields, row);
  TOrderByList descending;
  TOrderByItem& item = descending.Add();
  item.ColIndex = 0;
  item.Desc = true;
  RunTransform(m, descending);
  TResultSet& crosstab = *m.analyzer.ResultSet();
  EXPECT_EQ(ColumnNames(crosstab), (std::vector<std::string>{"P.R", "A", "A", "a", "a", "b", "b"}));
  EXPECT_EQ(CrosstabRows(crosstab),
            (Rows{{1, 10.0, 1, 3.0, 2, kNull, 0}, {2, 5.0, 1, kNull, kNull, 7.0, 1}}));
  EXPECT_EQ(m.analyzer.GroupedResultSet, nullptr);
}

TEST(Crosstab, RowTotalBesideTheHeading) {
  // TRANSFORM SUM(V) SELECT P.R, COUNT(*) FROM P GROUP BY P.R PIVOT P.P:
  // two row-heading columns but one GROUP BY item, so the pivot column
  // is not among the first key columns; cells still follow the pivot.
  StatementModel m;
  m.visible_arguments = true;
  m.GroupBy(m.AddColumn("P.R", ttInteger));
  m.AddAggregateColumn("{Aggregate 0}", ttInteger, {Agg(akCOUNT, "0", ttInteger)});
  m.AddColumn("P.P", ttString, 4);
  m.AddAggregateColumn("{Aggregate 0}", ttFloat, {Agg(akSUM, "P.V", ttInteger)});
  m.analyzer.TransformColumnList.Add();
  m.analyzer.PivotText = "P.P";
  m.analyzer.PivotHeadingCount = 2;
  m.analyzer.PivotKeyCount = 2;
  m.MakeResultSet();
  for (const Row& row : Rows{{1, "x", 1}, {1, "y", 2}, {1, "y", 3}, {2, "x", 4}})
    m.AddRecordFrom(kPivotFields, row);
  RunTransform(m, TOrderByList());
  TResultSet& crosstab = *m.analyzer.ResultSet();
  EXPECT_EQ(ColumnNames(crosstab), (std::vector<std::string>{"P.R", "{Aggregate 0}", "x", "y"}));
  EXPECT_EQ(CrosstabRows(crosstab), (Rows{{1, 3, 1.0, 5.0}, {2, 1, 4.0, kNull}}));
}

TEST(Crosstab, ListedAndSubqueryPivotValues) {
  const Rows rows = {{1, "x", 1}, {1, "y", 2}, {2, "z", 3}};
  // Listed values keep their order; a value not listed has no cell.
  {
    StatementModel m;
    PivotModel(m, {Agg(akSUM, "P.V", ttInteger)});
    m.analyzer.PivotValues.Add("y");
    m.analyzer.PivotValues.Add("x");
    m.MakeResultSet();
    for (const Row& row : rows) m.AddRecordFrom(kPivotFields, row);
    RunTransform(m, TOrderByList());
    EXPECT_EQ(ColumnNames(*m.analyzer.ResultSet()), (std::vector<std::string>{"P.R", "y", "x"}));
    EXPECT_EQ(CrosstabRows(*m.analyzer.ResultSet()), (Rows{{1, 2.0, 1.0}, {2, kNull, kNull}}));
  }
  // From a subquery: the first column of its rows.
  {
    StatementModel m;
    PivotModel(m, {Agg(akSUM, "P.V", ttInteger)});
    m.analyzer.PivotFromSubquery = true;
    auto sub = std::make_unique<TSqlAnalyzer>(&m.analyzer);
    auto values = std::make_unique<TMemResultSet>();
    TResultField& text = values->AddField("P", "P", false, 0, 0, false, nullptr, 4, ttString);
    for (const char* p : {"z", "x"}) {
      values->Insert();
      text.SetAsString(p);
    }
    sub->SetResultSet(std::move(values));
    m.analyzer.SubAnalyzers.push_back(std::move(sub));
    m.MakeResultSet();
    for (const Row& row : rows) m.AddRecordFrom(kPivotFields, row);
    RunTransform(m, TOrderByList());
    EXPECT_EQ(ColumnNames(*m.analyzer.ResultSet()), (std::vector<std::string>{"P.R", "z", "x"}));
    EXPECT_EQ(CrosstabRows(*m.analyzer.ResultSet()), (Rows{{1, kNull, 1.0}, {2, 3.0, kNull}}));
  }
}

// --- The analyzer as the host of its expressions ---------------------------------------

TEST(AnalyzerHost, NamesParametersAndNullRows) {
  StatementModel m;
  data::TMemoryDataSet& t = m.AddTable("article", {{"NUM", TFieldType::ftInteger}}, {{7}}, "a");
  EXPECT_EQ(m.analyzer.FindDataSet("[A]"), &t);
  EXPECT_EQ(m.analyzer.FindDataSet("ARTICLE"), &t);
  EXPECT_EQ(m.analyzer.MainDataSet(), &t);

  data::TParams params;
  params.CreateParam(TFieldType::ftInteger, "n", data::TParamType::ptInput).SetAsInteger(3);
  m.analyzer.SetParams(&params);
  TExprParser parser(&m.analyzer, &t);
  parser.ParseExpression("a.NUM + :n");
  EXPECT_EQ(parser.Expression()->AsInteger(), 10);
  // On its NULL row the table's field reads 0.
  m.query.NullRowDataSets().push_back(&t);
  EXPECT_TRUE(m.analyzer.IsNullRowDataSet(&t));
  EXPECT_EQ(parser.Expression()->AsInteger(), 3);
  m.query.NullRowDataSets().clear();

  // Result columns are named only while the analyzer allows it.
  m.AddColumn("a.NUM", ttInteger);
  m.MakeResultSet();
  m.AddRecord({42});
  parser.ParseExpression("a.NUM");
  EXPECT_EQ(parser.Expression()->AsInteger(), 7);
  m.analyzer.ResultSetReferences = true;
  parser.ParseExpression("a.NUM");
  EXPECT_EQ(parser.Expression()->AsInteger(), 42);

  // No user functions without the query's handlers.
  TExprType type = ttString;
  int length = 0;
  EXPECT_FALSE(m.analyzer.UDFCheck("F", nullptr, type, length));
  EXPECT_TRUE(m.analyzer.UDFSolve("F", nullptr).IsNull());
}

}  // namespace
}  // namespace zl::sql::test
