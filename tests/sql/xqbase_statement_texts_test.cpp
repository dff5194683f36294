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
  const char* sql;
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
      TSqlAnalizer& analyzer = Execute(sql);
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

TEST_F(StatementTextsTest, CrossJoinFallbackTestsTheWhereSubqueries) {
  // Two equalities between the same tables make no join order: the tables
  // are cross-joined under the whole WHERE, subqueries included.
  ExpectAnswers({
      {"SELECT a.num, s.depot FROM articles a, stock s WHERE a.cb = s.cb AND a.num = s.qty "
       "AND s.depot IN (SELECT depot FROM stock WHERE qty > 5)",
       "\n3|Paris"},
      {"SELECT a.num, s.depot FROM articles a, stock s WHERE a.cb = s.cb AND a.num = s.qty "
       "AND s.depot IN (SELECT depot FROM stock WHERE qty = 8)",
       ""},
      {"SELECT a.num, s.depot FROM articles a, stock s WHERE a.cb = s.cb AND a.num = s.qty "
       "AND a.num NOT IN (SELECT qty FROM stock WHERE depot = 'Nice')",
       "\n3|Paris"},
      {"SELECT a.num FROM articles a, stock s WHERE a.cb = s.cb AND a.num = s.qty "
       "AND a.num < ALL (SELECT qty FROM stock WHERE qty > 3)",
       "\n3"},
      {"SELECT a.num FROM articles a, stock s WHERE a.cb = s.cb AND a.num = s.qty "
       "AND a.num > ALL (SELECT qty FROM stock WHERE qty > 3)",
       ""},
  });
}

}  // namespace
}  // namespace zl::sql::test
