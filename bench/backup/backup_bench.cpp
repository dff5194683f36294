// Backing up and restoring 100 MB of mixed data (table-like records, text,
// incompressible bytes, zeros), beside `gzip -1` and `gzip -d` on the same
// files for comparison. Run a Release build:
//   build/release/bench/backup/bench_backup --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "backup/backup.h"
#include "platform/data/strings.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMB = 1 << 20;

// Fixed-width records like a label table's: number, bar code, two texts,
// quantity, flag.
std::string Records(std::size_t size, std::mt19937& gen) {
  static const char* const kWords[] = {"Chemise", "Pantalon", "Bleu", "Rouge", "Taille", "Coton",
                                       "Lot",     "Promo",    "XL",   "Vert",  "Laine",  "Cuir"};
  std::string s;
  s.reserve(size);
  char rec[240];
  for (unsigned n = 1; s.size() < size; ++n) {
    std::string text;
    while (text.size() < 60) text += std::string(kWords[gen() % 12]) + ' ';
    std::snprintf(rec, sizeof rec, " %5u%013llu       %-100.100s%-100.100s%3u%s", n % 100000,
                  static_cast<unsigned long long>(gen()) * 1000 + gen() % 1000, text.c_str(),
                  text.c_str() + gen() % 20, static_cast<unsigned>(gen() % 50),
                  gen() % 2 ? "O " : "N ");
    s += rec;
  }
  s.resize(size);
  return s;
}

// Text lines of words.
std::string Text(std::size_t size, std::mt19937& gen) {
  static const char* const kWords[] = {"the", "label",   "sheet",    "printer", "record", "of",
                                       "and", "barcode", "quantity", "format",  "is",     "a"};
  std::string s;
  s.reserve(size);
  while (s.size() < size) {
    s += kWords[gen() % 12];
    s += gen() % 12 == 0 ? "\r\n" : " ";
  }
  s.resize(size);
  return s;
}

std::string Random(std::size_t size, std::mt19937& gen) {
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// The data set: 100 MB in 20 files, made once, removed at exit.
struct DataSet {
  fs::path root;
  std::uint64_t bytes = 0;

  DataSet() {
    root = fs::temp_directory_path() / ("zl-bench-backup-" + std::to_string(getpid()));
    fs::create_directories(root / "src");
    std::mt19937 gen(42);
    for (int i = 0; i < 20; ++i) {
      std::string data;
      switch (i % 5) {
        case 0:
        case 1:
          data = Records(5 * kMB, gen);
          break;
        case 2:
          data = Text(5 * kMB, gen);
          break;
        case 3:
          data = Random(4 * kMB, gen) + std::string(kMB, '\0');
          break;
        case 4:
          data = Text(3 * kMB, gen) + Random(2 * kMB, gen);
          break;
      }
      char name[16];
      std::snprintf(name, sizeof name, "f%02d.dat", i);
      std::ofstream(root / "src" / name, std::ios::binary)
          .write(data.data(), static_cast<std::streamsize>(data.size()));
      bytes += data.size();
    }
  }
  ~DataSet() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string Path(const std::string& name) const { return (root / name).string(); }
};

DataSet& Data() {
  static DataSet data;
  return data;
}

zl::data::TStringList Patterns() {
  zl::data::TStringList list;
  list.Add(Data().Path("src") + "/*.dat");
  return list;
}

void Backup(benchmark::State& state, zl::backup::TCompressionLevel level) {
  DataSet& d = Data();
  zl::backup::TBackupFile bf;
  bf.SetCompressionLevel(level);
  for (auto _ : state) {
    if (!bf.Backup(Patterns(), d.Path("a.zbq"))) state.SkipWithError("backup failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
  state.counters["ratio"] = static_cast<double>(fs::file_size(d.Path("a.zbq"))) / d.bytes;
}

void BM_BackupFastest(benchmark::State& state) {
  Backup(state, zl::backup::TCompressionLevel::clFastest);
}
void BM_BackupMax(benchmark::State& state) { Backup(state, zl::backup::TCompressionLevel::clMax); }

void BM_Restore(benchmark::State& state) {
  DataSet& d = Data();
  zl::backup::TBackupFile bf;
  if (!bf.Backup(Patterns(), d.Path("r.zbq"))) state.SkipWithError("backup failed");
  for (auto _ : state) {
    if (!bf.Restore(d.Path("r.zbq"), d.Path("out"))) state.SkipWithError("restore failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
}

// The same files through gzip -1, and back.
void BM_Gzip1(benchmark::State& state) {
  DataSet& d = Data();
  const std::string cmd = "gzip -1 -c " + d.Path("src") + "/*.dat > " + d.Path("a.gz");
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("gzip failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
  state.counters["ratio"] = static_cast<double>(fs::file_size(d.Path("a.gz"))) / d.bytes;
}

void BM_Gunzip(benchmark::State& state) {
  DataSet& d = Data();
  const std::string make = "gzip -1 -c " + d.Path("src") + "/*.dat > " + d.Path("g.gz");
  const std::string cmd = "gzip -d -c " + d.Path("g.gz") + " > " + d.Path("g.out");
  if (std::system(make.c_str()) != 0) state.SkipWithError("gzip failed");
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("gunzip failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
}

BENCHMARK(BM_BackupFastest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Gzip1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BackupMax)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Gunzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

// Closing note (Release build, 8 shared cores under load, 100 MB in 20 files):
//   backup clFastest  776 ms  129 MB/s  ratio 0.387
//   gzip -1          1718 ms   58 MB/s  ratio 0.384
//   backup clMax     6163 ms   16 MB/s  ratio 0.352
//   restore           354 ms  283 MB/s
//   gzip -d           659 ms  152 MB/s
// Level 1 in 16 KB streams costs under 1% of ratio against one gzip stream
// (each chunk starts with an empty dictionary); zlib's level 1 outruns gzip's
// own deflate.
