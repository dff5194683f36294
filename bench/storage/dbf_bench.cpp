// Appending and reading back records of the application's table layout.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/bytes.h"
#include "storage/dbf_file.h"
#include "storage/engine_errors.h"

namespace {

using zl::storage::TDbfFile;
using zl::storage::TFieldDescriptor;

// num N5, cb C20, lib1 C100, lib2 C100, quantite N3, topp C2.
const std::vector<TFieldDescriptor> kArticle = {{"num", 'N', 5},      {"cb", 'C', 20},
                                                {"lib1", 'C', 100},   {"lib2", 'C', 100},
                                                {"quantite", 'N', 3}, {"topp", 'C', 2}};

// Each benchmark builds the table at this one path in the system temporary directory and removes
// it when it ends.
std::string TablePath() {
  return (std::filesystem::temp_directory_path() / "zl_bench_article.dbf").string();
}

// Writes a length-prefixed text into the native record: one byte of length, then the characters,
// so the text must fit the field and stay under 256 bytes.
void SetText(std::vector<uint8_t>& n, size_t at, const std::string& text) {
  n[at] = static_cast<uint8_t>(text.size());
  std::memcpy(&n[at + 1], text.data(), text.size());
}

// Creates the table and appends `count` records through the native form.
void AppendRecords(int count) {
  zl::storage::Engine().ErrorsOn = false;
  TDbfFile block;
  zl::storage::CreateDBF(block, TablePath(), kArticle);
  block.Name = TablePath();
  zl::storage::OpenDbf(block);
  // The offsets follow kArticle's order: 0 num, 1 cb, 2 lib1, 3 lib2, 4 quantite, 5 topp.
  const auto offsets = zl::storage::NativeFieldOffsets(block);
  std::vector<uint8_t> n(zl::storage::NativeRecordSize(block), 0);
  for (int i = 1; i <= count; ++i) {
    // num wraps at 100,000 to stay within five digits, so i = 100000 stores 0.
    zl::storage::PutLE32(&n[offsets[0]], static_cast<uint32_t>(i % 100000));
    // For example, i = 1 gives "3760001000001", 13 characters, within cb's 20.
    SetText(n, offsets[1], "376000" + std::to_string(1000000 + i));
    SetText(n, offsets[2], "Article number " + std::to_string(i));
    SetText(n, offsets[3], "Second line of text");
    zl::storage::PutLE32(&n[offsets[4]], static_cast<uint32_t>(i % 1000));
    SetText(n, offsets[5], i % 2 ? "O" : "N");
    zl::storage::NativeToRaw(block, n.data());
    // Each record goes to position RecordCount + 1, one past the last.
    zl::storage::PutDbfRecord(block, block.RecordCount + 1);
  }
  zl::storage::CloseDbf(block);
}

void BM_Append100k(benchmark::State& state) {
  // Every iteration recreates the table, so the timing includes creating, opening and closing it.
  for (auto _ : state) AppendRecords(100000);
  state.SetItemsProcessed(state.iterations() * 100000);
  std::filesystem::remove(TablePath());
}
BENCHMARK(BM_Append100k)->Unit(benchmark::kMillisecond);

void BM_Read100k(benchmark::State& state) {
  // The table is built before the timed loop, so only the reads and conversions are timed.
  AppendRecords(100000);
  TDbfFile block;
  block.Name = TablePath();
  zl::storage::OpenDbf(block);
  std::vector<uint8_t> n(zl::storage::NativeRecordSize(block), 0);
  for (auto _ : state) {
    for (int32_t i = 1; i <= block.RecordCount; ++i) {
      zl::storage::GetDbfRecord(block, i);
      zl::storage::RawToNative(block, n.data());
    }
    // Keeps the converted buffer observable so the read loop is not optimized away.
    benchmark::DoNotOptimize(n.data());
  }
  state.SetItemsProcessed(state.iterations() * block.RecordCount);
  zl::storage::CloseDbf(block);
  std::filesystem::remove(TablePath());
}
BENCHMARK(BM_Read100k)->Unit(benchmark::kMillisecond);

}  // namespace
