// The statement check and rewrite: binding a parsed statement to the query's
// registered datasets and turning its texts (field marks, parameters,
// aliases, implicit joins, GROUP BY and ORDER BY names, TRANSFORM columns)
// into what the run evaluates; with the field-name helpers it uses.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "expr_text_walk.h"
#include "platform/data/params.h"
#include "platform/data/strings.h"
#include "sql/expr_grammar.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_helpers.h"
#include "sql/sql_query.h"

namespace zl::sql {

using internal::CopyQuoted;
using internal::IsMarkAt;
using internal::MarkClose;
using internal::SkipQuoted;

namespace {

constexpr char kNoDataSet[] = "DataSet %s doesn't exists";
constexpr char kPlaceholder[] = "(subquery";

// The message with its "%s" filled in.
std::string Fmt(std::string_view pattern, const std::string& arg) {
  std::string out(pattern);
  const std::size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

[[noreturn]] void Fail(std::string_view pattern, const std::string& arg = {}) {
  throw ExQueryError(Fmt(pattern, arg));
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Splits "table.field" at its first '.' outside square brackets; false for
// a name without one.
bool SplitAtDot(const std::string& name, std::string& table, std::string& field) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '[') {
      const std::size_t close = name.find(']', i);
      if (close == std::string::npos) break;
      i = close;
    } else if (name[i] == '.') {
      table = name.substr(0, i);
      field = name.substr(i + 1);
      return true;
    }
  }
  return false;
}

// Names compared as the engine compares them: ignoring case and enclosing
// square brackets.
bool SameName(const std::string& a, const std::string& b) {
  return data::AnsiSameText(RemoveSquareBrackets(a), RemoveSquareBrackets(b));
}

// The index of the first FROM table with that name or alias, -1 when none.
int FromIndex(const TSqlAnalyzer& a, const std::string& name) {
  for (int i = 0; i < a.TableList.Count(); ++i) {
    const TTableItem& t = a.TableList[i];
    if (SameName(t.TableName, name) || SameName(t.Alias, name)) return i;
  }
  return -1;
}

// True when another FROM table has the same table name (a table joined
// with itself).
bool TableNameShared(const TSqlAnalyzer& a, const TTableItem& table) {
  for (int i = 0; i < a.TableList.Count(); ++i)
    if (&a.TableList[i] != &table && SameName(a.TableList[i].TableName, table.TableName))
      return true;
  return false;
}

// How a field of the table is qualified: by its alias, or by its name
// unless another FROM table has the same name.
std::string Qualifier(const TSqlAnalyzer& a, const TTableItem& table, bool use_alias) {
  return use_alias || TableNameShared(a, table) ? table.Alias : table.TableName;
}

data::TField* FieldOf(const data::TDataSet* dataset, const std::string& name) {
  return dataset != nullptr ? dataset->FindField(RemoveSquareBrackets(name)) : nullptr;
}

// The dataset the statement scans: the first INSERT target's for an INSERT,
// else the first FROM table's.
data::TDataSet* ScanDataSet(const TSqlAnalyzer& a) {
  if (a.StatementKind != skInsert) return a.MainDataSet();
  return a.InsertList.Count() > 0 ? a.InsertList[0].DataSet : nullptr;
}

// The indexes of the columns that the result shows (hidden ones such as the
// HAVING condition left out).
std::vector<int> VisibleColumns(const TColumnList& columns) {
  std::vector<int> out;
  for (int i = 0; i < columns.Count(); ++i)
    if (!columns[i].Temporary) out.push_back(i);
  return out;
}

bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 128 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
         c == '_';
}

// True when the text reads as one operand under any operator: a name, a
// number, a literal, or a text in parentheses that close at its end.
bool IsAtomic(const std::string& text) {
  if (text.empty()) return true;
  const std::size_t end = SkipQuoted(text, 0);
  if (end != 0 && text[0] != '[') return end == text.size();
  if (text[0] == '(') {
    int depth = 0;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t skip = SkipQuoted(text, i);
      if (skip != i) {
        i = skip;
        continue;
      }
      if (text[i] == '(') ++depth;
      if (text[i] == ')' && --depth == 0) return i + 1 == text.size();
      ++i;
    }
    return false;
  }
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t skip = SkipQuoted(text, i);
    if (skip != i) {
      if (text[i] != '[') return false;
      i = skip;
    } else if (IsNameChar(text[i]) || text[i] == '.') {
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// The replacement of one marked reference `name`; `whole` when the
// reference is the entire text. `expanding` holds the SELECT columns whose
// texts are being put in, so that columns naming each other end.
std::string ResolveMarks(TSqlAnalyzer& a, const std::string& text, bool use_alias,
                         std::vector<int>& expanding);

std::string ResolveName(TSqlAnalyzer& a, const std::string& name, bool use_alias, bool whole,
                        std::vector<int>& expanding) {
  std::string table, field;
  if (SplitAtDot(name, table, field)) return a.AliasToTableName(table) + "." + field;

  const int col = a.FindSelectColumnByReference(name);
  if (col >= 0 && std::find(expanding.begin(), expanding.end(), col) == expanding.end()) {
    const TColumnItem& column = a.ColumnList[col];
    if (column.ColumnExpr.find("{Aggregate") == std::string::npos) {
      std::string sub = column.ColumnExpr;
      if (sub.find("\\f\"") != std::string::npos) {
        expanding.push_back(col);
        sub = ResolveMarks(a, sub, use_alias, expanding);
        expanding.pop_back();
      }
      // In a larger text the column's expression stays one operand.
      return whole || IsAtomic(sub) ? sub : "(" + sub + ")";
    }
  }
  for (int i = 0; i < a.TableList.Count(); ++i) {
    const TTableItem& t = a.TableList[i];
    if (FieldOf(t.DataSet, name) != nullptr) return Qualifier(a, t, use_alias) + "." + name;
  }
  Fail("Field %s was not found", name);
}

std::string ResolveMarks(TSqlAnalyzer& a, const std::string& text, bool use_alias,
                         std::vector<int>& expanding) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsMarkAt(text, i)) {
      if (!CopyQuoted(text, i, out)) out += text[i++];
      continue;
    }
    const std::size_t close = MarkClose(text, i);
    if (close == std::string::npos) {
      // A reference without its closing quote ends the scan.
      out.append(text, i, std::string::npos);
      break;
    }
    const std::string name = text.substr(i + 3, close - (i + 3));
    out += ResolveName(a, name, use_alias, i == 0 && close + 1 == text.size(), expanding);
    i = close + 1;
  }
  return out;
}

// ResolveFieldReferences, leaving out the SELECT columns in `expanding`.
std::string Resolve(TSqlAnalyzer& a, const std::string& text, bool use_alias,
                    std::vector<int> expanding) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) return trimmed;
  return a.SubstituteParams(ResolveMarks(a, trimmed, use_alias, expanding));
}

// --- Binding datasets ----------------------------------------------------------

// Registers a dataset the check made (or had made) under an alias; the
// registry owns it. A refused alias leaves the registry as it was.
data::TDataSet* Register(TCustomSqlQuery& query, const std::string& alias,
                         std::unique_ptr<data::TDataSet> dataset) {
  TQueryDataSets& registry = query.DataSets();
  TQueryDataSetItem& item = registry.Add();
  try {
    item.SetAlias(alias);
    data::TDataSet* registered = dataset.get();
    item.SetOwnedDataSet(std::move(dataset));
    return registered;
  } catch (...) {
    registry.Delete(item.Index());
    throw;
  }
}

// A table given as a file name: the query's OnResolveDataset supplies its
// dataset (and may rename the table), registered under `alias`.
data::TDataSet* ResolveFile(TCustomSqlQuery& query, std::string& name, const std::string& alias) {
  if (!query.OnResolveDataset) Fail(kNoDataSet, name);
  const std::string file_name = name;
  std::string table_name = name;
  std::unique_ptr<data::TDataSet> dataset = query.OnResolveDataset(query, file_name, table_name);
  if (!table_name.empty()) name = table_name;
  if (!dataset) Fail(kNoDataSet, name);
  return Register(query, alias, std::move(dataset));
}

// The dataset of a FROM table or INSERT target: registered under its name,
// or resolved from its file name (registered under `alias`); opened.
data::TDataSet& BindTable(TCustomSqlQuery& query, std::string& name, bool quoted,
                          const std::string& alias) {
  data::TDataSet* dataset = quoted ? ResolveFile(query, name, alias) : query.FindDataSet(name);
  if (dataset == nullptr) Fail(kNoDataSet, name);
  if (!dataset->Active()) dataset->Open();
  return *dataset;
}

// The "(subquery n)" placeholders of a text renumbered after the subquery
// analyzer `removed` left the list: later numbers move down one.
std::string RenumberPlaceholders(const std::string& text, int removed) {
  std::string out;
  std::size_t i = 0;
  const std::string_view prefix = "(subquery ";
  while (i < text.size()) {
    if (CopyQuoted(text, i, out)) continue;
    if (text.compare(i, prefix.size(), prefix) == 0) {
      std::size_t j = i + prefix.size();
      int number = 0;
      const std::size_t digits = j;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9')
        number = number * 10 + (text[j++] - '0');
      if (j > digits && j < text.size() && text[j] == ')') {
        out += std::string(prefix) + std::to_string(number > removed ? number - 1 : number) + ")";
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// Step 2: every derived table becomes a registered dataset that presents its
// subquery's result; its analyzer leaves the subquery list.
void BindDerivedTables(TSqlAnalyzer& a, TCustomSqlQuery& query) {
  for (int i = a.TableList.Count() - 1; i >= 0; --i) {
    TTableItem& table = a.TableList[i];
    const int number = table.SubqueryNumber;
    if (number < 0) continue;
    if (number >= static_cast<int>(a.SubAnalyzers.size())) Fail(kNoDataSet, table.Alias);
    std::unique_ptr<TSqlAnalyzer> sub = std::move(a.SubAnalyzers[static_cast<std::size_t>(number)]);
    a.SubAnalyzers.erase(a.SubAnalyzers.begin() + number);
    table.SubqueryNumber = -1;
    // The WHERE placeholders and the other derived tables number the
    // analyzers by their place in the list.
    a.WhereText = RenumberPlaceholders(a.WhereText, number);
    for (int k = 0; k < a.TableList.Count(); ++k)
      if (a.TableList[k].SubqueryNumber > number) --a.TableList[k].SubqueryNumber;

    std::unique_ptr<data::TDataSet> dataset =
        query.CreateDerivedDataSet(table.Alias, std::move(sub));
    if (!dataset) Fail(kNoDataSet, table.Alias);
    dataset->SetName(table.Alias);
    Register(query, table.Alias, std::move(dataset));
  }
}

// Step 4: every FROM table bound to its dataset, which is opened.
void BindFromTables(TSqlAnalyzer& a, TCustomSqlQuery& query) {
  for (int i = 0; i < a.TableList.Count(); ++i) {
    TTableItem& table = a.TableList[i];
    table.DataSet = &BindTable(query, table.TableName, table.IsQuoted, table.Alias);
  }
}

// Step 5: every INSERT target bound, opened and required open.
void BindInsertTargets(TSqlAnalyzer& a, TCustomSqlQuery& query) {
  for (int i = 0; i < a.InsertList.Count(); ++i) {
    TInsertItem& target = a.InsertList[i];
    const std::string alias = DefaultTableAlias(target.TableName, target.IsQuoted);
    target.DataSet = &BindTable(query, target.TableName, target.IsQuoted, alias);
    if (!target.DataSet->Active()) Fail("DataSet %s is not opened !", target.TableName);
  }
}

// Steps 6, 7: an expression text as the run parses it. The text of column
// `column` does not name the column itself by its AS name (in
// "UPPER(cb) AS cb" the cb inside is the field).
std::string RewriteText(TSqlAnalyzer& a, TCustomSqlQuery& query, const std::string& text,
                        bool use_alias, int column = -1) {
  std::vector<int> expanding;
  if (column >= 0) expanding.push_back(column);
  return query.CleanExpressionText(
      RemoveDummyDates(Resolve(a, text, use_alias, std::move(expanding))));
}

// Step 9: '*' and 'table.*' become the fields they stand for, in place.
void ExpandStars(TSqlAnalyzer& a) {
  int added = 0;
  // Per star: where its columns went in the list as it was parsed, and how
  // many there are.
  std::vector<std::pair<int, int>> inserted;
  for (const TStarItem& star : a.StarList) {
    const int position = star.Position + added;
    int count = 0;
    if (star.Table == "*") {
      for (int i = 0; i < a.TableList.Count(); ++i)
        count += a.AddTableStarColumns(a.TableList[i], position + count);
    } else {
      const int table = FromIndex(a, star.Table);
      if (table < 0) Fail(kNoDataSet, star.Table);
      count = a.AddTableStarColumns(a.TableList[table], position);
    }
    inserted.emplace_back(star.Position, count);
    added += count;
  }
  if (a.HavingColumn >= 0) {
    a.HavingColumn += added;
    // The HAVING's references to SELECT columns follow their columns.
    TColumnItem& having = a.ColumnList[a.HavingColumn];
    having.ColumnExpr = internal::ReplaceColumnPlaceholders(having.ColumnExpr, [&](int n) {
      int moved = n;
      for (const auto& [position, count] : inserted)
        if (position <= n) moved += count;
      return internal::ColumnPlaceholder(moved);
    });
  }
  a.StarList.clear();
}

// Step 10: what the engine can run of subqueries.
void CheckSubqueries(const TSqlAnalyzer& a) {
  for (const auto& sub : a.SubAnalyzers) {
    if (sub->TableList.Count() != 1) Fail("More than one table in FROM clause in subquery");
    const std::size_t columns = VisibleColumns(sub->ColumnList).size() + sub->StarList.size();
    if (a.StatementKind != skInsert && columns != 1) Fail("Subquery with more than one column");
  }
  // The WHERE is tested over the combinations of all its subqueries' rows
  // at once: for some of them, or for all.
  for (std::size_t i = 0; i < a.SubqueryKinds.size(); ++i)
    if (a.WhereSubqueryQuantifier(i) != a.WhereSubqueryQuantifier())
      Fail("In this version all subqueries must be ANY or ALL, but not both");
}

// True for a ":name" parameter marker and nothing more.
bool IsParamMarker(const std::string& text) {
  return text.size() >= 2 && text[0] == ':' &&
         std::all_of(text.begin() + 1, text.end(), IsNameChar);
}

// Step 11: the WHERE, the ON conditions and the values that ranges and
// index requests receive.
void RewriteConditions(TSqlAnalyzer& a) {
  // The parameters the WHERE names (outside its literals).
  std::vector<std::string> where_params;
  data::TParams::ParseSQL(a.WhereText, &where_params);
  a.WhereText = RemoveDummyDates(a.ResolveFieldReferences(a.WhereText, true));
  for (int i = 0; i < a.JoinList.Count(); ++i) {
    TJOINOnItem& join = a.JoinList.GetItem(i);
    join.OnText = RemoveDummyDates(a.ResolveFieldReferences(join.OnText, true));
  }
  TUserDefinedRange& range = a.UserRange;
  for (data::TStringList* values : {&range.StartValues, &range.EndValues})
    for (int i = 0; i < values->Count(); ++i) values->Put(i, a.SubstituteParams((*values)[i]));
  TCustomSqlQuery* query = a.Query();
  for (int i = a.WhereOptimizeList.Count() - 1; i >= 0; --i) {
    TWhereOptimizeItem& item = a.WhereOptimizeList[i];
    // The values are kept as plain values: a parameter's value put in
    // without quotes, as the parser leaves literals, and the engine's own
    // dates without their wrapper. A quoted text stays as it was written.
    // A parameter that ParamsAsFields makes a field leaves a comparison of
    // two fields, which no range serves.
    bool compares_fields = false;
    for (auto [value, quoted] : {std::pair{&item.RangeStart, item.StartQuoted},
                                 std::pair{&item.RangeEnd, item.EndQuoted}}) {
      if (quoted) continue;
      const std::string* text = value;  // a lambda cannot capture a structured binding
      const bool marker =
          IsParamMarker(*text) &&
          std::any_of(where_params.begin(), where_params.end(), [text](const std::string& name) {
            return data::AnsiSameText(name, std::string_view(*text).substr(1));
          });
      if (!marker) {
        *value = RemoveDummyDates(*value);
      } else if (query != nullptr && query->ParamsAsFields().FindItem(value->substr(1))) {
        compares_fields = true;
      } else {
        *value = Unquote(a.SubstituteParams(*value));
      }
    }
    if (compares_fields) a.WhereOptimizeList.Delete(i);
  }
}

// The top-level conjuncts of a WHERE text (split at " AND " outside
// parentheses and quoted pieces).
std::vector<std::string> TopLevelConjuncts(const std::string& text) {
  std::vector<std::string> out;
  int depth = 0;
  std::size_t start = 0;
  std::size_t i = 0;
  const std::string_view separator = " AND ";
  while (i < text.size()) {
    const std::size_t end = SkipQuoted(text, i);
    if (end != i) {
      i = end;
      continue;
    }
    if (text[i] == '(') ++depth;
    if (text[i] == ')') --depth;
    if (depth == 0 && text.compare(i, separator.size(), separator) == 0) {
      out.push_back(text.substr(start, i - start));
      i += separator.size();
      start = i;
      continue;
    }
    ++i;
  }
  out.push_back(text.substr(start));
  return out;
}

// The text without the parentheses that enclose all of it.
std::string Unwrapped(const std::string& text) {
  if (text.size() >= 2 && text.front() == '(' && IsAtomic(text))
    return text.substr(1, text.size() - 2);
  return text;
}

// Step 12: the equalities between fields of two FROM tables become inner
// joins, one per table after the first, in FROM order: the first equality
// that brings a table in finds its rows, and the others that bring it in
// join its ON condition. When a table is brought in by none, the tables are
// cross-joined under the whole WHERE.
void FindImplicitJoins(TSqlAnalyzer& a) {
  const int pairs = std::min(a.EqualLeftList.Count(), a.EqualRightList.Count());
  struct Pair {
    std::string left, right;
    int table;  // the later of the two tables: the one the join brings in
  };
  std::vector<Pair> joins;
  for (int i = 0; i < pairs; ++i) {
    const std::string left = a.ResolveFieldReferences(a.EqualLeftList[i], true);
    const std::string right = a.ResolveFieldReferences(a.EqualRightList[i], true);
    if (left.find(kPlaceholder) != std::string::npos ||
        right.find(kPlaceholder) != std::string::npos)
      continue;
    std::string lt, lf, rt, rf;
    if (!a.SplitQualifiedName(left, lt, lf) || !a.SplitQualifiedName(right, rt, rf)) continue;
    const int li = FromIndex(a, lt);
    const int ri = FromIndex(a, rt);
    // An equality inside one table is a plain condition.
    if (li < 0 || ri < 0 || li == ri) continue;
    joins.push_back({left, right, std::max(li, ri)});
  }
  if (joins.empty()) return;

  const int tables = a.TableList.Count();
  std::vector<std::vector<const Pair*>> by_table(static_cast<std::size_t>(tables));
  for (const Pair& p : joins) by_table[static_cast<std::size_t>(p.table)].push_back(&p);
  const bool ordered = std::all_of(by_table.begin() + 1, by_table.end(),
                                   [](const std::vector<const Pair*>& in) { return !in.empty(); });
  if (!ordered) {
    a.CrossJoin = true;
    a.CrossJoinText = a.WhereText;
    a.WhereText.clear();
    a.JoinList.Clear();
    a.WhereOptimizeList.Clear();
    return;
  }
  for (int k = 1; k < tables; ++k) {
    const std::vector<const Pair*>& in = by_table[static_cast<std::size_t>(k)];
    TJOINOnItem& join = a.JoinList.Add();
    join.JoinKind = jkInner;
    for (const Pair* p : in) {
      if (!join.OnText.empty()) join.OnText += " AND ";
      join.OnText += p->left + " = " + p->right;
    }
    join.LeftFieldRef = in.front()->left;
    join.RightFieldRef = in.front()->right;
  }
  // The joined equalities leave the WHERE.
  std::string reduced;
  for (const std::string& conjunct : TopLevelConjuncts(a.WhereText)) {
    const std::string bare = Unwrapped(conjunct);
    const bool joined = std::any_of(joins.begin(), joins.end(), [&](const Pair& p) {
      return data::AnsiSameText(bare, p.left + " = " + p.right) ||
             data::AnsiSameText(bare, p.right + " = " + p.left);
    });
    if (joined) continue;
    if (!reduced.empty()) reduced += " AND ";
    reduced += conjunct;
  }
  a.WhereText = reduced.empty() ? "0 = 0" : reduced;
}

// Step 13: whether the WHERE reads only fields of the main dataset.
void FindWhereOnMainTable(TSqlAnalyzer& a, TCustomSqlQuery& query) {
  a.WhereOnMainTable = true;
  if (a.WhereText.empty() || a.WhereText.find(kPlaceholder) != std::string::npos) return;
  TExprParser parser(&a, ScanDataSet(a));
  parser.ParseExpression(query.CleanExpressionText(a.WhereText));
  for (const std::string& name : parser.FieldNames()) {
    if (!a.FieldExistsInTable(name, true)) {
      a.WhereOnMainTable = false;
      return;
    }
  }
}

// The text without the "name." prefixes of the given tables, outside
// literals.
std::string StripTablePrefixes(const std::string& text, const std::vector<std::string>& names) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool starts_name =
        i == 0 || (!IsNameChar(text[i - 1]) && text[i - 1] != '.' && text[i - 1] != ']');
    if (starts_name) {
      bool stripped = false;
      for (const std::string& name : names) {
        const std::string bare = RemoveSquareBrackets(name);
        std::string bracketed = bare;
        bracketed.insert(bracketed.begin(), '[');
        bracketed.push_back(']');
        for (const std::string& form : {name, bare, bracketed}) {
          const std::size_t n = form.size();
          if (n > 0 && i + n < text.size() && text[i + n] == '.' &&
              data::AnsiSameText(std::string_view(text).substr(i, n), form)) {
            i += n + 1;
            stripped = true;
            break;
          }
        }
        if (stripped) break;
      }
      if (stripped) continue;
    }
    if (!CopyQuoted(text, i, out)) out += text[i++];
  }
  return out;
}

// Step 14: the WHERE as a filter text for OnSetFilter.
void MakeFilterText(TSqlAnalyzer& a, TCustomSqlQuery& query) {
  a.FilterText.clear();
  if (a.WhereText.empty() || !a.WhereOnMainTable || query.WhereOptimizeMethod != omSetFilter ||
      !query.OnSetFilter)
    return;
  // A dataset cannot run the subqueries of a WHERE: a filter taken for it
  // would drop their conditions.
  if (a.WhereText.find(kPlaceholder) != std::string::npos) return;
  std::vector<std::string> names;
  if (a.StatementKind == skInsert) {
    for (int i = 0; i < a.InsertList.Count(); ++i) names.push_back(a.InsertList[i].TableName);
  } else {
    for (int i = 0; i < a.TableList.Count(); ++i) {
      names.push_back(a.TableList[i].TableName);
      names.push_back(a.TableList[i].Alias);
    }
  }
  a.FilterText = StripTablePrefixes(a.WhereText, names);
}

// Step 15: an ON side written without a table belongs to the first FROM
// table that has the field.
void QualifyJoinFields(TSqlAnalyzer& a) {
  const std::string_view dummy = "[DUMMY].";
  for (int i = 0; i < a.JoinList.Count(); ++i) {
    TJOINOnItem& join = a.JoinList.GetItem(i);
    for (std::string* ref : {&join.LeftFieldRef, &join.RightFieldRef}) {
      if (ref->size() <= dummy.size() ||
          !data::AnsiSameText(std::string_view(*ref).substr(0, dummy.size()), dummy))
        continue;
      const std::string field = ref->substr(dummy.size());
      for (int k = 0; k < a.TableList.Count(); ++k) {
        const TTableItem& t = a.TableList[k];
        if (FieldOf(t.DataSet, field) != nullptr) {
          *ref = Qualifier(a, t, false) + "." + field;
          break;
        }
      }
    }
  }
}

// Steps 17 and 18: the column a GROUP BY or ORDER BY name refers to, -1
// when none.
//
// A bare name that is the AS name of a column without aggregates means that
// column. It is looked for before the expressions are compared: the name
// resolves to its column's expression, which an earlier column may share (a
// CAST column's expression is the bare value it converts), and that column
// would be taken in its place.
//
// Otherwise the name's expression is compared. A CAST column matches it only
// when no other column does: its values are the converted ones, not the
// expression's own (they sort as texts where the field sorts as numbers, and
// a short CHAR cuts values that differ into one group).
int MatchColumn(TSqlAnalyzer& a, const std::string& name, const std::vector<int>& visible) {
  const std::string reference = FieldReferenceName(name);
  std::string table, field;
  if (!SplitAtDot(reference, table, field)) {
    for (int i : visible) {
      const TColumnItem& c = a.ColumnList[i];
      if (c.CaptionGiven && c.Aggregates.Count() == 0 && data::AnsiSameText(c.Caption, reference))
        return i;
    }
  }
  const std::string text = a.ResolveFieldReferences(name, true);
  const std::string by_table = a.ResolveFieldReferences(name, false);
  int cast_column = -1;
  for (int i : visible) {
    const TColumnItem& c = a.ColumnList[i];
    if (c.CaptionGiven && data::AnsiSameText(c.Caption, text)) return i;
    if (!data::AnsiSameText(c.ColumnExpr, text) && !data::AnsiSameText(c.ColumnExpr, by_table))
      continue;
    if (c.CastType == 0) return i;
    if (cast_column < 0) cast_column = i;
  }
  return cast_column;
}

void BindGroupBy(TSqlAnalyzer& a) {
  const std::vector<int> visible = VisibleColumns(a.ColumnList);
  for (int i = 0; i < a.GroupByList.Count(); ++i) {
    TOrderByItem& item = a.GroupByList[i];
    if (item.ColIndex >= 0) {
      if (item.ColIndex >= static_cast<int>(visible.size()))
        Fail("No. of fields in GROUP unmatched with SELECT");
      item.ColIndex = visible[static_cast<std::size_t>(item.ColIndex)];
      continue;
    }
    item.ColIndex = MatchColumn(a, item.ColName, visible);
    if (item.ColIndex < 0) Fail("Fields in GROUP BY must also exists in SELECT columns");
  }
}

void BindOrderBy(TSqlAnalyzer& a) {
  const std::vector<int> visible = VisibleColumns(a.ColumnList);
  for (int i = 0; i < a.OrderByList.Count(); ++i) {
    TOrderByItem& item = a.OrderByList[i];
    if (item.ColIndex >= 0) {
      if (item.ColIndex >= static_cast<int>(visible.size())) Fail("Field index incorrect");
      item.ColIndex = visible[static_cast<std::size_t>(item.ColIndex)];
      continue;
    }
    // An aggregate column is named by its AS name only.
    const std::string name = FieldReferenceName(item.ColName);
    for (int k : visible) {
      const TColumnItem& c = a.ColumnList[k];
      if (c.CaptionGiven && c.Aggregates.Count() > 0 && data::AnsiSameText(c.Caption, name)) {
        item.ColIndex = k;
        break;
      }
    }
    if (item.ColIndex < 0) item.ColIndex = MatchColumn(a, item.ColName, visible);
    if (item.ColIndex < 0) Fail("Field %s was not found", name);
  }
}

// Step 19: TRANSFORM ... PIVOT laid out as the pivot expects it: the row
// headings, the pivot column, the value columns.
void PrepareTransform(TSqlAnalyzer& a, TCustomSqlQuery& query) {
  if (a.PivotText.empty()) return;
  const std::vector<int> visible = VisibleColumns(a.ColumnList);
  const auto check_order = [&](const TOrderByList& list, const char* count_message,
                               const char* order_message) {
    if (static_cast<int>(visible.size()) < list.Count()) Fail(count_message);
    for (int i = 0; i < list.Count(); ++i)
      if (list[i].ColIndex != visible[static_cast<std::size_t>(i)]) Fail(order_message);
  };
  check_order(a.GroupByList, "Number of columns in SELECT mismatch in GROUP BY",
              "Column order in GROUP BY must match in SELECT");
  if (a.OrderByList.Count() > 0)
    check_order(a.OrderByList, "Number of columns in SELECT mismatch in ORDER BY",
                "Column order in order BY must match in SELECT");

  const int headings = static_cast<int>(visible.size());
  a.PivotHeadingCount = headings;
  a.PivotKeyCount = a.GroupByList.Count() + 1;

  // The pivot column follows the row headings, before any hidden column,
  // so that it keeps its place when hidden columns are removed.
  const std::string pivot = RewriteText(a, query, a.PivotText, false);
  const int pivot_column = visible.empty() ? 0 : visible.back() + 1;
  a.AddSelectColumn(pivot, pivot, pivot_column);
  if (a.HavingColumn >= pivot_column) ++a.HavingColumn;
  for (int i = 0; i < a.GroupByList.Count(); ++i)
    if (a.GroupByList[i].ColIndex >= pivot_column) ++a.GroupByList[i].ColIndex;
  for (int i = 0; i < a.OrderByList.Count(); ++i)
    if (a.OrderByList[i].ColIndex >= pivot_column) ++a.OrderByList[i].ColIndex;

  const bool has_aggregates = std::any_of(visible.begin(), visible.end(), [&](int i) {
    return a.ColumnList[i].Aggregates.Count() > 0;
  });
  if (!has_aggregates) {
    a.GroupByList.Add().ColIndex = pivot_column;
    if (a.OrderByList.Count() > 0) a.OrderByList.Add().ColIndex = pivot_column;
  }
  for (int i = 0; i < a.TransformColumnList.Count(); ++i) {
    const TColumnItem& value = a.TransformColumnList[i];
    const std::string text = RewriteText(a, query, value.ColumnExpr, false);
    TColumnItem& column = a.AddSelectColumn(text, value.Caption.empty() ? text : value.Caption);
    column.CaptionGiven = value.CaptionGiven;
    column.Temporary = value.Temporary;
    column.CastType = value.CastType;
    column.SetCastLen(value.CastLen());
    column.Aggregates.Assign(value.Aggregates);
    for (int k = 0; k < column.Aggregates.Count(); ++k) {
      TAggregateItem& aggregate = column.Aggregates.GetItem(k);
      aggregate.ArgumentText = RewriteText(a, query, aggregate.ArgumentText, false);
    }
  }
}

}  // namespace

// --- The field-name helpers ------------------------------------------------------

data::TField* TSqlAnalyzer::FindFieldInFromTables(const std::string& name) const {
  for (int i = 0; i < TableList.Count(); ++i)
    if (data::TField* field = FieldOf(TableList[i].DataSet, name)) return field;
  return nullptr;
}

std::string TSqlAnalyzer::AliasToTableName(const std::string& name) const {
  for (int i = 0; i < TableList.Count(); ++i)
    if (SameName(TableList[i].TableName, name)) return name;
  for (int i = 0; i < TableList.Count(); ++i) {
    const TTableItem& t = TableList[i];
    if (SameName(t.Alias, name)) return TableNameShared(*this, t) ? name : t.TableName;
  }
  return name;
}

std::string TSqlAnalyzer::TableNameToAlias(const std::string& name) const {
  for (int i = 0; i < TableList.Count(); ++i)
    if (SameName(TableList[i].TableName, name)) return TableList[i].Alias;
  return name;
}

bool TSqlAnalyzer::FieldExistsInTable(const std::string& qualified_name, bool first_table) const {
  std::string table, field = qualified_name;
  SplitAtDot(qualified_name, table, field);
  const data::TDataSet* dataset = nullptr;
  if (first_table) {
    if (TableList.Count() == 0) return false;
    const TTableItem& first = TableList[0];
    if (!table.empty() && !SameName(table, first.TableName) && !SameName(table, first.Alias))
      return false;
    dataset = first.DataSet;
  } else if (table.empty()) {
    dataset = ScanDataSet(*this);
  } else {
    dataset = FindDataSetByName(table);
  }
  return FieldOf(dataset, field) != nullptr;
}

int TSqlAnalyzer::FindSelectColumnByReference(const std::string& name) const {
  const std::string plain = "\\f\"" + name + "\"";
  for (int i = 0; i < ColumnList.Count(); ++i) {
    const TColumnItem& c = ColumnList[i];
    if (c.CaptionGiven && data::AnsiSameText(c.Caption, name) &&
        !data::AnsiSameText(c.ColumnExpr, plain))
      return i;
  }
  return -1;
}

bool TSqlAnalyzer::SplitQualifiedName(const std::string& name, std::string& table,
                                      std::string& field) const {
  std::string t, f;
  if (SplitAtDot(name, t, f)) {
    const int index = FromIndex(*this, t);
    if (index < 0 || FieldOf(TableList[index].DataSet, f) == nullptr) return false;
    table = t;
    field = f;
    return true;
  }
  if (FindFieldInFromTables(name) == nullptr) return false;
  table.clear();
  field = name;
  return true;
}

TColumnItem& TSqlAnalyzer::AddSelectColumn(const std::string& text, const std::string& name,
                                           int position) {
  TColumnItem& column = position < 0 ? ColumnList.Add() : ColumnList.Insert(position);
  column.ColumnExpr = text;
  column.Caption = name;
  return column;
}

int TSqlAnalyzer::AddTableStarColumns(const TTableItem& table, int position) {
  data::TDataSet* dataset = table.DataSet;
  if (dataset == nullptr) return 0;
  const std::string qualifier = Qualifier(*this, table, false);
  int added = 0;
  for (int i = 0; i < dataset->FieldCount(); ++i) {
    const data::TField& field = dataset->Fields()[i];
    if (!field.Visible()) continue;
    const std::string text = qualifier + "." + AddSquareBrackets(field.FieldName());
    AddSelectColumn(text, text, position < 0 ? -1 : position + added);
    ++added;
  }
  return added;
}

std::string FieldReferenceName(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    if (IsMarkAt(text, i)) {
      const std::size_t close = MarkClose(text, i);
      return close == std::string::npos ? text : text.substr(i + 3, close - (i + 3));
    }
    const std::size_t end = SkipQuoted(text, i);
    i = end == i ? i + 1 : end;
  }
  return text;
}

std::string RemoveDummyDates(const std::string& text) {
  const std::string_view wrapper = "DummyDate(";
  std::string out;
  out.reserve(text.size());
  // One entry per open parenthesis: whether it opened a wrapper.
  std::vector<bool> open;
  std::size_t i = 0;
  while (i < text.size()) {
    if (CopyQuoted(text, i, out)) continue;
    if (text.compare(i, wrapper.size(), wrapper) == 0) {
      open.push_back(true);
      i += wrapper.size();
      continue;
    }
    const char c = text[i++];
    if (c == '(') open.push_back(false);
    if (c == ')' && !open.empty()) {
      const bool wrapped = open.back();
      open.pop_back();
      if (wrapped) continue;
    }
    out += c;
  }
  return out;
}

// --- ResolveFieldReferences and the check ---------------------------------------

std::string TSqlAnalyzer::ResolveFieldReferences(const std::string& text, bool use_alias) {
  return Resolve(*this, text, use_alias, {});
}

bool TSqlAnalyzer::CheckAndRewrite() {
  TCustomSqlQuery* query = Query();
  if (query == nullptr) throw ExQueryError(kNoQueryComponent);
  query->TableListHook(TableList);

  BindDerivedTables(*this, *query);
  if (StatementKind != skInsert && TableList.Count() == 0)
    throw ExQueryError("No tables defined in FROM clause!");
  BindFromTables(*this, *query);
  if (StatementKind == skInsert) BindInsertTargets(*this, *query);

  // Column and aggregate texts, then the UPDATE values and fields.
  for (int i = 0; i < ColumnList.Count(); ++i) {
    TColumnItem& column = ColumnList[i];
    if (column.Caption.empty()) column.Caption = column.ColumnExpr;
    column.ColumnExpr = RewriteText(*this, *query, column.ColumnExpr, true, i);
    for (int k = 0; k < column.Aggregates.Count(); ++k) {
      TAggregateItem& aggregate = column.Aggregates.GetItem(k);
      aggregate.ArgumentText = RewriteText(*this, *query, aggregate.ArgumentText, true, i);
    }
  }
  for (int i = 0; i < UpdateList.Count(); ++i) {
    TUpdateItem& update = UpdateList[i];
    if (!update.ColExpr.empty()) update.ColExpr = RewriteText(*this, *query, update.ColExpr, true);
    update.Field = FindFieldInFromTables(update.ColName);
    if (update.Field == nullptr) Fail("Field Name %s not found", update.ColName);
  }
  for (int i = 0; i < InsertList.Count(); ++i) {
    const TInsertItem& target = InsertList[i];
    for (int k = 0; k < target.FieldNames.Count(); ++k)
      if (FieldOf(target.DataSet, target.FieldNames[k]) == nullptr)
        Fail("INSERT: Field: %s does not exist in the dataset", target.FieldNames[k]);
  }

  ExpandStars(*this);
  CheckSubqueries(*this);
  RewriteConditions(*this);
  if (JoinList.Count() == 0) FindImplicitJoins(*this);
  FindWhereOnMainTable(*this, *query);
  MakeFilterText(*this, *query);
  QualifyJoinFields(*this);
  if (TableList.Count() > 1 && JoinList.Count() == 0 && !CrossJoin)
    throw ExQueryError("More than one table but no JOINing defined");
  BindGroupBy(*this);
  BindOrderBy(*this);
  PrepareTransform(*this, *query);
  if (JoinList.Count() > 0) JoinList.PrepareJoin();
  return true;
}

}  // namespace zl::sql
