// Bulk build of a tag's tree: 1,000,000 character keys of 20 bytes, from
// keys handed in directly and from a table through AddIndexTag.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/mdx_format.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"

namespace {

// Orders keys by raw bytes; only the sign of memcmp counts, so keys sort as unsigned bytes over
// all n bytes.
int Bytes(const uint8_t* a, const uint8_t* b, int n) { return std::memcmp(a, b, n); }

// Keys of 20 bytes in a scattered order, like bar codes entered over time.
class BarcodeKeys : public zl::storage::TKeySource {
 public:
  explicit BarcodeKeys(int32_t count) : count_(count) {}
  int32_t RecordCount() const override { return count_; }
  int Produce(int32_t record, uint8_t* key) override {
    // Multiplies by a constant modulo a prime to scatter the records: record 1 gives 2654435761 %
    // 1000000007 = 654435747, so its text is "376" + "1654435747". Since v is below 1000000007,
    // 1000000000 + v always has 10 digits and the text 13.
    const uint64_t v = (static_cast<uint64_t>(record) * 2654435761u) % 1000000007u;
    // Blanks all 20 bytes first, so the 7 bytes after the 13-character text stay spaces.
    std::memset(key, ' ', 20);
    const std::string text = "376" + std::to_string(1000000000 + v);
    std::memcpy(key, text.data(), std::min<size_t>(text.size(), 20));
    return 1;
  }

 private:
  int32_t count_;
};

void BuildKeys(benchmark::State& state, int64_t freeMemory) {
  zl::storage::Engine().ErrorsOn = false;
  zl::storage::Engine().FreeMemory = freeMemory;
  const std::string name = (std::filesystem::temp_directory_path() / "zl_bench.mdx").string();
  zl::storage::TBuildLayout layout;
  layout.KeyLength = 20;
  layout.ItemLength = zl::storage::mdx::ItemLength(20);
  // Derived from ItemLength, which itself comes from the 20-byte key length.
  layout.MaxKeys = zl::storage::mdx::MaxKeys(layout.ItemLength);
  layout.Compare = Bytes;
  const int32_t count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    zl::os::File file;
    // A fresh file on each iteration, so every timed build starts from the same state.
    file.Create(name);
    // Zeroed header bytes are written at offset 0 before BuildTree runs on the file.
    file.WriteAt(0, std::string(zl::storage::mdx::kHeaderSize, '\0').data(),
                 zl::storage::mdx::kHeaderSize);
    BarcodeKeys keys(count);
    // A failed build marks the run as errored, but the loop still runs its remaining iterations.
    if (zl::storage::BuildTree(layout, keys, file) < 0) state.SkipWithError("build failed");
  }
  // Items counted are keys, so the reported rate is keys per second.
  state.SetItemsProcessed(state.iterations() * count);
  std::filesystem::remove(name);
}

// With the engine's usual free-memory figure (runs of 8,189 keys merged).
void BM_BulkBuildC20(benchmark::State& state) { BuildKeys(state, 2147483647); }
BENCHMARK(BM_BulkBuildC20)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A table of `count` records with one field CB C20 holding bar codes.
std::string WriteBarcodeTable(int32_t count) {
  const std::string name = (std::filesystem::temp_directory_path() / "zl_bench_cb.dbf").string();
  // 32 header bytes, one 32-byte field descriptor and one terminator byte at 64, matching the
  // header length 65 stored at offset 8.
  std::string header(32 + 32 + 1, '\0');
  header[0] = 0x03;
  header[1] = 126;
  header[2] = 1;
  header[3] = 1;
  // Record count, little-endian at offset 4.
  zl::storage::PutLE32(reinterpret_cast<uint8_t*>(&header[4]), static_cast<uint32_t>(count));
  zl::storage::PutLE16(reinterpret_cast<uint8_t*>(&header[8]), 65);
  // Record length 21: one leading byte plus the 20-byte field.
  zl::storage::PutLE16(reinterpret_cast<uint8_t*>(&header[10]), 21);
  std::memcpy(&header[32], "CB", 2);
  header[32 + 11] = 'C';
  header[32 + 16] = 20;
  header[64] = 0x0D;
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << header;
  BarcodeKeys keys(count);
  // Byte 0 stays a blank; Produce fills bytes 1 to 20.
  std::string record(21, ' ');
  // Record numbers run from 1, so each key matches Produce(record) for the same record.
  for (int32_t r = 1; r <= count; ++r) {
    keys.Produce(r, reinterpret_cast<uint8_t*>(&record[1]));
    out << record;
  }
  // Closing byte written after the last record.
  out << '\x1A';
  return name;
}

// AddIndexTag over the table: reading records, evaluating the key
// expression, sorting, merging and writing the nodes.
void BM_AddIndexTagC20(benchmark::State& state) {
  zl::storage::ResetEngine(0x0409);
  zl::storage::Engine().ErrorsOn = false;
  zl::storage::ResetWorkAreas();
  zl::storage::InitParserUnit();
  const int32_t count = static_cast<int32_t>(state.range(0));
  const std::string table = WriteBarcodeTable(count);
  const std::string index = zl::storage::ForceExtension(table, "MDX");
  zl::storage::Select(1);
  if (!zl::storage::USE(table + " EXCLUSIVE")) state.SkipWithError("USE failed");
  for (auto _ : state) {
    // Removes the index and writes a new header, so each AddIndexTag starts on an index with no
    // tags.
    std::filesystem::remove(index);
    zl::storage::CreateMdxHeader(index, "MakeIndex");
    if (!zl::storage::AddIndexTag({"CB", "CB", "", false, false}, false))
      state.SkipWithError("AddIndexTag failed");
    zl::storage::TIndexArea* area = zl::storage::CurrentIndexArea();
    // Writes the header back and closes the file before the next iteration removes it.
    zl::storage::WriteMdxHeader(area->Index);
    area->Index.File.Close();
  }
  state.SetItemsProcessed(state.iterations() * count);
  // Closes the table before its files are removed.
  zl::storage::CloseAll();
  zl::storage::ResetIndexUnit();
  std::filesystem::remove(table);
  std::filesystem::remove(index);
}
BENCHMARK(BM_AddIndexTagC20)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
