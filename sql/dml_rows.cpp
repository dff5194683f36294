// The row actions of INSERT, UPDATE and DELETE: every change goes through
// the target dataset's Insert / Edit ... Post and Delete. A row that fails
// is cancelled, so that the dataset is back in browse state with the row as
// it was, and the error goes on; the rows written before it stay written
// and counted. A row counts once the dataset wrote it: an UPDATE or DELETE
// row that another user deleted meanwhile (ERecordGone) is skipped.
#include <algorithm>
#include <string>
#include <vector>

#include "parse/parser_runtime.h"
#include "platform/data/exceptions.h"
#include "platform/data/strings.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_helpers.h"
#include "sql/sql_query.h"
#include "value_conversions.h"

namespace zl::sql {

namespace {

// Assigns an expression's value to a field by the field's type class; a
// NULL value leaves the field as it is.
void AssignByTypeClass(data::TField& field, TExpression& value) {
  if (value.IsNull()) return;
  switch (FieldTypeToExprType(field.DataType())) {
    case ttFloat:
      field.SetAsFloat(value.AsFloat());
      break;
    case ttInteger:
      field.SetAsInteger(value.AsInteger());
      break;
    case ttBoolean:
      field.SetAsBoolean(value.AsBoolean());
      break;
    default:
      field.SetAsString(value.AsString());
      break;
  }
}

// A result column's BLOB source field on the row of its record: the column
// holds that row's bookmark. Null when the column reads no BLOB field or
// holds no row.
data::TField* BlobSourceOnItsRow(TResultField& column) {
  data::TField* source = column.SourceField();
  if (source == nullptr || !IsBlobClassField(source->DataType()) || column.GetIsNull())
    return nullptr;
  source->DataSet()->GotoBookmark(data::BookmarkFromInt32(column.GetAsInteger()));
  return source->IsNull() ? nullptr : source;
}

}  // namespace

void TSqlAnalyzer::CountRow() {
  TCustomSqlQuery* query = Query();
  if (query != nullptr) query->SetRowsAffected(query->RowsAffected() + 1);
}

void TSqlAnalyzer::PrepareValueResolvers(data::TDataSet* default_dataset) {
  // Also with WHERE subqueries: the SET values do not come from them.
  for (int i = 0; i < UpdateList.Count(); ++i) {
    TUpdateItem& item = UpdateList[i];
    item.Resolver.reset();
    if (item.ColExpr.empty()) continue;
    item.Resolver.reset(new TExprParser(this, default_dataset));
    item.Resolver->ParseExpression(item.ColExpr);
  }
  for (int i = 0; i < InsertList.Count(); ++i) {
    TInsertItem& target = InsertList[i];
    target.ResolverList.clear();
    for (int k = 0; k < target.ExprList.Count(); ++k) {
      const std::string& text = target.ExprList[k];
      if (data::AnsiSameText(text, "NULL")) {
        target.ResolverList.emplace_back();
        continue;
      }
      target.ResolverList.emplace_back(new TExprParser(this, target.DataSet));
      target.ResolverList.back()->ParseExpression(text);
    }
  }
}

void TSqlAnalyzer::ExecuteInsert() {
  for (int i = 0; i < InsertList.Count(); ++i) {
    TInsertItem& target = InsertList[i];
    data::TDataSet& dataset = *target.DataSet;
    const data::TStringList& names = target.FieldNames;

    if (SubAnalyzers.empty()) {
      // VALUES: the fields named, or the dataset's fields in order.
      internal::WriteRow(dataset, true, [&] {
        const int count =
            names.Count() > 0
                ? names.Count()
                : std::min(dataset.FieldCount(), static_cast<int>(target.ResolverList.size()));
        for (int k = 0; k < count && k < static_cast<int>(target.ResolverList.size()); ++k) {
          TExprParser* resolver = target.ResolverList[static_cast<std::size_t>(k)].get();
          if (resolver == nullptr || resolver->Expression() == nullptr) continue;
          data::TField& field =
              names.Count() > 0 ? dataset.FieldByName(names[k]) : dataset.Fields()[k];
          TExpression& value = *resolver->Expression();
          if (IsBlobClassField(field.DataType())) {
            if (!value.IsNull()) field.SetAsString(parse::HexToString(value.AsString()));
          } else {
            AssignByTypeClass(field, value);
          }
        }
      });
      CountRow();
      continue;
    }

    // SELECT: every row of every sub-analyzer's result.
    for (const auto& sub : SubAnalyzers) {
      TResultSet* rows = sub->GetResultSet();
      if (rows == nullptr) continue;
      for (std::int32_t recno = 1; recno <= rows->GetRecordCount(); ++recno) {
        rows->SetRecNo(recno);
        internal::WriteRow(dataset, true, [&] {
          const int count = names.Count() > 0
                                ? names.Count()
                                : std::min(dataset.FieldCount(), rows->Fields().Count());
          for (int k = 0; k < count; ++k) {
            data::TField& field =
                names.Count() > 0 ? dataset.FieldByName(names[k]) : dataset.Fields()[k];
            TResultField& column =
                names.Count() > 0 ? rows->FieldByName(names[k]) : rows->Fields().Items(k);
            if (!IsBlobClassField(field.DataType())) {
              column.AssignTo(field);
              continue;
            }
            if (names.Count() > 0 && k < target.ExprList.Count() &&
                data::AnsiSameText(target.ExprList[k], "NULL"))
              continue;
            if (data::TField* source = BlobSourceOnItsRow(column)) field.Assign(*source);
          }
        });
        CountRow();
      }
    }
  }
}

void TSqlAnalyzer::UpdateCurrentRow() {
  data::TDataSet& dataset = *MainDataSet();
  internal::WriteRow(dataset, false, [&] {
    for (int i = 0; i < UpdateList.Count(); ++i) {
      TUpdateItem& item = UpdateList[i];
      if (item.ColExpr.empty()) {
        item.Field->Clear();
        continue;
      }
      if (TExpression* value = item.Resolver ? item.Resolver->Expression() : nullptr)
        AssignByTypeClass(*item.Field, *value);
    }
  });
  CountRow();
}

void TSqlAnalyzer::ChangeSelectedRows() {
  data::TDataSet& dataset = *MainDataSet();
  // The scan only chose the rows: changing them while it walked could move
  // them ahead of it (an UPDATE of the active order's key) or leave it on a
  // deleted row. Each goes once, in the scan's order.
  std::vector<data::TBookmark> rows = std::move(selected_rows_);
  selected_rows_.clear();
  for (const data::TBookmark& row : rows) {
    dataset.GotoBookmark(row);
    // A row counts only once its change reached the table: one that another
    // user deleted after the scan chose it is neither written nor counted.
    try {
      if (StatementKind == skUpdate) {
        UpdateCurrentRow();
      } else {
        dataset.Delete();
        CountRow();
      }
    } catch (const data::ERecordGone&) {
      continue;
    }
  }
}

}  // namespace zl::sql
