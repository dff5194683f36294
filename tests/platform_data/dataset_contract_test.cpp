// The dataset contract over the in-memory dataset, its reference
// implementation.
#include "dataset_contract.h"

#include "platform/data/memdataset.h"

namespace zl::test {
namespace {

using zl::data::TFieldType;

// Builds in-memory datasets for the contract.
class MemoryTarget : public DataSetContractTarget {
 public:
  std::string Name() const override { return "Memory"; }

  // Defines the four fields in the same order as the values passed to AppendRow, so each
  // ContractRow maps to num, cb, lib and qty by position. The rows are added before Open, so the
  // opened dataset already holds them.
  std::unique_ptr<zl::data::TDataSet> Make(const std::vector<ContractRow>& rows) override {
    auto ds = std::make_unique<zl::data::TMemoryDataSet>();
    ds->FieldDefs().Add("num", TFieldType::ftInteger);
    ds->FieldDefs().Add("cb", TFieldType::ftString, 20);
    ds->FieldDefs().Add("lib", TFieldType::ftString, 40);
    ds->FieldDefs().Add("qty", TFieldType::ftFloat);
    for (const ContractRow& row : rows) ds->AppendRow({row.num, row.cb, row.lib, row.qty});
    ds->Open();
    return ds;
  }

  void FailNextPost(zl::data::TDataSet& dataset) override {
    // The cast holds because Make on this target only ever returns a TMemoryDataSet. The queued
    // failure makes the next write raise with this message, which lets the contract exercise its
    // post-error paths.
    static_cast<zl::data::TMemoryDataSet&>(dataset).FailNextWrite("disk full");
  }
};

MemoryTarget memory_target;

INSTANTIATE_TEST_SUITE_P(Memory, DataSetContract, ::testing::Values(&memory_target),
                         ContractTargetName);

}  // namespace
}  // namespace zl::test
