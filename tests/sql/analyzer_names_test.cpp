// The analyzer's name lookups and parameter substitution: FROM datasets by
// name or alias, the referenced names the parser records, and parameter
// values put into texts where their markers stand, under '.' and ','
// decimal settings.
#include <sstream>
#include <string>

#include "parse_support.h"
#include "platform/data/exceptions.h"
#include "platform/data/memdataset.h"
#include "platform/data/params.h"
#include "sql/expr_grammar.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_lexer.h"
#include "sql/sql_tokens.h"

namespace zl::sql::test {
namespace {

using data::TFieldType;
using data::Variant;

TEST(AnalyzerNames, FindDataSetByName) {
  data::TMemoryDataSet article, details, stock;
  TSqlAnalyzer analyzer;
  const struct {
    const char* name;
    const char* alias;
    data::TDataSet* dataset;
  } tables[] = {
      {"article", "a", &article}, {"[order details]", "od", &details}, {"stock", "[s]", &stock}};
  for (const auto& t : tables) {
    TTableItem& item = analyzer.TableList.Add();
    item.TableName = t.name;
    item.Alias = t.alias;
    item.DataSet = t.dataset;
  }
  const struct {
    const char* name;
    data::TDataSet* found;
  } cases[] = {
      {"article", &article},
      {"ARTICLE", &article},
      {"[Article]", &article},
      {"a", &article},
      {"[A]", &article},
      {"order details", &details},
      {"[ORDER DETAILS]", &details},
      {"od", &details},
      {"s", &stock},
      {"[s]", &stock},
      {"stock", &stock},
      {"absent", nullptr},
      {"", nullptr},
      {"order", nullptr},
  };
  // Matching ignores case and brackets on either side, and works by table name as well as by
  // alias.
  for (const auto& c : cases) EXPECT_EQ(analyzer.FindDataSetByName(c.name), c.found) << c.name;
}

TEST(AnalyzerNames, AddReferencedNameReturnsIndexes) {
  data::TStringList names;
  TSqlAnalyzer root;
  // The root is given an outside list; the child analyzer is built on the root and uses the same
  // list.
  root.SetReferencedNames(&names);
  TSqlAnalyzer child(&root);
  EXPECT_EQ(root.AddReferencedName("a"), 0);
  EXPECT_EQ(root.AddReferencedName("t.b"), 1);
  // A name already present in another case returns its first index, and the list keeps the first
  // spelling.
  EXPECT_EQ(root.AddReferencedName("A"), 0);
  EXPECT_EQ(child.AddReferencedName("*"), 2);  // a subquery adds to its root's list
  EXPECT_EQ(child.AddReferencedName("T.B"), 1);
  // "T.B" added through the child matched "t.b" as well, so only three names are kept.
  EXPECT_EQ(names.Items(), (std::vector<std::string>{"a", "t.b", "*"}));

  // Without a list handed to it, an analyzer keeps its own.
  TSqlAnalyzer alone;
  // With no list set, the analyzer adds to a list of its own, reached through ReferencedNames.
  EXPECT_EQ(alone.AddReferencedName("x"), 0);
  EXPECT_EQ(alone.ReferencedNames().Count(), 1);
}

TEST(AnalyzerNames, ParserRecordsReferencedNames) {
  data::TStringList names;
  TSqlAnalyzer analyzer;
  analyzer.SetReferencedNames(&names);
  analyzer.Parse("SELECT t.*, a, b + A FROM t WHERE c IN (SELECT * FROM u) AND u.e = 1 ORDER BY f");
  // Names are kept in the order they appear, "A" repeats "a" and is not added again, and the table
  // names t and u after FROM are not recorded.
  EXPECT_EQ(names.Items(), (std::vector<std::string>{"t.*", "a", "b", "c", "*", "u.e", "f"}));
}

// Parameters of every data type, and the texts they give.
class SubstituteParamsTest : public NumberSettingsTest {
 protected:
  // The analyzer keeps a pointer to params_; declaring params_ first means it is built before
  // analyzer_ and outlives it.
  SubstituteParamsTest() { analyzer_.SetParams(&params_); }

  data::TParam& Param(const std::string& name, TFieldType type, const Variant& value) {
    data::TParam& p = params_.CreateParam(type, name, data::TParamType::ptInput);
    p.SetValue(value);
    return p;
  }
  std::string Text(const std::string& text) { return analyzer_.SubstituteParams(text); }

  data::TParams params_;
  TSqlAnalyzer analyzer_;
};
// The suite runs every TEST_P under each number setting the macro supplies, and the expected texts
// use '.' in every case.
ZL_NUMBER_SETTINGS_SUITE(SubstituteParamsTest);

TEST_P(SubstituteParamsTest, TextOfEachDataType) {
  const struct {
    TFieldType type;
    Variant value;
    const char* text;
  } cases[] = {
      {TFieldType::ftString, Variant("abc"), "'abc'"},
      {TFieldType::ftString, Variant("it's"), "\"it's\""},
      {TFieldType::ftString, Variant(""), "''"},
      {TFieldType::ftFixedChar, Variant("x"), "'x'"},
      {TFieldType::ftMemo, Variant("memo"), "'memo'"},
      {TFieldType::ftSmallint, Variant(7), "7"},
      {TFieldType::ftInteger, Variant(-12), "-12"},
      {TFieldType::ftWord, Variant(65535), "65535"},
      {TFieldType::ftAutoInc, Variant(3), "3"},
      {TFieldType::ftLargeint, Variant(std::int64_t{5000000000}), "5000000000"},
      {TFieldType::ftFloat, Variant(2.5), "2.5"},
      {TFieldType::ftFloat, Variant(1e20), "100000000000000000000"},
      {TFieldType::ftFloat, Variant(-1e-5), "-0.00001"},
      {TFieldType::ftFloat, Variant(0.1), "0.1"},
      {TFieldType::ftCurrency, Variant(1234.56), "1234.56"},
      {TFieldType::ftBCD, Variant(0.125), "0.125"},
      {TFieldType::ftDate, Variant::FromDateTime(36526), "36526"},
      {TFieldType::ftTime, Variant::FromDateTime(0.75), "0.75"},
      {TFieldType::ftDateTime, Variant::FromDateTime(36526.25), "36526.25"},
      {TFieldType::ftBoolean, Variant(true), "TRUE"},
      {TFieldType::ftBoolean, Variant(false), "FALSE"},
      {TFieldType::ftBlob, Variant(std::string("\x01\xAB z", 4)), "\"01AB207A\""},
      {TFieldType::ftBytes, Variant(std::string("\xFF", 1)), "\"FF\""},
      {TFieldType::ftVarBytes, Variant(std::string("AB")), "\"4142\""},
      // No data type: the value's own kind.
      {TFieldType::ftUnknown, Variant(3), "3"},
      {TFieldType::ftUnknown, Variant(1.5), "1.5"},
      {TFieldType::ftUnknown, Variant("s"), "'s'"},
      {TFieldType::ftUnknown, Variant(true), "TRUE"},
      {TFieldType::ftUnknown, Variant::FromDateTime(2.5), "2.5"},
      // A null value is the engine's empty value, whatever the type.
      {TFieldType::ftInteger, Variant::Null(), "''"},
      {TFieldType::ftString, Variant::Null(), "''"},
      {TFieldType::ftDate, Variant(), "''"},
  };
  for (const auto& c : cases) {
    params_.Clear();
    data::TParam& p = params_.CreateParam(c.type, "p", data::TParamType::ptInput);
    // A null value clears the parameter, and an empty Variant leaves it unset; both cases are
    // expected to give ''.
    if (c.value.IsNull()) {
      p.Clear();
    } else if (!c.value.IsEmpty()) {
      p.SetValue(c.value);
    }
    // Each case builds a fresh parameter "p", so no earlier value leaks into the next case.
    EXPECT_EQ(Text("x = :p"), std::string("x = ") + c.text) << c.text;
  }
}

TEST_P(SubstituteParamsTest, MarkersAreReplacedWhereTheyStand) {
  Param("p", TFieldType::ftString, Variant("what?"));
  Param("q", TFieldType::ftInteger, Variant(2));
  Param("my p", TFieldType::ftFloat, Variant(0.5));
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"a = :p AND b = :q", "a = 'what?' AND b = 2"},  // a value with '?'
      {"a = '?' AND b = :q", "a = '?' AND b = 2"},     // a '?' inside a literal
      {"a = \"x?:q\" OR b = :q", "a = \"x?:q\" OR b = 2"},
      {"a = :q + :q * :Q", "a = 2 + 2 * 2"},  // :q three times, any case
      {"a = :\"my p\"", "a = 0.5"},
      {"a::b = :q", "a::b = 2"},
      {"no markers ?", "no markers ?"},
      {"a = 'it''s :p'", "a = 'it''s :p'"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.text), c.result) << c.text;
}

TEST_P(SubstituteParamsTest, BothQuoteKindsLexBackToTheValue) {
  const std::string value = "say \"hi\", it's '' here";
  Param("p", TFieldType::ftString, Variant(value));
  const std::string text = Text(":p");
  // In single quotes each ' doubles: "it's" becomes "it''s" and '' becomes '''', while the double
  // quotes stay as they are.
  EXPECT_EQ(text, "'say \"hi\", it''s '''' here'");

  // The SQL lexer reads it as one string token...
  std::istringstream input(text);
  TSqlLexer lexer(input);
  // The whole text is a single string token, followed only by the newline token and the end.
  EXPECT_EQ(lexer.yylex(), sql_tokens::tkSTRING);
  EXPECT_EQ(lexer.TokenText(), text);
  EXPECT_EQ(lexer.yylex(), sql_tokens::tkNEWLINE);
  EXPECT_EQ(lexer.yylex(), 0);
  // ...and the expression parser as the value.
  TExprParser parser(nullptr, nullptr);
  parser.ParseExpression(text);
  // The expression parser reads the text back to the original value, which confirms the quoting
  // round trip.
  EXPECT_EQ(parser.Expression()->AsString(), value);
}

TEST_P(SubstituteParamsTest, MissingParameter) {
  Param("p", TFieldType::ftInteger, Variant(1));
  EXPECT_THROW(
      {
        try {
          // The marker :p exists, so only :zz is missing, and the error message names it.
          Text("a = :p AND b = :zz");
        } catch (const data::EDatabaseError& e) {
          EXPECT_EQ(e.Message(), "Param\xE8tre 'zz' non trouv\xE9");
          // The exception is thrown again after its message is checked, so EXPECT_THROW still sees
          // it.
          throw;
        }
      },
      data::EDatabaseError);
  // Without a parameter list every marker is missing.
  TSqlAnalyzer alone;
  // With no parameter list any marker throws, while a text without markers comes back unchanged.
  EXPECT_THROW(alone.SubstituteParams(":p"), data::EDatabaseError);
  EXPECT_EQ(alone.SubstituteParams("a = 1"), "a = 1");
}

TEST_P(SubstituteParamsTest, SubqueryAnalyzersUseTheirRootsParameters) {
  Param("p", TFieldType::ftInteger, Variant(4));
  TSqlAnalyzer child(&analyzer_);
  // The child was built on analyzer_, so it finds p among analyzer_'s parameters.
  EXPECT_EQ(child.SubstituteParams("x = :p"), "x = 4");
}

}  // namespace
}  // namespace zl::sql::test
