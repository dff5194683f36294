// The dataset contract over the table component on a real table.
#include "../platform_data/dataset_contract.h"
#include "dataset_test_support.h"
#include "platform/os/testing.h"

namespace zl::dataset::test {
namespace {

// Makes TDbfTable tables for the contract, each in a file of its own.
class TableTarget : public zl::test::DataSetContractTarget {
 public:
  std::string Name() const override { return "TDbfTable"; }

  std::unique_ptr<zl::data::TDataSet> Make(
      const std::vector<zl::test::ContractRow>& rows) override {
    StartEngineForTest();
    auto table = MakeTable("contract" + std::to_string(++made_) + ".dbf",
                           {"num, N, 5, 0", "cb, C, 20, 0", "lib, C, 40, 0", "qty, N, 10, 2"});
    table->Open();
    for (const zl::test::ContractRow& row : rows) {
      table->Append();
      table->FieldByName("num").SetAsInteger(row.num);
      table->FieldByName("cb").SetAsString(row.cb);
      table->FieldByName("lib").SetAsString(row.lib);
      table->FieldByName("qty").SetAsFloat(row.qty);
      table->Post();
    }
    table->First();
    return table;
  }

  // The next write to the table file fails as on a full disk.
  void FailNextPost(zl::data::TDataSet&) override { zl::os::SetWriteFault(112, 0, false, ".dbf"); }

 private:
  int made_ = 0;
};

TableTarget table_target;
using zl::test::DataSetContract;

INSTANTIATE_TEST_SUITE_P(Table, DataSetContract, ::testing::Values(&table_target),
                         zl::test::ContractTargetName);

}  // namespace
}  // namespace zl::dataset::test
