// The main window's backup and restore of a 100,000-record table: the
// archive at the maximum level in volumes of 1,300,000 bytes, and the staged
// restore that swaps the files in and opens the table again; beside gzip -9
// and gzip -d on the same table and index. Run a Release build:
//   build/bench/bench/app_backup/bench_app_backup --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app_bench.h"
#include "platform/os/hooks.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 100000;

// The program on a data directory of its own, its table filled once with
// label-like records, removed at exit.
struct Program : zl::bench::AppOnTempDir {
  Program() : AppOnTempDir("zl-app-backup") {
    // Every volume prompt is answered OK; the volumes are all there.
    zl::os::SilentHost& host = zl::os::DefaultSilentHost();
    host.has_forced_answer = true;
    host.forced_answer = zl::os::MessageAnswer::kOk;
    FillArticleTable(kRecords);
  }

  std::uint64_t TableBytes() const {
    return fs::file_size(DataPath("article.dbf")) + fs::file_size(DataPath("article.mdx"));
  }
};

// Made on first use; main frees it while the Qt application still exists.
std::unique_ptr<Program> program;

Program& Data() {
  if (!program) program = std::make_unique<Program>();
  return *program;
}

// The archive's files: the archive itself and its numbered volumes.
std::uint64_t ArchiveBytes(const std::string& archive, int* volumes) {
  std::uint64_t bytes = fs::file_size(archive);
  *volumes = 1;
  for (int n = 1;; ++n) {
    char ext[16];
    std::snprintf(ext, sizeof ext, ".%03d", n);
    const fs::path volume = fs::path(archive).replace_extension(ext);
    if (!fs::exists(volume)) break;
    bytes += fs::file_size(volume);
    ++*volumes;
  }
  return bytes;
}

void BM_BackupData(benchmark::State& state) {
  Program& p = Data();
  const std::string archive = p.Path("b.zbq");
  for (auto _ : state) {
    if (!p.window().BackupArchive(archive)) state.SkipWithError("backup failed");
  }
  int volumes = 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.TableBytes()));
  state.counters["ratio"] =
      static_cast<double>(ArchiveBytes(archive, &volumes)) / static_cast<double>(p.TableBytes());
  state.counters["volumes"] = volumes;
  state.counters["table_MB"] = static_cast<double>(p.TableBytes()) / 1e6;
}

void BM_RestoreData(benchmark::State& state) {
  Program& p = Data();
  const std::string archive = p.Path("r.zbq");
  if (!p.window().BackupArchive(archive)) state.SkipWithError("backup failed");
  for (auto _ : state) {
    if (!p.window().RestoreArchive(archive)) state.SkipWithError("restore failed");
  }
  if (p.window().ArticleTable().RecordCount() != kRecords) state.SkipWithError("records lost");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.TableBytes()));
}

// The same table and index through gzip -9, and back.
void BM_Gzip9(benchmark::State& state) {
  Program& p = Data();
  const std::string cmd = "gzip -9 -c " + p.DataPath("article.dbf") + " " +
                          p.DataPath("article.mdx") + " > " + p.Path("a.gz");
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("gzip failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.TableBytes()));
  state.counters["ratio"] =
      static_cast<double>(fs::file_size(p.Path("a.gz"))) / static_cast<double>(p.TableBytes());
}

void BM_Gunzip(benchmark::State& state) {
  Program& p = Data();
  const std::string make = "gzip -9 -c " + p.DataPath("article.dbf") + " " +
                           p.DataPath("article.mdx") + " > " + p.Path("g.gz");
  const std::string cmd = "gzip -d -c " + p.Path("g.gz") + " > " + p.Path("g.out");
  if (std::system(make.c_str()) != 0) state.SkipWithError("gzip failed");
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("gunzip failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.TableBytes()));
}

BENCHMARK(BM_BackupData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Gzip9)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RestoreData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Gunzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

// Closing note (Release build, 8 shared cores under load; 100,000 records:
// article.dbf and article.mdx, 26.7 MB):
//   BackupData (clMax, 4 volumes)  2300-2370 ms  ratio 0.153
//   gzip -9                        3900-4270 ms  ratio 0.136
//   RestoreData (staged, reopened)   81-102 ms
//   gzip -d                         144-145 ms
// The backup runs at 0.55-0.6 of gzip -9's time; the restore, swap and reopen
// at 0.6-0.7 of gunzip's.

int main(int argc, char** argv) {
  return zl::bench::RunUnderQt(argc, argv, [] { program.reset(); });
}
