// Statement dispatch: what opening a query and ExecSQL do with a parsed
// statement by its kind, the run with the query's before and after events
// and the registered datasets' positions kept, and the copy of SELECT ...
// INTO rows into their target.
#include <memory>
#include <string>
#include <vector>

#include "platform/data/exceptions.h"
#include "platform/data/format_settings.h"
#include "platform/data/strings.h"
#include "platform/os/hooks.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_query.h"
#include "value_conversions.h"

namespace zl::sql {

namespace {

// The field a result column reads as it is: its source field, else the
// field of any FROM table that its expression is a plain reference to.
data::TField* ColumnField(TResultField& column, const TColumnItem* item) {
  if (column.SourceField() != nullptr) return column.SourceField();
  TExprParser* resolver = item != nullptr ? item->Resolver() : nullptr;
  if (resolver == nullptr || resolver->IsComplex()) return nullptr;
  auto* field = dynamic_cast<TFieldExpr*>(resolver->Expression());
  return field != nullptr ? field->Field() : nullptr;
}

// The position of one registered dataset kept around a run.
struct KeptPosition {
  data::TDataSet* dataset = nullptr;
  data::TBookmark bookmark;
};

}  // namespace

void TSqlAnalyzer::OpenStatement() {
  if (StatementKind != skSelect && StatementKind != skUnion)
    throw ExQueryError(
        "You must use UPDATE, DELETE, INSERT or CREATE TABLE only with ExecSQL method !");
  RunStatement();
}

void TSqlAnalyzer::ExecStatement() {
  TCustomSqlQuery& query = *Query();
  switch (StatementKind) {
    case skSelect:
    case skUnion:
      throw ExQueryError("You must use SELECT only with Open method or Active property!");
    case skCreateTable:
      if (query.OnCreateTable)
        for (int i = 0; i < CreateTableList.Count(); ++i)
          query.OnCreateTable(query, CreateTableList[i]);
      return;
    case skAlterTable:
      if (query.OnAlterTable)
        for (int i = 0; i < AlterTableList.Count(); ++i)
          query.OnAlterTable(query, AlterTableList[i]);
      return;
    case skCreateIndex:
      if (query.OnCreateIndex)
        query.OnCreateIndex(query, IndexDefinition.Unique, IndexDefinition.Descending,
                            IndexDefinition.TableName, IndexDefinition.IndexName,
                            IndexDefinition.ColumnExprList);
      return;
    case skDropTable:
      if (query.OnDropTable) query.OnDropTable(query, IndexDefinition.TableName);
      return;
    case skDropIndex:
      if (query.OnDropIndex)
        query.OnDropIndex(query, IndexDefinition.TableName, IndexDefinition.IndexName);
      return;
    case skPack:
      query.PackHook(TableList);
      return;
    case skZap:
      query.ZapHook(TableList);
      return;
    case skReindex:
      query.ReindexHook(TableList);
      return;
    default:
      break;
  }
  // UPDATE, DELETE, INSERT: numbers in the texts are written with '.'.
  data::FormatSettingsGuard separators('.', ',');
  query.SetRowsAffected(0);
  RunStatement();
}

namespace {

// One run of a statement with what surrounds every run: OnBeforeQuery,
// each open registered dataset's row kept and its controls disabled (when
// the query's AutoDisableControls says so), `run`; then, however it ends,
// the rows and controls back and OnAfterQuery.
template <typename Run>
void RunAroundStatement(TCustomSqlQuery& query, Run&& run) {
  if (query.OnBeforeQuery) query.OnBeforeQuery(query);
  // Each open registered dataset keeps its row, its controls disabled.
  std::vector<KeptPosition> positions;
  if (query.AutoDisableControls()) {
    const TQueryDataSets& registry = query.DataSets();
    for (int i = 0; i < registry.Count(); ++i) {
      data::TDataSet* dataset = registry.Items(i).DataSet();
      if (dataset == nullptr || !dataset->Active()) continue;
      positions.push_back({dataset, dataset->GetBookmark()});
      dataset->DisableControls();
    }
  }
  // Also when the run fails: a dataset left with its controls disabled
  // would never show a change again.
  const auto restore = [&] {
    if (positions.empty()) return;
    data::ResetFormatSettings();
    for (const KeptPosition& kept : positions) {
      data::TDataSet& dataset = *kept.dataset;
      if (dataset.Active() && !kept.bookmark.empty() && !dataset.IsEmpty() &&
          dataset.BookmarkValid(kept.bookmark)) {
        try {
          dataset.GotoBookmark(kept.bookmark);
        } catch (const data::Exception&) {
          // The row could not be reached: the dataset stays where it is.
        }
      }
      dataset.EnableControls();
    }
    positions.clear();
  };
  try {
    run();
  } catch (...) {
    try {
      restore();
    } catch (...) {
      // The run's error is the one to report.
    }
    if (query.OnAfterQuery) query.OnAfterQuery(query);
    throw;
  }
  restore();
  if (query.OnAfterQuery) query.OnAfterQuery(query);
}

}  // namespace

void TSqlAnalyzer::RunStatement() {
  RunAroundStatement(*Query(), [this] {
    ExecuteStatement();
    CopyIntoTable();
  });
}

void TSqlAnalyzer::PrepareInsert() {
  if (StatementKind != skInsert || InsertList.Count() == 0 || !SubAnalyzers.empty())
    throw ExQueryError("Only INSERT ... VALUES can be prepared");
  CheckAndRewrite();
  PrepareValueResolvers(InsertList[0].DataSet);
}

void TSqlAnalyzer::ExecPreparedInsert() {
  TCustomSqlQuery& query = *Query();
  RunAroundStatement(query, [&] {
    // A target closed since the check is opened again, as the check opens
    // the tables it binds.
    for (int i = 0; i < InsertList.Count(); ++i) {
      data::TDataSet& target = *InsertList[i].DataSet;
      if (!target.Active()) target.Open();
      if (!target.Active())
        throw ExQueryError("DataSet " + InsertList[i].TableName + " is not opened !");
    }
    os::HostHooks& host = os::Host();
    const int saved_cursor = host.ScreenCursor();
    if (query.ShowWaitCursor()) host.SetScreenCursor(os::crSQLWait);
    // However the run ends: progress ends, the cursor comes back.
    const auto end_run = [&] {
      if (query.OnProgress) query.OnProgress(query, psXEnd, 0, 0, 0);
      if (query.ShowWaitCursor()) host.SetScreenCursor(saved_cursor);
    };
    try {
      ExecuteInsert();
    } catch (...) {
      end_run();
      throw;
    }
    end_run();
  });
}

void TSqlAnalyzer::CopyIntoTable() {
  if (IntoTable.empty()) return;
  TCustomSqlQuery& query = *Query();
  const int item = query.DataSets().IndexOf(IntoTable);
  data::TDataSet* target = item >= 0 ? query.DataSets().Items(item).DataSet() : nullptr;
  if (target == nullptr) throw ExQueryError("The INTO table defined does not exists");
  TResultSet* rows = result_set_.get();
  if (rows == nullptr) return;

  // Each column that reads one field, with the target's field of that name.
  struct Copy {
    TResultField* column;
    data::TField* source;
    data::TField* field;
  };
  std::vector<Copy> copies;
  for (int c = 0; c < rows->Fields().Count(); ++c) {
    TResultField& column = rows->Fields().Items(c);
    const TColumnItem* item_of_column = c < ColumnList.Count() ? &ColumnList[c] : nullptr;
    data::TField* source = ColumnField(column, item_of_column);
    if (source == nullptr) continue;
    if (data::TField* field = target->FindField(source->FieldName()))
      copies.push_back({&column, source, field});
  }
  if (copies.empty()) return;

  for (std::int32_t recno = 1; recno <= rows->GetRecordCount(); ++recno) {
    rows->SetRecNo(recno);
    internal::WriteRow(*target, true, [&] {
      for (const Copy& copy : copies) {
        if (copy.column->SourceField() != nullptr && data::IsBlobType(copy.source->DataType())) {
          // A BLOB column holds its own row's bookmark.
          if (copy.column->GetIsNull()) continue;
          copy.source->DataSet()->GotoBookmark(
              data::BookmarkFromInt32(copy.column->GetAsInteger()));
          copy.field->Assign(*copy.source);
          continue;
        }
        copy.column->AssignTo(*copy.field);
      }
    });
  }
}

// --- The query's ExecSQL -------------------------------------------------------------

std::unique_ptr<TSqlAnalyzer> TCustomSqlQuery::ParseStatement(const std::string& text) {
  auto analyzer = std::make_unique<TSqlAnalyzer>(nullptr, this);
  analyzer->SetParams(&Params());
  analyzer->SetReferencedNames(&ReferencedNames());
  try {
    analyzer->Parse(text);
  } catch (const ExQueryError&) {
    const TSqlAnalyzer::TSyntaxError& error = analyzer->SyntaxError();
    if (!error.Failed || !OnSyntaxError) throw;
    OnSyntaxError(*this, error.Message, error.Token, error.Line, error.Column,
                  static_cast<int>(error.Token.size()));
    data::Abort();
  }
  return analyzer;
}

void TCustomSqlQuery::NotePreparedFor(const std::string& text) {
  prepared_for_ = TPreparedFor{};
  prepared_for_.text = text;
  const data::TParams& params = Params();
  for (int i = 0; i < params.Count(); ++i) prepared_for_.params.push_back(&params[i]);
  for (int i = 0; i < prepared_->InsertList.Count(); ++i) {
    const data::TDataSet* target = prepared_->InsertList[i].DataSet;
    // The alias the target is registered under.
    for (int k = 0; k < datasets_.Count(); ++k) {
      if (datasets_.Items(k).DataSet() == target) {
        prepared_for_.targets.emplace_back(datasets_.Items(k).Alias(), target);
        break;
      }
    }
  }
}

bool TCustomSqlQuery::PreparedStillFits() {
  const data::TParams& params = Params();
  if (static_cast<std::size_t>(params.Count()) != prepared_for_.params.size()) return false;
  for (int i = 0; i < params.Count(); ++i)
    if (&params[i] != prepared_for_.params[static_cast<std::size_t>(i)]) return false;
  for (const auto& [alias, dataset] : prepared_for_.targets)
    if (FindDataSet(alias) != dataset) return false;
  return prepared_for_.targets.size() == static_cast<std::size_t>(prepared_->InsertList.Count());
}

void TCustomSqlQuery::Prepare() {
  FreeDerivedDataSets();
  const std::string text = StatementText();
  Close();
  SetResultSet(nullptr);
  data::FormatSettingsGuard separators('.', ',');
  std::unique_ptr<TSqlAnalyzer> analyzer = ParseStatement(text);
  try {
    analyzer->PrepareInsert();
  } catch (...) {
    analyzer.reset();
    FreeDerivedDataSets();
    throw;
  }
  prepared_ = std::move(analyzer);
  NotePreparedFor(text);
}

void TCustomSqlQuery::FreeDerivedDataSets() {
  prepared_.reset();
  prepared_for_ = TPreparedFor{};
  datasets_.FreeAutoCreated();
}

void TCustomSqlQuery::ExecPrepared() {
  Close();
  SetResultSet(nullptr);
  SetRowsAffected(0);
  // Numbers written with '.' while the run converts values, as for a text
  // run.
  data::FormatSettingsGuard separators('.', ',');
  prepared_->ExecPreparedInsert();
}

void TCustomSqlQuery::ExecSQL() {
  if (prepared_ && StatementText() == prepared_for_.text) {
    // The prepared values read the parameters that the list held, and the
    // row goes to the datasets registered, when the statement was
    // prepared: another list or dataset needs a preparation of its own.
    if (!PreparedStillFits()) Prepare();
    ExecPrepared();
    return;
  }
  FreeDerivedDataSets();
  const std::string text = StatementText();
  Close();
  SetResultSet(nullptr);
  SetRowsAffected(0);
  // Numbers and dates in the text, and the parameters put into it, are
  // read with '.' from the parse to the end of the run.
  data::FormatSettingsGuard separators('.', ',');
  std::unique_ptr<TSqlAnalyzer> analyzer = ParseStatement(text);
  analyzer->ExecStatement();
}

}  // namespace zl::sql
