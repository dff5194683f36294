// The statement analyzer: holding a statement, parsing one, clearing it.
#include "sql/sql_analyzer.h"

#include <sstream>

#include "sql/sql_grammar.h"
#include "sql/sql_helpers.h"
#include "sql/sql_lexer.h"
#include "sql/sql_query.h"

namespace zl::sql {

// Without a query, date_format_ keeps its default; with one, the format is taken from the query
// here, once.
TSqlAnalyzer::TSqlAnalyzer(TSqlAnalyzer* parent, TCustomSqlQuery* query)
    : query_(query), parent_(parent) {
  if (query != nullptr) date_format_ = query->DateFormat();
}

TSqlAnalyzer::~TSqlAnalyzer() {
  // The statement goes first: its sub-analyzers and the result set's
  // bookmarks, while everything they may reach is still there.
  ClearStatement();
  // ClearStatement only empties the result set, so the result set itself is released here, after
  // the statement.
  result_set_.reset();
  parser_.reset();
}

// The sub-analyzer's statement is cleared first, which frees its own sub-analyzers in turn; the
// unique_ptr parameter then destroys it on return.
void TSqlAnalyzer::FreeSubAnalyzer(std::unique_ptr<TSqlAnalyzer> analyzer) {
  if (analyzer) analyzer->ClearStatement();
}

// Follows parent links to the top analyzer. Parameters and referenced names live only there,
// shared by every nested analyzer.
TSqlAnalyzer* TSqlAnalyzer::Root() {
  TSqlAnalyzer* a = this;
  while (a->parent_ != nullptr) a = a->parent_;
  return a;
}

const TSqlAnalyzer* TSqlAnalyzer::Root() const {
  const TSqlAnalyzer* a = this;
  while (a->parent_ != nullptr) a = a->parent_;
  return a;
}

data::TParams* TSqlAnalyzer::Params() const { return Root()->params_; }

// Every analyzer in the tree adds to one list: the root's external list when one is set, else the
// root's own.
data::TStringList& TSqlAnalyzer::ReferencedNames() {
  TSqlAnalyzer* root = Root();
  return root->referenced_names_ != nullptr ? *root->referenced_names_
                                            : root->own_referenced_names_;
}

void TSqlAnalyzer::Parse(const std::string& sql) {
  // The previous statement and error are dropped first, so any failure below leaves an empty
  // statement rather than a mix of two.
  ClearStatement();
  syntax_error_ = TSyntaxError{};
  // The lexer echoes nothing (every character starts a token) and its
  // limits raise their message: it needs no output streams.
  std::istringstream input(sql);
  TSqlLexer lexer(input);
  lexer.SetDateFormat(date_format_);
  // The parser is made once and kept across Parse calls. Each call points it at the new lexer,
  // which lives only for this call.
  if (!parser_) {
    parser_ = std::make_unique<TSqlParser>(this, &lexer);
  } else {
    parser_->SetLexer(&lexer);
  }
  int result = 1;
  try {
    result = parser_->yyparse();
  } catch (...) {
    // An exception from an action or the lexer clears the partial statement and is passed on
    // unchanged.
    ClearStatement();
    throw;
  }
  if (result != 0) {
    // The message is read before ClearStatement. The position is the lexer's at the point where
    // parsing stopped.
    const std::string message = parser_->ErrorText();
    syntax_error_ = {true, parser_->ErrorMessage(), lexer.Line(), lexer.Column(),
                     lexer.TokenText()};
    ClearStatement();
    throw ExQueryError(message);
  }
}

void TSqlAnalyzer::ClearStatement() {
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
  // Freed from the back; each one is cleared, recursively, before it is destroyed.
  while (!SubAnalyzers.empty()) {
    FreeSubAnalyzer(std::move(SubAnalyzers.back()));
    SubAnalyzers.pop_back();
  }
  SubqueryKinds.clear();
  SubqueryNegations.clear();
  FreeSubAnalyzer(std::move(UnionAnalyzer));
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
  where_resolver_.reset();
  cross_join_resolver_.reset();
  row_columns_.clear();
  selected_rows_.clear();
  ResultSetReferences = false;
  GroupRowCount = 0;
  PivotHeadingCount = 0;
  PivotKeyCount = 0;
}

}  // namespace zl::sql
