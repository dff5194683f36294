// Index files written by another program: each opens, lists its tags, and
// every tag passes the tree checker, covers exactly the records its FOR
// condition selects, and holds the keys this engine computes for them.
#include <algorithm>
#include <filesystem>

#include "storage/dbf4.h"
#include "storage/tzcommon.h"
#include "storage/tzndx.h"
#include "storage/tzparser.h"
#include "storage/tzutils.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

namespace fs = std::filesystem;

class MdxRealDbaseTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ResetWorkAreas();
    ResetParserUnit();
    InitParserUnit();
    ResetIndexUnit();
  }
  void TearDown() override {
    ResetIndexUnit();
    CloseAll();
    ResetParserUnit();
    ResetParserDriver();
    EngineTest::TearDown();
  }
};

TEST_F(MdxRealDbaseTest, EveryIndexOpensAndEveryTagIsSound) {
  const fs::path source = fs::path(ZL_FIXTURES_DIR) / "real-dbase";
  fs::copy(source, dir() / "copy", fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(dir() / "copy"))
    fs::permissions(entry.path(),
                    fs::perms::owner_read | fs::perms::owner_write |
                        (entry.is_directory() ? fs::perms::owner_exec : fs::perms::none));
  int tags = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir() / "copy")) {
    if (entry.path().extension() != ".MDX") continue;
    const std::string mdx = entry.path().string();
    SCOPED_TRACE(mdx);
    Select(1);
    if (!USE(ForceExtension(mdx, "DBF") + " EXCLUSIVE")) continue;  // refused table
    zl::data::TStringList list;
    GetMdxTagNames(list, mdx);
    TIndexArea* area = CurrentIndexArea();
    ASSERT_TRUE(OpenMdxFile(area->Index, mdx, zl::os::kModeReadWriteExclusive));
    const int count = TagCount(area->Index.Header.data());
    ASSERT_GT(count, 0);
    ASSERT_EQ(list.Count(), 2 * count);
    for (int t = 1; t <= count; ++t) {
      SCOPED_TRACE(list[2 * (t - 1)]);
      std::unique_ptr<TIndexTag> tag = OpenTag(t);
      ASSERT_NE(tag, nullptr) << Engine().ErrorContext;
      const TTreeCheck check =
          CheckTagTree(area->Index.File, tag->Header.data(), tag->Compare, RecCount(), false);
      ASSERT_TRUE(check.ok()) << check.Error;
      // Covered: exactly the records the FOR condition selects, each with
      // a key equal to the one this engine computes.
      std::vector<int32_t> expected;
      std::vector<uint8_t> key(tag->KeyLength());
      for (int32_t r = 1; r <= RecCount(); ++r) {
        GO(r);
        if (tag->ForExpression != nullptr &&
            *static_cast<const int32_t*>(ParserDriver().Evaluate(tag->ForExpression)) == 0)
          continue;
        expected.push_back(r);
        const auto at = std::find(check.Records.begin(), check.Records.end(), r);
        ASSERT_NE(at, check.Records.end()) << "record " << r;
        ASSERT_TRUE(EvaluateKey(*tag, key.data()));
        const size_t i = static_cast<size_t>(at - check.Records.begin());
        // Equal by the comparator (numeric keys may differ in their
        // digit-count bits).
        const auto* stored =
            reinterpret_cast<const uint8_t*>(check.KeyBytes.data()) + i * key.size();
        EXPECT_EQ(tag->Compare(stored, key.data(), tag->KeyLength()), 0) << "record " << r;
      }
      std::vector<int32_t> covered = check.Records;
      std::sort(covered.begin(), covered.end());
      EXPECT_EQ(covered, expected);
      ++tags;
    }
    area->Index.File.Close();
    area->Index.Header.clear();
    Close();
  }
  EXPECT_GT(tags, 10);
}

}  // namespace
}  // namespace zl::storage
