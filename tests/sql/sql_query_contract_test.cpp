// The dataset contract over the query component, with its result set in
// memory and in a mapped file. The query takes no new rows, and an edit
// writes into the result set at once, so that cancelling keeps the values
// written.
#include "../platform_data/dataset_contract.h"
#include "platform/data/memdataset.h"
#include "sql_query_support.h"

namespace zl::sql::test {
namespace {

using zl::test::ContractRow;
using zl::test::DataSetContract;
using zl::test::DataSetContractTarget;

class QueryTarget : public DataSetContractTarget {
 public:
  explicit QueryTarget(bool in_memory) : in_memory_(in_memory) {}
  std::string Name() const override { return in_memory_ ? "QueryInMemory" : "QueryInMappedFile"; }

  std::unique_ptr<data::TDataSet> Make(const std::vector<ContractRow>& rows) override {
    Rows values;
    for (const ContractRow& row : rows) values.push_back({row.num, row.cb, row.lib, row.qty});
    auto query = std::make_unique<TestQuery>(
        std::vector<ColumnSpec>{
            {"num", ttInteger}, {"cb", ttString, 20}, {"lib", ttString, 40}, {"qty", ttFloat}},
        values, in_memory_);
    query->Open();
    return query;
  }

  // A post writes nothing: the failure comes from BeforePost, once.
  void FailNextPost(data::TDataSet& dataset) override {
    auto armed = std::make_shared<bool>(true);
    dataset.BeforePost = [armed](data::TDataSet&) {
      if (!*armed) return;
      *armed = false;
      throw data::EDatabaseError("disk full");
    };
  }

  bool RefusesInsert() const override { return true; }
  bool CancelKeepsWrites() const override { return true; }

 private:
  bool in_memory_;
};

// A query opened from its SQL text over an in-memory table of the rows.
class SqlQuery : public TSqlQuery {
 public:
  explicit SqlQuery(const std::vector<ContractRow>& rows) {
    source_.SetName("t");
    source_.FieldDefs().Add("num", data::TFieldType::ftInteger);
    source_.FieldDefs().Add("cb", data::TFieldType::ftString, 20);
    source_.FieldDefs().Add("lib", data::TFieldType::ftString, 40);
    source_.FieldDefs().Add("qty", data::TFieldType::ftFloat);
    for (const ContractRow& row : rows) source_.AppendRow({row.num, row.cb, row.lib, row.qty});
    source_.Open();
    DataSets().Add().SetDataSet(&source_);
    SetSQLText("select * from t order by num");
  }
  ~SqlQuery() override { CloseOnDestroy(); }

 private:
  data::TMemoryDataSet source_;
};

class SqlQueryTarget : public QueryTarget {
 public:
  SqlQueryTarget() : QueryTarget(true) {}
  std::string Name() const override { return "QueryOpenedFromSql"; }
  std::unique_ptr<data::TDataSet> Make(const std::vector<ContractRow>& rows) override {
    auto query = std::make_unique<SqlQuery>(rows);
    query->Open();
    return query;
  }
};

QueryTarget in_memory{true};
QueryTarget in_mapped_file{false};
SqlQueryTarget from_sql;

INSTANTIATE_TEST_SUITE_P(Query, DataSetContract,
                         ::testing::Values(&in_memory, &in_mapped_file, &from_sql),
                         zl::test::ContractTargetName);

}  // namespace
}  // namespace zl::sql::test
