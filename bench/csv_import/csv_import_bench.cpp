// The CSV import: 10,000 and 99,999 rows read, checked and inserted into an
// empty table by the wizard's import (ImportCsvFile), beside the same
// records inserted into an empty table by the import's INSERT alone in the
// same run; and the wizard's preview of 100,000 lines (Next on page 1 until
// the grid has drawn).
//
// BM_ImportVersusSqlite: the wizard's import of a file against sqlite3's
// import of the same file into a table indexed on cb, in one transaction,
// in the same program; each repetition times ours, then sqlite3, and the
// counters give both times, their ratio and the part of each spent in the
// kernel (median of 5). ZL_BENCH_SIDE and the profiled sections are those of
// profiled_section.h.
//
// Run a Release build:
//   build/bench/bench/csv_import/bench_csv_import --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QLineEdit>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app_bench.h"
#include "csv_import_wizard.h"
#include "platform/report/ean_encoder.h"
#include "profiled_section.h"
#include "sql_text.h"

namespace {

// One record of the files.
struct Record {
  std::string cb;
  std::string lib1;
  std::string lib2;
  int quantity;
};

// An EAN-13 code from its first 12 digits.
std::string Ean13(long long first12) {
  const std::string code = std::to_string(first12);
  return code + zl::report::EanCheckDigit(code);
}

// Label-like records, the same on every run.
std::vector<Record> MakeRecords(int count) {
  static const char* const kWords[] = {"Chemise", "Pantalon", "Bleu",  "Rouge", "Taille", "Coton",
                                       "Lot",     "Promo",    "XL",    "Vert",  "Laine",  "Cuir",
                                       "Vis",     "3,5",      "Ecrou", "Inox"};
  std::mt19937 gen(42);
  auto text = [&](std::size_t length) {
    std::string t;
    while (t.size() < length) t += std::string(t.empty() ? "" : " ") + kWords[gen() % 16];
    return t;
  };
  std::vector<Record> records;
  records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    records.push_back(
        {Ean13(300000000000LL + i), text(30), text(20), static_cast<int>(gen() % 20)});
  }
  return records;
}

// The program on a data directory of its own, with one CSV file per row
// count; removed at exit.
struct Program : zl::bench::AppOnTempDir {
  std::map<int, std::vector<Record>> records;

  Program() : AppOnTempDir("zl-csv-import") {}

  // The records of a row count and their file: ';'-separated, text 1 in
  // quotes (it may hold a ','), a header line.
  const std::vector<Record>& Records(int count) {
    std::vector<Record>& made = records[count];
    if (made.empty()) {
      made = MakeRecords(count);
      std::ofstream out(CsvFile(count), std::ios::binary);
      out << "code;texte 1;texte 2;quantite\r\n";
      for (const Record& r : made) {
        out << r.cb << ";\"" << r.lib1 << "\";" << r.lib2 << ";" << r.quantity << "\r\n";
      }
    }
    return made;
  }
  std::string CsvFile(int count) const { return Path("rows-" + std::to_string(count) + ".csv"); }

  // An empty table, made afresh.
  void EmptyTable() {
    if (!window().DeleteTableFiles()) std::abort();
    window().FormShow();
  }
};

// Made on first use; main frees it while the Qt application still exists.
std::unique_ptr<Program> program;

Program& Data() {
  if (!program) program = std::make_unique<Program>();
  return *program;
}

void BM_Import(benchmark::State& state) {
  Program& p = Data();
  const int count = static_cast<int>(state.range(0));
  p.Records(count);
  zl::app::TImportSettings settings;
  settings.FileName = p.CsvFile(count);
  settings.Separator = ';';
  settings.HeaderLines = 1;
  settings.Fields = {1, 2, 3, 4};
  for (auto _ : state) {
    state.PauseTiming();
    p.EmptyTable();
    state.ResumeTiming();
    zl::app::TImportReport report;
    if (!zl::app::ImportCsvFile(p.window(), settings, report)) state.SkipWithError("locked");
    if (report.Imported != count || report.Refused != 0) state.SkipWithError("rows lost");
  }
  state.counters["rows"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

// The same records through the import's INSERT (TArticleInsert, one run),
// the numbers counted up from one read of the highest.
void BM_BareInserts(benchmark::State& state) {
  Program& p = Data();
  const int count = static_cast<int>(state.range(0));
  const std::vector<Record>& records = p.Records(count);
  for (auto _ : state) {
    state.PauseTiming();
    p.EmptyTable();
    state.ResumeTiming();
    zl::app::TMainWindow& w = p.window();
    int num = w.NextRecordNumber();
    zl::app::TArticleInsert insert(w.ArticleTable(), true);
    for (const Record& r : records) {
      if (!insert.Insert(num++, r.cb, r.lib1, r.lib2, r.quantity, "O")) {
        state.SkipWithError("insert failed");
        break;
      }
    }
  }
  state.counters["rows"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

// The wizard's Next on page 1 with a file of `count` lines: the preview is
// read and page 2 drawn.
void BM_Preview(benchmark::State& state) {
  Program& p = Data();
  const int count = static_cast<int>(state.range(0));
  p.Records(count);
  zl::app::TCsvImportWizard& wizard = *p.forms->ImportWizard;
  wizard.show();
  QCoreApplication::processEvents();
  wizard.findChild<QLineEdit*>("csvFileEdit")->setText(QString::fromStdString(p.CsvFile(count)));
  for (auto _ : state) {
    wizard.PreviousButtonClicked();
    wizard.NextButtonClicked();
    wizard.findChild<QTableView*>("previewGrid")->repaint();
    QCoreApplication::processEvents();
  }
  if (wizard.Preview().rowCount() != count + 1) state.SkipWithError("lines lost");
  wizard.hide();
}

// Ends the program with sqlite3's message unless rc is `want`.
void SqliteCheck(int rc, sqlite3* db, int want = SQLITE_OK) {
  if (rc != want) {
    std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// An empty sqlite3 database in `db_file` with the article table and its
// index on cb, made afresh.
void EmptySqliteTable(const std::string& db_file) {
  std::remove(db_file.c_str());
  std::remove((db_file + "-journal").c_str());
  sqlite3* db = nullptr;
  SqliteCheck(sqlite3_open(db_file.c_str(), &db), db);
  SqliteCheck(sqlite3_exec(db,
                           "CREATE TABLE article (num INTEGER, cb TEXT, lib1 TEXT, lib2 TEXT, "
                           "quantite INTEGER, topp TEXT); "
                           "CREATE INDEX article_cb ON article (cb)",
                           nullptr, nullptr, nullptr),
              db);
  sqlite3_close(db);
}

// The fields of one line of the files: cut at ';', the quotes around a
// field dropped.
std::vector<std::string> SplitLine(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// sqlite3's import of `csv_file` into the table of `db_file`, as the
// wizard's import does its work: the file read line by line after its
// header, the highest number read once and counted up, each line's values
// bound to one prepared INSERT (the flag "O"), the whole file in one
// transaction. The number of rows imported.
int SqliteImport(const std::string& csv_file, const std::string& db_file) {
  sqlite3* db = nullptr;
  SqliteCheck(sqlite3_open(db_file.c_str(), &db), db);
  SqliteCheck(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* highest = nullptr;
  SqliteCheck(sqlite3_prepare_v2(db, "select max(num) as nb from article", -1, &highest, nullptr),
              db);
  SqliteCheck(sqlite3_step(highest), db, SQLITE_ROW);
  int num = sqlite3_column_int(highest, 0) + 1;
  sqlite3_finalize(highest);
  sqlite3_stmt* insert = nullptr;
  SqliteCheck(sqlite3_prepare_v2(db,
                                 "INSERT INTO article (num,cb,lib1,lib2,quantite,topp) "
                                 "VALUES (?, ?, ?, ?, ?, 'O')",
                                 -1, &insert, nullptr),
              db);
  std::ifstream in(csv_file, std::ios::binary);
  std::string line;
  std::getline(in, line);  // the header
  int imported = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = SplitLine(line);
    if (fields.size() < 4) continue;
    sqlite3_bind_int(insert, 1, num++);
    for (int f = 0; f < 3; ++f) {
      sqlite3_bind_text(insert, f + 2, fields[static_cast<std::size_t>(f)].data(),
                        static_cast<int>(fields[static_cast<std::size_t>(f)].size()),
                        SQLITE_STATIC);
    }
    sqlite3_bind_int(insert, 5, std::atoi(fields[3].c_str()));
    SqliteCheck(sqlite3_step(insert), db, SQLITE_DONE);
    sqlite3_reset(insert);
    ++imported;
  }
  sqlite3_finalize(insert);
  SqliteCheck(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  return imported;
}

void BM_ImportVersusSqlite(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  Program& p = Data();
  const int count = static_cast<int>(state.range(0));
  p.Records(count);
  zl::app::TImportSettings settings;
  settings.FileName = p.CsvFile(count);
  settings.Separator = ';';
  settings.HeaderLines = 1;
  settings.Fields = {1, 2, 3, 4};
  const std::string db_file = p.Path("import.db");
  for (auto _ : state) {
    double ours_ms = 0, theirs_ms = 0, ours_sys_ms = 0, theirs_sys_ms = 0;
    if (zl::bench::RunsSide("engine")) {
      p.EmptyTable();
      zl::app::TImportReport report;
      bool imported = false;
      {
        zl::bench::ProfiledSection section;
        const double system_before = zl::bench::ThreadSystemMs();
        const auto start = Clock::now();
        imported = zl::app::ImportCsvFile(p.window(), settings, report);
        ours_ms = ms(Clock::now() - start);
        ours_sys_ms = zl::bench::ThreadSystemMs() - system_before;
      }
      if (!imported) state.SkipWithError("locked");
      if (report.Imported != count || report.Refused != 0) state.SkipWithError("rows lost");
    }
    if (zl::bench::RunsSide("sqlite")) {
      EmptySqliteTable(db_file);
      int imported = 0;
      {
        zl::bench::ProfiledSection section;
        const double system_before = zl::bench::ThreadSystemMs();
        const auto start = Clock::now();
        imported = SqliteImport(settings.FileName, db_file);
        theirs_ms = ms(Clock::now() - start);
        theirs_sys_ms = zl::bench::ThreadSystemMs() - system_before;
      }
      if (imported != count) state.SkipWithError("sqlite3 lost rows");
    }
    state.SetIterationTime((zl::bench::RunsSide("engine") ? ours_ms : theirs_ms) / 1000.0);
    state.counters["ours_ms"] = ours_ms;
    state.counters["sqlite3_ms"] = theirs_ms;
    state.counters["ours_sys_ms"] = ours_sys_ms;
    state.counters["sqlite3_sys_ms"] = theirs_sys_ms;
    if (ours_ms > 0 && theirs_ms > 0) state.counters["ratio"] = ours_ms / theirs_ms;
  }
}

// The large files hold 99,999 rows: the table's record numbers end there
// (its num field has five digits), and the import stops at the line whose
// number the field cannot hold.
constexpr int kLargeFile = 99999;

BENCHMARK(BM_Import)
    ->Arg(10000)
    ->Arg(kLargeFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_BareInserts)
    ->Arg(10000)
    ->Arg(kLargeFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_Preview)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ImportVersusSqlite)
    ->Arg(10000)
    ->Arg(kLargeFile)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

// Closing note (Release build, 8 shared cores under a load of 20-26; three
// runs, 3 iterations each):
//   Import        10,000 rows    603-636 ms    100,000 rows  6371-7042 ms
//   BareInserts   10,000 rows    585-625 ms    100,000 rows  6254-6908 ms
//   Preview      100,000 lines    34-41 ms
// The import takes 1.02-1.04 times the bare inserts of the same records at
// 100,000 rows (0.96-1.09 at 10,000): reading, checking and converting the
// lines costs little beside the INSERTs. 10,000 rows take 0.09-0.10 of the
// 100,000-row time.

int main(int argc, char** argv) {
  return zl::bench::RunUnderQt(argc, argv, [] { program.reset(); });
}
