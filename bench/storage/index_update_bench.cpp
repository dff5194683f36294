// Key maintenance on the application's table (num N5, cb C20, lib1 C100,
// lib2 C100, quantite N3, topp C2) with its one tag CB on cb, opened shared
// as the application does: appends under the append lock, and replaces of
// cb under a record lock, each keeping the tag current.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "storage/dbf_file.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/index_driver.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"

namespace {

namespace zs = zl::storage;

constexpr int kCbField = 2;

// A bar code in a scattered order, like codes entered over time.
std::string Barcode(uint64_t n) {
  return "376" + std::to_string(1000000000 + (n * 2654435761u) % 1000000007u);
}

void SetText(int field, const std::string& text) {
  uint8_t* p = zs::FieldAddress(field);
  p[0] = static_cast<uint8_t>(text.size());
  std::memcpy(p + 1, text.data(), text.size());
}

// Starts the engine, creates the empty application table with its CB tag
// and opens both shared. The table's file name.
std::string OpenApplicationTable() {
  zs::ResetEngine(0x0409);
  zs::Engine().ErrorsOn = false;
  zs::ResetWorkAreas();
  zs::ResetParserUnit();
  zs::InitParserUnit();
  zs::ResetIndexDriverUnit();
  zs::IndexInit();
  const std::string table = (std::filesystem::temp_directory_path() / "zl_bench_keys.dbf").string();
  std::filesystem::remove(table);
  std::filesystem::remove(zs::ForceExtension(table, "MDX"));
  zs::TDbfFile block;
  zs::CreateDBF(block, table,
                {{"NUM", 'N', 5, 0, 0},
                 {"CB", 'C', 20, 0, 0},
                 {"LIB1", 'C', 100, 0, 0},
                 {"LIB2", 'C', 100, 0, 0},
                 {"QUANTITE", 'N', 3, 0, 0},
                 {"TOPP", 'C', 2, 0, 0}});
  zs::Select(1);
  if (!zs::USE(table + " EXCLUSIVE") || !zs::MakeIndex({{"CB", "CB", "", false, false}})) return {};
  zs::Close();
  if (!zs::USE(table) || !zs::SetIndexTo()) return {};
  return table;
}

void CloseApplicationTable(const std::string& table) {
  zs::CloseAll();
  zs::ResetIndexDriverUnit();
  std::filesystem::remove(table);
  std::filesystem::remove(zs::ForceExtension(table, "MDX"));
}

// Appends `count` records, each under the append lock.
bool AppendRecords(int32_t count, uint64_t first) {
  for (int32_t i = 0; i < count; ++i) {
    if (!zs::ALock()) return false;
    zs::ClearRecord();
    SetText(kCbField, Barcode(first + static_cast<uint64_t>(i)));
    SetText(3, "Label text");
    zs::Append();
    zs::Unlock();
    if (zs::Engine().LastError != 0) return false;
  }
  return true;
}

// 100,000 appends to an empty table, the CB tag kept current.
void BM_AppendKeepingCbCurrent(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string table = OpenApplicationTable();
    if (table.empty()) state.SkipWithError("open failed");
    state.ResumeTiming();
    if (!AppendRecords(count, 1)) state.SkipWithError("append failed");
    state.PauseTiming();
    CloseApplicationTable(table);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AppendKeepingCbCurrent)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10,000 replaces of cb in random records of a 100,000-record table.
void BM_ReplaceCbAtRandom(benchmark::State& state) {
  const int32_t records = 100000;
  const int32_t count = static_cast<int32_t>(state.range(0));
  const std::string table = OpenApplicationTable();
  if (table.empty() || !AppendRecords(records, 1)) state.SkipWithError("set-up failed");
  std::mt19937 random(42);
  uint64_t next = records + 1;
  for (auto _ : state) {
    for (int32_t i = 0; i < count; ++i) {
      zs::GO(std::uniform_int_distribution<int32_t>(1, records)(random));
      if (!zs::RLock()) state.SkipWithError("record lock failed");
      SetText(kCbField, Barcode(next++));
      zs::Replace();
      zs::Unlock();
      if (zs::Engine().LastError != 0) state.SkipWithError("replace failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  CloseApplicationTable(table);
}
BENCHMARK(BM_ReplaceCbAtRandom)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
