// The query component over the table component, as the application uses
// them, against sqlite3 running the same statements over the same rows in a
// database file, in the same program.
//
// 100,000 generated rows of the label list's shape (EAN-13 codes starting
// with 3, lib1 "word NxM inox", lib2 "Lot NNNN - word", quantite 0-5, three
// in ten flagged) in article.dbf with its CB tag, and in a sqlite3 file with
// an index on cb. The statements are the application's: the list in every
// order it offers and with criteria, the next number, the print query with
// and without criteria.
//
// Ours: Open, every field of every row read, Close. sqlite3: prepare, step
// every row reading every column, finalize. BM_TableScan gives the bare
// loop under every query: the table component walked in its order. Each iteration times ours, then
// sqlite3; the counters give both times and their ratio, the five
// repetitions their median.
//
// BM_LargeResultInFile: the list and print queries over 1,000,000 rows with
// the result set in a mapped temporary file. Its counters: the anonymous
// memory (RssAnon) the open added, the result set's file size, and the
// "~xq" files left in the temporary directory after the close.
//
// Run a Release build:
//   build/bench/bench/sql/bench_sql --benchmark_filter='Query|Large'
//   --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "article_rows.h"
#include "dataset/ucommon.h"
#include "dataset/utzfds.h"
#include "platform/os/temp.h"
#include "sql/xqmiscel.h"
#include "sql/xquery.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zl::dataset::TTzDbf;

// One statement as the application writes it and as sqlite3 reads it.
struct Statement {
  const char* ours;
  const char* theirs;
};

const Statement kList = {"select * from article order by num",
                         "select * from article order by num"};
const Statement kCriteria = {
    "select * from article  where  cb like \"31%\" and  topp=\"O\"order by num",
    "select * from article where cb like '31%' and topp = 'O' order by num"};
const Statement kLib1 = {"select * from article  where  lib1 like \"Vis%\" order by lib1 ",
                         "select * from article where lib1 like 'Vis%' order by lib1"};
const Statement kLib2Desc = {"select * from article  order by lib2 desc",
                             "select * from article order by lib2 desc"};
const Statement kQuantite = {"select * from article  order by quantite  , cb",
                             "select * from article order by quantite, cb"};
const Statement kTopp = {"select * from article  order by topp desc , cb ",
                         "select * from article order by topp desc, cb"};
const Statement kNextNumber = {"select max(num) as nb from article",
                               "select max(num) as nb from article"};
const Statement kPrintAll = {"select * from article where  quantite>0 and length(cb)>0 ",
                             "select * from article where quantite > 0 and length(cb) > 0"};
const Statement kPrintCriteria = {
    "select * from article where  cb like \"31%\" and  topp=\"O\" and quantite>0 and "
    "length(cb)>0  order by num",
    "select * from article where cb like '31%' and topp = 'O' and quantite > 0 and "
    "length(cb) > 0 order by num"};

// The tables of one row count in a directory of their own, made at the
// first use and removed at exit.
class Tables {
 public:
  explicit Tables(int rows) {
    std::string pattern = (fs::temp_directory_path() / "zl-query-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    MakeTable(rows);
    MakeDatabase(rows);
  }
  ~Tables() {
    table_.Close();
    sqlite3_close(db_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  TTzDbf& Table() { return table_; }
  sqlite3* Database() { return db_; }

 private:
  void MakeTable(int rows) {
    for (const char* line : {"num, N, 5, 0", "cb, C, 20, 0", "lib1, C, 100, 0", "lib2, C, 100, 0",
                             "quantite, N, 3, 0", "topp, C, 2, 0"})
      table_.DbfFields().Add(line);
    table_.IndexList().Add("CB,F,F,cb");
    // The engine's alias comes from the name: one per row count.
    table_.SetName("art" + std::to_string(rows));
    table_.SetHideDeletedRecs(true);
    table_.SetTableLanguage(zl::dataset::TTzTableLanguage::tlAnsi);
    table_.SetCreateIndex(zl::dataset::TCreateIndexType::ciNotFound);
    table_.SetDbfFileName((root_ / "article.dbf").string());
    table_.Open();
    const zl::bench::ArticleRows& generator = zl::bench::SharedLabelRows();
    zl::data::TField& num = table_.FieldByName("num");
    zl::data::TField& cb = table_.FieldByName("cb");
    zl::data::TField& lib1 = table_.FieldByName("lib1");
    zl::data::TField& lib2 = table_.FieldByName("lib2");
    zl::data::TField& quantite = table_.FieldByName("quantite");
    zl::data::TField& topp = table_.FieldByName("topp");
    for (int i = 0; i < rows; ++i) {
      const zl::bench::ArticleRow row = generator.Row(i);
      table_.Append();
      num.SetAsInteger(row.num);
      cb.SetAsString(row.cb);
      lib1.SetAsString(row.lib1);
      lib2.SetAsString(row.lib2);
      quantite.SetAsInteger(row.quantite);
      topp.SetAsString(row.topp);
      table_.Post();
    }
  }

  void MakeDatabase(int rows) {
    zl::bench::SqliteCheck(sqlite3_open((root_ / "article.db").c_str(), &db_), db_);
    zl::bench::SqliteCheck(sqlite3_exec(db_,
                                        "CREATE TABLE article (num INTEGER, cb TEXT, lib1 TEXT, "
                                        "lib2 TEXT, quantite INTEGER, topp TEXT); BEGIN",
                                        nullptr, nullptr, nullptr),
                           db_);
    sqlite3_stmt* insert = nullptr;
    zl::bench::SqliteCheck(sqlite3_prepare_v2(db_, "INSERT INTO article VALUES (?, ?, ?, ?, ?, ?)",
                                              -1, &insert, nullptr),
                           db_);
    const zl::bench::ArticleRows& generator = zl::bench::SharedLabelRows();
    for (int i = 0; i < rows; ++i) {
      const zl::bench::ArticleRow row = generator.Row(i);
      sqlite3_bind_int(insert, 1, row.num);
      sqlite3_bind_text(insert, 2, row.cb.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, row.lib1.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, row.lib2.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 5, row.quantite);
      sqlite3_bind_text(insert, 6, row.topp.c_str(), -1, SQLITE_TRANSIENT);
      zl::bench::SqliteCheck(sqlite3_step(insert), db_, SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    zl::bench::SqliteCheck(sqlite3_exec(db_, "COMMIT; CREATE INDEX article_cb ON article (cb)",
                                        nullptr, nullptr, nullptr),
                           db_);
  }

  fs::path root_;
  TTzDbf table_;
  sqlite3* db_ = nullptr;
};

// The tables made so far, by row count; closed by CloseQueryBenchTables
// rather than at exit, when the expression store may already be gone.
std::map<int, std::unique_ptr<Tables>>& MadeTables() {
  static std::map<int, std::unique_ptr<Tables>> made;
  return made;
}

Tables& TablesOf(int rows) {
  std::unique_ptr<Tables>& tables = MadeTables()[rows];
  if (!tables) {
    static const bool started = [] {
      zl::dataset::StartStorageEngine();
      zl::dataset::DisableEngineErrorHandling();
      return true;
    }();
    (void)started;
    tables = std::make_unique<Tables>(rows);
  }
  return *tables;
}

// The application's query settings: the table under the alias article, no
// wait cursor.
void RegisterArticle(zl::sql::ZuDoduv& query, Tables& tables) {
  zl::sql::TxDataSetItem& item = query.DataSets().Add();
  item.SetAlias("article");
  item.SetDataSet(&tables.Table());
  query.SetShowWaitCursor(false);
}

// Opens the query, reads every field of every row as its type reads, and
// closes it; the number of rows.
std::int64_t OpenReadClose(zl::sql::ZuDoduv& query, const char* sql) {
  query.SetSQLText(sql);
  query.Open();
  std::vector<zl::data::TField*> fields;
  std::vector<int> kinds;
  for (int f = 0; f < query.FieldCount(); ++f) {
    fields.push_back(&query.Fields()[f]);
    kinds.push_back(zl::sql::FieldTypeToExprType(fields.back()->DataType()));
  }
  std::int64_t rows = 0;
  double sum = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    ++rows;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      switch (kinds[f]) {
        case zl::sql::ttFloat:
          sum += fields[f]->AsFloat();
          break;
        case zl::sql::ttInteger:
          sum += fields[f]->AsInteger();
          break;
        case zl::sql::ttBoolean:
          sum += fields[f]->AsBoolean();
          break;
        default:
          sum += static_cast<double>(fields[f]->AsString().size());
          break;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  query.Close();
  return rows;
}

void BM_Query(benchmark::State& state, Statement statement) {
  constexpr int kRows = 100000;
  Tables& tables = TablesOf(kRows);
  zl::sql::ZuDoduv query;
  RegisterArticle(query, tables);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const std::int64_t ours = OpenReadClose(query, statement.ours);
    const auto t1 = Clock::now();
    const std::int64_t theirs = zl::bench::StepAll(tables.Database(), statement.theirs, -1);
    const auto t2 = Clock::now();
    if (ours != theirs) state.SkipWithError("ours and sqlite3 differ in rows");
    state.counters["rows"] = static_cast<double>(ours);
    zl::bench::SetCounters(state, t1 - t0, t2 - t1);
  }
}

// The bare loop under every query: the table component walked from first
// to last in its active order (the CB tag), every field of every row read,
// beside sqlite3 stepping through "select * from article".
void BM_TableScan(benchmark::State& state) {
  constexpr int kRows = 100000;
  Tables& tables = TablesOf(kRows);
  TTzDbf& table = tables.Table();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::int64_t rows = 0;
    double sum = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      ++rows;
      sum += table.Fields()[0].AsInteger() + table.Fields()[4].AsInteger();
      for (int f : {1, 2, 3, 5}) sum += static_cast<double>(table.Fields()[f].AsString().size());
    }
    benchmark::DoNotOptimize(sum);
    const auto t1 = Clock::now();
    const std::int64_t theirs = zl::bench::StepAll(tables.Database(), "select * from article", -1);
    const auto t2 = Clock::now();
    if (rows != theirs) state.SkipWithError("ours and sqlite3 differ in rows");
    state.counters["rows"] = static_cast<double>(rows);
    zl::bench::SetCounters(state, t1 - t0, t2 - t1);
  }
}
BENCHMARK(BM_TableScan)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

#define QUERY_BENCH(name, statement)           \
  BENCHMARK_CAPTURE(BM_Query, name, statement) \
      ->Iterations(1)                          \
      ->Repetitions(5)                         \
      ->ReportAggregatesOnly(true)             \
      ->Unit(benchmark::kMillisecond)

QUERY_BENCH(list_by_num, kList);
QUERY_BENCH(list_criteria, kCriteria);
QUERY_BENCH(list_lib1_criteria, kLib1);
QUERY_BENCH(list_by_lib2_desc, kLib2Desc);
QUERY_BENCH(list_by_quantite_cb, kQuantite);
QUERY_BENCH(list_by_topp_desc_cb, kTopp);
QUERY_BENCH(next_number, kNextNumber);
QUERY_BENCH(print_all, kPrintAll);
QUERY_BENCH(print_criteria, kPrintCriteria);

// The process's anonymous resident memory in bytes (RssAnon).
double RssAnon() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::atof(line.c_str() + 8) * 1024.0;
  return 0;
}

// The "~xq" files in the temporary directory.
int TemporaryFiles() {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(zl::os::TempDirectory(), ec))
    if (entry.path().filename().string().rfind("~xq", 0) == 0) ++count;
  return count;
}

void BM_LargeResultInFile(benchmark::State& state, Statement statement) {
  constexpr int kRows = 1000000;
  Tables& tables = TablesOf(kRows);
  zl::sql::ZuDoduv query;
  RegisterArticle(query, tables);
  query.SetResultSetInMemory(false);
  const int files_before = TemporaryFiles();
  for (auto _ : state) {
    query.SetSQLText(statement.ours);
    const double before = RssAnon();
    const auto t0 = Clock::now();
    query.Open();
    const auto t1 = Clock::now();
    const double after = RssAnon();
    auto* result = dynamic_cast<zl::sql::TFileResultSet*>(query.ResultSet());
    std::error_code ec;
    const double file_size =
        result != nullptr ? static_cast<double>(fs::file_size(result->FileName(), ec)) : 0;
    state.counters["rows"] = query.RecordCount();
    state.counters["open_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    state.counters["rss_anon_growth_mb"] = (after - before) / 1e6;
    state.counters["result_file_mb"] = file_size / 1e6;
    query.Close();
    state.counters["xq_files_left"] = TemporaryFiles() - files_before;
  }
}

BENCHMARK_CAPTURE(BM_LargeResultInFile, list_by_num, kList)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LargeResultInFile, print_all, kPrintAll)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace zl::bench {
void CloseQueryBenchTables() { MadeTables().clear(); }
}  // namespace zl::bench
