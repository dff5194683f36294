// The main window's record list over a 100,000-record table: opening it (the
// list query run, the grid's model filled and the grid drawn), and ctrl+End
// in the grid (the last record current and drawn). The counter "reached"
// is the grid row that ctrl+End made current, plus one. Run a Release
// build:
//   build/bench/bench/record_list/bench_record_list --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <memory>
#include <random>
#include <string>

#include "app_bench.h"
#include "data_grid.h"

namespace {

constexpr int kRecords = 100000;

// The program on a data directory of its own, its table filled once with
// label-like records and its window shown, removed at exit.
struct Program : zl::bench::AppOnTempDir {
  Program() : AppOnTempDir("zl-record-list") {
    FillArticleTable(kRecords);
    // The first activation would ask for the language: the list needs none
    // of what it sets.
    zl::app::AppState().FirstActivation = false;
    window().show();
    QApplication::processEvents();
  }

  zl::app::TDBGrid& grid() { return *window().findChild<zl::app::TDBGrid*>("recordGrid"); }

  // Opens the list as the refresh command does, and lets the grid read and
  // draw its rows.
  void OpenList() {
    window().RefreshList();
    QApplication::processEvents();
    grid().viewport()->repaint();
  }
};

// Made on first use; main frees it while the Qt application still exists.
std::unique_ptr<Program> program;

Program& Data() {
  if (!program) program = std::make_unique<Program>();
  return *program;
}

void BM_OpenList(benchmark::State& state) {
  Program& p = Data();
  for (auto _ : state) p.OpenList();
  state.counters["rows"] = p.grid().model()->rowCount();
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond);

void BM_CtrlEnd(benchmark::State& state) {
  Program& p = Data();
  int reached = 0;
  for (auto _ : state) {
    state.PauseTiming();
    p.OpenList();
    state.ResumeTiming();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&p.grid(), &press);
    QApplication::processEvents();
    p.grid().viewport()->repaint();
    reached = p.grid().currentIndex().row() + 1;
  }
  state.counters["reached"] = reached;
}
BENCHMARK(BM_CtrlEnd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zl::bench::RunUnderQt(argc, argv, [] { program.reset(); });
}
