// Evaluating index key expressions over the records of the application's
// table layout: one pass over 100,000 native records per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "storage/dbf_file.h"
#include "storage/engine_errors.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"

namespace {

using zl::storage::TFieldDescriptor;

constexpr int kRecords = 100000;

// The application's table (num N5, cb C20, lib1 C100, lib2 C100, quantite
// N3, topp C2) with a date added, opened in work area 1 by filling the area
// directly; the native records of all rows are made once.
struct Table {
  std::vector<uint8_t> records;  // kRecords native records
  size_t size = 0;

  Table() {
    zl::storage::ResetEngine(0x0409);
    zl::storage::Engine().ErrorsOn = false;
    auto wa = std::make_unique<zl::storage::TWorkArea>();
    uint16_t offset = 1;
    for (TFieldDescriptor f : std::vector<TFieldDescriptor>{{"NUM", 'N', 5},
                                                            {"CB", 'C', 20},
                                                            {"LIB1", 'C', 100},
                                                            {"LIB2", 'C', 100},
                                                            {"QUANTITE", 'N', 3},
                                                            {"TOPP", 'C', 2},
                                                            {"D", 'D', 8}}) {
      f.Offset = offset;
      offset = static_cast<uint16_t>(offset + f.Length);
      wa->Dbf.Fields.push_back(f);
    }
    wa->Dbf.RecordLength = offset;
    wa->Dbf.RecordCount = kRecords;
    wa->Dbf.RecordNumber = 1;
    wa->NativeOffsets = zl::storage::NativeFieldOffsets(wa->Dbf);
    size = zl::storage::NativeRecordSize(wa->Dbf);
    wa->NativeSize = size;
    records.resize(size * kRecords);
    for (int r = 0; r < kRecords; ++r) {
      char raw[300];
      std::snprintf(raw, sizeof raw, " %5d%-20s%-100s%-100s%3d%-2s%04d%02d%02d", r % 100000,
                    ("ean" + std::to_string(3000000 + r)).c_str(), "lib", "", r % 1000, "x",
                    1990 + r % 30, 1 + r % 12, 1 + r % 28);
      wa->Dbf.Raw.assign(raw, raw + offset);
      zl::storage::RawToNative(wa->Dbf, &records[size * r]);
    }
    wa->Native = records.data();
    zl::storage::WorkAreaState().Areas[1] = std::move(wa);
    zl::storage::Engine().CurrentArea = 1;
  }
  ~Table() { zl::storage::WorkAreaState().Areas[1].reset(); }
};

// Evaluates an expression for every record; counts the records whose
// evaluation recorded an error.
void EvaluateOverRecords(benchmark::State& state, const char* text, uint16_t pool = 0) {
  Table table;
  zl::storage::TCompiledExpression* e = zl::storage::AssignExpr(text);
  if (e == nullptr) {
    state.SkipWithError("expression does not compile");
    return;
  }
  zl::storage::ReserveWorkingPool(e, pool);
  zl::storage::TWorkArea* wa = zl::storage::WorkArea(1);
  int64_t errors = 0;
  size_t checksum = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRecords; ++r) {
      wa->Native = &table.records[table.size * r];
      wa->Dbf.RecordNumber = r + 1;
      zl::storage::Engine().LastError = 0;
      const void* result = zl::storage::EvaluateExpr(e);
      checksum += static_cast<const char*>(result)[0];
      if (zl::storage::Engine().LastError != 0) ++errors;
    }
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["errors_per_pass"] =
      static_cast<double>(errors) / static_cast<double>(state.iterations());
  zl::storage::FreeExpr(e);
}

// The key expression named for measurement, with the working pool that the
// index unit gives its keys (the compiled pool alone has no room for STR).
void BM_KeyUpperCbStrNum(benchmark::State& state) {
  EvaluateOverRecords(state, "UPPER(CB)+STR(NUM,5)", 2048);
}
BENCHMARK(BM_KeyUpperCbStrNum)->Unit(benchmark::kMillisecond);

// A key of the same shape whose function result fits the pool (DTOS brings
// its 9 bytes), for comparison without the error path.
void BM_KeyUpperCbDtosD(benchmark::State& state) {
  EvaluateOverRecords(state, "UPPER(CB)+DTOS(D)");
}
BENCHMARK(BM_KeyUpperCbDtosD)->Unit(benchmark::kMillisecond);

// A numeric key (no working pool at all).
void BM_KeyNumPlusQuantite(benchmark::State& state) {
  EvaluateOverRecords(state, "NUM*1000+QUANTITE");
}
BENCHMARK(BM_KeyNumPlusQuantite)->Unit(benchmark::kMillisecond);

}  // namespace
