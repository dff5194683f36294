// JOIN ... ON: preparing the join items and walking the joined tables.
#include "sql/join_on.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/data/strings.h"
#include "sql/expr_grammar.h"
#include "sql/sort_list.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_query.h"

namespace zl::sql {

namespace {

// A field reference cut at its first '.' outside square brackets, both parts
// without their brackets.
struct FieldReference {
  std::string table;
  std::string field;
};

// Splits a reference; one without a table part takes `default_table`.
FieldReference SplitReference(const std::string& reference, const std::string& default_table) {
  bool bracket = false;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const char c = reference[i];
    if (c == '[') bracket = true;
    if (c == ']') bracket = false;
    if (c == '.' && !bracket)
      return {RemoveSquareBrackets(reference.substr(0, i)),
              RemoveSquareBrackets(reference.substr(i + 1))};
  }
  return {RemoveSquareBrackets(default_table), RemoveSquareBrackets(reference)};
}

// True when the table part names the FROM table by its name or its alias.
// The whole part is compared: table A does not claim "AB.X".
bool NamesTable(const std::string& table, const TTableItem& item) {
  return !table.empty() && (data::AnsiSameText(table, RemoveSquareBrackets(item.TableName)) ||
                            data::AnsiSameText(table, RemoveSquareBrackets(item.Alias)));
}

[[noreturn]] void InvalidName() { throw ExQueryError(kInvalidJoinName); }

// Stores the field's value of the current row as the key of the list's
// current record, read by the key's type.
void StoreKey(TSortField& key, const data::TField& field) {
  switch (key.DataType()) {
    case ttString:
      key.SetAsString(field.AsString());
      break;
    case ttFloat:
      key.SetAsFloat(field.AsFloat());
      break;
    case ttInteger:
      key.SetAsInteger(field.AsInteger());
      break;
    case ttBoolean:
      key.SetAsBoolean(field.AsBoolean());
      break;
  }
}

}  // namespace

// --- TJOINOnItem -----------------------------------------------------------------

TJOINOnItem::TJOINOnItem(TJOINOnList* owner) : owner_(owner) {}

TJOINOnItem::~TJOINOnItem() = default;

void TJOINOnItem::Assign(const TJOINOnItem& source) {
  JoinKind = source.JoinKind;
  OnText = source.OnText;
  LeftFieldRef = source.LeftFieldRef;
  RightFieldRef = source.RightFieldRef;
}

// --- TJOINOnList -----------------------------------------------------------------

void TJOINOnList::Clear() {
  TOwningList::Clear();
  if (TCustomSqlQuery* query = analyzer_->Query()) query->NullRowDataSets().clear();
}

data::TDataSet* TJOINOnList::TableDataSet(int index) const {
  return analyzer_->TableList[index].DataSet;
}

void TJOINOnList::PrepareJoin() {
  TSqlAnalyzer& a = *analyzer_;
  if (Count() == 0) return;
  if (a.Query() == nullptr) throw ExQueryError(kNoQueryComponent);
  const TTableList& tables = a.TableList;
  for (int i = 0; i < Count(); ++i) {
    TJOINOnItem& item = GetItem(i);
    if (item.JoinKind != jkInner && item.JoinKind != jkLeftOuter)
      throw ExQueryError(kUnsupportedJoin);
    if (i + 1 >= tables.Count() || tables[0].DataSet == nullptr) InvalidName();
    const TTableItem& joined = tables[i + 1];
    if (joined.DataSet == nullptr) InvalidName();

    // The side that names the joined table is the joined reference.
    const FieldReference left = SplitReference(item.LeftFieldRef, tables[0].TableName);
    const FieldReference right = SplitReference(item.RightFieldRef, tables[0].TableName);
    FieldReference inner, outer;
    if (NamesTable(left.table, joined)) {
      inner = left;
      outer = right;
    } else if (NamesTable(right.table, joined)) {
      inner = right;
      outer = left;
    } else {
      InvalidName();
    }

    data::TField* join_field = joined.DataSet->FindField(inner.field);
    if (join_field == nullptr) InvalidName();
    // The outer side is one of the tables joined so far.
    data::TField* outer_field = nullptr;
    for (int t = 0; t <= i && outer_field == nullptr; ++t) {
      if (tables[t].DataSet != nullptr && NamesTable(outer.table, tables[t]))
        outer_field = tables[t].DataSet->FindField(outer.field);
    }
    if (outer_field == nullptr) InvalidName();

    auto resolver = TExprParserPtr(new TExprParser(&a, a.MainDataSet()));
    resolver->ParseExpression(item.OnText);

    // The joined table's rows, sorted by their join-field value.
    auto keys = std::make_unique<TMemSortList>(true);
    keys->SetDataSet(joined.DataSet);
    const auto type = static_cast<TExprType>(FieldTypeToExprType(join_field->DataType()));
    TSortField& key = keys->AddField(type, join_field->Size(), false);
    data::TDataSet& dataset = *joined.DataSet;
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
      keys->Insert();
      keys->SetSourceBookmark(dataset.GetBookmark());
      StoreKey(key, *join_field);
    }
    keys->SortByAllKeys();
    std::vector<data::TBookmark> bookmarks(static_cast<std::size_t>(keys->GetRecordCount()));
    for (std::int32_t recno = 1; recno <= keys->GetRecordCount(); ++recno) {
      keys->SetRecno(recno);
      bookmarks[static_cast<std::size_t>(recno - 1)] = keys->GetSourceBookmark();
    }

    item.resolver_ = std::move(resolver);
    item.bookmarks_ = std::move(bookmarks);
    item.key_list_ = std::move(keys);
    item.join_field_ = join_field;
    item.outer_field_ = outer_field;
  }
}

bool TJOINOnList::AddNullRow(data::TDataSet* dataset) {
  std::vector<data::TDataSet*>& list = analyzer_->Query()->NullRowDataSets();
  if (std::find(list.begin(), list.end(), dataset) != list.end()) return false;
  list.push_back(dataset);
  return true;
}

void TJOINOnList::RemoveNullRow(data::TDataSet* dataset) {
  std::vector<data::TDataSet*>& list = analyzer_->Query()->NullRowDataSets();
  list.erase(std::remove(list.begin(), list.end(), dataset), list.end());
}

int TJOINOnList::DoJoin(TJoinRowSink& sink, TExpression* where) {
  if (Count() == 0) return 0;
  for (int i = 0; i < Count(); ++i)
    if (!GetItem(i).key_list_) throw ExQueryError("JOIN ... ON items are not prepared");
  analyzer_->Query()->NullRowDataSets().clear();
  sink_ = &sink;
  where_ = where;
  emitted_ = 0;
  JoinLevel(0);
  sink_ = nullptr;
  where_ = nullptr;
  return emitted_;
}

void TJOINOnList::Emit() {
  if (where_ != nullptr && !where_->AsBoolean()) return;
  sink_->AddResultRow(analyzer_->MainDataSet());
  ++emitted_;
}

int TJOINOnList::JoinLevel(int level) {
  TJOINOnItem& item = GetItem(level);
  const bool last = level == Count() - 1;
  if (item.JoinKind == jkInner) return WalkMatches(level);
  if (item.JoinKind != jkLeftOuter) return 0;

  int count = WalkMatches(level);
  data::TDataSet* joined = TableDataSet(level + 1);
  if (count == 0 && !last) {
    // The later levels join with this table NULL.
    const bool added = AddNullRow(joined);
    count += JoinLevel(level + 1);
    if (added) RemoveNullRow(joined);
  }
  if (count == 0) {
    // One row with this table and every later one NULL. They leave the
    // list again at once, or the next rows of the walk would read them as
    // NULL too.
    std::vector<data::TDataSet*> added;
    for (int t = level + 1; t <= Count(); ++t)
      if (AddNullRow(TableDataSet(t))) added.push_back(TableDataSet(t));
    Emit();
    for (data::TDataSet* dataset : added) RemoveNullRow(dataset);
    count = 1;
  }
  return count;
}

int TJOINOnList::WalkMatches(int level) {
  TJOINOnItem& item = GetItem(level);
  // An outer table standing on its NULL row has no value to match.
  data::TField& outer = *item.outer_field_;
  if (outer.IsNull() || analyzer_->IsNullRowDataSet(outer.DataSet())) return 0;

  TMemSortList& keys = *item.key_list_;
  keys.Filter(outer.AsVariant());
  // Later levels filter their own lists: this one's matches stay.
  const std::vector<std::int32_t>& matches = keys.Matches();
  if (matches.empty()) return 0;
  data::TDataSet& joined = *TableDataSet(level + 1);
  TExpression* on = item.resolver_->Expression();
  const bool last = level == Count() - 1;
  int count = 0;
  for (std::int32_t recno : matches) {
    joined.GotoBookmark(item.bookmarks_[static_cast<std::size_t>(recno - 1)]);
    if (on != nullptr && !on->AsBoolean()) continue;
    if (last) {
      Emit();
      ++count;
    } else {
      count += JoinLevel(level + 1);
    }
  }
  return count;
}

}  // namespace zl::sql
