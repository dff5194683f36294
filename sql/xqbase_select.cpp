// Running a statement: the subqueries, the check, the columns and the
// result set, the scan of the main dataset (joins, cross joins, WHERE and
// WHERE subqueries), then grouping, ORDER BY, DISTINCT, TOP, the hidden
// columns and the cross-tab, and the UNION part last. The query's events
// fire on the way: filters, ranges and index requests offered to the
// source datasets, progress, and the user's chance to cancel.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/conversions.h"
#include "platform/os/codepage.h"
#include "platform/os/hooks.h"
#include "sql/xqbase.h"
#include "sql/xqlex_tokens.h"
#include "sql/xquery.h"
#include "xqbase_text.h"

namespace zl::sql {

namespace {

constexpr char kNotBoolean[] = "Expresion is not of boolean type !";

// Parses a condition into a resolver; it must be Boolean.
void ParseCondition(TExprParser& resolver, const std::string& text) {
  resolver.ParseExpression(text);
  TExpression* condition = resolver.Expression();
  if (condition == nullptr || condition->ExprType() != ttBoolean) throw ExQueryError(kNotBoolean);
}

// The value of a result column's current record as a literal of the
// expression language: texts between `quote`s (a quote inside doubled),
// numbers as the lexer reads them back, True or False; a null value is the
// empty text, which reads as NULL.
std::string ValueLiteral(TxqField& field, char quote) {
  if (field.GetIsNull()) return std::string(2, quote);
  switch (field.DataType()) {
    case ttFloat:
      return internal::NumberLiteral(PlainNumber(field.GetAsFloat()), true);
    case ttInteger:
      return internal::NumberLiteral(std::to_string(field.GetAsInteger()), false);
    case ttBoolean:
      return field.GetAsBoolean() ? "True" : "False";
    case ttString:
      break;
  }
  return QuotedText(field.GetAsString(), quote);
}

// The text with every "{<prefix> n}" placeholder of number `n` replaced.
std::string PutInPlaceholder(const std::string& text, const char* prefix, int n,
                             const std::string& value) {
  std::string placeholder = std::string(prefix) + " " + std::to_string(n) + "}";
  placeholder.insert(placeholder.begin(), '{');
  return internal::ReplaceOutsideQuotes(text, placeholder, value);
}

// The value a column subquery stands for while its column is first parsed:
// a value of the type of its first result column; a text as wide as that
// column, so that the result column is wide enough for its values.
std::string SubqueryStandIn(TSqlAnalizer& sub) {
  TResultSet* set = sub.GetResultSet();
  if (set == nullptr || set->Fields().Count() == 0) return "\" \"";
  TxqField& first = set->Fields().Items(0);
  switch (first.DataType()) {
    case ttFloat:
      return "1.0";
    case ttInteger:
      return "1";
    case ttBoolean:
      return "True";
    case ttString:
      break;
  }
  std::string blanks(static_cast<std::size_t>(std::max<int>(first.DataSize(), 1)) + 2, ' ');
  blanks.front() = blanks.back() = '"';
  return blanks;
}

// What an aggregate stands for while its column is first parsed: its
// argument (in parentheses, so that "SUM(a + b) * 2" stays a product of the
// sum), or for COUNT, AVG and STDEV a value of their own type.
std::string AggregateStandIn(const TAggregateItem& item) {
  switch (item.Kind) {
    case akCOUNT:
      return "(1)";
    case akAVG:
    case akSTDEV:
      return "(1.0)";
    default:
      return "(" + item.ArgumentText + ")";
  }
}

// The text without a leading "table." naming a FROM table.
std::string WithoutQualifier(const TSqlAnalizer& a, const std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return text;
  return a.FindDataSetByName(text.substr(0, dot)) != nullptr ? text.substr(dot + 1) : text;
}

// A join sink that hands on only the combinations that a test accepts.
class FilteringSink : public TJoinRowSink {
 public:
  FilteringSink(TJoinRowSink& sink, std::function<bool()> accept)
      : sink_(sink), accept_(std::move(accept)) {}
  void AddResultRow(data::TDataSet* dataset) override {
    if (accept_()) sink_.AddResultRow(dataset);
  }

 private:
  TJoinRowSink& sink_;
  std::function<bool()> accept_;
};

}  // namespace

// --- Result set ------------------------------------------------------------------

TResultSet& TSqlAnalizer::CreateResultSet() {
  result_set_.reset();
  const TCustomxQuery* query = Query();
  if (query == nullptr)
    result_set_ = std::make_unique<TMemResultSet>();
  else if (query->ResultSetInMemory())
    result_set_ = std::make_unique<TMemResultSet>(
        query->ResultSetMemoryLimit(), static_cast<std::uint64_t>(query->MappedFileSize()));
  else
    result_set_ =
        std::make_unique<TFileResultSet>(static_cast<std::uint64_t>(query->MappedFileSize()));
  return *result_set_;
}

std::uint8_t TSqlAnalizer::WhereSubqueryQuantifier(std::size_t index) const {
  if (index >= SubqueryKinds.size()) return sqkAny;
  const bool negated = index < SubqueryNegations.size() && SubqueryNegations[index] != 0;
  if (!negated) return SubqueryKinds[index];
  return SubqueryKinds[index] == sqkAny ? std::uint8_t{sqkAll} : std::uint8_t{sqkAny};
}

bool TSqlAnalizer::ScanOrderFree() const {
  if (StatementKind != skSelect || GroupByList.Count() > 0 || HavingColumn >= 0 ||
      !PivotText.empty() || UnionAnalizer || !IntoTable.empty() || JoinList.Count() > 0 ||
      CrossJoin || TableList.Count() != 1)
    return false;
  bool any = false;
  int arguments = 0;
  for (int c = 0; c < ColumnList.Count(); ++c) {
    const TColumnItem& column = ColumnList[c];
    if (column.Temporary) {
      ++arguments;  // an aggregate's argument, checked with it below
      continue;
    }
    if (column.Aggregates.Count() != 1 || !column.OwnedObjects.empty() ||
        column.ColumnExpr != "{Aggregate 0}")
      return false;
    const TAggregateItem& item = column.Aggregates.GetItem(0);
    if (item.Kind == akMIN || item.Kind == akMAX) {
      if (item.SourceColumn < 0 || item.SourceColumn >= ColumnList.Count()) return false;
      TExprParser* argument = ColumnList[item.SourceColumn].Resolver();
      TExpression* value = argument != nullptr ? argument->Expression() : nullptr;
      if (value == nullptr || value->ExprType() != ttInteger) return false;
    } else if (item.Kind != akCOUNT) {
      return false;
    }
    any = true;
  }
  // Every hidden column is the argument of one of those aggregates.
  int shown = 0;
  for (int c = 0; c < ColumnList.Count(); ++c) shown += ColumnList[c].Temporary ? 0 : 1;
  return any && arguments == shown;
}

int TSqlAnalizer::WhereSubqueryCount() const {
  const int count = static_cast<int>(SubAnalizers.size());
  return PivotFromSubquery && count > 0 ? count - 1 : count;
}

// --- Columns -----------------------------------------------------------------------

// Gives every column a resolver on the default dataset and parses its text:
// column subqueries run first and stand in by a value of their type, each
// aggregate by its argument, for which it gets an argument column.
void TSqlAnalizer::PrepareColumns(data::TDataSet* default_dataset) {
  const int count = ColumnList.Count();
  for (int c = 0; c < count; ++c) {
    TColumnItem& column = ColumnList[c];
    column.SetResolver(std::make_unique<TExprParser>(this, default_dataset).release());
    std::string text = column.ColumnExpr;
    for (std::size_t j = 0; j < column.OwnedObjects.size(); ++j) {
      auto* sub = dynamic_cast<TSqlAnalizer*>(column.OwnedObjects[j].get());
      if (sub == nullptr) continue;
      sub->ExecuteStatement();
      text = PutInPlaceholder(text, "Subquery", static_cast<int>(j), SubqueryStandIn(*sub));
    }
    for (int k = 0; k < column.Aggregates.Count(); ++k)
      text = PutInPlaceholder(text, "Aggregate", k, AggregateStandIn(column.Aggregates[k]));
    // A HAVING's reference to a SELECT column stands for that column's
    // expression.
    text = internal::ReplaceColumnPlaceholders(text, [this](int n) {
      return n < ColumnList.Count() ? "(" + ColumnList[n].ColumnExpr + ")"
                                    : internal::ColumnPlaceholder(n);
    });
    column.Resolver()->ParseExpression(text);

    for (int k = 0; k < column.Aggregates.Count(); ++k) {
      TAggregateItem& item = column.Aggregates.GetItem(k);
      TColumnItem& argument = ColumnList.Add();
      argument.ColumnExpr = item.ArgumentText;
      argument.Caption = item.ArgumentText;
      argument.Temporary = PivotText.empty();
      argument.SetResolver(std::make_unique<TExprParser>(this, default_dataset).release());
      argument.Resolver()->ParseExpression(item.ArgumentText);
      item.SourceColumn = ColumnList.Count() - 1;
    }
  }
}

// One result column per column: typed by its expression (a text column as
// wide as its widest value), with its source field when it reads one field
// of the first FROM table as it is.
void TSqlAnalizer::AddResultColumns(data::TDataSet* default_dataset) {
  const TCustomxQuery* query = Query();
  data::TDataSet* first = MainDataSet();
  row_columns_.clear();
  for (int c = 0; c < ColumnList.Count(); ++c) {
    TColumnItem& column = ColumnList[c];
    TExprParser* resolver = column.Resolver();
    TExpression* expression = resolver != nullptr ? resolver->Expression() : nullptr;
    TExprType type = expression != nullptr ? expression->ExprType() : ttString;
    std::int32_t size = 0;
    if (type == ttString) size = (expression != nullptr ? expression->MaxStringLength() : 0) + 1;

    data::TField* source = nullptr;
    auto* field_expr = dynamic_cast<TFieldExpr*>(expression);
    if (field_expr != nullptr && !resolver->IsComplex() && column.CastType == 0 &&
        column.OwnedObjects.empty() && column.Aggregates.Count() == 0 &&
        field_expr->Field() != nullptr && field_expr->Field()->DataSet() == first &&
        !(type == ttBoolean && field_expr->Field()->DataType() != data::TFieldType::ftBoolean))
      source = field_expr->Field();

    RowColumn row;
    row.column = &column;
    if (column.Aggregates.Count() > 0)
      row.kind = RowColumn::kAggregate;
    else if (!column.OwnedObjects.empty())
      row.kind = RowColumn::kSubqueries;
    if (source != nullptr && data::IsBlobType(source->DataType())) {
      // The column holds the bookmark of its own table's row, by which the
      // query reads the BLOB.
      row.kind = RowColumn::kBlob;
      type = ttInteger;
      size = 0;
    }
    row.field =
        &result_set_->AddField(column.Caption, column.ColumnExpr,
                               query != nullptr && query->UseDisplayLabel() && !column.CaptionGiven,
                               static_cast<std::uint16_t>(column.CastLen()), column.CastType,
                               first != default_dataset, source, size, type);
    if (row.kind == RowColumn::kValue && source != nullptr &&
        FieldCopyForm(*source, *row.field, row.form)) {
      row.kind = RowColumn::kFieldCopy;
      row.source = source;
    }
    row_columns_.push_back(row);
  }
}

bool TSqlAnalizer::FieldCopyForm(const data::TField& source, const TxqField& column,
                                 RowColumn::CopyForm& form) {
  using data::TFieldType;
  const TExprType type = column.DataType();
  switch (source.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      form = source.DataType() == TFieldType::ftString ? RowColumn::kText : RowColumn::kFixedText;
      return type == ttString && column.DataSize() >= 1 && source.DataSize() == column.DataSize() &&
             source.Size() + 1 == column.DataSize();
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      form = RowColumn::kInt32;
      return type == ttInteger && source.DataSize() == 4 && column.DataSize() == 4;
    case TFieldType::ftSmallint:
      form = RowColumn::kInt16;
      return type == ttInteger && source.DataSize() == 2 && column.DataSize() == 4;
    case TFieldType::ftWord:
      form = RowColumn::kUInt16;
      return type == ttInteger && source.DataSize() == 2 && column.DataSize() == 4;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      form = RowColumn::kDouble;
      return type == ttFloat && source.DataSize() == 8 && column.DataSize() == 8;
    case TFieldType::ftBoolean:
      form = RowColumn::kBoolean;
      return type == ttBoolean && source.DataSize() == 2 && column.DataSize() == 2;
    default:
      return false;
  }
}

void TSqlAnalizer::CopyFieldValue(const RowColumn& row, std::uint8_t* record) {
  data::TField& source = *row.source;
  // A field of a dataset on the null side of an outer join reads as NULL.
  if (IsNullRowDataSet(source.DataSet())) return;
  std::uint8_t* value = row.field->ValueIn(record);
  const std::size_t size = row.field->DataSize();
  bool present = false;
  switch (row.form) {
    case RowColumn::kText:
    case RowColumn::kFixedText: {
      // The field's data is its text zero-terminated in as many bytes as
      // the column's value area; the column keeps it zero-padded, as a
      // stored text is. A fixed-length text reads without trailing blanks.
      auto* text = reinterpret_cast<char*>(value);
      present = source.GetData(text);
      std::size_t length = present ? strnlen(text, size - 1) : 0;
      if (row.form == RowColumn::kFixedText)
        while (length > 0 && text[length - 1] == ' ') --length;
      std::memset(text + length, 0, size - length);
      break;
    }
    case RowColumn::kInt32:
    case RowColumn::kDouble:
      present = source.GetData(value);
      if (!present) std::memset(value, 0, size);
      break;
    case RowColumn::kInt16: {
      std::int16_t small = 0;
      present = source.GetData(&small);
      const std::int32_t number = present ? small : 0;
      std::memcpy(value, &number, sizeof number);
      break;
    }
    case RowColumn::kUInt16: {
      std::uint16_t small = 0;
      present = source.GetData(&small);
      const std::int32_t number = present ? small : 0;
      std::memcpy(value, &number, sizeof number);
      break;
    }
    case RowColumn::kBoolean: {
      std::uint16_t word = 0;
      present = source.GetData(&word);
      const std::uint16_t stored = present && word != 0 ? 1 : 0;
      std::memcpy(value, &stored, sizeof stored);
      break;
    }
  }
  if (present) row.field->MarkPresentIn(record);
}

void TSqlAnalizer::RefuseRepeatedTables() const {
  for (int i = 1; i < TableList.Count(); ++i)
    for (int k = 0; k < i; ++k)
      if (TableList[i].DataSet != nullptr && TableList[i].DataSet == TableList[k].DataSet)
        throw ExQueryError("Table " + TableList[i].TableName + " appears twice in FROM");
}

// --- Rows --------------------------------------------------------------------------

void TSqlAnalizer::AddResultRow(data::TDataSet* dataset) {
  if (running_aggregates_ && AddRunningRow()) return;
  TResultSet& set = *result_set_;
  set.Insert();
  if (dataset != nullptr) set.SetSourceBookmark(dataset->GetBookmark());
  bool copied = false;
  for (const RowColumn& row : row_columns_) {
    switch (row.kind) {
      case RowColumn::kAggregate:
        break;
      case RowColumn::kFieldCopy:
        CopyFieldValue(row, set.CurrentRecordBytes());
        copied = true;
        break;
      case RowColumn::kValue:
        if (TExpression* value = row.column->Resolver()->Expression())
          row.field->SetFromExpression(*value);
        break;
      case RowColumn::kSubqueries: {
        std::string text = row.column->ColumnExpr;
        for (std::size_t j = 0; j < row.column->OwnedObjects.size(); ++j) {
          auto* sub = dynamic_cast<TSqlAnalizer*>(row.column->OwnedObjects[j].get());
          TResultSet* values = sub != nullptr ? sub->GetResultSet() : nullptr;
          std::string value = "\"\"";
          if (values != nullptr && values->GetRecordCount() > 0 && values->Fields().Count() > 0) {
            values->SetRecNo(std::min(set.GetRecNo(), values->GetRecordCount()));
            value = ValueLiteral(values->Fields().Items(0), '"');
          }
          text = PutInPlaceholder(text, "Subquery", static_cast<int>(j), value);
        }
        row.column->Resolver()->ParseExpression(text);
        if (TExpression* value = row.column->Resolver()->Expression())
          row.field->SetFromExpression(*value);
        break;
      }
      case RowColumn::kBlob: {
        data::TField* source = row.field->SourceField();
        data::TDataSet* owner = source->DataSet();
        if (!source->IsNull() && !IsNullRowDataSet(owner))
          row.field->SetAsInteger(data::BookmarkToInt32(owner->GetBookmark()));
        break;
      }
    }
  }
  if (copied) set.StoreCurrentRecord();
  if (running_aggregates_) AddRunningFirstRecord();
}

void TSqlAnalizer::EvaluateSubqueries(int level, const std::string& text) {
  TResultSet* values = SubAnalizers[static_cast<std::size_t>(level)]->GetResultSet();
  const std::string placeholder = "(subquery " + std::to_string(level) + ")";
  const bool last = level == WhereSubqueryCount() - 1;
  const std::uint8_t quantifier = WhereSubqueryQuantifier();
  // Tests one combination, or goes on to the next subquery; true when the
  // answer is known.
  const auto test = [&](const std::string& put) {
    if (!last) {
      EvaluateSubqueries(level + 1, put);
      return subquery_stop_;
    }
    ParseCondition(*where_resolver_, put);
    if (where_resolver_->Expression()->AsBoolean()) {
      ++subquery_hits_;
      if (quantifier == sqkAny) subquery_stop_ = true;
    } else {
      subquery_miss_ = true;
      if (quantifier == sqkAll) subquery_stop_ = true;
    }
    return subquery_stop_;
  };
  if (values == nullptr || values->GetRecordCount() == 0 || values->Fields().Count() == 0) {
    // No row: x op ANY (...) is False and x op ALL (...) True, and the rest
    // of the WHERE still decides.
    const std::size_t index = static_cast<std::size_t>(level);
    const bool all = index < SubqueryKinds.size() && SubqueryKinds[index] == sqkAll;
    test(internal::ReplaceParenthesized(text, placeholder, all ? "True" : "False"));
    return;
  }
  for (std::int32_t recno = 1; recno <= values->GetRecordCount(); ++recno) {
    values->SetRecNo(recno);
    const std::string put = internal::ReplaceOutsideQuotes(
        text, placeholder, ValueLiteral(values->Fields().Items(0), '\''));
    if (test(put)) return;
  }
}

// Whether the current rows match the WHERE: through its subqueries when it
// has some (ANY: one combination of their rows holds; ALL: none fails),
// else by its condition; no WHERE matches.
bool TSqlAnalizer::RowMatches() {
  if (WhereSubqueryCount() > 0) return SubqueriesMatch(WhereText);
  TExpression* where = where_resolver_ ? where_resolver_->Expression() : nullptr;
  return where == nullptr || where->AsBoolean();
}

bool TSqlAnalizer::SubqueriesMatch(const std::string& condition) {
  subquery_hits_ = 0;
  subquery_miss_ = false;
  subquery_stop_ = false;
  EvaluateSubqueries(0, condition);
  if (SubqueryKinds.empty()) return true;
  if (WhereSubqueryQuantifier() == sqkAny) return subquery_hits_ > 0;
  return !subquery_miss_;
}

void TSqlAnalizer::CrossJoinRows(int level) {
  data::TDataSet& dataset = *TableList[level + 1].DataSet;
  const bool last = level == TableList.Count() - 2;
  // The condition is the whole WHERE: with subqueries it is tested through
  // them, as the WHERE of a single table is.
  const bool through_subqueries = WhereSubqueryCount() > 0;
  TExpression* condition = cross_join_resolver_ ? cross_join_resolver_->Expression() : nullptr;
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    if (last) {
      const bool match = through_subqueries ? SubqueriesMatch(CrossJoinText)
                                            : condition == nullptr || condition->AsBoolean();
      if (match) AddResultRow(MainDataSet());
      continue;
    }
    const data::TBookmark position = dataset.GetBookmark();
    CrossJoinRows(level + 1);
    dataset.GotoBookmark(position);
  }
}

void TSqlAnalizer::ScanRow() {
  data::TDataSet* main = MainDataSet();
  if (JoinList.Count() > 0) {
    TExpression* where = where_resolver_->Expression();
    if (WhereSubqueryCount() > 0) {
      // The subqueries are tested on each joined combination.
      FilteringSink sink(*this, [this] { return RowMatches(); });
      JoinList.DoJoin(sink);
    } else if (WhereOnMainTable && where != nullptr) {
      if (where->AsBoolean()) JoinList.DoJoin(*this);
    } else {
      JoinList.DoJoin(*this, where);
    }
    return;
  }
  if (CrossJoin) {
    CrossJoinRows(0);
    return;
  }
  if (!RowMatches()) return;
  if (StatementKind == skSelect)
    AddResultRow(main);
  else if (StatementKind == skUpdate || StatementKind == skDelete)
    selected_rows_.push_back(main->GetBookmark());
}

namespace {

// A value copied into a column of another set, read as the receiving
// column's kind; a NULL stays NULL.
void CopyValue(TxqField& from, TxqField& to) {
  if (from.GetIsNull()) return;
  switch (to.DataType()) {
    case ttString:
      to.SetAsString(from.GetAsString());
      break;
    case ttFloat:
      to.SetAsFloat(from.GetAsFloat());
      break;
    case ttInteger:
      to.SetAsInteger(from.GetAsInteger());
      break;
    case ttBoolean:
      to.SetAsBoolean(from.GetAsBoolean());
      break;
  }
}

// The length of the longest text of a column's values.
std::int32_t WidestText(TResultSet& set, int column) {
  std::size_t widest = 1;
  TxqField& field = set.Fields().Items(column);
  for (std::int32_t recno = 1; recno <= set.GetRecordCount(); ++recno) {
    set.SetRecNo(recno);
    if (!field.GetIsNull()) widest = std::max(widest, field.GetAsString().size());
  }
  return static_cast<std::int32_t>(std::min<std::size_t>(widest, UINT16_MAX));
}

const char* TypeName(TExprType type) {
  switch (type) {
    case ttString:
      return "a text";
    case ttFloat:
      return "a floating point number";
    case ttInteger:
      return "an integer";
    case ttBoolean:
      break;
  }
  return "a Boolean";
}

// The engine's message for a value that a column of this type cannot
// hold.
const char* InvalidValue(TExprType type) {
  switch (type) {
    case ttFloat:
      return "Invalid floating point value";
    case ttInteger:
      return "Invalid integer value";
    default:
      return "Invalid boolean value";
  }
}

// What a UNION column must be to hold the values of both parts.
struct UnionColumn {
  TExprType type;
  std::int32_t size;
  bool changed = false;
};

}  // namespace

// The columns that both parts share take the first part's types, widened
// to hold the second's values: texts as wide as the wider part (numbers
// and Booleans written as texts), integers as floats beside floats. A
// part whose values such a column cannot hold (a text, or a Boolean, in a
// number column; a number in a Boolean one) is refused before any of its
// rows is appended.
void TSqlAnalizer::AppendUnionRows() {
  TResultSet* other = UnionAnalizer ? UnionAnalizer->GetResultSet() : nullptr;
  if (other == nullptr || !result_set_) return;
  const int columns = std::min(result_set_->Fields().Count(), other->Fields().Count());
  std::vector<UnionColumn> shared;
  bool widen = false;
  for (int c = 0; c < columns; ++c) {
    TxqField& mine = result_set_->Fields().Items(c);
    const TExprType theirs = other->Fields().Items(c).DataType();
    UnionColumn column{mine.DataType(), mine.DataSize()};
    if (column.type == ttString) {
      const std::int32_t size =
          theirs == ttString ? other->Fields().Items(c).DataSize() : WidestText(*other, c);
      column.changed = size > column.size;
      column.size = std::max(column.size, size);
    } else if (column.type == ttInteger && theirs == ttFloat) {
      column.type = ttFloat;
      column.changed = true;
    } else if (column.type != theirs && !(column.type == ttFloat && theirs == ttInteger)) {
      throw ExQueryError(std::string(InvalidValue(column.type)) + ": column " + mine.FieldName() +
                         " of the UNION is " + TypeName(column.type) + " in its first part and " +
                         TypeName(theirs) + " in its second");
    }
    widen = widen || column.changed;
    shared.push_back(column);
  }
  if (widen) {
    // The first part's rows move to a set of the shared columns. A changed
    // column no longer reads one source field as it is, nor keeps a CAST
    // to another type or to a narrower text.
    std::unique_ptr<TResultSet> first = std::move(result_set_);
    TResultSet& set = CreateResultSet();
    set.SetSourceDataSet(first->SourceDataSet());
    set.SetIsSelect(first->IsSelect());
    for (int c = 0; c < first->Fields().Count(); ++c) {
      TxqField& f = first->Fields().Items(c);
      if (c >= columns || !shared[static_cast<std::size_t>(c)].changed) {
        set.AddField(f.FieldName(), f.AlternateName(), f.UseDisplayLabel(), f.CastLength(),
                     f.CastType(), f.AnalyzerFlag(), f.SourceField(), f.DataSize(), f.DataType());
        continue;
      }
      const UnionColumn& column = shared[static_cast<std::size_t>(c)];
      const std::uint16_t cast_type = column.type == f.DataType() ? f.CastType() : 0;
      const auto cast_length =
          static_cast<std::uint16_t>(cast_type == xqtok::tkCHAR ? column.size : f.CastLength());
      set.AddField(f.FieldName(), f.AlternateName(), f.UseDisplayLabel(), cast_length, cast_type,
                   f.AnalyzerFlag(), nullptr, column.size, column.type);
    }
    for (std::int32_t recno = 1; recno <= first->GetRecordCount(); ++recno) {
      first->SetRecNo(recno);
      set.Insert();
      set.SetSourceBookmark(first->GetSourceBookmark());
      for (int c = 0; c < first->Fields().Count(); ++c)
        CopyValue(first->Fields().Items(c), set.Fields().Items(c));
    }
  }

  TResultSet& set = *result_set_;
  for (std::int32_t recno = 1; recno <= other->GetRecordCount(); ++recno) {
    other->SetRecNo(recno);
    set.Insert();
    set.SetSourceBookmark(other->GetSourceBookmark());
    for (int c = 0; c < columns; ++c) CopyValue(other->Fields().Items(c), set.Fields().Items(c));
  }
}

// --- After the scan ----------------------------------------------------------------

void TSqlAnalizer::RemoveDuplicates() {
  TResultSet& set = *result_set_;
  const std::int32_t count = set.GetRecordCount();
  if (count < 2) return;
  TOrderByList keys;
  for (int c = 0; c < set.Fields().Count(); ++c) keys.Add().ColIndex = c;
  std::unique_ptr<TxqSortList> sorted = SortedRecords(keys);
  for (std::int32_t position = count; position >= 2; --position) {
    if (!sorted->IsEqual(position - 1, position)) continue;
    sorted->SetRecno(position);
    set.SetRecNo(sorted->GetSourceRecno());
    set.SetSourceMark(kDeleteMark);
  }
  DeleteMarkedRows();
}

void TSqlAnalizer::KeepTop() {
  TResultSet& set = *result_set_;
  for (std::int32_t recno = TopCount + 1; recno <= set.GetRecordCount(); ++recno) {
    set.SetRecNo(recno);
    set.SetSourceMark(kDeleteMark);
  }
  DeleteMarkedRows();
}

void TSqlAnalizer::RemoveHiddenColumns() {
  for (int c = ColumnList.Count() - 1; c >= 0; --c) {
    if (!ColumnList[c].Temporary) continue;
    result_set_->Fields().Delete(c);
    ColumnList.Delete(c);
    // The columns after it move down one.
    for (int i = 0; i < ColumnList.Count(); ++i) {
      TAggregateList& aggregates = ColumnList[i].Aggregates;
      for (int k = 0; k < aggregates.Count(); ++k) {
        TAggregateItem& item = aggregates.GetItem(k);
        if (item.SourceColumn > c)
          --item.SourceColumn;
        else if (item.SourceColumn == c)
          item.SourceColumn = -1;
      }
    }
    if (HavingColumn == c)
      HavingColumn = -1;
    else if (HavingColumn > c)
      --HavingColumn;
  }
}

// Step by step after the scan. A cancelled run keeps its rows as the scan
// left them, only without the hidden columns.
void TSqlAnalizer::FinishSelect(bool cancelled) {
  if (!cancelled) {
    if (PivotText.empty()) {
      GroupAndAggregate();
      SortResultSet(OrderByList);
    } else {
      // TRANSFORM: the detail rows sorted, and a copy of them grouped for
      // the cross-tab's row headings.
      SortResultSet(OrderByList);
      TResultSet& detail = *result_set_;
      auto copy = std::make_unique<TMemResultSet>();
      copy->SetSourceDataSet(detail.SourceDataSet());
      for (int c = 0; c < detail.Fields().Count(); ++c) {
        TxqField& f = detail.Fields().Items(c);
        copy->AddField(f.FieldName(), f.AlternateName(), f.UseDisplayLabel(), f.CastLength(),
                       f.CastType(), f.AnalyzerFlag(), f.SourceField(), f.DataSize(), f.DataType());
      }
      for (std::int32_t recno = 1; recno <= detail.GetRecordCount(); ++recno) {
        detail.SetRecNo(recno);
        copy->Insert();
        for (int c = 0; c < detail.Fields().Count(); ++c) {
          TxqField& from = detail.Fields().Items(c);
          if (!from.GetIsNull()) copy->Fields().Items(c).SetAsString(from.GetAsString());
        }
      }
      std::unique_ptr<TResultSet> detail_set = std::move(result_set_);
      result_set_ = std::move(copy);
      try {
        GroupAndAggregate();
        SortResultSet(OrderByList);
      } catch (...) {
        GroupedResultSet = std::move(result_set_);
        result_set_ = std::move(detail_set);
        throw;
      }
      GroupedResultSet = std::move(result_set_);
      result_set_ = std::move(detail_set);
      GroupByList.Add().ColIndex = PivotHeadingCount;
      SortResultSet(GroupByList);
    }
    if (IsDistinct) RemoveDuplicates();
    if (GroupRowCount == 0 && TopCount > 0 && result_set_->GetRecordCount() > TopCount) KeepTop();
  }
  RemoveHiddenColumns();
  if (!cancelled) BuildPivot();
}

// --- The run -----------------------------------------------------------------------

namespace {

// Calls the query's events in the scan's order and remembers which
// filters and ranges were set, so that they are all taken back however the
// run ends.
class RunEvents {
 public:
  RunEvents(TCustomxQuery& query, data::TDataSet* main) : query_(query), main_(main) {}

  void SetFilter(const std::string& filter, bool& handled) {
    handled = false;
    if (main_ == nullptr || filter.empty() || query_.WhereOptimizeMethod != omSetFilter ||
        !query_.OnSetFilter)
      return;
    query_.OnSetFilter(query_, *main_, filter, false, handled);
    filter_set_ = handled;
  }
  void SetUserRange(const TUserDefinedRange& range) {
    if (main_ == nullptr || range.StartValues.Count() == 0 || !query_.OnSetUserRange) return;
    query_.OnSetUserRange(query_, *main_, range.IndexName, range.FieldNames, range.StartValues,
                          range.EndValues);
    user_range_set_ = true;
  }
  void SetRange(const TWhereOptimizeItem& item, const std::string& field_names) {
    bool accept = item.CanOptimize;
    query_.OnIndexNeededFor(query_, *item.DataSet, field_names, true, false, accept);
    if (!accept) return;
    query_.OnSetRange(query_, item.RelOperator, *item.DataSet, field_names, item.RangeStart,
                      item.RangeEnd, false);
    range_dataset_ = item.DataSet;
  }
  // True when an event set a filter, a range or the RANGE clause on the
  // main dataset: the dataset's own walk then decides what the scan sees.
  bool Touched() const { return filter_set_ || user_range_set_ || range_dataset_ != nullptr; }
  // The range first (it was set last), then the filter and the RANGE
  // clause; each once.
  void CancelRange() {
    data::TDataSet* dataset = std::exchange(range_dataset_, nullptr);
    if (dataset != nullptr && query_.OnCancelRange) query_.OnCancelRange(query_, *dataset, false);
  }
  void CancelFilters() {
    if (std::exchange(filter_set_, false) && query_.OnCancelFilter)
      query_.OnCancelFilter(query_, *main_, false);
    if (std::exchange(user_range_set_, false) && query_.OnCancelUserRange)
      query_.OnCancelUserRange(query_, *main_);
  }
  // After a failure: the events still due, their own errors left aside
  // for the one that ended the run.
  void CancelAllQuietly() noexcept {
    try {
      CancelRange();
    } catch (...) {
    }
    try {
      CancelFilters();
    } catch (...) {
    }
  }

 private:
  TCustomxQuery& query_;
  data::TDataSet* main_;
  bool filter_set_ = false;
  bool user_range_set_ = false;
  data::TDataSet* range_dataset_ = nullptr;
};

// The progress of the scan: psXStart with the bounds, then psXProgress
// each time the scan has gone more than 5 percent further. The scan of the
// main dataset yields before each event (see TDataSet::YieldScan).
class ScanProgress {
 public:
  ScanProgress(TCustomxQuery& query, data::TDataSet& main) : query_(query), main_(main) {
    if (!query_.OnProgress) return;
    max_ = main.RecordCount();
    query_.OnProgress(query_, psXStart, min_, max_, 1);
  }
  void Step() {
    if (!query_.OnProgress) return;
    ++counter_;
    const std::int32_t span = max_ - min_;
    if (os::MulDiv(counter_, 100, span) > os::MulDiv(reported_, 100, span) + 5) {
      reported_ = counter_;
      main_.YieldScan();
      query_.OnProgress(query_, psXProgress, 0, 0, counter_);
    }
  }

 private:
  TCustomxQuery& query_;
  data::TDataSet& main_;
  std::int32_t min_ = 1;
  std::int32_t max_ = 0;
  std::int32_t reported_ = 1;
  std::int32_t counter_ = 1;
};

// The main dataset's scan scope around the statement's walk of it (see
// TDataSet::BeginScan). End() ends it and passes its errors on; after a
// failure the destructor ends it, its own errors left aside for the one
// that ended the run.
class MainScanScope {
 public:
  explicit MainScanScope(data::TDataSet& dataset) : dataset_(dataset) { dataset_.BeginScan(); }
  ~MainScanScope() {
    try {
      End();
    } catch (...) {
    }
  }
  MainScanScope(const MainScanScope&) = delete;
  MainScanScope& operator=(const MainScanScope&) = delete;
  void End() {
    if (std::exchange(open_, false)) dataset_.EndScan();
  }

 private:
  data::TDataSet& dataset_;
  bool open_ = true;
};

// Binds a where-optimize item to its dataset and says whether a range can
// serve it (a field of a FROM table compared by anything but <>); returns
// the field's name.
std::string PrepareOptimizeItem(const TSqlAnalizer& a, TWhereOptimizeItem& item) {
  const std::string name = FieldReferenceName(item.FieldName);
  std::string table, field = name;
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) {
    table = name.substr(0, dot);
    field = name.substr(dot + 1);
  }
  item.DataSet = table.empty() ? a.MainDataSet() : a.FindDataSetByName(table);
  item.CanOptimize = item.DataSet != nullptr && item.RelOperator != ropNEQ &&
                     item.DataSet->FindField(RemoveSquareBrackets(field)) != nullptr;
  return RemoveSquareBrackets(field);
}

}  // namespace

void TSqlAnalizer::ExecuteStatement() {
  // Subqueries and derived tables first: the check and the scan use their
  // results.
  for (const auto& sub : SubAnalizers) sub->ExecuteStatement();
  const bool was_union = StatementKind == skUnion;
  if (was_union) StatementKind = skSelect;
  if (!CheckAndRewrite()) return;
  RefuseRepeatedTables();
  TCustomxQuery& query = *Query();
  data::TDataSet* default_dataset = StatementKind == skInsert
                                        ? (InsertList.Count() > 0 ? InsertList[0].DataSet : nullptr)
                                        : MainDataSet();
  data::TDataSet* main = MainDataSet();

  PrepareColumns(default_dataset);
  PrepareValueResolvers(default_dataset);

  RunEvents events(query, main);
  try {
    bool handled = false;
    events.SetFilter(FilterText, handled);
    if (handled) {
      // The dataset delivers the matching rows itself.
      WhereOptimizeList.Clear();
      WhereText.clear();
    }
    CreateResultSet().SetSourceDataSet(default_dataset);
    AddResultColumns(default_dataset);
    // A result that will not fit in the memory a result set may take keeps
    // a quarter of it there and the rest in its file, leaving memory to its
    // sort; one that fits stays in memory whole.
    auto* in_memory = dynamic_cast<TMemResultSet*>(result_set_.get());
    if (in_memory != nullptr && StatementKind == skSelect && main != nullptr &&
        in_memory->MemoryLimit() > 0 &&
        static_cast<std::uint64_t>(std::max(main->RecordCount(), 0)) *
                static_cast<std::uint64_t>(in_memory->RecordSize()) >
            in_memory->MemoryLimit())
      in_memory->SetMemoryLimit(std::max<std::uint64_t>(in_memory->MemoryLimit() / 4, 1));
  } catch (...) {
    events.CancelAllQuietly();
    throw;
  }

  where_resolver_ = std::make_unique<TExprParser>(this, default_dataset);
  if (CrossJoin) cross_join_resolver_ = std::make_unique<TExprParser>(this, default_dataset);
  os::HostHooks& host = os::Host();
  const int saved_cursor = host.ScreenCursor();
  if (query.ShowWaitCursor()) host.SetScreenCursor(os::crSQLWait);
  // However the run ends: the joins and the run's resolvers go, progress
  // ends, the cursor comes back.
  const auto end_run = [&] {
    running_aggregates_.reset();
    aggregates_accumulated_ = false;
    JoinList.Clear();
    where_resolver_.reset();
    cross_join_resolver_.reset();
    if (query.OnProgress) query.OnProgress(query, psXEnd, 0, 0, 0);
    if (query.ShowWaitCursor()) host.SetScreenCursor(saved_cursor);
  };

  bool cancelled = false;
  try {
    if (StatementKind == skInsert) {
      ExecuteInsert();
    } else {
      if (WhereSubqueryCount() == 0 && !WhereText.empty())
        ParseCondition(*where_resolver_, WhereText);
      if (CrossJoin && WhereSubqueryCount() == 0)
        ParseCondition(*cross_join_resolver_, CrossJoinText);
      result_set_->SetIsSelect(StatementKind == skSelect);
      PrepareRunningAggregates();

      events.SetUserRange(UserRange);

      // An index range for the one WHERE condition a range can serve, else
      // the ORDER BY as an index order (only when nothing re-sorts the rows
      // afterwards).
      TWhereOptimizeItem* range = nullptr;
      std::string range_fields;
      if (query.WhereOptimizeMethod == omSetRange &&
          (StatementKind == skSelect || StatementKind == skUpdate) && JoinList.Count() == 0) {
        if (WhereOptimizeList.Count() > 0 && query.OnIndexNeededFor && query.OnSetRange) {
          if (WhereOptimizeList.Count() > 1) WhereOptimizeList.Clear();
          if (WhereOptimizeList.Count() == 1) {
            TWhereOptimizeItem& item = WhereOptimizeList[0];
            range_fields = PrepareOptimizeItem(*this, item);
            if (item.CanOptimize && item.RangeStart.find("(subquery") == std::string::npos &&
                item.RangeEnd.find("(subquery") == std::string::npos) {
              bool accept = item.CanOptimize;
              query.OnIndexNeededFor(query, *item.DataSet, range_fields, false, false, accept);
              item.CanOptimize = accept;
              if (accept) range = &item;
            }
          }
        } else if (OrderByList.Count() > 0 && query.OnIndexNeededFor && GroupByList.Count() == 0 &&
                   !HasAggregates() && PivotText.empty() && main != nullptr) {
          std::string fields;
          bool ascending = true;
          for (int i = 0; i < OrderByList.Count(); ++i) {
            if (OrderByList[i].Desc) ascending = false;
            if (i > 0) fields += ";";
            fields += WithoutQualifier(*this, ColumnList[OrderByList[i].ColIndex].ColumnExpr);
          }
          if (ascending) {
            bool accept = false;
            query.OnIndexNeededFor(query, *main, fields, true, false, accept);
            if (accept) {
              WhereOptimizeList.Clear();
              OrderByList.Clear();
            }
          }
        }
      }

      if (main != nullptr) {
        ScanProgress progress(query, *main);
        if (range != nullptr) events.SetRange(*range, range_fields);
        MainScanScope scan(*main);
        // The walk: the dataset's scan cursor when it offers one, else
        // First and Next; the same rows either way (in another order only
        // where the statement's rows do not depend on it).
        std::unique_ptr<data::TScanCursor> cursor;
        if (!events.Touched()) cursor = main->OpenScanCursor(ScanOrderFree());
        const auto next = [&] {
          if (cursor) return cursor->Next();
          main->Next();
          return !main->Eof();
        };
        bool more = false;
        if (cursor) {
          more = cursor->Next();
        } else {
          main->First();
          more = !main->Eof();
        }
        while (more) {
          ScanRow();
          more = next();
          progress.Step();
          if (query.OnCancelQuery) {
            main->YieldScan();
            query.OnCancelQuery(query, cancelled);
            if (cancelled) break;
          }
        }
        cursor.reset();
        scan.End();
        if (StatementKind == skUpdate || StatementKind == skDelete) ChangeSelectedRows();
        events.CancelRange();
      }
      events.CancelFilters();
      FinishRunningAggregates();
      row_columns_.clear();
      if (StatementKind == skSelect) FinishSelect(cancelled);
    }
  } catch (...) {
    events.CancelAllQuietly();
    row_columns_.clear();
    end_run();
    throw;
  }
  end_run();

  if (was_union && !cancelled && UnionAnalizer) {
    UnionAnalizer->StatementKind = skSelect;
    UnionAnalizer->ExecuteStatement();
    AppendUnionRows();
  }
}

}  // namespace zl::sql
