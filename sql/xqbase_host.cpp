// The analyzer as the host of its expressions: the tables of the FROM clause,
// the columns of its result set, its parameters and its query's NULL-row
// datasets.
#include "sql/xqbase.h"
#include "sql/xquery.h"

namespace zl::sql {

TCustomxQuery* TSqlAnalizer::Query() const {
  const TSqlAnalizer* a = this;
  while (a->query_ == nullptr && a->parent_ != nullptr) a = a->parent_;
  return a->query_;
}

data::TDataSet* TSqlAnalizer::MainDataSet() const {
  return TableList.Count() > 0 ? TableList[0].DataSet : nullptr;
}

data::TDataSet* TSqlAnalizer::FindDataSet(const std::string& qualifier) {
  return FindDataSetByName(qualifier);
}

TResultColumn* TSqlAnalizer::FindResultColumn(const std::string& qualified_name) {
  if (!ResultSetReferences || !result_set_ || result_set_->Fields().Count() == 0) return nullptr;
  // Raises "Field <name> was not found" for a name that no column has.
  return &result_set_->FieldByName(qualified_name);
}

data::TParam* TSqlAnalizer::FindParam(const std::string& name) {
  data::TParams* params = Params();
  return params != nullptr ? params->FindParam(name) : nullptr;
}

data::TDataSet* TSqlAnalizer::ParamsDataSet() { return nullptr; }

bool TSqlAnalizer::ParamAsField(const std::string&, std::string&) { return false; }

bool TSqlAnalizer::UDFCheck(const std::string&, TParameterList*, TExprType&, int&) { return false; }

data::Variant TSqlAnalizer::UDFSolve(const std::string&, TParameterList*) {
  return data::Variant::Null();
}

bool TSqlAnalizer::IsNullRowDataSet(const data::TDataSet* dataset) {
  const TCustomxQuery* query = Query();
  return query != nullptr && query->IsNullRowDataSet(dataset);
}

}  // namespace zl::sql
