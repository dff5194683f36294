// The storage engine against sqlite3 on the same rows in the same program:
// appends with the CB tag kept (table shared with the append lock per
// record, and table exclusive), random exact finds, random replaces of the
// code, a full scan reading every field, a walk over the whole CB order and
// the build of the CB tag over 1,000,000 records. The engine works through
// the application's table component; the finds, replaces and walks run with
// the table shared (exclusive/0, as the application opens it) and exclusive
// (exclusive/1).
//
// One fixed-seed generator of article records feeds both sides. Each
// workload runs its rounds alternating between the two sides and reports
// the median time of each side (engine_s, sqlite_s) and their ratio; the
// benchmark's own time is the engine's median.
//
// The files are written in a fresh temporary directory removed at the end,
// or, when ZL_BENCH_DIR names a directory, there and kept: the tables and
// indexes of two builds can then be compared byte for byte. For profiling,
// ZL_BENCH_SIDE (engine or sqlite) runs one side alone, and under callgrind
// with --instr-atstart=no only the timed parts are instrumented.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/table_component.h"
#include "dataset/table_dataset.h"
#include "platform/data/format_settings.h"
#include "platform/os/file.h"
#include "storage/bytes.h"
#include "storage/dbf_file.h"
#include "storage/engine_errors.h"
#include "storage/index_driver.h"
#include "storage/mdx_file.h"
#include "storage/work_areas.h"

namespace {

namespace fs = std::filesystem;
namespace st = zl::storage;
namespace ds = zl::dataset;

// ---- Rows ----------------------------------------------------------------------------------

constexpr int kRows = 100000;
constexpr int kFinds = 100000;
constexpr int kReplaces = 10000;
constexpr int kBuildRows = 1000000;
constexpr int kRounds = 3;
constexpr std::uint64_t kSeed = 0x5eed0036;

// One record of the application's table.
struct Article {
  int num = 0;
  std::string cb;  // 13 digits
  std::string lib1;
  std::string lib2;
  int quantite = 0;  // 0 to 5
  std::string topp;  // "O" or "N"
};

// A small, fast generator whose sequence depends on the seed alone.
class SplitMix {
 public:
  explicit SplitMix(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

const char* const kWords[] = {"Vis",       "Ecrou",  "Rondelle", "Boulon",  "inox", "acier",
                              "M6",        "M8",     "M10",      "zingue",  "lot",  "de",
                              "Cheville",  "Clou",   "tete",     "plate",   "noir", "blanc",
                              "Charniere", "laiton", "Equerre",  "renfort", "x100", "x25"};

std::string Text(SplitMix& rng, int words) {
  std::string text;
  for (int i = 0; i < words; ++i) {
    if (i > 0) text += ' ';
    text += kWords[rng.Below(static_cast<int>(std::size(kWords)))];
  }
  return text;
}

std::string Code(SplitMix& rng) {
  std::string code = std::to_string(1 + rng.Below(9));
  while (code.size() < 13) code += static_cast<char>('0' + rng.Below(10));
  return code;
}

// Record number `num` of the sequence that the seed gives.
Article MakeArticle(int num) {
  SplitMix rng(kSeed ^ (static_cast<std::uint64_t>(num) * 0x100000001b3ull));
  Article a;
  a.num = num;
  a.cb = Code(rng);
  a.lib1 = Text(rng, 2 + rng.Below(4));
  a.lib2 = Text(rng, 1 + rng.Below(3));
  a.quantite = rng.Below(6);
  a.topp.assign(1, rng.Below(4) == 0 ? 'O' : 'N');
  return a;
}

const std::vector<Article>& Rows() {
  static const std::vector<Article> rows = [] {
    std::vector<Article> v;
    v.reserve(kRows);
    for (int i = 1; i <= kRows; ++i) v.push_back(MakeArticle(i));
    return v;
  }();
  return rows;
}

// ---- Files ---------------------------------------------------------------------------------

// The directory of the bench's files; removed at exit unless it was given.
class WorkDir {
 public:
  WorkDir() {
    const char* given = std::getenv("ZL_BENCH_DIR");
    if (given != nullptr && *given != 0) {
      path_ = fs::absolute(given);
      keep_ = true;
    } else {
      path_ = fs::temp_directory_path() / ("zl_versus_sqlite_" + std::to_string(getpid()));
    }
    fs::create_directories(path_);
  }
  ~WorkDir() {
    std::error_code ignored;
    if (!keep_) fs::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
  bool keep_ = false;
};

const WorkDir& Dir() {
  static const WorkDir dir;
  return dir;
}

// Removes the engine's files of a table (sqlite3's database: `sqlite`).
void RemoveTable(const std::string& base, bool sqlite = false) {
  const std::vector<const char*> engine = {".dbf", ".mdx", ".@S@"};
  const std::vector<const char*> reference = {".db", ".db-journal"};
  for (const char* ext : sqlite ? reference : engine) fs::remove(Dir().File(base + ext));
}

void CopyTable(const std::string& from, const std::string& to) {
  RemoveTable(to);
  for (const char* ext : {".dbf", ".mdx"})
    fs::copy_file(Dir().File(from + ext), Dir().File(to + ext));
}

// ---- Timing --------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// Times the measured part of one side. Under callgrind started with
// --instr-atstart=no only that part is instrumented, so that the profile
// leaves the preparation out.
class Timed {
 public:
  Timed() : profiled_(!preparing) {
    if (profiled_) CALLGRIND_START_INSTRUMENTATION;
    start_ = Clock::now();
  }
  double Stop() {
    const double t = std::chrono::duration<double>(Clock::now() - start_).count();
    if (profiled_) CALLGRIND_STOP_INSTRUMENTATION;
    return t;
  }

  // Set while the files that a workload starts from are written: that
  // writing is timed by the workload that measures it, not profiled here.
  static inline bool preparing = false;

 private:
  bool profiled_;
  Clock::time_point start_;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One side of a workload: prepares untimed, returns the seconds of the
// timed part (negative after a failure, with `error` set).
using Side = std::function<double(std::string& error)>;

// ZL_BENCH_SIDE=engine or =sqlite runs one round of that side alone (for a
// profiler); otherwise both sides run.
std::string OnlySide() {
  const char* side = std::getenv("ZL_BENCH_SIDE");
  return side != nullptr ? side : "";
}

// Runs the rounds of both sides, alternating which goes first, and reports
// the medians and their ratio.
void Versus(benchmark::State& state, const Side& engine, const Side& sqlite) {
  if (const std::string side = OnlySide(); side == "engine" || side == "sqlite") {
    for (auto _ : state) {
      std::string error;
      const double t = side == "engine" ? engine(error) : sqlite(error);
      if (!error.empty()) state.SkipWithError(error.c_str());
      state.SetIterationTime(t);
    }
    return;
  }
  for (auto _ : state) {
    std::vector<double> ours, theirs;
    std::string error;
    for (int round = 0; round < kRounds && error.empty(); ++round) {
      const bool engine_first = round % 2 == 0;
      for (int half = 0; half < 2 && error.empty(); ++half) {
        const bool run_engine = (half == 0) == engine_first;
        const double t = run_engine ? engine(error) : sqlite(error);
        (run_engine ? ours : theirs).push_back(t);
      }
    }
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double e = Median(ours);
    const double s = Median(theirs);
    state.SetIterationTime(e);
    state.counters["engine_s"] = e;
    state.counters["sqlite_s"] = s;
    state.counters["ratio"] = e / s;
  }
}

// ---- The engine's side ---------------------------------------------------------------------

// Starts the engine as the application does, with the US date format.
void StartEngine() {
  static bool started = false;
  if (started) return;
  started = true;
  zl::data::FormatSettings() = zl::data::TFormatSettings{};
  ds::StartStorageEngine(0x0409);
  ds::ApplySystemSettingsToEngine(zl::data::TFormatSettings{});
  ds::DisableEngineErrorHandling();
}

// The application's table component on `base`.dbf with its CB tag.
std::unique_ptr<ds::TDbfTable> ArticleTable(const std::string& base, bool exclusive) {
  StartEngine();
  auto table = std::make_unique<ds::TDbfTable>();
  table->SetName("tarticle");
  for (const char* line : {"num, N, 5, 0", "cb, C, 20, 0", "lib1, C, 100, 0", "lib2, C, 100, 0",
                           "quantite, N, 3, 0", "topp, C, 2, 0"}) {
    table->DbfFields().Add(line);
  }
  table->IndexList().Add("CB,F,F,cb");
  table->IndexList().Add("");
  table->SetHideDeletedRecs(true);
  table->SetTableLanguage(ds::TTableLanguage::tlAnsi);
  table->SetExclusive(exclusive);
  table->SetDbfFileName(Dir().File(base + ".dbf"));
  return table;
}

// The fields of the article table in their order.
struct ArticleFields {
  explicit ArticleFields(ds::TDbfTable& t)
      : num(t.FieldByName("num")),
        cb(t.FieldByName("cb")),
        lib1(t.FieldByName("lib1")),
        lib2(t.FieldByName("lib2")),
        quantite(t.FieldByName("quantite")),
        topp(t.FieldByName("topp")) {}
  zl::data::TField &num, &cb, &lib1, &lib2, &quantite, &topp;
};

// Appends every row through Append and Post.
double EngineAppend(const std::string& base, bool exclusive, std::string& error) {
  RemoveTable(base);
  auto table = ArticleTable(base, exclusive);
  table->Open();
  ArticleFields f(*table);
  const std::vector<Article>& rows = Rows();
  Timed timed;
  for (const Article& a : rows) {
    table->Append();
    f.num.SetAsInteger(a.num);
    f.cb.SetAsString(a.cb);
    f.lib1.SetAsString(a.lib1);
    f.lib2.SetAsString(a.lib2);
    f.quantite.SetAsInteger(a.quantite);
    f.topp.SetAsString(a.topp);
    table->Post();
  }
  table->Close();
  const double t = timed.Stop();
  if (st::Engine().LastError != 0)
    error = "engine append: error " + std::to_string(st::Engine().LastError);
  return t;
}

// The table of the finds, scans and replaces, written once.
const std::string& LookupTable() {
  static const std::string base = [] {
    std::string error;
    Timed::preparing = true;
    EngineAppend("lookup", true, error);
    Timed::preparing = false;
    if (!error.empty()) std::fprintf(stderr, "lookup table: %s\n", error.c_str());
    return std::string("lookup");
  }();
  return base;
}

// ---- The sqlite3 side ----------------------------------------------------------------------

// One connection; statements are finalized before it closes.
class Db {
 public:
  explicit Db(const std::string& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) ok_ = false;
  }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  bool Exec(const char* sql) {
    ok_ = ok_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    return ok_;
  }
  sqlite3* get() { return db_; }
  bool ok() const { return ok_; }
  std::string Error() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = true;
};

// A prepared statement.
class Stmt {
 public:
  Stmt(Db& db, const char* sql) { sqlite3_prepare_v2(db.get(), sql, -1, &stmt_, nullptr); }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  sqlite3_stmt* get() { return stmt_; }
  void Text(int i, const std::string& s) {
    sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
  }
  void Int(int i, int v) { sqlite3_bind_int(stmt_, i, v); }
  int Step() { return sqlite3_step(stmt_); }
  void Reset() { sqlite3_reset(stmt_); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

constexpr const char* kCreate =
    "create table article (num integer, cb text, lib1 text, lib2 text, quantite integer, topp "
    "text)";
constexpr const char* kInsert =
    "insert into article (num, cb, lib1, lib2, quantite, topp) values (?, ?, ?, ?, ?, ?)";

void BindArticle(Stmt& insert, const Article& a) {
  insert.Int(1, a.num);
  insert.Text(2, a.cb);
  insert.Text(3, a.lib1);
  insert.Text(4, a.lib2);
  insert.Int(5, a.quantite);
  insert.Text(6, a.topp);
}

// Prepared INSERTs into the indexed table in one transaction.
double SqliteAppend(const std::string& base, std::string& error) {
  RemoveTable(base, true);
  Db db(Dir().File(base + ".db"));
  db.Exec(kCreate);
  db.Exec("create index cb on article (cb)");
  const std::vector<Article>& rows = Rows();
  Timed timed;
  db.Exec("begin");
  {
    Stmt insert(db, kInsert);
    for (const Article& a : rows) {
      BindArticle(insert, a);
      if (insert.Step() != SQLITE_DONE) error = "sqlite insert: " + db.Error();
      insert.Reset();
    }
  }
  db.Exec("commit");
  const double t = timed.Stop();
  if (!db.ok()) error = "sqlite: " + db.Error();
  return t;
}

const std::string& SqliteLookup() {
  static const std::string base = [] {
    std::string ignored;
    Timed::preparing = true;
    SqliteAppend("lookup", ignored);
    Timed::preparing = false;
    return std::string("lookup");
  }();
  return base;
}

// ---- Appends -------------------------------------------------------------------------------

void BM_AppendShared(benchmark::State& state) {
  Versus(
      state, [](std::string& e) { return EngineAppend("append_shared", false, e); },
      [](std::string& e) { return SqliteAppend("append_sqlite", e); });
}
BENCHMARK(BM_AppendShared)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AppendExclusive(benchmark::State& state) {
  Versus(
      state, [](std::string& e) { return EngineAppend("append_exclusive", true, e); },
      [](std::string& e) { return SqliteAppend("append_sqlite", e); });
}
BENCHMARK(BM_AppendExclusive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The system calls alone that one append through the table component makes
// and that the lock protocol and the file formats require, on files of the
// same sizes, with no engine work around them: the floor of the append
// workloads. Shared: the append lock, the file size for the record count,
// the index writer's hold of the semaphore record (lock, read, write; at the
// end write and unlock), the record with its end-of-file byte, one node, the
// tag header between the lock and unlock of the index's byte 0, and the
// record read again for the dataset. Exclusive: the three writes alone.
double AppendFloor(bool exclusive, std::string& error) {
  const std::string table = Dir().File("floor.dbf");
  const std::string index = Dir().File("floor.mdx");
  const std::string semaphore = Dir().File("floor.@S@");
  constexpr std::size_t kHeader = 225;
  constexpr std::size_t kRecord = 231;
  constexpr int kLeaves = 2400;  // the leaves of the CB tag over the rows
  constexpr std::uint64_t kLockBase = 0x40000000;
  const int mode = exclusive ? zl::os::kModeReadWriteExclusive : zl::os::kModeReadWriteShared;
  zl::os::File dbf, mdx, sem;
  if (dbf.Create(table, mode) != 0 || mdx.Create(index, mode) != 0 ||
      sem.Create(semaphore, mode) != 0) {
    error = "floor: cannot create its files";
    return -1;
  }
  std::vector<std::uint8_t> bytes(kHeader, 0);
  dbf.WriteAt(0, bytes.data(), bytes.size());
  // The index grows node by node, as the engine writes it.
  bytes.assign(1024, 0);
  for (int page = 0; page < 4 + 2 * kLeaves + 2; page += 2) {
    mdx.WriteAt(static_cast<std::uint64_t>(page) * 512, bytes.data(), bytes.size());
  }
  std::uint8_t record[4] = {};
  sem.WriteAt(0, record, sizeof record);
  std::vector<std::uint8_t> row(kRecord + 1, ' ');
  row[kRecord] = 0x1A;
  std::vector<std::uint8_t> node(1024, 0), anchor(983, 0);
  std::uint64_t size = 0;
  Timed timed;
  for (int i = 0; i < kRows; ++i) {
    const std::uint64_t at = kHeader + static_cast<std::uint64_t>(i) * kRecord;
    const std::uint64_t page = 4 + 2 * ((static_cast<std::uint64_t>(i) * 7919) % kLeaves);
    if (!exclusive) {
      dbf.Lock(kLockBase + 1, 1);
      dbf.GetSize(&size);
      sem.Lock(1, 4);
      sem.ReadAt(0, record, sizeof record, nullptr);
      sem.WriteAt(0, record, sizeof record);
    }
    dbf.WriteAt(at, row.data(), row.size());
    mdx.WriteAt(page * 512, node.data(), node.size());
    if (!exclusive) mdx.Lock(0, 1);
    mdx.WriteAt(2 * 512, anchor.data(), anchor.size());
    if (!exclusive) {
      mdx.Unlock(0, 1);
      sem.WriteAt(0, record, sizeof record);
      sem.Unlock(1, 4);
      dbf.Unlock(kLockBase + 1, 1);
      dbf.ReadAt(at, row.data(), kRecord, nullptr);
    }
  }
  return timed.Stop();
}

void BM_AppendFloor(benchmark::State& state) {
  const bool exclusive = state.range(0) != 0;
  Versus(
      state, [&](std::string& e) { return AppendFloor(exclusive, e); },
      [](std::string& e) { return SqliteAppend("append_sqlite", e); });
}
BENCHMARK(BM_AppendFloor)
    ->ArgName("exclusive")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- Finds ---------------------------------------------------------------------------------

// The codes sought, drawn from the rows with a fixed seed.
std::vector<int> RandomRows(int count, std::uint64_t seed) {
  SplitMix rng(seed);
  std::vector<int> rows(static_cast<std::size_t>(count));
  for (int& r : rows) r = rng.Below(kRows);
  return rows;
}

// A prepared `where cb = ?` for each row picked.
double SqliteFinds(const std::vector<int>& picks, std::string& error) {
  Db db(Dir().File(SqliteLookup() + ".db"));
  Stmt find(db, "select num, cb, lib1, lib2, quantite, topp from article where cb = ?");
  int found = 0;
  std::int64_t sum = 0;
  Timed timed;
  for (int r : picks) {
    find.Text(1, Rows()[static_cast<std::size_t>(r)].cb);
    if (find.Step() == SQLITE_ROW) {
      ++found;
      sum += sqlite3_column_int(find.get(), 0) + sqlite3_column_bytes(find.get(), 2);
    }
    find.Reset();
  }
  const double t = timed.Stop();
  benchmark::DoNotOptimize(sum);
  if (found != kFinds) error = "sqlite: " + std::to_string(kFinds - found) + " not found";
  return t;
}

void BM_FindExact(benchmark::State& state) {
  const std::vector<int> picks = RandomRows(kFinds, kSeed + 1);
  const bool exclusive = state.range(0) != 0;
  Versus(
      state,
      [&](std::string& error) {
        auto table = ArticleTable(LookupTable(), exclusive);
        table->Open();
        int found = 0;
        Timed timed;
        for (int r : picks) found += table->FindExact(Rows()[static_cast<std::size_t>(r)].cb);
        const double t = timed.Stop();
        if (found != kFinds) error = "engine: " + std::to_string(kFinds - found) + " not found";
        return t;
      },
      [&](std::string& error) { return SqliteFinds(picks, error); });
}
BENCHMARK(BM_FindExact)
    ->ArgName("exclusive")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- Replaces ------------------------------------------------------------------------------

void BM_ReplaceCb(benchmark::State& state) {
  const std::vector<int> picks = RandomRows(kReplaces, kSeed + 2);
  std::vector<std::string> codes;
  SplitMix rng(kSeed + 3);
  for (int i = 0; i < kReplaces; ++i) codes.push_back(Code(rng));
  const bool exclusive = state.range(0) != 0;
  Versus(
      state,
      [&](std::string& error) {
        CopyTable(LookupTable(), "replace");
        auto table = ArticleTable("replace", exclusive);
        table->Open();
        zl::data::TField& cb = table->FieldByName("cb");
        Timed timed;
        for (int i = 0; i < kReplaces; ++i) {
          table->SetRecNo(picks[static_cast<std::size_t>(i)] + 1);
          table->Edit();
          cb.SetAsString(codes[static_cast<std::size_t>(i)]);
          table->Post();
        }
        table->Close();
        const double t = timed.Stop();
        if (st::Engine().LastError != 0)
          error = "engine replace: error " + std::to_string(st::Engine().LastError);
        return t;
      },
      [&](std::string& error) {
        fs::remove(Dir().File("replace.db"));
        fs::copy_file(Dir().File(SqliteLookup() + ".db"), Dir().File("replace.db"));
        Db db(Dir().File("replace.db"));
        Timed timed;
        db.Exec("begin");
        {
          Stmt update(db, "update article set cb = ? where rowid = ?");
          for (int i = 0; i < kReplaces; ++i) {
            update.Text(1, codes[static_cast<std::size_t>(i)]);
            update.Int(2, picks[static_cast<std::size_t>(i)] + 1);
            if (update.Step() != SQLITE_DONE) error = "sqlite update: " + db.Error();
            update.Reset();
          }
        }
        db.Exec("commit");
        const double t = timed.Stop();
        if (!db.ok()) error = "sqlite: " + db.Error();
        return t;
      });
}
BENCHMARK(BM_ReplaceCb)
    ->ArgName("exclusive")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- Scans ---------------------------------------------------------------------------------

// Reads every row of the table component in its current order; with
// `fields` every field's value.
double EngineWalk(bool exclusive, bool natural_order, bool fields, std::string& error) {
  auto table = ArticleTable(LookupTable(), exclusive);
  table->Open();
  if (natural_order) {
    table->SelectWorkArea("bench");
    st::Set_Order_To(0);
  }
  ArticleFields f(*table);
  int rows = 0;
  std::int64_t sum = 0;
  Timed timed;
  for (table->First(); !table->Eof(); table->Next()) {
    ++rows;
    if (!fields) continue;
    sum += f.num.AsInteger() + f.quantite.AsInteger();
    sum += static_cast<std::int64_t>(f.cb.AsString().size() + f.lib1.AsString().size() +
                                     f.lib2.AsString().size() + f.topp.AsString().size());
  }
  const double t = timed.Stop();
  benchmark::DoNotOptimize(sum);
  if (rows != kRows) error = "engine: " + std::to_string(rows) + " rows";
  return t;
}

double SqliteWalk(const char* sql, bool fields, std::string& error) {
  Db db(Dir().File(SqliteLookup() + ".db"));
  Stmt select(db, sql);
  int rows = 0;
  std::int64_t sum = 0;
  sqlite3_stmt* s = select.get();
  Timed timed;
  while (select.Step() == SQLITE_ROW) {
    ++rows;
    if (!fields) continue;
    sum += sqlite3_column_int(s, 0) + sqlite3_column_int(s, 4);
    for (int c : {1, 2, 3, 5}) {
      sqlite3_column_text(s, c);
      sum += sqlite3_column_bytes(s, c);
    }
  }
  const double t = timed.Stop();
  benchmark::DoNotOptimize(sum);
  if (rows != kRows) error = "sqlite: " + std::to_string(rows) + " rows";
  return t;
}

void BM_FullScan(benchmark::State& state) {
  const bool exclusive = state.range(0) != 0;
  Versus(
      state, [&](std::string& e) { return EngineWalk(exclusive, true, true, e); },
      [](std::string& e) {
        return SqliteWalk("select num, cb, lib1, lib2, quantite, topp from article", true, e);
      });
}
BENCHMARK(BM_FullScan)
    ->ArgName("exclusive")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The system calls alone that one find or one step of a shared table
// through the table component makes and that the protocols require, on a
// file of the lookup table's size, with no engine work around them: the
// floor of the shared finds and walks. The reader's entry into the index
// (the semaphore record locked, read, written, unlocked), the record count
// from the file size, the record read, and the reader's exit. A reader
// holds the semaphore file's liveness byte while it is counted inside.
double SharedStepFloor(int steps, std::string& error) {
  const std::string table = Dir().File("floor_step.dbf");
  const std::string semaphore = Dir().File("floor_step.@S@");
  constexpr std::size_t kHeader = 225;
  constexpr std::size_t kRecord = 231;
  zl::os::File dbf, sem;
  if (dbf.Create(table, zl::os::kModeReadWriteShared) != 0 ||
      sem.Create(semaphore, zl::os::kModeReadWriteShared) != 0) {
    error = "floor: cannot create its files";
    return -1;
  }
  std::vector<std::uint8_t> bytes(kHeader + kRows * kRecord, ' ');
  dbf.WriteAt(0, bytes.data(), bytes.size());
  std::uint8_t record[4] = {};
  sem.WriteAt(0, record, sizeof record);
  std::vector<std::uint8_t> row(kRecord);
  std::uint64_t size = 0;
  auto reader = [&](bool enter) {
    sem.Lock(1, 4);
    sem.ReadAt(0, record, sizeof record, nullptr);
    if (enter) sem.LockShared(8, 1);
    record[1] = enter ? 1 : 0;
    sem.WriteAt(0, record, sizeof record);
    if (!enter) sem.Unlock(8, 1);
    sem.Unlock(1, 4);
  };
  Timed timed;
  for (int i = 0; i < steps; ++i) {
    const std::uint64_t n = (static_cast<std::uint64_t>(i) * 7919) % kRows;
    reader(true);
    dbf.GetSize(&size);
    dbf.ReadAt(kHeader + n * kRecord, row.data(), kRecord, nullptr);
    reader(false);
  }
  return timed.Stop();
}

// Against the sqlite3 side of the full scan (walk) and of the finds (find).
void BM_SharedStepFloor(benchmark::State& state) {
  const bool finds = state.range(0) != 0;
  const std::vector<int> picks = RandomRows(kFinds, kSeed + 1);
  Versus(
      state, [&](std::string& e) { return SharedStepFloor(finds ? kFinds : kRows, e); },
      [&](std::string& e) {
        if (finds) return SqliteFinds(picks, e);
        return SqliteWalk("select num, cb, lib1, lib2, quantite, topp from article", true, e);
      });
}
BENCHMARK(BM_SharedStepFloor)
    ->ArgName("find")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SkipCbOrder(benchmark::State& state) {
  const bool exclusive = state.range(0) != 0;
  Versus(
      state, [&](std::string& e) { return EngineWalk(exclusive, false, false, e); },
      [](std::string& e) {
        return SqliteWalk("select num, cb, lib1, lib2, quantite, topp from article order by cb",
                          false, e);
      });
}
BENCHMARK(BM_SkipCbOrder)
    ->ArgName("exclusive")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- Tag build -----------------------------------------------------------------------------

// The table of 1,000,000 rows, written once by the table file layer.
const std::string& BuildTable() {
  static const std::string base = [] {
    StartEngine();
    RemoveTable("build");
    RemoveTable("build", true);
    const std::string file = Dir().File("build.dbf");
    const std::vector<st::TFieldDescriptor> fields = {{"num", 'N', 5},      {"cb", 'C', 20},
                                                      {"lib1", 'C', 100},   {"lib2", 'C', 100},
                                                      {"quantite", 'N', 3}, {"topp", 'C', 2}};
    st::TDbfFile block;
    st::CreateDBF(block, file, fields);
    block.Name = file;
    st::Engine().OpenMode = zl::os::kModeReadWriteExclusive;
    st::OpenDbf(block);
    const std::vector<std::size_t> at = st::NativeFieldOffsets(block);
    std::vector<std::uint8_t> native(st::NativeRecordSize(block), 0);
    auto text = [&](std::size_t field, const std::string& s) {
      native[at[field]] = static_cast<std::uint8_t>(s.size());
      std::copy(s.begin(), s.end(), native.begin() + static_cast<std::ptrdiff_t>(at[field]) + 1);
    };
    for (int i = 1; i <= kBuildRows; ++i) {
      const Article a = MakeArticle(i);
      st::PutLE32(&native[at[0]], static_cast<std::uint32_t>(a.num % 100000));
      text(1, a.cb);
      text(2, a.lib1);
      text(3, a.lib2);
      st::PutLE32(&native[at[4]], static_cast<std::uint32_t>(a.quantite));
      text(5, a.topp);
      st::NativeToRaw(block, native.data());
      st::PutDbfRecord(block, block.RecordCount + 1);
    }
    st::CloseDbf(block);

    Db db(Dir().File("build.db"));
    db.Exec(kCreate);
    db.Exec("begin");
    {
      Stmt insert(db, kInsert);
      for (int i = 1; i <= kBuildRows; ++i) {
        const Article a = MakeArticle(i);
        BindArticle(insert, a);
        insert.Step();
        insert.Reset();
      }
    }
    db.Exec("commit");
    return std::string("build");
  }();
  return base;
}

void BM_BuildCbTag(benchmark::State& state) {
  const std::string base = BuildTable();
  Versus(
      state,
      [&](std::string& error) {
        fs::remove(Dir().File(base + ".mdx"));
        // The application's table keeps its texts in the ANSI code page.
        st::Engine().AnsiTables = true;
        st::Select(0);
        st::USE(Dir().File(base + ".dbf"));
        Timed timed;
        const bool made =
            st::MakeIndex({{"CB", "cb", "", false, false}}, Dir().File(base + ".mdx"));
        const double t = timed.Stop();
        if (!made) error = "engine MakeIndex: error " + std::to_string(st::Engine().LastError);
        st::Close();
        return t;
      },
      [&](std::string& error) {
        Db db(Dir().File(base + ".db"));
        Timed timed;
        db.Exec("create index cb on article (cb)");
        const double t = timed.Stop();
        db.Exec("drop index cb");
        if (!db.ok()) error = "sqlite: " + db.Error();
        return t;
      });
}
BENCHMARK(BM_BuildCbTag)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
