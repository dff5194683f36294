// TDataSource and TDataLink: which notifications a link hears from its
// dataset, what happens when either end goes away, and the chain of masters
// that IsLinkedTo follows.
#include "platform/data/datasource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/memdataset.h"

namespace zl::data {
namespace {

// A link that writes down what it hears.
class LogLink : public TDataLink {
 public:
  std::vector<std::string> log;

 protected:
  void ActiveChanged() override { log.push_back(Active() ? "active" : "inactive"); }
  void CheckBrowseMode() override { log.push_back("check"); }
  void RecordChanged(TField* field) override {
    log.push_back(field != nullptr ? "field " + field->FieldName() : "record");
  }
  void UpdateData() override { log.push_back("update"); }
};

std::unique_ptr<TMemoryDataSet> Numbers() {
  auto ds = std::make_unique<TMemoryDataSet>();
  ds->FieldDefs().Add("num", TFieldType::ftInteger);
  for (int i = 1; i <= 3; ++i) ds->AppendRow({i});
  return ds;
}

TEST(DataSource, LinkHearsStateMovesAndChanges) {
  auto ds = Numbers();
  TDataSource source(ds.get());
  LogLink link;
  link.SetDataSource(&source);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.DataSet(), ds.get());

  ds->Open();
  EXPECT_TRUE(link.Active());
  ds->Next();
  ds->Last();
  EXPECT_EQ(link.log, (std::vector<std::string>{"active", "check", "record", "check", "record"}));

  link.log.clear();
  ds->Edit();
  ds->FieldByName("num").SetAsInteger(9);
  ds->Post();
  EXPECT_EQ(link.log, (std::vector<std::string>{"check", "record", "field num", "update", "check",
                                                "record"}));

  link.log.clear();
  ds->Close();
  EXPECT_EQ(link.log, (std::vector<std::string>{"inactive"}));
  // A closed dataset tells the link nothing more.
  link.log.clear();
  ds->DisableControls();
  ds->EnableControls();
  EXPECT_TRUE(link.log.empty());
}

TEST(DataSource, EitherEndMayGoFirst) {
  auto ds = Numbers();
  ds->Open();
  auto source = std::make_unique<TDataSource>(ds.get());
  LogLink link;
  link.SetDataSource(source.get());
  EXPECT_EQ(link.log, (std::vector<std::string>{"active"}));

  ds.reset();  // the dataset goes: the source lets go of it
  EXPECT_EQ(source->DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.log.back(), "inactive");

  source.reset();  // the source goes: the link lets go of it
  EXPECT_EQ(link.DataSource(), nullptr);
  {
    TDataSource other;
    auto early = std::make_unique<LogLink>();
    early->SetDataSource(&other);
    early.reset();  // a link that goes first leaves the source
  }
}

// A dataset with a master data source of its own.
class DetailSet : public TMemoryDataSet {
 public:
  TDataSource* master = nullptr;
  TDataSource* GetDataSource() override { return master; }
};

TEST(DataSource, IsLinkedToFollowsTheChainOfMasters) {
  DetailSet a, b, c;
  TDataSource source_a(&a), source_b(&b), source_c(&c);
  b.master = &source_a;  // a -> b -> c
  c.master = &source_b;
  EXPECT_TRUE(a.IsLinkedTo(&source_a));
  EXPECT_TRUE(a.IsLinkedTo(&source_c));  // c's chain reaches a
  EXPECT_FALSE(c.IsLinkedTo(&source_a));
  EXPECT_FALSE(a.IsLinkedTo(nullptr));
  TDataSource empty;
  EXPECT_FALSE(a.IsLinkedTo(&empty));
}

}  // namespace
}  // namespace zl::data
