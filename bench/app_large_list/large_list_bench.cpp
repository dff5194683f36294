// The main window on a table of 1,000,000 records (ZL_LARGE_LIST_ROWS
// changes the number): the program's start until its list is drawn, a
// refresh of the list (the list query run again, the grid drawn), the list
// sorted on lib2 descending, and the next record number taken inside the
// record-number lock, as adding a record does. Each repetition runs the program in a child process
// of its own, so that its peak resident memory (VmHWM) is the program's alone; the child also
// reports its anonymous and file-backed resident memory at the end, and its resident memory before
// the table is opened (what Qt and the windows take). sqlite3 runs the same statements on the same
// rows (a database file with an index on cb, as the query bench makes it), every row stepped
// through, in the parent between the children. Run a Release build:
//   build/bench/bench/app_large_list/bench_app_large_list --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app_state.h"
#include "article_rows.h"
#include "data_grid.h"
#include "dataset/table_dataset.h"
#include "forms.h"
#include "main_window.h"
#include "record_number_lock.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int Rows() {
  const char* rows = std::getenv("ZL_LARGE_LIST_ROWS");
  const int count = rows != nullptr ? std::atoi(rows) : 0;
  return count > 0 ? count : 1000000;
}

// The record number of row i: the table's num field holds 5 digits, so
// the numbers of a larger table start again from 1 after 99,999.
int NumberOf(int i) { return i % 99999 + 1; }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A line of /proc/self/status in megabytes ("VmHWM", "RssAnon", ...).
double StatusMb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::atof(line.c_str() + prefix.size()) / 1024.0;
  return 0;
}

// The data directory (the program's own directory: article.dbf and its
// index) and the sqlite3 database, made once in a child process so that the
// parent holds neither engine's state when it forks the measured programs.
struct Data {
  fs::path root;
  int rows = Rows();

  Data() {
    std::string pattern = (fs::temp_directory_path() / "zl-large-list-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    fs::create_directories(root / "program");
    const pid_t child = fork();
    if (child == 0) {
      Make();
      _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "large list bench: the tables could not be made\n");
      std::exit(1);
    }
  }
  ~Data() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  fs::path Program() const { return root / "program"; }
  fs::path Database() const { return root / "article.db"; }

 private:
  // The application's table (its settings, the CB tag built as records go
  // in), filled while open exclusively, as the query bench fills its own;
  // then sqlite3's.
  void Make() const {
    zl::dataset::StartStorageEngine();
    zl::dataset::TDbfTable table;
    zl::app::SetUpArticleTable(table);
    table.SetDbfFileName((Program() / "article.dbf").string());
    table.SetExclusive(true);
    table.Open();
    const zl::bench::ArticleRows& generator = zl::bench::SharedLabelRows();
    zl::data::TField& num = table.FieldByName("num");
    zl::data::TField& cb = table.FieldByName("cb");
    zl::data::TField& lib1 = table.FieldByName("lib1");
    zl::data::TField& lib2 = table.FieldByName("lib2");
    zl::data::TField& quantite = table.FieldByName("quantite");
    zl::data::TField& topp = table.FieldByName("topp");
    for (int i = 0; i < rows; ++i) {
      const zl::bench::ArticleRow row = generator.Row(i);
      table.Append();
      num.SetAsInteger(NumberOf(i));
      cb.SetAsString(row.cb);
      lib1.SetAsString(row.lib1);
      lib2.SetAsString(row.lib2);
      quantite.SetAsInteger(row.quantite);
      topp.SetAsString(row.topp);
      table.Post();
    }
    table.Close();

    sqlite3* db = nullptr;
    zl::bench::SqliteCheck(sqlite3_open(Database().c_str(), &db), db);
    zl::bench::FillArticleTable(db, generator, rows, NumberOf, true);
    sqlite3_close(db);
  }
};

Data& TheData() {
  static Data data;
  return data;
}

// What the measured program reports.
struct Figures {
  double start_ms = 0;
  double form_show_ms = 0;  // of which showing the window: the table opened and listed
  double refresh_ms = 0;
  double lib2_refresh_ms = 0;  // the list refreshed in order of lib2, descending
  double next_number_ms = 0;
  double before_open_mb = 0;  // VmRSS with the windows made, before the table opens
  double peak_mb = 0;         // VmHWM at the end
  double peak_anon_mb = 0;    // the highest RssAnon sampled
  double peak_file_mb = 0;    // the highest RssFile sampled
  double anon_mb = 0;         // RssAnon at the end
  double file_mb = 0;         // RssFile at the end
  double list_rows = 0;       // rows the grid reports
  double next_number = 0;
};

// The highest anonymous and file-backed resident memory seen while it
// lives, sampled every 5 ms (VmHWM gives only their highest sum).
class ResidentSampler {
 public:
  ResidentSampler()
      : thread_([this] {
          while (!done_) {
            peak_anon_ = std::max(peak_anon_.load(), StatusMb("RssAnon"));
            peak_file_ = std::max(peak_file_.load(), StatusMb("RssFile"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~ResidentSampler() { Stop(); }
  void Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double PeakAnon() const { return peak_anon_; }
  double PeakFile() const { return peak_file_; }

 private:
  std::atomic<bool> done_{false};
  std::atomic<double> peak_anon_{0};
  std::atomic<double> peak_file_{0};
  std::thread thread_;
};

// The program, in the child: its windows made and shown, the table opened
// and listed as the start does, the list refreshed, the next number taken.
Figures RunProgram(const Data& data) {
  Figures f;
  ResidentSampler sampler;
  const auto t0 = Clock::now();
  int argc = 1;
  char name[] = "zebrolith";
  char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  zl::dataset::StartStorageEngine();
  zl::app::TAppState& state = zl::app::AppState();
  state.ProgramDirectory = data.Program().string();
  state.Printers = std::vector<std::string>{};
  auto forms = std::make_unique<zl::app::TApplicationForms>();
  zl::app::TMainWindow& window = *forms->MainWindow;
  zl::app::TDBGrid& grid = *window.findChild<zl::app::TDBGrid*>("recordGrid");
  f.before_open_mb = StatusMb("VmRSS");
  // The first activation would ask for the language: the list needs none
  // of what it sets.
  state.FirstActivation = false;
  const auto shown = Clock::now();
  window.show();  // FormShow: the table opened and listed
  f.form_show_ms = Ms(Clock::now() - shown);
  QApplication::processEvents();
  grid.viewport()->repaint();
  const auto t1 = Clock::now();
  f.start_ms = Ms(t1 - t0);

  window.RefreshList();
  QApplication::processEvents();
  grid.viewport()->repaint();
  const auto t2 = Clock::now();
  f.refresh_ms = Ms(t2 - t1);
  f.list_rows = grid.model()->rowCount();

  // The list sorted on the second text, descending, as a click on its
  // title twice asks: the widest sort keys of the list.
  state.SortColumn = 3;
  state.SortDescending = true;
  window.RefreshList();
  QApplication::processEvents();
  grid.viewport()->repaint();
  const auto t3 = Clock::now();
  f.lib2_refresh_ms = Ms(t3 - t2);

  zl::app::TRecordNumberLock lock(window.ArticleTable().DbfFileName());
  if (!lock.Acquire()) std::abort();
  const auto t4 = Clock::now();
  f.next_number = window.NextRecordNumber();
  f.next_number_ms = Ms(Clock::now() - t4);
  lock.Release();

  sampler.Stop();
  f.peak_anon_mb = sampler.PeakAnon();
  f.peak_file_mb = sampler.PeakFile();
  f.peak_mb = StatusMb("VmHWM");
  f.anon_mb = StatusMb("RssAnon");
  f.file_mb = StatusMb("RssFile");
  forms.reset();
  return f;
}

// Runs the program in a child process and reads its figures back.
Figures RunInChild(const Data& data) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const Figures f = RunProgram(data);
    const bool written = write(pipe_fds[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    _exit(written ? 0 : 1);
  }
  close(pipe_fds[1]);
  Figures f;
  const bool read_all = read(pipe_fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
  close(pipe_fds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !read_all) {
    std::fprintf(stderr, "large list bench: the program did not report\n");
    std::exit(1);
  }
  return f;
}

// sqlite3's time for a statement, every row stepped through and every
// column read.
double SqliteMs(const Data& data, const char* sql) {
  sqlite3* db = nullptr;
  zl::bench::SqliteCheck(sqlite3_open(data.Database().c_str(), &db), db);
  const auto start = Clock::now();
  const std::int64_t rows = zl::bench::StepAll(db, sql, -1);
  const double ms = Ms(Clock::now() - start);
  benchmark::DoNotOptimize(rows);
  sqlite3_close(db);
  return ms;
}

void BM_LargeList(benchmark::State& state) {
  const Data& data = TheData();
  for (auto _ : state) {
    const Figures f = RunInChild(data);
    const double list_ms = SqliteMs(data, "select * from article order by num");
    const double lib2_ms = SqliteMs(data, "select * from article order by lib2 desc");
    const double max_ms = SqliteMs(data, "select max(num) as nb from article");
    state.counters["rows"] = data.rows;
    state.counters["start_ms"] = f.start_ms;
    state.counters["form_show_ms"] = f.form_show_ms;
    state.counters["refresh_ms"] = f.refresh_ms;
    state.counters["sqlite3_list_ms"] = list_ms;
    state.counters["refresh_ratio"] = f.refresh_ms / list_ms;
    state.counters["lib2_ms"] = f.lib2_refresh_ms;
    state.counters["sqlite3_lib2_ms"] = lib2_ms;
    state.counters["lib2_ratio"] = f.lib2_refresh_ms / lib2_ms;
    state.counters["next_ms"] = f.next_number_ms;
    state.counters["sqlite3_max_ms"] = max_ms;
    state.counters["next_ratio"] = f.next_number_ms / max_ms;
    state.counters["before_open_mb"] = f.before_open_mb;
    state.counters["peak_mb"] = f.peak_mb;
    state.counters["peak_anon_mb"] = f.peak_anon_mb;
    state.counters["peak_file_mb"] = f.peak_file_mb;
    state.counters["anon_mb"] = f.anon_mb;
    state.counters["file_mb"] = f.file_mb;
    if (f.list_rows < 1 || f.next_number != std::min(data.rows, 99999) + 1)
      state.SkipWithError("the list or the next number is wrong");
  }
}
BENCHMARK(BM_LargeList)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
