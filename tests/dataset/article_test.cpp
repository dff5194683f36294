// The application's table with its settings: created with its production
// index when missing, the index opened, verified and rebuilt as the
// CreateIndex mode asks, the progress display while it is built, and the
// seeks through the CB order.
#include <algorithm>
#include <filesystem>

#include "dataset_test_support.h"
#include "platform/os/hooks.h"
#include "storage/drivers.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/work_areas.h"
#include "table_checks.h"

namespace zl::dataset::test {
namespace {

namespace fs = std::filesystem;
namespace st = zl::storage;

class ArticleTest : public DatasetTest {
 protected:
  void SetUp() override {
    DatasetTest::SetUp();
    table_ = std::make_unique<TDbfTable>();
    SetArticleSettings(*table_);
    table_->OnBeforeMakeIndex = [this](const std::string& name, bool&) { builds_.push_back(name); };
  }
  // Adds rows num 1.. with the barcodes given to `table`.
  void AddRows(TDbfTable& table, const std::vector<std::string>& barcodes) {
    for (const std::string& cb : barcodes) {
      table.Append();
      table.FieldByName("num").SetAsInteger(++last_num_);
      table.FieldByName("cb").SetAsString(cb);
      table.FieldByName("quantite").SetAsInteger(1);
      table.FieldByName("topp").SetAsString("N");
      table.Post();
    }
  }
  // Makes article.dbf without index holding rows with these barcodes; the
  // component's first open then builds the index over them.
  void MakeRows(const std::vector<std::string>& barcodes) {
    TDbfTable plain;
    SetArticleSettings(plain);
    plain.IndexList().Clear();
    plain.Open();
    AddRows(plain, barcodes);
  }
  int Num() { return table_->FieldByName("num").AsInteger(); }
  std::vector<std::string> Barcodes() {
    std::vector<std::string> cbs;
    for (table_->First(); !table_->Eof(); table_->Next()) {
      cbs.push_back(table_->FieldByName("cb").AsString());
    }
    return cbs;
  }
  // Reopens the table after a change of its files or settings.
  void Reopen() {
    table_->Close();
    builds_.clear();
    table_->Open();
  }
  std::unique_ptr<TDbfTable> table_;
  std::vector<std::string> builds_;
  int last_num_ = 0;
};

TEST_F(ArticleTest, MissingTableIsCreatedWithItsIndex) {
  std::vector<std::string> after;
  table_->OnAfterMakeIndex = [&after](const std::string& name) { after.push_back(name); };
  table_->Open();
  EXPECT_EQ(after, std::vector<std::string>{"article.mdx"});
  EXPECT_TRUE(fs::exists("article.dbf"));
  EXPECT_TRUE(fs::exists("article.mdx"));
  EXPECT_EQ(builds_, std::vector<std::string>{"article.mdx"});
  EXPECT_TRUE(table_->IsEmpty());
  EXPECT_FALSE(table_->IsSequenced());  // the CB order is active
  EXPECT_EQ(table_->FieldCount(), 6);
  EXPECT_EQ(table_->FieldByName("num").DataType(), zl::data::TFieldType::ftInteger);
  EXPECT_EQ(table_->FieldByName("lib1").Size(), 100);
  st::Select(table_->WorkAreaNumber());
  EXPECT_TRUE(st::GetMdxFlag());
  EXPECT_TRUE(IndexValid(*table_, 0));
  // The progress display showed while the index was built.
  EXPECT_EQ(zl::os::DefaultSilentHost().progress_caption, "Indexing article.mdx...");
  EXPECT_FALSE(zl::os::DefaultSilentHost().progress_active);

  Reopen();
  EXPECT_TRUE(builds_.empty());  // found: not built again
}

TEST_F(ArticleTest, AppendEditAndDeleteKeepTheCbTagCurrent) {
  table_->Open();
  AddRows(*table_, {"300", "100", "200"});
  EXPECT_TRUE(IndexValid(*table_, 3));
  EXPECT_EQ(Barcodes(), (std::vector<std::string>{"100", "200", "300"}));
  table_->First();
  table_->Edit();
  table_->FieldByName("cb").SetAsString("400");
  table_->Post();
  EXPECT_TRUE(IndexValid(*table_, 3));
  EXPECT_EQ(Barcodes(), (std::vector<std::string>{"200", "300", "400"}));
  table_->First();
  table_->Delete();
  EXPECT_TRUE(IndexValid(*table_, 3));  // a deleted record keeps its key
  EXPECT_EQ(Barcodes(), (std::vector<std::string>{"300", "400"}));
}

TEST_F(ArticleTest, TruncatedIndexIsRebuiltOnOpen) {
  MakeRows({"B", "A", "C"});
  table_->Open();
  EXPECT_EQ(builds_.size(), 1u);
  table_->Close();
  fs::resize_file("article.mdx", 1000);
  builds_.clear();
  table_->Open();
  EXPECT_EQ(builds_, std::vector<std::string>{"article.mdx"});
  EXPECT_TRUE(IndexValid(*table_, 3));
  EXPECT_EQ(Barcodes(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ArticleTest, VerifyHeaderRebuildsOnlyWhenTheTagsDiffer) {
  MakeRows({"B", "A"});
  table_->Open();
  table_->SetCreateIndex(TCreateIndexType::ciVerifyHeader);
  Reopen();
  EXPECT_TRUE(builds_.empty());
  table_->Close();
  table_->IndexList().Add("NUM,T,F,num");
  table_->IndexList().Add("");
  Reopen();
  EXPECT_EQ(builds_, std::vector<std::string>{"article.mdx"});
  zl::data::TStringList stored;
  st::GetMdxTagNames(stored, "article.mdx");
  EXPECT_EQ(stored.Items(), (std::vector<std::string>{"CB,F,F,cb", "", "NUM,T,F,num", ""}));
  EXPECT_TRUE(IndexValid(*table_, 2));
}

TEST_F(ArticleTest, AlwaysRebuildsUnlessAnotherProcessUsesTheTable) {
  table_->Open();
  table_->SetCreateIndex(TCreateIndexType::ciAlways);
  Reopen();
  EXPECT_EQ(builds_.size(), 1u);
  table_->Close();
  // A semaphore file of today: another process has the table open.
  zl::test::WriteFile("article.@S@", std::string("\x01\x00\x00\x00", 4));
  Reopen();
  EXPECT_TRUE(builds_.empty());
  table_->Close();
  // One of an earlier day is left over: removed, and the index is built.
  fs::last_write_time("article.@S@", fs::file_time_type::clock::now() - std::chrono::hours(48));
  Reopen();
  EXPECT_EQ(builds_.size(), 1u);
}

TEST_F(ArticleTest, NeverModeAndRefusedBuild) {
  table_->SetCreateIndex(TCreateIndexType::ciNever);
  table_->IndexList().Clear();
  table_->Open();  // no tag, no flag: opened without an index
  EXPECT_FALSE(fs::exists("article.mdx"));
  EXPECT_TRUE(table_->IsSequenced());
  table_->Close();

  // With the production-index flag set, the missing file is reported.
  st::Select(1);
  ASSERT_TRUE(st::USE("article.dbf"));
  st::SetMdxFlag(true);
  st::Close();
  EXPECT_THROW(table_->Open(), zl::data::Exception);
  EXPECT_FALSE(table_->Active());
  EXPECT_EQ(st::WorkArea(1), nullptr);

  // A handler that refuses the build leaves the table without index.
  SetArticleSettings(*table_);
  table_->OnBeforeMakeIndex = [](const std::string&, bool& can_make) { can_make = false; };
  table_->Open();
  EXPECT_FALSE(fs::exists("article.mdx"));
  st::Select(table_->WorkAreaNumber());
  EXPECT_FALSE(st::GetMdxFlag());
  EXPECT_TRUE(table_->IsSequenced());
}

TEST_F(ArticleTest, LocateUsesTheOrderOnlyForItsKey) {
  MakeRows({"CB3", "AB1", "CB2", "AB2"});
  table_->Open();
  // num is not the order's key: the row-by-row search finds it.
  table_->First();
  EXPECT_TRUE(table_->Locate("num", zl::data::Variant(3), {}));
  EXPECT_EQ(Num(), 3);
  EXPECT_EQ(table_->FieldByName("cb").AsString(), "CB2");
  EXPECT_FALSE(table_->Locate("num", zl::data::Variant(9), {}));
  EXPECT_EQ(Num(), 3);

  // cb is the order's key: the index finds the lowest matching key.
  EXPECT_TRUE(table_->Locate("cb", zl::data::Variant("AB"), {.PartialKey = true}));
  EXPECT_EQ(table_->FieldByName("cb").AsString(), "AB1");
  EXPECT_TRUE(table_->Locate("cb", zl::data::Variant("CB2"), {}));
  EXPECT_EQ(Num(), 3);
  EXPECT_FALSE(table_->Locate("cb", zl::data::Variant("CB"), {}));  // whole key only
  EXPECT_EQ(Num(), 3);
  // Ignoring case is no seek: the row-by-row search does it.
  EXPECT_TRUE(table_->Locate("cb", zl::data::Variant("ab2"), {.CaseInsensitive = true}));
  EXPECT_EQ(Num(), 4);
}

// Deleting rows one by one, in the CB order with deleted records hidden:
// the row after a delete is a record the table holds, and once the last
// one is gone the table reads empty, with no blank row past its end.
TEST_F(ArticleTest, DeletingEveryRowLeavesNoBlankRow) {
  struct Case {
    const char* name;
    bool indexed;
    // Where each delete stands: the first row, the last, or the second.
    char where;
  };
  const Case cases[] = {{"first row each time", true, 'F'},
                        {"last row each time", true, 'L'},
                        {"second row while there is one", true, '2'},
                        {"record order, first row", false, 'F'},
                        {"record order, last row", false, 'L'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table_->Close();
    fs::remove("article.dbf");
    fs::remove("article.mdx");
    if (!c.indexed) table_->IndexList().Clear();
    table_->Open();
    last_num_ = 0;
    AddRows(*table_, {"300", "100", "200", "400"});
    std::vector<std::string> left = {"100", "200", "300", "400"};
    if (!c.indexed) left = {"300", "100", "200", "400"};
    while (!left.empty()) {
      std::size_t at = 0;
      if (c.where == 'F') table_->First();
      if (c.where == 'L') {
        table_->Last();
        at = left.size() - 1;
      }
      if (c.where == '2') {
        table_->First();
        if (left.size() > 1) {
          table_->Next();
          at = 1;
        }
      }
      ASSERT_EQ(table_->FieldByName("cb").AsString(), left[at]);
      table_->Delete();
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
      if (left.empty()) break;
      // The row now shown is one of those left.
      EXPECT_FALSE(table_->IsEmpty());
      EXPECT_NE(std::find(left.begin(), left.end(), table_->FieldByName("cb").AsString()),
                left.end());
      EXPECT_EQ(Barcodes(), left);
    }
    EXPECT_TRUE(table_->IsEmpty());
    EXPECT_TRUE(table_->Eof());
    EXPECT_TRUE(table_->Bof());
    EXPECT_EQ(table_->FieldByName("cb").AsString(), "");
    EXPECT_TRUE(Barcodes().empty());
    // A record added afterwards is the one row.
    AddRows(*table_, {"500"});
    EXPECT_EQ(Barcodes(), std::vector<std::string>{"500"});
    if (!c.indexed) {
      table_->IndexList().Add("CB,F,F,cb");
      table_->IndexList().Add("");
    }
  }
}

}  // namespace
}  // namespace zl::dataset::test
