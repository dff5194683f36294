// The dump of the statement model and the rewrite of its expression texts.
#include "sql_model_support.h"

#include <algorithm>
#include <regex>

namespace zl::sql::test {
namespace {

// Brackets the items and separates them with ", ", so a list of a and b gives "[a, b]" and an
// empty list gives "[]".
std::string Join(const data::TStringList& list) {
  std::string out = "[";
  for (int i = 0; i < list.Count(); ++i) out += (i ? ", " : "") + list[i];
  return out + "]";
}

// The kind is used directly as an index into the six names, so its values must run from 0 to 5 in
// this order.
const char* AggregateName(TAggregateKind kind) {
  static constexpr const char* kNames[] = {"SUM", "AVG", "STDEV", "MIN", "MAX", "COUNT"};
  return kNames[kind];
}

// The operator value is likewise an index into the six names; the dump adds the range end only
// when the operator is ropBETWEEN.
const char* OperatorName(TRelationalOperator op) {
  static constexpr const char* kNames[] = {"BETWEEN", "GT", "GE", "LT", "LE", "NEQ"};
  return kNames[op];
}

// Builds the dump in out_ by walking one analyzer and, through Nested, every analyzer it holds;
// out_ is never cleared, so each Dump call needs a fresh Dumper.
class Dumper {
 public:
  std::string Dump(const TSqlAnalyzer& a) {
    Analyzer(a, "");
    return out_;
  }

 private:
  void Line(const std::string& indent, const std::string& text) { out_ += indent + text + "\n"; }

  // Writes the head with an opening brace, the inner analyzer two spaces deeper, then the closing
  // brace, so the nesting depth shows as indentation.
  void Nested(const std::string& indent, const std::string& head, const TSqlAnalyzer& a) {
    Line(indent, head + " {");
    Analyzer(a, indent + "  ");
    Line(indent, "}");
  }

  // Writes one line per column with its index, expression and caption, plus flags only when they
  // are set. The column's aggregates follow, indented two spaces, and each owned object is dumped
  // as a nested analyzer.
  void Columns(const std::string& indent, const char* name, const TColumnList& list) {
    for (int i = 0; i < list.Count(); ++i) {
      const TColumnItem& c = list[i];
      // For example, column 0 with expression a+b and caption total gives "col 0: a+b | caption
      // total", with " given" appended when the caption was written out.
      std::string line = std::string(name) + " " + std::to_string(i) + ": " + c.ColumnExpr +
                         " | caption " + c.Caption;
      if (c.CaptionGiven) line += " given";
      if (c.Temporary) line += " hidden";
      if (c.CastType != 0)
        line += " cast " + std::to_string(c.CastType) + "/" + std::to_string(c.CastLen());
      Line(indent, line);
      for (int k = 0; k < c.Aggregates.Count(); ++k) {
        const TAggregateItem& g = c.Aggregates[k];
        Line(indent, std::string("  agg ") + AggregateName(g.Kind) +
                         (g.Distinct ? " distinct" : "") + " " + g.ArgumentText);
      }
      // dynamic_cast to a reference throws std::bad_cast when an owned object is not a
      // TSqlAnalyzer, so every owned object must be one.
      for (const auto& owned : c.OwnedObjects)
        Nested(indent + "  ", "owns", dynamic_cast<const TSqlAnalyzer&>(*owned));
    }
  }

  // Writes the parts in a fixed order and each only when it is set, so two dumps of equal models
  // match line by line.
  void Analyzer(const TSqlAnalyzer& a, const std::string& indent) {
    Line(indent, "kind " + std::to_string(a.StatementKind));
    if (a.TopCount != 0) Line(indent, "top " + std::to_string(a.TopCount));
    if (a.IsDistinct) Line(indent, "distinct");
    for (const TStarItem& s : a.StarList)
      Line(indent, "star " + s.Table + " @" + std::to_string(s.Position));
    Columns(indent, "col", a.ColumnList);
    Columns(indent, "tcol", a.TransformColumnList);
    for (int i = 0; i < a.TableList.Count(); ++i) {
      const TTableItem& t = a.TableList[i];
      std::string line =
          "table " + t.TableName + (t.IsQuoted ? " quoted" : "") + " alias " + t.Alias;
      if (t.SubqueryNumber >= 0) line += " sub " + std::to_string(t.SubqueryNumber);
      Line(indent, line);
    }
    for (int i = 0; i < a.JoinList.Count(); ++i) {
      const TJOINOnItem& j = a.JoinList.GetItem(i);
      Line(indent, "join " + std::to_string(j.JoinKind) + " on " + j.OnText + " refs " +
                       j.LeftFieldRef + " / " + j.RightFieldRef);
    }
    const TUserDefinedRange& r = a.UserRange;
    // The range line appears when it has field names or an index name, for example "range [a] from
    // [1] to [9] index ix".
    if (r.FieldNames.Count() > 0 || !r.IndexName.empty())
      Line(indent, "range " + Join(r.FieldNames) + " from " + Join(r.StartValues) + " to " +
                       Join(r.EndValues) + " index " + r.IndexName);
    if (!a.WhereText.empty()) Line(indent, "where " + a.WhereText);
    for (int i = 0; i < a.WhereOptimizeList.Count(); ++i) {
      const TWhereOptimizeItem& w = a.WhereOptimizeList[i];
      std::string line =
          "item " + w.FieldName + " " + OperatorName(w.RelOperator) + " " + w.RangeStart;
      if (w.RelOperator == ropBETWEEN) line += ".." + w.RangeEnd;
      Line(indent, line);
    }
    // EqualRightList is read at the same index, so it must be at least as long as EqualLeftList.
    for (int i = 0; i < a.EqualLeftList.Count(); ++i)
      Line(indent, "eq " + a.EqualLeftList[i] + " = " + a.EqualRightList[i]);
    for (int i = 0; i < a.GroupByList.Count(); ++i)
      Line(indent,
           "group " + std::to_string(a.GroupByList[i].ColIndex) + " " + a.GroupByList[i].ColName);
    if (a.HavingColumn >= 0) Line(indent, "having " + std::to_string(a.HavingColumn));
    for (int i = 0; i < a.OrderByList.Count(); ++i)
      Line(indent, "order " + std::to_string(a.OrderByList[i].ColIndex) + " " +
                       a.OrderByList[i].ColName + (a.OrderByList[i].Desc ? " desc" : " asc"));
    for (int i = 0; i < a.UpdateList.Count(); ++i) {
      const TUpdateItem& u = a.UpdateList[i];
      // An item with an empty expression is written as " clear" instead of " = " and an
      // expression.
      Line(indent, "set " + u.ColName + (u.ColExpr.empty() ? " clear" : " = " + u.ColExpr));
    }
    for (int i = 0; i < a.InsertList.Count(); ++i) {
      const TInsertItem& n = a.InsertList[i];
      Line(indent, "insert " + n.TableName + (n.IsQuoted ? " quoted" : "") + " fields " +
                       Join(n.FieldNames) + " values " + Join(n.ExprList));
    }
    // Create and alter items share one layout; the label is chosen by comparing the pointer
    // against the address of CreateTableList.
    for (const TCreateTableList* list : {&a.CreateTableList, &a.AlterTableList}) {
      for (int i = 0; i < list->Count(); ++i) {
        const TCreateTableItem& t = (*list)[i];
        Line(indent, std::string(list == &a.CreateTableList ? "create " : "alter ") + t.TableName);
        for (int k = 0; k < t.Fields.Count(); ++k) {
          const TCreateField* f = t.Fields.Get(k);
          std::string line = "  field " + f->FieldName + " " + std::to_string(f->FieldType);
          if (f->Size) line += " size " + std::to_string(f->Size);
          if (f->Precision) line += " precision " + std::to_string(f->Precision);
          if (f->Scale) line += " scale " + std::to_string(f->Scale);
          if (f->BlobType) line += " blob " + std::to_string(f->BlobType);
          if (f->MustDrop) line += " drop";
          Line(indent, line);
        }
        if (t.PrimaryKey.Count() > 0) Line(indent, "  key " + Join(t.PrimaryKey));
      }
    }
    const TIndexDefinition& x = a.IndexDefinition;
    if (!x.TableName.empty())
      Line(indent, std::string("index") + (x.Unique ? " unique" : "") +
                       (x.Descending ? " desc" : "") + " table " + x.TableName + " name " +
                       x.IndexName + " columns " + Join(x.ColumnExprList));
    if (!a.PivotText.empty()) Line(indent, "pivot " + a.PivotText);
    if (a.PivotValues.Count() > 0) Line(indent, "pivot values " + Join(a.PivotValues));
    if (a.PivotFromSubquery) Line(indent, "pivot from subquery");
    if (!a.IntoTable.empty()) Line(indent, "into " + a.IntoTable);
    for (std::size_t i = 0; i < a.SubAnalyzers.size(); ++i)
      Nested(indent, "sub " + std::to_string(i), *a.SubAnalyzers[i]);
    if (!a.SubqueryKinds.empty()) {
      std::string kinds = "kinds [";
      for (std::size_t i = 0; i < a.SubqueryKinds.size(); ++i)
        kinds += (i ? ", " : "") + std::to_string(a.SubqueryKinds[i]);
      Line(indent, kinds + "]");
    }
    // The negation flags are written only when at least one of them is nonzero, so a statement
    // with no subquery under NOT adds no line.
    if (std::any_of(a.SubqueryNegations.begin(), a.SubqueryNegations.end(),
                    [](std::uint8_t n) { return n != 0; })) {
      std::string negations = "under NOT [";
      for (std::size_t i = 0; i < a.SubqueryNegations.size(); ++i)
        negations += (i ? ", " : "") + std::to_string(a.SubqueryNegations[i]);
      Line(indent, negations + "]");
    }
    if (a.UnionAnalyzer) Nested(indent, "union", *a.UnionAnalyzer);
  }

  std::string out_;
};

// Declared ahead because Collect and CollectColumns call each other for the analyzers that columns
// own.
void CollectColumns(const TColumnList& list, std::vector<std::string>& out);

// Gathers texts depth first: this analyzer's columns and transform columns, then WHERE, ON, SET
// and INSERT values, and PIVOT, then each sub-analyzer in turn and finally the UNION side.
void Collect(const TSqlAnalyzer& a, std::vector<std::string>& out) {
  CollectColumns(a.ColumnList, out);
  CollectColumns(a.TransformColumnList, out);
  if (!a.WhereText.empty()) out.push_back(a.WhereText);
  for (int i = 0; i < a.JoinList.Count(); ++i) out.push_back(a.JoinList.GetItem(i).OnText);
  for (int i = 0; i < a.UpdateList.Count(); ++i)
    if (!a.UpdateList[i].ColExpr.empty()) out.push_back(a.UpdateList[i].ColExpr);
  for (int i = 0; i < a.InsertList.Count(); ++i)
    for (const std::string& value : a.InsertList[i].ExprList.Items())
      if (value != "NULL") out.push_back(value);
  if (!a.PivotText.empty()) out.push_back(a.PivotText);
  for (const auto& sub : a.SubAnalyzers) Collect(*sub, out);
  if (a.UnionAnalyzer) Collect(*a.UnionAnalyzer, out);
}

void CollectColumns(const TColumnList& list, std::vector<std::string>& out) {
  for (int i = 0; i < list.Count(); ++i) {
    out.push_back(list[i].ColumnExpr);
    for (int k = 0; k < list[i].Aggregates.Count(); ++k)
      out.push_back(list[i].Aggregates[k].ArgumentText);
    for (const auto& owned : list[i].OwnedObjects)
      Collect(dynamic_cast<const TSqlAnalyzer&>(*owned), out);
  }
}

}  // namespace

// A new Dumper for each call, so no output carries over from an earlier dump.
std::string DumpModel(const TSqlAnalyzer& analyzer) { return Dumper().Dump(analyzer); }

std::vector<std::string> ExpressionTexts(const TSqlAnalyzer& analyzer) {
  std::vector<std::string> out;
  Collect(analyzer, out);
  return out;
}

// Applies three rewrites in this order. For example, `\f"a" + {Aggregate 0} > DummyDate(36526)`
// becomes `a + 1 > 36526`.
std::string PlainExpression(const std::string& text) {
  static const std::regex kMark(R"re(\\f"([^"]*)")re");
  static const std::regex kPlaceholder(R"(\{Aggregate \d+\}|\{Subquery \d+\}|\(subquery \d+\))");
  static const std::regex kDummyDate(R"(DummyDate\(([^)]*)\))");
  std::string out = std::regex_replace(text, kMark, "$1");
  out = std::regex_replace(out, kPlaceholder, "1");
  return std::regex_replace(out, kDummyDate, "$1");
}

std::string MaskNow(const std::string& text) {
  // Replaces any standalone five-digit number from 40000 to 59999, with or without a fraction, so
  // "d < 45321.75" becomes "d < <now>". Other numbers in that range are masked too.
  static const std::regex kNow(R"(\b[45]\d{4}(\.\d+)?\b)");
  return std::regex_replace(text, kNow, "<now>");
}

}  // namespace zl::sql::test
