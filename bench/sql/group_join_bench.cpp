// Grouping and joining against sqlite3 doing the same work on the same rows
// in the same program.
//
// GroupAndAggregate: 1,000,000 article rows grouped by lib1 (1,000 groups)
// with COUNT(*), SUM(quantite), AVG(quantite) and MIN(num). Ours starts from
// the result set that the scan fills (the text column and the aggregates'
// argument columns, in memory or in a mapped file; filled outside the
// timing) and ends with the grouped rows read; sqlite3 runs the GROUP BY
// over its table and steps through the rows.
//
// DoJoin: 100,000 main rows, each matching one of 100,000 joined rows on an
// integer key. Ours prepares the join (the joined table read into its key
// list) and walks the main table through DoJoin into a sink that counts;
// sqlite3 steps through the rows of the same join (it builds its automatic
// index on the key as part of the statement).
//
// Each iteration times ours, then sqlite3; the counters give both times and
// their ratio, and the five repetitions their median.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "article_rows.h"
#include "platform/data/memdataset.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_query.h"

namespace {

using namespace zl::sql;
using Clock = std::chrono::steady_clock;
using zl::bench::SetCounters;
using zl::bench::SqliteCheck;
using zl::bench::StepAll;

constexpr int kRows = 1000000;
constexpr int kJoinRows = 100000;

// --- GROUP BY ----------------------------------------------------------------------

// What the scan reads of each row: lib1 (by its index among the 1,000
// texts), quantite and num.
struct ScannedRow {
  std::int32_t lib1;
  std::int32_t quantite;
  std::int32_t num;
};

const std::vector<ScannedRow>& ScannedRows() {
  static const std::vector<ScannedRow> rows = [] {
    const zl::bench::ArticleRows& generator = zl::bench::SharedArticleRows();
    std::unordered_map<std::string, std::int32_t> index;
    for (const std::string& text : generator.Lib1Values())
      index.emplace(text, static_cast<std::int32_t>(index.size()));
    std::vector<ScannedRow> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      const zl::bench::ArticleRow row = generator.Row(i);
      out.push_back({index.at(row.lib1), row.quantite, row.num});
    }
    return out;
  }();
  return rows;
}

// SELECT lib1, COUNT(*), SUM(quantite), AVG(quantite), MIN(num) FROM article
// GROUP BY lib1, as the run leaves it after the scan.
struct GroupStatement {
  TCustomSqlQuery query;
  TSqlAnalyzer analyzer;

  explicit GroupStatement(bool in_file) {
    analyzer.SetQuery(&query);
    query.SetResultSetInMemory(!in_file);
    struct Column {
      const char* text;
      TExprType type;
      int size;
    };
    const Column columns[] = {{"article.lib1", ttString, zl::bench::kLib1Size},
                              {"{Aggregate 0}", ttInteger, 0},
                              {"{Aggregate 0}", ttInteger, 0},
                              {"{Aggregate 0}", ttFloat, 0},
                              {"{Aggregate 0}", ttInteger, 0},
                              // the argument columns
                              {"0", ttInteger, 0},
                              {"article.quantite", ttInteger, 0},
                              {"article.quantite", ttInteger, 0},
                              {"article.num", ttInteger, 0}};
    const TAggregateKind kinds[] = {akCOUNT, akSUM, akAVG, akMIN};
    std::unique_ptr<TResultSet> set;
    if (in_file)
      set = std::make_unique<TFileResultSet>(static_cast<std::uint64_t>(query.MappedFileSize()));
    else
      set = std::make_unique<TMemResultSet>();
    for (int c = 0; c < 9; ++c) {
      TColumnItem& item = analyzer.ColumnList.Add();
      item.ColumnExpr = item.Caption = columns[c].text;
      item.Temporary = c >= 5;
      item.SetResolver(new TExprParser(&analyzer, nullptr));
      if (c >= 1 && c <= 4) {
        TAggregateItem& aggregate = item.Aggregates.Add();
        aggregate.Kind = kinds[c - 1];
        aggregate.ArgumentText = columns[c + 4].text;
        aggregate.SourceColumn = c + 4;
      }
      set->AddField(item.Caption, item.ColumnExpr, false, 0, 0, false, nullptr, columns[c].size,
                    columns[c].type);
    }
    analyzer.GroupByList.Add().ColIndex = 0;

    const auto& texts = zl::bench::SharedArticleRows().Lib1Values();
    TResultFields& f = set->Fields();
    for (const ScannedRow& row : ScannedRows()) {
      set->Insert();
      f.Items(0).SetAsString(texts[static_cast<std::size_t>(row.lib1)]);
      f.Items(5).SetAsInteger(0);
      f.Items(6).SetAsInteger(row.quantite);
      f.Items(7).SetAsInteger(row.quantite);
      f.Items(8).SetAsInteger(row.num);
    }
    analyzer.SetResultSet(std::move(set));
  }
};

void BM_GroupAndAggregate(benchmark::State& state, bool in_file) {
  sqlite3* db = zl::bench::ArticleDatabase(kRows);
  for (auto _ : state) {
    state.PauseTiming();
    auto statement = std::make_unique<GroupStatement>(in_file);
    state.ResumeTiming();

    const auto t0 = Clock::now();
    statement->analyzer.GroupAndAggregate();
    TResultSet& set = *statement->analyzer.ResultSet();
    std::int64_t sum = 0;
    for (std::int32_t r = 1; r <= set.GetRecordCount(); ++r) {
      set.SetRecNo(r);
      sum += static_cast<std::int64_t>(set.Fields().Items(0).GetAsString().size()) +
             set.Fields().Items(1).GetAsInteger() + set.Fields().Items(2).GetAsInteger() +
             static_cast<std::int64_t>(set.Fields().Items(3).GetAsFloat()) +
             set.Fields().Items(4).GetAsInteger();
    }
    benchmark::DoNotOptimize(sum);
    const auto t1 = Clock::now();
    const std::int64_t groups = StepAll(
        db,
        "SELECT lib1, COUNT(*), SUM(quantite), AVG(quantite), MIN(num) FROM article GROUP BY lib1",
        5);
    const auto t2 = Clock::now();
    if (groups != set.GetRecordCount()) state.SkipWithError("ours and sqlite3 differ in groups");
    SetCounters(state, t1 - t0, t2 - t1);

    state.PauseTiming();
    statement.reset();
    state.ResumeTiming();
  }
}

// --- JOIN ----------------------------------------------------------------------------

// The main table m (ID, K: a permutation of the keys) and the joined table
// j (K, V), in memory and in sqlite3.
struct JoinTables {
  zl::data::TMemoryDataSet m, j;
  sqlite3* db = nullptr;

  JoinTables() {
    m.FieldDefs().Add("ID", zl::data::TFieldType::ftInteger);
    m.FieldDefs().Add("K", zl::data::TFieldType::ftInteger);
    j.FieldDefs().Add("K", zl::data::TFieldType::ftInteger);
    j.FieldDefs().Add("V", zl::data::TFieldType::ftInteger);
    SqliteCheck(sqlite3_open(":memory:", &db), db);
    SqliteCheck(sqlite3_exec(db,
                             "CREATE TABLE m (id INTEGER, k INTEGER); "
                             "CREATE TABLE j (k INTEGER, v INTEGER); BEGIN",
                             nullptr, nullptr, nullptr),
                db);
    sqlite3_stmt* into_m = nullptr;
    sqlite3_stmt* into_j = nullptr;
    SqliteCheck(sqlite3_prepare_v2(db, "INSERT INTO m VALUES (?, ?)", -1, &into_m, nullptr), db);
    SqliteCheck(sqlite3_prepare_v2(db, "INSERT INTO j VALUES (?, ?)", -1, &into_j, nullptr), db);
    for (int i = 0; i < kJoinRows; ++i) {
      // 7919 is prime to the row count: each key once, in a shuffled order.
      const int key = static_cast<int>((std::int64_t{i} * 7919) % kJoinRows);
      m.AppendRow({i + 1, key});
      j.AppendRow({i, i * 3});
      sqlite3_bind_int(into_m, 1, i + 1);
      sqlite3_bind_int(into_m, 2, key);
      SqliteCheck(sqlite3_step(into_m), db, SQLITE_DONE);
      sqlite3_reset(into_m);
      sqlite3_bind_int(into_j, 1, i);
      sqlite3_bind_int(into_j, 2, i * 3);
      SqliteCheck(sqlite3_step(into_j), db, SQLITE_DONE);
      sqlite3_reset(into_j);
    }
    sqlite3_finalize(into_m);
    sqlite3_finalize(into_j);
    SqliteCheck(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    m.Open();
    j.Open();
  }
  ~JoinTables() { sqlite3_close(db); }
};

// Counts the rows handed to it.
class CountingSink : public TJoinRowSink {
 public:
  void AddResultRow(zl::data::TDataSet*) override { ++count; }
  std::int64_t count = 0;
};

void BM_DoJoin(benchmark::State& state) {
  static JoinTables tables;
  for (auto _ : state) {
    TCustomSqlQuery query;
    TSqlAnalyzer analyzer;
    analyzer.SetQuery(&query);
    for (auto [name, dataset] : {std::pair{"m", &tables.m}, std::pair{"j", &tables.j}}) {
      TTableItem& item = analyzer.TableList.Add();
      item.TableName = item.Alias = name;
      item.DataSet = dataset;
    }
    TJOINOnItem& join = analyzer.JoinList.Add();
    join.JoinKind = jkInner;
    join.LeftFieldRef = "m.K";
    join.RightFieldRef = "j.K";
    join.OnText = "m.K = j.K";

    const auto t0 = Clock::now();
    analyzer.JoinList.PrepareJoin();
    CountingSink sink;
    for (tables.m.First(); !tables.m.Eof(); tables.m.Next()) analyzer.JoinList.DoJoin(sink);
    const auto t1 = Clock::now();
    const std::int64_t rows = StepAll(tables.db, "SELECT m.id, j.v FROM m JOIN j ON m.k = j.k", 0);
    const auto t2 = Clock::now();
    if (sink.count != kJoinRows || rows != kJoinRows)
      state.SkipWithError("the join does not give one row per main row");
    SetCounters(state, t1 - t0, t2 - t1);
  }
}

BENCHMARK_CAPTURE(BM_GroupAndAggregate, memory, false)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupAndAggregate, file, true)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoJoin)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
    benchmark::kMillisecond);

}  // namespace
