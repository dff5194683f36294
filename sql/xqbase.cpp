// The statement analyzer: holding a statement, parsing one, clearing it.
#include "sql/xqbase.h"

#include <sstream>

#include "sql/xqlex.h"
#include "sql/xqmiscel.h"
#include "sql/xqyacc.h"

namespace zl::sql {

// A null parent makes this analyzer the root.
TSqlAnalizer::TSqlAnalizer(TSqlAnalizer* parent) : parent_(parent) {}

TSqlAnalizer::~TSqlAnalizer() = default;

// Walks the parent chain to the top. Params and ReferencedNames read the root's state, so every
// nested analyzer shares them.
TSqlAnalizer* TSqlAnalizer::Root() {
  TSqlAnalizer* a = this;
  while (a->parent_ != nullptr) a = a->parent_;
  return a;
}

const TSqlAnalizer* TSqlAnalizer::Root() const {
  const TSqlAnalizer* a = this;
  while (a->parent_ != nullptr) a = a->parent_;
  return a;
}

data::TParams* TSqlAnalizer::Params() const { return Root()->params_; }

data::TStringList& TSqlAnalizer::ReferencedNames() {
  TSqlAnalizer* root = Root();
  // The root's external list when one is set, else the root's own list.
  return root->referenced_names_ != nullptr ? *root->referenced_names_
                                            : root->own_referenced_names_;
}

void TSqlAnalizer::Parse(const std::string& sql) {
  // Clearing first means a parse that fails leaves an empty SELECT, not the previous statement.
  ClearStatement();
  // The lexer echoes nothing (every character starts a token) and its
  // limits raise their message: it needs no output streams.
  std::istringstream input(sql);
  TxqLexer lexer(input);
  lexer.SetDateFormat(date_format_);
  // The parser is made once and kept; each parse points it at the new lexer, which lives only on
  // this call's stack.
  if (!parser_) {
    parser_ = std::make_unique<TxqParser>(this, &lexer);
  } else {
    parser_->SetLexer(&lexer);
  }
  // The result starts nonzero, so only a parse that runs and returns 0 counts as success.
  int result = 1;
  try {
    result = parser_->yyparse();
  } catch (...) {
    // A thrown parse error also clears, so no half-built statement survives.
    ClearStatement();
    throw;
  }
  if (result != 0) {
    // The parser's error text is read before clearing and raised as an ExQueryError.
    const std::string message = parser_->ErrorText();
    ClearStatement();
    throw ExQueryError(message);
  }
}

void TSqlAnalizer::ClearStatement() {
  // Resets every part to an empty SELECT. HavingColumn -1 means no HAVING; the result set object
  // is kept but emptied.
  StatementKind = skSelect;
  ColumnList.Clear();
  TransformColumnList.Clear();
  TableList.Clear();
  GroupByList.Clear();
  OrderByList.Clear();
  UpdateList.Clear();
  WhereOptimizeList.Clear();
  CreateTableList.Clear();
  AlterTableList.Clear();
  InsertList.Clear();
  JoinList.Clear();
  WhereText.clear();
  EqualLeftList.Clear();
  EqualRightList.Clear();
  SubAnalizers.clear();
  SubqueryKinds.clear();
  UnionAnalizer.reset();
  StarList.clear();
  TopCount = 0;
  IsDistinct = false;
  IntoTable.clear();
  HavingColumn = -1;
  UserRange.ClearResolvers();
  UserRange.FieldNames.Clear();
  UserRange.StartValues.Clear();
  UserRange.EndValues.Clear();
  UserRange.IndexName.clear();
  PivotText.clear();
  PivotValues.Clear();
  PivotFromSubquery = false;
  IndexDefinition = TIndexDefinition{};
  WhereOnMainTable = false;
  CrossJoin = false;
  CrossJoinText.clear();
  FilterText.clear();
  if (result_set_) result_set_->ClearAll();
  GroupedResultSet.reset();
  ResultSetReferences = false;
  GroupRowCount = 0;
  PivotHeadingCount = 0;
  PivotKeyCount = 0;
}

}  // namespace zl::sql
