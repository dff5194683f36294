// ORDER BY lib1, num DESC over 1,000,000 article rows: our sort list and
// result set (in memory and in a mapped file) against sqlite3 on the same
// rows in the same program.
//
// Ours: a sort list of the set's storage is filled from the set (lib1, num
// descending), sorted with SortByAllKeys, the set reordered with
// SortWithList, and every column of every row read. sqlite3: the same SELECT
// prepared and stepped over a table of the same rows, every column read.
// The sets and the table are filled outside the timing. Each figure is the
// median of 5 runs; the program ends with the ratios ours / sqlite3. It also
// reports the RssAnon growth of the file-kept run and TMPDIR's file system
// (in the context lines).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "article_rows.h"
#include "platform/os/temp.h"
#include "sql/result_set.h"
#include "sql/sort_list.h"

namespace {

using namespace zl::sql;
using zl::bench::ArticleRows;

constexpr int kRows = 1000000;

const ArticleRows& Rows() { return zl::bench::SharedArticleRows(); }

// The six columns of a result set of article rows.
struct ArticleColumns {
  TResultField* num;
  TResultField* cb;
  TResultField* lib1;
  TResultField* lib2;
  TResultField* quantite;
  TResultField* topp;
};

ArticleColumns AddArticleColumns(TResultSet& set) {
  auto add = [&](const char* name, TExprType type, int size) {
    return &set.AddField(name, name, false, 0, 0, false, nullptr, size, type);
  };
  return {add("num", ttInteger, 0),
          add("cb", ttString, zl::bench::kCbSize),
          add("lib1", ttString, zl::bench::kLib1Size),
          add("lib2", ttString, zl::bench::kLib2Size),
          add("quantite", ttInteger, 0),
          add("topp", ttString, zl::bench::kToppSize)};
}

// A result set of the given storage holding the generated rows.
std::unique_ptr<TResultSet> FilledSet(bool in_file, ArticleColumns& c) {
  std::unique_ptr<TResultSet> set;
  if (in_file)
    set = std::make_unique<TFileResultSet>(kDefaultMappedFileSize);
  else
    set = std::make_unique<TMemResultSet>();
  c = AddArticleColumns(*set);
  for (int i = 0; i < kRows; ++i) {
    zl::bench::ArticleRow row = Rows().Row(i);
    set->Insert();
    c.num->SetAsInteger(row.num);
    c.cb->SetAsString(row.cb);
    c.lib1->SetAsString(row.lib1);
    c.lib2->SetAsString(row.lib2);
    c.quantite->SetAsInteger(row.quantite);
    c.topp->SetAsString(row.topp);
  }
  return set;
}

// The timed work: sort the set on lib1, num descending through a sort list
// of the same storage, then read every row.
void SortAndRead(TResultSet& set, const ArticleColumns& c, bool in_file) {
  std::unique_ptr<TSortList> list;
  if (in_file)
    list = std::make_unique<TFileSortList>(false, kDefaultMappedFileSize);
  else
    list = std::make_unique<TMemSortList>(false);
  TSortField& k1 = list->AddField(ttString, c.lib1->DataSize(), false);
  TSortField& k2 = list->AddField(ttInteger, 0, true);
  const int n = set.GetRecordCount();
  for (int r = 1; r <= n; ++r) {
    set.SetRecNo(r);
    list->Insert();
    list->SetSourceRecno(r);
    k1.SetAsString(c.lib1->GetAsString());
    k2.SetAsInteger(c.num->GetAsInteger());
  }
  list->SortByAllKeys();
  set.SortWithList(*list);
  list.reset();
  std::int64_t sum = 0;
  for (int r = 1; r <= n; ++r) {
    set.SetRecNo(r);
    sum += c.num->GetAsInteger() + c.quantite->GetAsInteger();
    sum += c.cb->GetAsString().size() + c.lib1->GetAsString().size() +
           c.lib2->GetAsString().size() + c.topp->GetAsString().size();
  }
  benchmark::DoNotOptimize(sum);
}

void BM_SortOurs(benchmark::State& state, bool in_file) {
  for (auto _ : state) {
    state.PauseTiming();
    ArticleColumns c;
    auto set = FilledSet(in_file, c);
    state.ResumeTiming();
    SortAndRead(*set, c, in_file);
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// --- sqlite3 -------------------------------------------------------------------

void BM_SortSqlite3(benchmark::State& state) {
  sqlite3* db = zl::bench::ArticleDatabase(kRows);
  for (auto _ : state) {
    sqlite3_stmt* select = nullptr;
    zl::bench::SqliteCheck(
        sqlite3_prepare_v2(db,
                           "SELECT num, cb, lib1, lib2, quantite, topp FROM article "
                           "ORDER BY lib1, num DESC",
                           -1, &select, nullptr),
        db);
    std::int64_t sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      sum += sqlite3_column_int(select, 0) + sqlite3_column_int(select, 4);
      for (int col : {1, 2, 3, 5}) {
        sqlite3_column_text(select, col);
        sum += sqlite3_column_bytes(select, col);
      }
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// --- Memory of the file-kept run -----------------------------------------------

// RssAnon of the process in bytes (anonymous memory: heap and stacks, not
// the pages of mapped files).
std::int64_t RssAnon() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::atoll(line.c_str() + 8) * 1024;
  return -1;
}

// The file-kept run once (set filled, sorted, read), with a thread sampling
// RssAnon every millisecond: reports the highest growth over the start.
void BM_FileKeptRssAnon(benchmark::State& state) {
  for (auto _ : state) {
    malloc_trim(0);
    const std::int64_t start = RssAnon();
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> peak{start};
    std::thread sampler([&] {
      while (!done) {
        std::int64_t now = RssAnon();
        if (now > peak) peak = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    ArticleColumns c;
    auto set = FilledSet(true, c);
    SortAndRead(*set, c, true);
    const double record_bytes = double(set->RecordSize()) * set->GetRecordCount();
    done = true;
    sampler.join();
    set.reset();
    const double growth = double(peak - start);
    state.counters["RssAnonGrowthMB"] = growth / 1e6;
    state.counters["RecordsMB"] = record_bytes / 1e6;
    state.counters["GrowthShare"] = growth / record_bytes;
  }
}

// The file system that holds TMPDIR (from /proc/self/mounts: the longest
// mount point that contains it).
std::string TempFileSystem() {
  std::error_code ec;
  std::string dir = std::filesystem::canonical(zl::os::TempDirectory(), ec).string();
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, type, rest, best_type = "unknown";
  std::size_t best = 0;
  while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
    bool inside =
        dir == point || point == "/" ||
        (dir.rfind(point, 0) == 0 && dir.size() > point.size() && dir[point.size()] == '/');
    if (inside && point.size() >= best) {
      best = point.size();
      best_type = type;
    }
  }
  return dir + " on " + best_type;
}

BENCHMARK(BM_FileKeptRssAnon)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortOurs, memory, false)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortOurs, file, true)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortSqlite3)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The console output, keeping the medians for the closing ratios.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the three runs are interleaved, so that a busy machine
  // weighs on each alike; a flag on the command line still decides.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("TMPDIR", TempFileSystem());
  benchmark::AddCustomContext("sqlite3", sqlite3_libversion());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  zl::bench::CloseQueryBenchTables();
  auto& m = reporter.medians;
  const double sqlite = m["BM_SortSqlite3"];
  for (const char* ours : {"BM_SortOurs/memory", "BM_SortOurs/file"}) {
    if (sqlite > 0 && m[ours] > 0)
      std::printf("%s / sqlite3: %.0f ms / %.0f ms = %.2f\n", ours, m[ours], sqlite,
                  m[ours] / sqlite);
  }
  return 0;
}
