// What the analyzer puts into expression texts stays what it is: a literal
// that reads like a placeholder and a stored value holding quotes stay data;
// parameters become their values (a text with a NUL byte is refused) or,
// through ParamsAsFields, the fields they name; the values an index range
// receives keep quoted texts as written; the cross join that several
// equalities between two tables fall back to still tests the WHERE
// subqueries; a result column given a value of another type fails with the
// engine's message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/conversions.h"
#include "select_support.h"

namespace zl::sql::test {
namespace {

using data::TFieldType;
using data::Variant;

struct Case {
  std::string sql;
  const char* rows;
};

// SelectTest with a table of texts that look like code, and a run that
// reports every engine error as text.
class StatementTextsTest : public SelectTest {
 protected:
  StatementTextsTest() {
    words_.SetName("words");
    words_.FieldDefs().Add("K", TFieldType::ftInteger, 0);
    words_.FieldDefs().Add("TXT", TFieldType::ftString, 30);
    words_.AppendRow({1, "Zz' + 'INJECTED"});
    words_.AppendRow({2, "Zed's"});
    words_.AppendRow({3, "{Aggregate 0}"});
    words_.AppendRow({3, "say \"hi\""});
    words_.Open();
    query_.DataSets().Add().SetDataSet(&words_);
  }

  std::string Answer(const std::string& sql) {
    try {
      TSqlAnalyzer& analyzer = Execute(sql);
      return analyzer.GetResultSet() != nullptr ? ResultText(*analyzer.GetResultSet()) : "";
    } catch (const data::Exception& e) {
      return "error:" + e.Message();
    }
  }
  void ExpectAnswers(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Answer(c.sql), c.rows) << c.sql;
  }
  void StringParam(const std::string& name, const std::string& value) {
    params_.CreateParam(TFieldType::ftString, name, data::TParamType::ptInput).SetAsString(value);
  }
  void ParamAsField(const std::string& name, const std::string& field) {
    TParamsAsFieldsItem& item = query_.ParamsAsFields().Add();
    item.SetName(name);
    item.SetValue(field);
  }

  data::TMemoryDataSet words_;
};

TEST_F(StatementTextsTest, PlaceholdersInsideLiteralsAndValuesStayData) {
  StringParam("p", " {Aggregate 0}");
  ExpectAnswers({
      // The literal's 13 characters count, not the text of COUNT(*).
      {"SELECT topp, COUNT(*) * 10 + LENGTH('{Aggregate 0}') FROM articles GROUP BY topp",
       "\nN|33\nO|43"},
      // Stored values with quotes next to a literal placeholder: neither
      // becomes code nor breaks the text.
      {"SELECT k, MIN(txt) + ' {Aggregate 0}' FROM words GROUP BY k",
       "\n1|Zz' + 'INJECTED {Aggregate 0}\n2|Zed's {Aggregate 0}\n3|say \"hi\" {Aggregate 0}"},
      {"SELECT k, MAX(txt) + :p FROM words WHERE k < 3 GROUP BY k",
       "\n1|Zz' + 'INJECTED {Aggregate 0}\n2|Zed's {Aggregate 0}"},
      // HAVING: the group whose value is the placeholder's text goes.
      {"SELECT k, MAX(txt) FROM words GROUP BY k HAVING MAX(txt) <> '{Aggregate 0}'",
       "\n1|Zz' + 'INJECTED\n2|Zed's"},
      // Column and WHERE subqueries likewise.
      {"SELECT num, (SELECT MAX(qty) FROM stock) + LENGTH('{Subquery 0}') FROM articles "
       "WHERE num < 3",
       "\n1|22\n2|22"},
      {"SELECT num FROM articles WHERE cb IN (SELECT cb FROM stock) AND lib1 <> '(subquery 0)'",
       "\n1\n3"},
  });
}

TEST_F(StatementTextsTest, SeveralEqualitiesBetweenTwoTablesKeepTheWhereSubqueries) {
  // Two equalities bring stock in: they join it together, and the WHERE
  // subqueries are tested on the joined rows.
  const std::string join = "FROM articles a, stock s WHERE a.cb = s.cb AND a.num = s.qty ";
  // A third table that no equality brings in: the tables are cross-joined
  // under the whole WHERE, subqueries included.
  const std::string cross =
      "FROM articles a, stock s, words w WHERE a.cb = s.cb AND a.num = s.qty AND w.k = 2 ";
  for (const std::string& from : {join, cross}) {
    ExpectAnswers({
        {"SELECT a.num, s.depot " + from + "AND s.depot IN (SELECT depot FROM stock WHERE qty > 5)",
         "\n3|Paris"},
        {"SELECT a.num, s.depot " + from + "AND s.depot IN (SELECT depot FROM stock WHERE qty = 8)",
         ""},
        {"SELECT a.num, s.depot " + from +
             "AND a.num NOT IN (SELECT qty FROM stock WHERE depot = 'Nice')",
         "\n3|Paris"},
        {"SELECT a.num " + from + "AND a.num < ALL (SELECT qty FROM stock WHERE qty > 3)", "\n3"},
        {"SELECT a.num " + from + "AND a.num > ALL (SELECT qty FROM stock WHERE qty > 3)", ""},
    });
  }
}

TEST_F(StatementTextsTest, ParamsAsFieldsStandForTheFieldsTheyName) {
  ParamAsField("pf", "quantite");
  ParamAsField("lib", "articles.lib1");
  ParamAsField("scb", "s.cb");
  ParamAsField("bad", "nosuch");
  // A parameter of the same name gives way to the entry.
  StringParam("pf", "zzz");
  ExpectAnswers({
      {"SELECT num FROM articles WHERE num < :pf", "\n1\n3\n4"},
      {"SELECT num, :lib FROM articles WHERE num <= 2", "\n1|Pomme\n2|Poire"},
      {"SELECT num, :pf * 2 FROM articles WHERE num = 3", "\n3|24"},
      // An equality with a field of another table is an implicit join.
      {"SELECT a.num, s.depot FROM articles a, stock s WHERE a.cb = :scb AND a.num = 3",
       "\n3|Paris"},
      {"SELECT num FROM articles WHERE num = :bad", "error:Field nosuch was not found"},
  });
}

TEST_F(StatementTextsTest, TextParameterWithNulIsRefused) {
  StringParam("t", std::string("A1\0 OR 1 = 1", 12));
  StringParam("ok", "A1");
  EXPECT_EQ(Answer("SELECT num FROM articles WHERE cb = :t"),
            "error:Parameter t holds a NUL character");
  EXPECT_EQ(Answer("SELECT num FROM articles WHERE cb = :ok"), "\n1");
}

// Every value the engine writes into an expression as a quoted text is read
// back byte for byte: a CR LF stays two bytes and tells the three texts of
// the lines table apart wherever a parameter, a subquery's row or an
// aggregate's value is put in.
TEST_F(StatementTextsTest, LineEndsInValuesWrittenIntoExpressionsStayAsTheyAre) {
  data::TMemoryDataSet lines;
  lines.SetName("lines");
  lines.FieldDefs().Add("K", TFieldType::ftInteger, 0);
  lines.FieldDefs().Add("TXT", TFieldType::ftString, 10);
  lines.AppendRow({1, "a\r\nb"});
  lines.AppendRow({2, "a\nb"});
  lines.AppendRow({3, "a\rb"});
  lines.Open();
  TQueryDataSetItem& item = query_.DataSets().Add();
  item.SetDataSet(&lines);
  StringParam("p", "a\r\nb");
  ExpectAnswers({
      {"SELECT k, LENGTH(:p) FROM lines WHERE txt = :p", "\n1|4"},
      {"SELECT k FROM lines WHERE txt IN (SELECT txt FROM lines WHERE k = 1)", "\n1"},
      {"SELECT k, (SELECT txt FROM lines WHERE k = 1) FROM lines WHERE k = 3", "\n3|a\r\nb"},
      {"SELECT k, MAX(txt) + '!' FROM lines GROUP BY k", "\n1|a\r\nb!\n2|a\nb!\n3|a\rb!"},
      {"SELECT k FROM lines GROUP BY k HAVING MAX(txt) = :p", "\n1"},
  });
  query_.DataSets().Delete(item.Index());
}

TEST_F(StatementTextsTest, IndexRangeValuesKeepQuotedTexts) {
  std::vector<std::string> ranges;
  query_.WhereOptimizeMethod = omSetRange;
  query_.OnIndexNeededFor = [](TCustomSqlQuery&, data::TDataSet&, const std::string&, bool, bool,
                               bool& accept) { accept = true; };
  query_.OnSetRange = [&](TCustomSqlQuery&, TRelationalOperator, data::TDataSet&,
                          const std::string& fields, const std::string& start,
                          const std::string& end,
                          bool) { ranges.push_back(fields + " " + start + ".." + end); };
  StringParam("p", "DummyDate(7)");
  StringParam("crlf", "a\r\nb");
  ParamAsField("pf", "quantite");
  const struct {
    const char* sql;
    const char* range;  // "" for none asked
  } cases[] = {
      {"SELECT num FROM articles WHERE cb = 'DummyDate(5)'", "cb DummyDate(5)..DummyDate(5)"},
      {"SELECT num FROM articles WHERE cb = :p", "cb DummyDate(7)..DummyDate(7)"},
      {"SELECT num FROM articles WHERE cb = :crlf", "cb a\r\nb..a\r\nb"},
      {"SELECT num FROM articles WHERE cb BETWEEN 'A' AND 'DummyDate(1)'", "cb A..DummyDate(1)"},
      {"SELECT num FROM articles WHERE num >= 4", "num 4.."},
      // A parameter that stands for a field leaves two fields compared.
      {"SELECT num FROM articles WHERE num < :pf", ""},
  };
  for (const auto& c : cases) {
    ranges.clear();
    EXPECT_EQ(Answer(c.sql).rfind("error:", 0), std::string::npos) << c.sql;
    EXPECT_EQ(ranges,
              c.range[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{c.range})
        << c.sql;
  }

  // The date that the lexer wraps reaches the range as its day number.
  ranges.clear();
  Answer("SELECT num FROM articles WHERE prix >= NOW");
  ASSERT_EQ(ranges.size(), 1u);
  const std::string start = ranges[0].substr(5, ranges[0].find("..") - 5);
  double day = 0;
  EXPECT_TRUE(data::TryStrToFloat(start, day)) << ranges[0];
  EXPECT_GT(day, 40000) << ranges[0];
}

TEST(ResultColumnValues, ValuesOfAnotherTypeFailWithTheEnginesMessage) {
  TMemResultSet set;
  set.AddField("I", "I", false, 0, 0, false, nullptr, 0, ttInteger);
  set.AddField("F", "F", false, 0, 0, false, nullptr, 0, ttFloat);
  set.AddField("B", "B", false, 0, 0, false, nullptr, 0, ttBoolean);
  set.Insert();
  TResultField& integer = set.Fields().Items(0);
  TResultField& real = set.Fields().Items(1);
  TResultField& boolean = set.Fields().Items(2);
  const struct {
    TResultField* column;
    Variant value;
    const char* message;
  } refused[] = {
      {&integer, Variant("Paris"), "Invalid integer value Paris"},
      {&integer, Variant(std::int64_t{3104332181967}), "Invalid integer value 3104332181967"},
      {&real, Variant("abc"), "Invalid floating point value abc"},
      {&boolean, Variant("maybe"), "Invalid boolean value maybe"},
  };
  for (const auto& c : refused) {
    try {
      c.column->SetAsVariant(c.value);
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const ExQueryError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // What the columns took before they still take.
  integer.SetAsVariant(Variant("12"));
  real.SetAsVariant(Variant("2.5"));
  boolean.SetAsVariant(Variant("True"));
  EXPECT_EQ(integer.GetAsInteger(), 12);
  EXPECT_EQ(real.GetAsFloat(), 2.5);
  EXPECT_TRUE(boolean.GetAsBoolean());
}

}  // namespace
}  // namespace zl::sql::test
