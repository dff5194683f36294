// An MDX index with its table. The input is the index's bytes, then
// optionally the part separator, the table's bytes, the separator and the
// memo file's bytes; without a table the index is opened with the sample
// table of fuzz_support.h (which its own index fits).
//
// The table is opened shared with USE, as the program opens its table, and
// the index with SetIndexTo; for every tag: it is made the controlling
// order, its tree is checked with the tree checker, it is walked from the
// top to the end and from the bottom to the start, and a text, a number and
// a date are sought with Find. Then the index is rebuilt with Reindex.
// Checked: no walk is endless (goes on past more entries than the file
// can hold); when the tree checker
// finds the tree sound and a walk meets no error, the walk gives records in
// the order of the tree's leaves, and the walk back gives the walk forth
// reversed; a Reindex that succeeds leaves every tag's tree sound, each
// holding one key per record unless it has a FOR condition.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "storage/engine_errors.h"
#include "storage/index.h"
#include "storage/index_driver.h"
#include "storage/index_nav.h"
#include "storage/mdx_file.h"
#include "storage/mdx_format.h"
#include "storage/work_areas.h"

namespace {

namespace st = zl::storage;
using zl::fuzz::RunEngineStep;

// True when `walk` lists records in the order they have in `leaves`.
bool InLeafOrder(const std::vector<int32_t>& walk, const std::vector<int32_t>& leaves) {
  auto at = leaves.begin();
  for (const int32_t record : walk) {
    at = std::find(at, leaves.end(), record);
    if (at == leaves.end()) return false;
    ++at;
  }
  return true;
}

std::string List(const std::vector<int32_t>& records) {
  std::string out;
  for (const int32_t r : records) out += std::to_string(r) + " ";
  return out;
}

// `bound` is more entries than the index file can hold: a walk that goes on
// past it is endless.
void ExerciseTag(int t, int32_t count, size_t bound) {
  if (!RunEngineStep([t] { st::Set_Order_To(t); })) return;
  st::TIndexArea* area = st::CurrentIndexArea();
  if (area == nullptr || area->Tags[1] == nullptr) return;
  st::TIndexTag& tag = *area->Tags[1];
  const st::TTreeCheck tree =
      st::CheckTagTree(area->Index.File, tag.Header.data(), tag.Compare, count, false);

  std::vector<int32_t> forth;
  bool forth_clean = RunEngineStep(st::GoTop);
  while (forth_clean && !st::dEOF()) {
    ZL_FUZZ_CHECK(forth.size() <= bound, "an endless walk forth");
    forth.push_back(st::RecNo());
    forth_clean = RunEngineStep([] { st::SKIP(1); });
  }
  std::vector<int32_t> back;
  bool back_clean = RunEngineStep(st::GoBottom);
  while (back_clean && !st::dBOF()) {
    ZL_FUZZ_CHECK(back.size() <= bound, "an endless walk back");
    if (!st::dEOF()) back.push_back(st::RecNo());
    back_clean = RunEngineStep([] { st::SKIP(-1); });
  }
  if (tree.ok() && forth_clean) {
    ZL_FUZZ_CHECK(
        InLeafOrder(forth, tree.Records),
        "tag " + std::to_string(t) + " walk " + List(forth) + "leaves " + List(tree.Records));
  }
  if (tree.ok() && forth_clean && back_clean) {
    std::reverse(back.begin(), back.end());
    ZL_FUZZ_CHECK(back == forth,
                  "tag " + std::to_string(t) + " forth " + List(forth) + "back " + List(back));
  }
  for (const char* text : {"4000", "ZEBRA", "pear", "12.5", "02/28/05", ""}) {
    RunEngineStep([text] { st::Find(text); });
  }
  RunEngineStep([] { st::SKIP(1); });
  RunEngineStep([] { st::SKIP(-2); });
}

void Exercise() {
  st::Select(1);
  if (!RunEngineStep([] { st::USE("t"); }) || st::CurrentArea() == nullptr) return;
  bool opened = false;
  RunEngineStep([&opened] { opened = st::SetIndexTo("t.mdx"); });
  if (!opened || !st::IndexDriver().IndexOpen()) return;
  const int32_t count = st::RecCount();
  const int tags = st::TagCount(st::CurrentIndexArea()->Index.Header.data());
  const size_t bound = std::filesystem::file_size("t.mdx") + static_cast<size_t>(count) + 2;
  for (int t = 1; t <= tags; ++t) ExerciseTag(t, count, bound);

  bool rebuilt = false;
  if (RunEngineStep([&rebuilt] { rebuilt = st::Reindex(); }) && rebuilt) {
    const int after = st::TagCount(st::CurrentIndexArea()->Index.Header.data());
    for (int t = 1; t <= after; ++t) {
      if (!RunEngineStep([t] { st::Set_Order_To(t); })) continue;
      st::TIndexArea* area = st::CurrentIndexArea();
      st::TIndexTag& tag = *area->Tags[1];
      const st::TTreeCheck tree =
          st::CheckTagTree(area->Index.File, tag.Header.data(), tag.Compare, count, false);
      ZL_FUZZ_CHECK(tree.ok(), "tag " + std::to_string(t) + " after Reindex: " + tree.Error);
      if (st::TagForExpression(tag.Header.data()).empty() &&
          (tag.Header[st::mdx::kTagOptions] & st::mdx::kOptionUnique) == 0) {
        ZL_FUZZ_CHECK(tree.Keys == count, "tag " + std::to_string(t) + " after Reindex holds " +
                                              std::to_string(tree.Keys) + " keys, " +
                                              std::to_string(count) + " records");
      }
    }
  }
  RunEngineStep(st::CloseAll);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zl::fuzz::EmptyWorkDir();
  const auto parts = zl::fuzz::SplitParts(data, size, 3);
  if (parts.size() == 1) {
    zl::fuzz::WriteSampleTable();
  } else {
    zl::fuzz::WriteFile("t.dbf", parts[1]);
    if (parts.size() > 2) {
      zl::fuzz::WriteFile("t.dbt", parts[2]);
      zl::fuzz::WriteFile("t.fpt", parts[2]);
    }
  }
  zl::fuzz::WriteFile("t.mdx", parts[0]);
  zl::fuzz::StartEngine();
  Exercise();
  st::ResetWorkAreas();
  return 0;
}
