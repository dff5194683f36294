// SELECT execution against sqlite3 running the same statement over the same
// rows in the same program.
//
// 100,000 generated article rows in an in-memory dataset registered as
// "article". Ours parses and runs the application's list statements with
// ExecuteStatement (the scan, the WHERE, the result set filled, ORDER BY),
// the result set in memory or in a mapped file; sqlite3 prepares the same
// SELECT over its table of the same rows and steps through every row,
// reading every column.
//
// The default list: "select * from article order by num". The criteria
// list as the application writes it, with a barcode prefix that the
// generated barcodes have (about 1 in 10) and the top flag (1 in 4).
// DISTINCT and TOP, which remove most of the scan's rows in one pass.
//
// Each iteration times ours, then sqlite3; the counters give both times and
// their ratio, and the five repetitions their median.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>

#include "article_rows.h"
#include "platform/data/format_settings.h"
#include "platform/data/memdataset.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_query.h"

namespace {

using namespace zl::sql;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;

constexpr char kDefaultList[] = "select * from article order by num";
// DISTINCT and TOP remove most of the rows the scan made: 99,000 and
// 99,990 of 100,000.
constexpr char kDistinct[] = "select distinct lib1 from article";
constexpr char kTop[] = "select top 10 * from article order by num";
constexpr char kTopSqlite[] = "select * from article order by num limit 10";
constexpr char kCriteriaList[] =
    "select * from article  where  cb like \"3761%\" and  topp=\"O\"order by num";

// The generated rows in an in-memory dataset, made once.
zl::data::TMemoryDataSet& ArticleDataSet() {
  static zl::data::TMemoryDataSet* dataset = [] {
    auto* d = new zl::data::TMemoryDataSet();
    using zl::data::TFieldType;
    d->SetName("article");
    d->FieldDefs().Add("num", TFieldType::ftInteger, 0);
    d->FieldDefs().Add("cb", TFieldType::ftString, zl::bench::kCbSize);
    d->FieldDefs().Add("lib1", TFieldType::ftString, zl::bench::kLib1Size);
    d->FieldDefs().Add("lib2", TFieldType::ftString, zl::bench::kLib2Size);
    d->FieldDefs().Add("quantite", TFieldType::ftInteger, 0);
    d->FieldDefs().Add("topp", TFieldType::ftString, zl::bench::kToppSize);
    for (int i = 0; i < kRows; ++i) {
      const zl::bench::ArticleRow row = zl::bench::SharedArticleRows().Row(i);
      d->AppendRow({row.num, row.cb, row.lib1, row.lib2, row.quantite, row.topp});
    }
    d->Open();
    return d;
  }();
  return *dataset;
}

void BM_Select(benchmark::State& state, const char* sql, bool in_file,
               const char* sqlite_sql = nullptr) {
  zl::data::TMemoryDataSet& dataset = ArticleDataSet();
  sqlite3* db = zl::bench::ArticleDatabase(kRows);
  TCustomSqlQuery query;
  query.DataSets().Add().SetDataSet(&dataset);
  query.SetResultSetInMemory(!in_file);
  query.SetShowWaitCursor(false);
  zl::data::FormatSettingsGuard settings('.', ',');
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto analyzer = std::make_unique<TSqlAnalyzer>(nullptr, &query);
    analyzer->Parse(sql);
    analyzer->ExecuteStatement();
    const std::int32_t ours = analyzer->GetResultSet()->GetRecordCount();
    const auto t1 = Clock::now();
    const std::int64_t theirs = zl::bench::StepAll(db, sqlite_sql ? sqlite_sql : sql, -1);
    const auto t2 = Clock::now();
    if (ours != theirs) state.SkipWithError("ours and sqlite3 differ in rows");
    state.counters["rows"] = static_cast<double>(ours);
    zl::bench::SetCounters(state, t1 - t0, t2 - t1);

    state.PauseTiming();
    analyzer.reset();
    state.ResumeTiming();
  }
}

#define SELECT_BENCH(...)                   \
  BENCHMARK_CAPTURE(BM_Select, __VA_ARGS__) \
      ->Iterations(1)                       \
      ->Repetitions(5)                      \
      ->ReportAggregatesOnly(true)          \
      ->Unit(benchmark::kMillisecond)

SELECT_BENCH(default_list_memory, kDefaultList, false);
SELECT_BENCH(default_list_file, kDefaultList, true);
SELECT_BENCH(criteria_memory, kCriteriaList, false);
SELECT_BENCH(criteria_file, kCriteriaList, true);
SELECT_BENCH(distinct_memory, kDistinct, false);
SELECT_BENCH(top_memory, kTop, false, kTopSqlite);

}  // namespace
