// Seeks on a tag of 1,000,000 numeric keys: 100,000 descents per iteration,
// through Find (which also reads each record found) and through the bare
// descent of SeekKey.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/dbf_file.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/index_driver.h"
#include "storage/index_keys.h"
#include "storage/index_nav.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"

namespace {

constexpr int32_t kKeys = 1000000;
constexpr int kSeeks = 100000;

// The value stored in record r: a permutation of 0..count-1.
int32_t ValueOf(int32_t r) { return static_cast<int32_t>((int64_t{r} * 7919) % kKeys); }

// A table of 1,000,000 records with one field NUM N(9) and its index with
// the tag NUM, open in work area 1.
class SeekFixture {
 public:
  SeekFixture() {
    namespace st = zl::storage;
    st::ResetEngine(0x0409);
    st::Engine().ErrorsOn = false;
    st::ResetWorkAreas();
    st::ResetParserUnit();
    st::InitParserUnit();
    st::ResetIndexDriverUnit();
    st::IndexInit();
    table_ = (std::filesystem::temp_directory_path() / "zl_bench_seek.dbf").string();
    st::TDbfFile block;
    ok_ = st::CreateDBF(block, table_, {{"NUM", 'N', 9, 0, 0}});
    st::Select(1);
    ok_ = ok_ && st::USE(table_ + " EXCLUSIVE");
    for (int32_t r = 0; ok_ && r < kKeys; ++r) {
      const int32_t value = ValueOf(r);
      std::memcpy(st::FieldAddress(1), &value, sizeof value);
      st::Append();
    }
    ok_ = ok_ && st::MakeIndexAndOpen({{"NUM", "NUM", "", false, false}});
  }
  ~SeekFixture() {
    zl::storage::CloseAll();
    zl::storage::ResetIndexDriverUnit();
    std::filesystem::remove(table_);
    std::filesystem::remove(zl::storage::ForceExtension(table_, "MDX"));
  }
  SeekFixture(const SeekFixture&) = delete;
  SeekFixture& operator=(const SeekFixture&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string table_;
  bool ok_ = false;
};

// The values sought: spread over the whole key range.
std::vector<std::string> SoughtTexts() {
  std::vector<std::string> texts;
  for (int i = 0; i < kSeeks; ++i) texts.push_back(std::to_string((int64_t{i} * 104729) % kKeys));
  return texts;
}

void BM_Find100kOn1MKeys(benchmark::State& state) {
  SeekFixture fixture;
  if (!fixture.ok()) state.SkipWithError("table or index not made");
  const std::vector<std::string> texts = SoughtTexts();
  for (auto _ : state) {
    int found = 0;
    for (const std::string& text : texts) found += zl::storage::Find(text) ? 1 : 0;
    if (found != kSeeks) state.SkipWithError("a key was not found");
  }
  state.SetItemsProcessed(state.iterations() * kSeeks);
}
BENCHMARK(BM_Find100kOn1MKeys)->Unit(benchmark::kMillisecond);

void BM_SeekKey100kOn1MKeys(benchmark::State& state) {
  SeekFixture fixture;
  if (!fixture.ok()) state.SkipWithError("table or index not made");
  std::vector<std::array<uint8_t, 12>> keys;
  for (const std::string& text : SoughtTexts()) {
    keys.emplace_back();
    zl::storage::StrToNumericKey(keys.back().data(), text.data(), static_cast<int>(text.size()), 0);
  }
  zl::storage::TIndexTag& tag = *zl::storage::CurrentIndexArea()->Tags[1];
  for (auto _ : state) {
    int found = 0;
    for (const auto& key : keys) found += zl::storage::SeekKey(tag, key.data(), 12) ? 1 : 0;
    if (found != kSeeks) state.SkipWithError("a key was not found");
  }
  state.SetItemsProcessed(state.iterations() * kSeeks);
}
BENCHMARK(BM_SeekKey100kOn1MKeys)->Unit(benchmark::kMillisecond);

}  // namespace
