// The query and tables of the statement-running tests.
#include "select_support.h"

#include "platform/data/conversions.h"

namespace zl::sql::test {

using data::TFieldType;
using data::Variant;

// Rows are visited by record number from 1, and the set is left on its last row. A NULL is checked
// before the type, so a NULL of any type prints '-'. Floats go through PlainNumber, integers
// through to_string, and every other type, Booleans included, through GetAsString. Example: row 3
// of articles prints "3|C3|Pomme|12|-|O".
std::string ResultText(TResultSet& set) {
  std::string out;
  for (std::int32_t recno = 1; recno <= set.GetRecordCount(); ++recno) {
    set.SetRecNo(recno);
    out += "\n";
    for (int c = 0; c < set.Fields().Count(); ++c) {
      TResultField& field = set.Fields().Items(c);
      if (c > 0) out += "|";
      if (field.GetIsNull()) {
        out += "-";
        continue;
      }
      switch (field.DataType()) {
        case ttFloat:
          out += PlainNumber(field.GetAsFloat());
          break;
        case ttInteger:
          out += std::to_string(field.GetAsInteger());
          break;
        default:
          out += field.GetAsString();
          break;
      }
    }
  }
  return out;
}

SelectTest::SelectTest() {
  articles_.SetName("articles");
  articles_.FieldDefs().Add("NUM", TFieldType::ftInteger, 0);
  articles_.FieldDefs().Add("CB", TFieldType::ftString, 20);
  articles_.FieldDefs().Add("LIB1", TFieldType::ftString, 30);
  articles_.FieldDefs().Add("QUANTITE", TFieldType::ftInteger, 0);
  articles_.FieldDefs().Add("PRIX", TFieldType::ftFloat, 0);
  articles_.FieldDefs().Add("TOPP", TFieldType::ftString, 2);
  articles_.AppendRow({1, "A1", "Pomme", 5, 1.5, "O"});
  articles_.AppendRow({2, "B2", "Poire", 0, 2.25, "N"});
  articles_.AppendRow({3, "C3", "Pomme", 12, Variant::Null(), "O"});
  articles_.AppendRow({4, "D4", Variant::Null(), 7, 0.5, "N"});
  articles_.AppendRow({5, "E5", "Kiwi", 3, 4.0, "O"});
  articles_.Open();

  stock_.SetName("stock");
  stock_.FieldDefs().Add("CB", TFieldType::ftString, 20);
  stock_.FieldDefs().Add("QTY", TFieldType::ftInteger, 0);
  stock_.FieldDefs().Add("DEPOT", TFieldType::ftString, 10);
  stock_.AppendRow({"A1", 10, "Paris"});
  stock_.AppendRow({"A1", 4, "Lyon"});
  stock_.AppendRow({"C3", 3, "Paris"});
  stock_.AppendRow({"Z9", 8, "Nice"});
  stock_.Open();

  // No alias is given: the statements reach the tables by the names set with SetName, articles and
  // stock.
  query_.DataSets().Add().SetDataSet(&articles_);
  query_.DataSets().Add().SetDataSet(&stock_);
}

TSqlAnalyzer& SelectTest::Execute(const std::string& sql) {
  // As the query does before each statement: the derived tables of the
  // last one go.
  analyzer_.reset();
  query_.FreeDerivedDataSets();
  analyzer_ = std::make_unique<TSqlAnalyzer>(nullptr, &query_);
  // The same params_ serve every statement of a test.
  analyzer_->SetParams(&params_);
  analyzer_->Parse(sql);
  analyzer_->ExecuteStatement();
  return *analyzer_;
}

// A statement that leaves no result set gives "", the same as a set without rows. Only
// ExQueryError is caught; other exceptions, such as EExpression, pass to the caller.
std::string SelectTest::Run(const std::string& sql) {
  try {
    TSqlAnalyzer& analyzer = Execute(sql);
    return analyzer.GetResultSet() != nullptr ? ResultText(*analyzer.GetResultSet()) : "";
  } catch (const ExQueryError& e) {
    return "error:" + e.Message();
  }
}

}  // namespace zl::sql::test
