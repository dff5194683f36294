// Real dBASE IV tables written by another program, opened through the
// table component with their production indexes: every table opens, every
// row is visited once in index order and every field read, memos through
// their streams.
#include <algorithm>
#include <filesystem>
#include <set>

#include "dataset_test_support.h"
#include "storage/work_areas.h"

namespace zl::dataset::test {
namespace {

namespace fs = std::filesystem;

using RealDbaseTest = DatasetTest;

TEST_F(RealDbaseTest, EveryTableOpensWalksAndReads) {
  const fs::path source = fs::path(ZL_FIXTURES_DIR) / "real-dbase";
  ASSERT_TRUE(fs::is_directory(source));
  fs::copy(source, "real", fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator("real")) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
  }
  int opened = 0;
  int rows = 0;
  for (const auto& entry : fs::recursive_directory_iterator("real")) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
    if (ext != ".DBF") continue;
    SCOPED_TRACE(entry.path().string());
    TDbfTable table;
    table.SetCreateIfNotFound(false);
    table.SetCreateIndex(TCreateIndexType::ciNever);
    table.SetHideDeletedRecs(true);
    table.SetDbfFileName(entry.path().string());
    try {
      table.Open();
    } catch (const zl::data::Exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
      continue;
    }
    ++opened;
    std::set<int> seen;
    for (table.First(); !table.Eof(); table.Next()) {
      EXPECT_TRUE(seen.insert(table.RecNo()).second) << "row " << table.RecNo() << " twice";
      for (int i = 0; i < table.FieldCount(); ++i) table.Fields()[i].AsString();
      ++rows;
    }
    // The controlling tag may leave records out (a FOR condition), never
    // shows a deleted one.
    zl::storage::Select(table.WorkAreaNumber());
    int visible = 0;
    for (int r = 1; r <= zl::storage::RecCount(); ++r) {
      visible += zl::storage::Peek(0, r) != "*" ? 1 : 0;
    }
    EXPECT_LE(static_cast<int>(seen.size()), visible);
  }
  EXPECT_EQ(opened, 22);  // every table of the fixtures
  EXPECT_GT(rows, 50);
}

}  // namespace
}  // namespace zl::dataset::test
