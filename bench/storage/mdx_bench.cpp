// Bulk build of a tag's tree: 1,000,000 character keys of 20 bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "storage/mdx_format.h"
#include "storage/tzcommon.h"
#include "storage/tzndx.h"

namespace {

int Bytes(const uint8_t* a, const uint8_t* b, int n) { return std::memcmp(a, b, n); }

// Keys of 20 bytes in a scattered order, like bar codes entered over time.
class BarcodeKeys : public zl::storage::TKeySource {
 public:
  explicit BarcodeKeys(int32_t count) : count_(count) {}
  int32_t RecordCount() const override { return count_; }
  int Produce(int32_t record, uint8_t* key) override {
    const uint64_t v = (static_cast<uint64_t>(record) * 2654435761u) % 1000000007u;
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
  layout.MaxKeys = zl::storage::mdx::MaxKeys(layout.ItemLength);
  layout.Compare = Bytes;
  const int32_t count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    zl::os::File file;
    file.Create(name);
    file.WriteAt(0, std::string(zl::storage::mdx::kHeaderSize, '\0').data(),
                 zl::storage::mdx::kHeaderSize);
    BarcodeKeys keys(count);
    if (zl::storage::BuildTree(layout, keys, file) < 0) state.SkipWithError("build failed");
  }
  state.SetItemsProcessed(state.iterations() * count);
  std::filesystem::remove(name);
}

// With the engine's usual free-memory figure (runs of 8,189 keys merged).
void BM_BulkBuildC20(benchmark::State& state) { BuildKeys(state, 2147483647); }
BENCHMARK(BM_BulkBuildC20)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
