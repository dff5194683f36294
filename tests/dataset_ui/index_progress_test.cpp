// The table component with ShowProgress on shows the engine's progress
// window through the Qt host while it builds its index.
#include <QApplication>
#include <string>
#include <vector>

#include "dataset/table_component.h"
#include "dataset/table_dataset.h"
#include "platform/data/format_settings.h"
#include "platform/os/hooks.h"
#include "platform/os/testing.h"
#include "qthost.h"
#include "test_support.h"

namespace zl::dataset {
namespace {

// A Qt host that notes what the progress window looked like at each call.
class WatchingHost : public QtHost {
 public:
  void ProgressBegin(const std::string& caption) override {
    QtHost::ProgressBegin(caption);
    captions.push_back(caption);
    window_seen = window_seen || Progress() != nullptr;
  }
  void ProgressStep() override {
    QtHost::ProgressStep();
    if (Progress() != nullptr) ++steps;
  }
  void ProgressEnd() override {
    QtHost::ProgressEnd();
    freed = Progress() == nullptr;
  }
  std::vector<std::string> captions;
  bool window_seen = false;
  int steps = 0;
  bool freed = false;
};

class IndexProgressTest : public zl::test::TempDirTest {
 protected:
  void SetUp() override {
    zl::test::TempDirTest::SetUp();
    zl::os::ResetOsState();
    StartStorageEngine(0x0409);
    ApplySystemSettingsToEngine(zl::data::TFormatSettings{});
    DisableEngineErrorHandling();
    zl::os::SetHost(&host_);
  }
  void TearDown() override {
    zl::os::SetHost(nullptr);
    zl::test::TempDirTest::TearDown();
  }
  static void Configure(TDbfTable& table, bool with_index) {
    for (const char* line : {"num, N, 5, 0", "cb, C, 20, 0"}) table.DbfFields().Add(line);
    if (with_index) {
      table.IndexList().Add("CB,F,F,cb");
      table.IndexList().Add("");  // its FOR line
    }
    table.SetHideDeletedRecs(true);
    table.SetCreateIndex(TCreateIndexType::ciNotFound);
    table.SetDbfFileName("article.dbf");
  }
  WatchingHost host_;
};

TEST_F(IndexProgressTest, IndexBuildCreatesStepsAndFreesTheWindow) {
  {
    // 250 records without index.
    TDbfTable plain;
    Configure(plain, false);
    plain.Open();
    for (int i = 1; i <= 250; ++i) {
      plain.Append();
      plain.FieldByName("num").SetAsInteger(i);
      plain.FieldByName("cb").SetAsString("CB" + std::to_string(1000 - i));
      plain.Post();
    }
  }
  EXPECT_TRUE(host_.captions.empty());  // ShowProgress off: no window
  TDbfTable table;
  Configure(table, true);
  table.SetShowProgress(true);
  table.Open();
  EXPECT_EQ(host_.captions, std::vector<std::string>{"Indexing article.mdx..."});
  EXPECT_TRUE(host_.window_seen);
  EXPECT_GE(host_.steps, 2);  // stepped every 100 records of 250
  EXPECT_TRUE(host_.freed);
  EXPECT_EQ(host_.Progress(), nullptr);
}

}  // namespace
}  // namespace zl::dataset
