// The analyzer as the host of its expressions: the tables of the FROM clause,
// the columns of its result set, its parameters, and what its query offers:
// the master's dataset, ParamsAsFields, user functions and NULL-row
// datasets.
#include "sql/sql_analyzer.h"
#include "sql/sql_query.h"

namespace zl::sql {

TCustomSqlQuery* TSqlAnalyzer::Query() const {
  const TSqlAnalyzer* a = this;
  while (a->query_ == nullptr && a->parent_ != nullptr) a = a->parent_;
  return a->query_;
}

data::TDataSet* TSqlAnalyzer::MainDataSet() const {
  return TableList.Count() > 0 ? TableList[0].DataSet : nullptr;
}

data::TDataSet* TSqlAnalyzer::FindDataSet(const std::string& qualifier) {
  return FindDataSetByName(qualifier);
}

TResultColumn* TSqlAnalyzer::FindResultColumn(const std::string& qualified_name) {
  if (!ResultSetReferences || !result_set_ || result_set_->Fields().Count() == 0) return nullptr;
  // Raises "Field <name> was not found" for a name that no column has.
  return &result_set_->FieldByName(qualified_name);
}

data::TParam* TSqlAnalyzer::FindParam(const std::string& name) {
  data::TParams* params = Params();
  return params != nullptr ? params->FindParam(name) : nullptr;
}

data::TDataSet* TSqlAnalyzer::ParamsDataSet() {
  TCustomSqlQuery* query = Query();
  data::TDataSource* source = query != nullptr ? query->DataSource() : nullptr;
  return source != nullptr ? source->DataSet() : nullptr;
}

bool TSqlAnalyzer::ParamAsField(const std::string& name, std::string& qualified_name) {
  TCustomSqlQuery* query = Query();
  TParamsAsFieldsItem* item = query != nullptr ? query->ParamsAsFields().FindItem(name) : nullptr;
  if (item == nullptr) return false;
  qualified_name = item->Value();
  return true;
}

bool TSqlAnalyzer::UDFCheck(const std::string& name, TParameterList* args, TExprType& type,
                            int& max_length) {
  TCustomSqlQuery* query = Query();
  if (query == nullptr || !query->OnUDFCheck || !query->OnUDFSolve) return false;
  bool accept = false;
  query->OnUDFCheck(*query, name, args, type, max_length, accept);
  return accept;
}

data::Variant TSqlAnalyzer::UDFSolve(const std::string& name, TParameterList* args) {
  TCustomSqlQuery* query = Query();
  if (query == nullptr || !query->OnUDFSolve) return data::Variant::Null();
  data::Variant value;  // unassigned until the handler sets it
  query->OnUDFSolve(*query, name, args, value);
  return value;
}

bool TSqlAnalyzer::IsNullRowDataSet(const data::TDataSet* dataset) {
  const TCustomSqlQuery* query = Query();
  return query != nullptr && query->IsNullRowDataSet(dataset);
}

}  // namespace zl::sql
