// The query component over the table component, as the application uses
// them, against sqlite3 running the same statements over the same rows in a
// database file, in the same program.
//
// Generated rows of the label list's shape (EAN-13 codes starting with 3,
// lib1 "word NxM inox", lib2 "Lot NNNN - word", quantite 0-5, three in ten
// flagged) in article.dbf, and in a sqlite3 file with an index on cb. The
// statements are the application's: the list in every order it offers and
// with criteria, the next number, the print query with and without criteria.
//
// Each statement runs on two shapes of the same rows:
//   app         the table as the application opens it: its settings with
//               the index list that builds and keeps the CB tag, the tag
//               controlling the order, opened shared; every walk goes
//               through the index;
//   file_order  the same settings without an index list: no index, every
//               walk in record order.
// The application's figures are those of the app shape.
//
// Ours: Open, every field of every row read, Close. sqlite3: prepare, step
// every row reading every column, finalize. BM_TableScan gives the bare
// loop under every query: the table component walked in its order. Each
// iteration times ours, then sqlite3; the counters give both times and their
// ratio (ours_sys_ms and sqlite3_sys_ms the part of each time spent in the
// kernel), the five repetitions their median. The list and the next number
// also run on 1,000,000 rows (app shape).
//
// BM_LargeResultInFile: the list and print queries over 1,000,000 rows (app
// shape) with the result set in a mapped temporary file. Its counters: the
// anonymous memory (RssAnon) the open added, the result set's file size, and
// the "~xq" files left in the temporary directory after the close.
//
// ZL_QUERY_ROWS sets the row count of the 100,000-row benchmarks (a smaller
// table for a profiler); ZL_BENCH_SIDE and the profiled sections are those of
// profiled_section.h.
//
// Run a Release build:
//   build/bench/bench/sql/bench_sql --benchmark_filter='Query|TableScan|Large'
//   --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "article_rows.h"
#include "dataset/table_component.h"
#include "dataset/table_dataset.h"
#include "platform/os/temp.h"
#include "profiled_section.h"
#include "sql/sql_helpers.h"
#include "sql/sql_query.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zl::dataset::TDbfTable;

// One statement as the application writes it and as sqlite3 reads it.
struct Statement {
  const char* ours;
  const char* theirs;
};

// The application's texts, character for character, as its main window
// builds them (the list's refresh with its criteria and order clause, the
// print run's query, the next record number's query): the criteria are a
// code beginning "31" with the flag "O"
// ticked, or a text 1 beginning "Vis" sorted on text 1.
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

// How the table is opened (see the head of the file).
enum class Shape { kApplication, kFileOrder };

const char* ShapeName(Shape shape) { return shape == Shape::kApplication ? "app" : "file_order"; }

// The application's settings of its article table: the fields, the CB tag
// (its key line and its empty FOR line), deleted records hidden, ANSI texts,
// the index built when missing, opened shared for writing. This mirrors
// the application's SetUpArticleTable, which cannot be linked here:
// its unit draws in Qt, which the engine benches leave out.
void SetUpArticleTable(TDbfTable& table) {
  for (const char* line : {"num, N, 5, 0", "cb, C, 20, 0", "lib1, C, 100, 0", "lib2, C, 100, 0",
                           "quantite, N, 3, 0", "topp, C, 2, 0"}) {
    table.DbfFields().Add(line);
  }
  table.IndexList().Add("CB,F,F,cb");
  table.IndexList().Add("");
  table.SetHideDeletedRecs(true);
  table.SetTableLanguage(zl::dataset::TTableLanguage::tlAnsi);
  table.SetReadOnly(false);
  table.SetCreateIndex(zl::dataset::TCreateIndexType::ciNotFound);
  table.SetExclusive(false);
}

// The tables of one row count in a directory of their own, made at their
// first use and removed at exit: one DBF table per shape and the sqlite3
// database.
class Tables {
 public:
  explicit Tables(int rows) : rows_(rows) {
    std::string pattern = (fs::temp_directory_path() / "zl-query-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
  }
  ~Tables() {
    for (auto& entry : tables_) entry.second->Close();
    if (db_ != nullptr) sqlite3_close(db_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;

  TDbfTable& Table(Shape shape) {
    std::unique_ptr<TDbfTable>& table = tables_[shape];
    if (!table) table = MakeTable(shape);
    return *table;
  }
  sqlite3* Database() {
    if (db_ == nullptr) MakeDatabase();
    return db_;
  }

 private:
  // The shape's table, filled with the rows and left open as the shape
  // opens it. The rows go in with the table open exclusively (the appends
  // are not what is measured, and a shared append takes the locks at every
  // record); the table is then opened again shared.
  std::unique_ptr<TDbfTable> MakeTable(Shape shape) {
    const fs::path dir = root_ / ShapeName(shape);
    fs::create_directories(dir);
    auto table = std::make_unique<TDbfTable>();
    SetUpArticleTable(*table);
    if (shape == Shape::kFileOrder) table->IndexList().Clear();
    // The engine's alias comes from the name: one per shape and row count.
    table->SetName(std::string(ShapeName(shape)) + std::to_string(rows_));
    table->SetDbfFileName((dir / "article.dbf").string());
    table->SetExclusive(true);
    table->Open();
    const zl::bench::ArticleRows& generator = zl::bench::SharedLabelRows();
    zl::data::TField& num = table->FieldByName("num");
    zl::data::TField& cb = table->FieldByName("cb");
    zl::data::TField& lib1 = table->FieldByName("lib1");
    zl::data::TField& lib2 = table->FieldByName("lib2");
    zl::data::TField& quantite = table->FieldByName("quantite");
    zl::data::TField& topp = table->FieldByName("topp");
    std::string smallest_cb;
    for (int i = 0; i < rows_; ++i) {
      const zl::bench::ArticleRow row = generator.Row(i);
      if (i == 0 || row.cb < smallest_cb) smallest_cb = row.cb;
      table->Append();
      num.SetAsInteger(row.num);
      cb.SetAsString(row.cb);
      lib1.SetAsString(row.lib1);
      lib2.SetAsString(row.lib2);
      quantite.SetAsInteger(row.quantite);
      topp.SetAsString(row.topp);
      table->Post();
    }
    // Closes and opens the table again, shared.
    table->SetExclusive(false);
    // The walk is the shape's: in CB order the first record holds the
    // smallest code, in record order it is record 1.
    table->First();
    std::string first_cb = table->FieldByName("cb").AsString();
    first_cb.erase(first_cb.find_last_not_of(' ') + 1);
    const bool as_shaped = shape == Shape::kApplication
                               ? first_cb == smallest_cb
                               : table->FieldByName("num").AsInteger() == 1;
    if (!as_shaped) {
      std::fprintf(stderr, "query bench: the %s table is not walked in its order\n",
                   ShapeName(shape));
      std::exit(1);
    }
    return table;
  }

  void MakeDatabase() {
    zl::bench::SqliteCheck(sqlite3_open((root_ / "article.db").c_str(), &db_), db_);
    zl::bench::FillArticleTable(db_, zl::bench::SharedLabelRows(), rows_, nullptr, true);
  }

  int rows_;
  fs::path root_;
  std::map<Shape, std::unique_ptr<TDbfTable>> tables_;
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

// The row count of the 100,000-row benchmarks: ZL_QUERY_ROWS when set.
int QueryRows() {
  const char* rows = std::getenv("ZL_QUERY_ROWS");
  const int count = rows != nullptr ? std::atoi(rows) : 0;
  return count > 0 ? count : 100000;
}

// The application's query settings: the table under the alias article, no
// wait cursor.
void RegisterArticle(zl::sql::TSqlQuery& query, TDbfTable& table) {
  zl::sql::TQueryDataSetItem& item = query.DataSets().Add();
  item.SetAlias("article");
  item.SetDataSet(&table);
  query.SetShowWaitCursor(false);
}

// Opens the query, reads every field of every row as its type reads, and
// closes it; the number of rows.
std::int64_t OpenReadClose(zl::sql::TSqlQuery& query, const char* sql) {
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

// One side's run of a statement: its wall time, the part of it spent in the
// kernel (system calls), and the rows it gave.
struct SideRun {
  Clock::duration wall{};
  double system_ms = 0;
  std::int64_t rows = 0;
};

// Times one side's run of `run` (which returns its row count) as a
// profiled section.
template <typename Run>
SideRun TimedSide(const Run& run) {
  zl::bench::ProfiledSection section;
  const double system_before = zl::bench::ThreadSystemMs();
  const auto start = Clock::now();
  SideRun side;
  side.rows = run();
  side.wall = Clock::now() - start;
  side.system_ms = zl::bench::ThreadSystemMs() - system_before;
  return side;
}

// Sets the comparison's counters (and the kernel time of each side), or
// only those of the side that ran.
void SetSideCounters(benchmark::State& state, const SideRun& ours, const SideRun& theirs) {
  if (!zl::bench::RunsBothSides()) {
    const SideRun& ran = zl::bench::RunsSide("engine") ? ours : theirs;
    state.counters["rows"] = static_cast<double>(ran.rows);
    state.counters["side_ms"] = std::chrono::duration<double, std::milli>(ran.wall).count();
    state.counters["side_sys_ms"] = ran.system_ms;
    return;
  }
  if (ours.rows != theirs.rows) state.SkipWithError("ours and sqlite3 differ in rows");
  state.counters["rows"] = static_cast<double>(ours.rows);
  state.counters["ours_sys_ms"] = ours.system_ms;
  state.counters["sqlite3_sys_ms"] = theirs.system_ms;
  zl::bench::SetCounters(state, ours.wall, theirs.wall);
}

void BM_Query(benchmark::State& state, Statement statement, Shape shape, int row_count) {
  Tables& tables = TablesOf(row_count);
  zl::sql::TSqlQuery query;
  RegisterArticle(query, tables.Table(shape));
  sqlite3* db = tables.Database();
  for (auto _ : state) {
    SideRun ours, theirs;
    if (zl::bench::RunsSide("engine"))
      ours = TimedSide([&] { return OpenReadClose(query, statement.ours); });
    if (zl::bench::RunsSide("sqlite"))
      theirs = TimedSide([&] { return zl::bench::StepAll(db, statement.theirs, -1); });
    SetSideCounters(state, ours, theirs);
  }
}

// The bare loop under every query: the table component walked from first
// to last in its active order (the CB tag in the app shape, record order in
// the other), every field of every row read, beside sqlite3 stepping
// through "select * from article".
void BM_TableScan(benchmark::State& state, Shape shape, int row_count) {
  Tables& tables = TablesOf(row_count);
  TDbfTable& table = tables.Table(shape);
  sqlite3* db = tables.Database();
  auto scan = [&table] {
    std::int64_t rows = 0;
    double sum = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      ++rows;
      sum += table.Fields()[0].AsInteger() + table.Fields()[4].AsInteger();
      for (int f : {1, 2, 3, 5}) sum += static_cast<double>(table.Fields()[f].AsString().size());
    }
    benchmark::DoNotOptimize(sum);
    return rows;
  };
  for (auto _ : state) {
    SideRun ours, theirs;
    if (zl::bench::RunsSide("engine")) ours = TimedSide(scan);
    if (zl::bench::RunsSide("sqlite"))
      theirs = TimedSide([&] { return zl::bench::StepAll(db, "select * from article", -1); });
    SetSideCounters(state, ours, theirs);
  }
}

// The statements of the application that the bench runs, by name.
struct NamedStatement {
  const char* name;
  Statement statement;
};
const NamedStatement kStatements[] = {
    {"list_by_num", kList},
    {"list_criteria", kCriteria},
    {"list_lib1_criteria", kLib1},
    {"list_by_lib2_desc", kLib2Desc},
    {"list_by_quantite_cb", kQuantite},
    {"list_by_topp_desc_cb", kTopp},
    {"next_number", kNextNumber},
    {"print_all", kPrintAll},
    {"print_criteria", kPrintCriteria},
};

// The records of the application's largest tables.
constexpr int kMillion = 1000000;

// Median of five repetitions of one iteration each.
benchmark::internal::Benchmark* Repeated(benchmark::internal::Benchmark* bench) {
  return bench->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
      benchmark::kMillisecond);
}

// Names are BM_Query/<statement>/<shape>/<rows> and BM_TableScan/<shape>/<rows>.
[[maybe_unused]] const bool registered = [] {
  const int rows = QueryRows();
  for (Shape shape : {Shape::kApplication, Shape::kFileOrder}) {
    const std::string tail = std::string("/") + ShapeName(shape) + "/" + std::to_string(rows);
    Repeated(
        benchmark::RegisterBenchmark(("BM_TableScan" + tail).c_str(), BM_TableScan, shape, rows));
    for (const NamedStatement& named : kStatements) {
      Repeated(benchmark::RegisterBenchmark(("BM_Query/" + std::string(named.name) + tail).c_str(),
                                            BM_Query, named.statement, shape, rows));
    }
  }
  // The application's list and next number on its largest tables.
  for (const NamedStatement& named : kStatements) {
    const std::string name = named.name;
    if (name != "list_by_num" && name != "next_number") continue;
    Repeated(benchmark::RegisterBenchmark(
        ("BM_Query/" + name + "/app/" + std::to_string(kMillion)).c_str(), BM_Query,
        named.statement, Shape::kApplication, kMillion));
  }
  return true;
}();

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
  Tables& tables = TablesOf(kMillion);
  zl::sql::TSqlQuery query;
  RegisterArticle(query, tables.Table(Shape::kApplication));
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
