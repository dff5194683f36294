// Name resolution over a host with two in-memory tables: fields, result-set
// columns, filter fields, parameters, ParamsAsFields, the special and user
// functions, and what the parser records about the names it resolved.
#include <cmath>

#include "parse_support.h"
#include "platform/data/conversions.h"
#include "sql/expr_grammar.h"
#include "sql/sql_helpers.h"

namespace zl::sql::test {
namespace {

// Every test parses with parser_, which has the host and t as its default table, so most names are
// qualified. Each returned reference is used before the same parser parses again.
class ExprResolveTest : public NumberSettingsTest {
 protected:
  // Parses with the statement parser; returns the tree.
  TExpression& Parse(const std::string& text) {
    parser_.ParseExpression(text);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only appear in functions
    // returning void.
    EXPECT_NE(parser_.Expression(), nullptr) << text;
    return *parser_.Expression();
  }
  std::string Dump(const std::string& text) { return DumpExpression(Parse(text)); }

  TwoTables tables_;
  // Declared after tables_, so the reference binds to a member that already exists.
  FakeHost& host_ = tables_.host;
  // Declared last, the parser is built after, and destroyed before, the tables it points at.
  TExprParser parser_{&tables_.host, &tables_.t};
};
ZL_NUMBER_SETTINGS_SUITE(ExprResolveTest);

TEST_P(ExprResolveTest, QualifiedFieldsAreCountedAndNamed) {
  TReferencedDatasetList referenced;
  parser_.SetReferencedDataSets(&referenced);
  // Traced: t.num=7, u.id=3, t.qty=2.5, so 7 + 3*2.5 + 7 = 21.5. [t].[num] is the same field as
  // t.num: FieldNames lists it once, but it is counted again as the fourth reference.
  TExpression& e = Parse("t.num + u.id * t.qty + [t].[num]");
  EXPECT_EQ(DumpExpression(e), "((T.NUM + (U.ID * T.QTY)) + T.NUM)");
  EXPECT_DOUBLE_EQ(e.AsFloat(), 7 + 3 * 2.5 + 7);
  EXPECT_EQ(parser_.FieldNames(), (std::vector<std::string>{"T.NUM", "U.ID", "T.QTY"}));
  // Counts references to the default table t: t.num, t.qty and [t].[num] make 3.
  EXPECT_EQ(parser_.DefaultDataSetReferences(), 3);
  EXPECT_EQ(parser_.FieldReferences(), 4);
  data::TField* num = tables_.t.FindField("NUM");
  const data::TField* want[] = {num, tables_.u.FindField("ID"), tables_.t.FindField("QTY"), num};
  // ReferencedField is numbered from 1, and past the last reference it gives null.
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(parser_.ReferencedField(n), want[n - 1]) << n;
  EXPECT_EQ(parser_.ReferencedField(5), nullptr);
  // The list holds one entry per dataset, each with that dataset's reference count (3 for t, 1 for
  // u). Each entry points back to the list that owns it.
  ASSERT_EQ(referenced.Count(), 2);
  EXPECT_EQ(referenced.Items(referenced.IndexOf(&tables_.t)).Count(), 3);
  EXPECT_EQ(referenced.Items(referenced.IndexOf(&tables_.u)).Count(), 1);
  EXPECT_EQ(&referenced.Items(0).Owner()->Items(0), &referenced.Items(0));
  EXPECT_TRUE(parser_.ParseReferencesDataSet("t.cb"));
  EXPECT_FALSE(parser_.ParseReferencesDataSet("u.name"));

  // The candidate is the field named while the default table had one
  // reference; counters and fields start again with each parse, the names
  // are kept.
  Parse("u.id + t.qty + t.num");
  EXPECT_EQ(parser_.CandidateField(), tables_.t.FindField("QTY"));
  EXPECT_EQ(parser_.FieldNames().size(), 5u);
  std::string eleven = "t.num";
  for (int i = 0; i < 10; ++i) eleven += " + u.id";
  Parse(eleven);
  // All eleven references are counted, but only ten fields are recorded. ReferencedField(10) is
  // the tenth field and 11 gives null.
  EXPECT_EQ(parser_.FieldReferences(), 11);
  EXPECT_EQ(parser_.ReferencedField(1), num);
  EXPECT_EQ(parser_.ReferencedField(10), tables_.u.FindField("ID"));
  EXPECT_EQ(parser_.ReferencedField(11), nullptr);
}

// A lone field, literal, parameter or result column is simple. Any operator, parentheses, function
// or NOW makes the parse complex. The last case repeats the first to show a complex parse does not
// carry over.
TEST_P(ExprResolveTest, IsComplexDescribesEachParseAlone) {
  host_.params.CreateParam(data::TFieldType::ftInteger, "p", data::TParamType::ptInput)
      .SetAsInteger(1);
  FakeColumn total(ttFloat);
  host_.columns["T.TOTAL"] = &total;
  const struct {
    const char* text;
    bool complex;
  } cases[] = {
      {"t.num", false},
      {"1", false},
      {"'x'", false},
      {":p", false},
      {"t.total", false},
      {"t.num = 1", true},
      {"(t.num)", true},
      {"-t.num", true},
      {"upper(t.cb)", true},
      {"now", true},
      {"isnull(t.cb, TRUE)", true},
      {"t.num", false},
  };
  for (const auto& c : cases) {
    Parse(c.text);
    EXPECT_EQ(parser_.IsComplex(), c.complex) << c.text;
  }
}

// Columns are keyed by the upper-case qualified name. T.NUM exists both as a field of t and as a
// column, and the column wins with its own string type and value. No field is read, so
// FieldReferences stays 0. Traced: 4.5 * 2 = 9.
TEST_P(ExprResolveTest, ResultColumnsComeBeforeTableFields) {
  FakeColumn total(ttFloat), num(ttString);
  total.number = 4.5;
  num.text = "col";
  host_.columns = {{"T.TOTAL", &total}, {"T.NUM", &num}};
  TExpression& e = Parse("t.total * 2");
  EXPECT_EQ(DumpExpression(e), "(RESULT(T.TOTAL) * 2)");
  EXPECT_DOUBLE_EQ(e.AsFloat(), 9.0);
  TExpression& n = Parse("[t].num");
  EXPECT_EQ(DumpExpression(n), "RESULT(T.NUM)");
  EXPECT_EQ(n.ExprType(), ttString);
  EXPECT_EQ(n.AsString(), "col");
  // The node reads the column's state at each call, so a null set after parsing is seen.
  num.null = true;
  EXPECT_TRUE(n.IsNull());
  EXPECT_EQ(parser_.FieldReferences(), 0);
}

// Each kind is parsed twice, as k.<name> by the statement parser and as the bare name by a filter
// on the same dataset. Both must agree on type and width: strings give their declared size, memos
// 10, numbers none. Blobs and graphics read as integers.
TEST_P(ExprResolveTest, FieldsReadTheirRowsTypesAndWidths) {
  data::TMemoryDataSet kinds;
  const struct {
    const char* name;
    data::TFieldType type;
    int size;
    TExprType expr_type;
    size_t max_width;
  } fields[] = {
      {"S", data::TFieldType::ftString, 6, ttString, 6},
      {"FC", data::TFieldType::ftFixedChar, 3, ttString, 3},
      {"SI", data::TFieldType::ftSmallint, 0, ttInteger, 0},
      {"W", data::TFieldType::ftWord, 0, ttInteger, 0},
      {"AI", data::TFieldType::ftAutoInc, 0, ttInteger, 0},
      {"CUR", data::TFieldType::ftCurrency, 0, ttFloat, 0},
      {"TM", data::TFieldType::ftTime, 0, ttFloat, 0},
      {"DT", data::TFieldType::ftDateTime, 0, ttFloat, 0},
      {"M", data::TFieldType::ftMemo, 0, ttString, 10},
      {"BL", data::TFieldType::ftBlob, 0, ttInteger, 0},
      {"GR", data::TFieldType::ftGraphic, 0, ttInteger, 0},
  };
  for (const auto& f : fields) kinds.FieldDefs().Add(f.name, f.type, f.size);
  // One value per field definition, in the same order.
  kinds.AppendRow({"abc", "xy", 2, 3, 4, 1.25, 0.5, 36525.5, "memo", "bytes", "gr"});
  kinds.Open();
  host_.datasets["K"] = &kinds;
  TExprParser filter(nullptr, &kinds);
  for (const auto& f : fields) {
    for (TExprParser* p : {&parser_, &filter}) {
      p->ParseExpression(std::string(p == &parser_ ? "k." : "") + f.name);
      TExpression& e = *p->Expression();
      EXPECT_EQ(e.ExprType(), f.expr_type) << f.name;
      EXPECT_EQ(e.GetMaxString(), std::string(f.max_width, 'X')) << f.name;
      // Blob-like fields read as empty text.
      if (data::IsBlobType(f.type) && f.type != data::TFieldType::ftMemo) {
        EXPECT_EQ(e.AsString(), "") << f.name;
      }
    }
  }
  EXPECT_EQ(Parse("k.m").AsString(), "memo");

  // The tables' first row, then a row of nulls. A field gives its own text,
  // "True" for a Boolean.
  const struct {
    const char* text;
    TExprType type;
    const char* value;
  } cases[] = {
      {"t.cb", ttString, "AB"},  {"t.num", ttInteger, "7"},     {"t.qty", ttFloat, "2.5"},
      {"t.d", ttFloat, "36525"}, {"t.flag", ttBoolean, "True"},
  };
  for (const auto& c : cases) {
    TExpression& e = Parse(c.text);
    EXPECT_EQ(e.ExprType(), c.type) << c.text;
    if (c.type == ttFloat) {
      EXPECT_EQ(e.AsFloat(), data::ParseFloatC(c.value)) << c.text;
    } else {
      EXPECT_EQ(e.AsString(), c.value) << c.text;
    }
    EXPECT_FALSE(e.IsNull()) << c.text;
  }
  // t.note is null in the first row. After Next, the second row is all nulls, so t.num is null
  // too.
  EXPECT_TRUE(Parse("t.note").IsNull());
  tables_.t.Next();
  EXPECT_TRUE(Parse("t.num").IsNull());
}

// With no host, a filter resolves both bare names and t.num against its dataset, and the dump
// shows both bare. Unknown names and parameters have nothing to resolve against and throw.
TEST_P(ExprResolveTest, FilterNamesAreTheDatasetsFields) {
  TExprParser filter(nullptr, &tables_.t);
  filter.ParseExpression("cb + 'x' = 'ABx' AND t.num = 7");
  EXPECT_EQ(DumpExpression(*filter.Expression()), "(((CB + 'x') = 'ABx') AND (NUM = 7))");
  EXPECT_TRUE(filter.Expression()->AsBoolean());
  EXPECT_TRUE(filter.IsComplex());
  // Only names without arguments; functions keep their names.
  filter.ParseExpression("upper(cb)");
  EXPECT_EQ(filter.Expression()->AsString(), "AB");
  EXPECT_THROW(filter.ParseExpression("zork"), ExQueryError);
  EXPECT_THROW(filter.ParseExpression(":p"), ExQueryError);
}

TEST_P(ExprResolveTest, ParametersTakeTheirTypes) {
  host_.params.CreateParam(data::TFieldType::ftFloat, "P", data::TParamType::ptInput)
      .SetAsFloat(1.5);
  host_.params.CreateParam(data::TFieldType::ftString, "PAT", data::TParamType::ptInput)
      .SetAsString("A%");
  host_.params.CreateParam(data::TFieldType::ftInteger, "LO", data::TParamType::ptInput)
      .SetAsInteger(5);
  host_.params.CreateParam(data::TFieldType::ftInteger, "HI", data::TParamType::ptInput)
      .SetAsInteger(9);
  // Parameter names match regardless of case: :p finds P.
  TExpression& p = Parse(":p");
  EXPECT_EQ(DumpExpression(p), ":P");
  EXPECT_EQ(p.ExprType(), ttFloat);
  EXPECT_DOUBLE_EQ(p.AsFloat(), 1.5);
  EXPECT_TRUE(Parse("t.cb LIKE :pat").AsBoolean());
  EXPECT_TRUE(Parse("t.num BETWEEN :lo AND :hi").AsBoolean());
  // params[1] is PAT, the second parameter created.
  host_.params[1].SetAsString("B%");  // the next parse takes the new pattern
  EXPECT_FALSE(Parse("t.cb LIKE :pat").AsBoolean());

  // With a data source, the field of the parameter's name gives the type.
  data::TMemoryDataSet source;
  source.FieldDefs().Add("P", data::TFieldType::ftInteger);
  source.Open();
  host_.params_dataset = &source;
  EXPECT_EQ(Parse(":p").ExprType(), ttInteger);
  // LO has no field in the source, and its type becomes string instead of its own integer.
  EXPECT_EQ(Parse(":lo").ExprType(), ttString);
}

// The parameter is replaced by the mapped field, so the dump shows U.NAME, the value comes from u
// (upper gives ANN), and the name joins FieldNames.
TEST_P(ExprResolveTest, ParamsAsFieldsStandForTheirFields) {
  host_.params_as_fields["pf"] = "U.NAME";
  TExpression& e = Parse("t.cb = :pf");
  EXPECT_EQ(DumpExpression(e), "(T.CB = U.NAME)");
  EXPECT_FALSE(e.AsBoolean());
  EXPECT_EQ(Parse("upper(:pf)").AsString(), "ANN");
  EXPECT_EQ(parser_.FieldNames().back(), "U.NAME");
}

TEST_P(ExprResolveTest, NowSqlTrimAndNull) {
  TExpression& now = Parse("NOW");
  EXPECT_EQ(now.ExprType(), ttFloat);
  // NOW is a float counted in days, so 5/86400 allows five seconds between the two clock reads.
  EXPECT_NEAR(now.AsFloat(), data::Now(), 5.0 / 86400);

  const struct {
    const char* text;
    // The third argument picks the side. 0 trims the front ('00120' gives 120), 1 trims the end
    // ('01200' gives 012), and 2 trims both.
    const char* value;
  } trims[] = {
      {"sqltrim('0', '00120', 0)", "120"}, {"sqltrim('0', '01200', 1)", "012"},
      {"sqltrim('0', '001200', 2)", "12"}, {"sqltrim('x', 'xxx', 2)", ""},
      {"sqltrim('x', 'xxx', 0)", ""},      {"sqltrim(' ', t.cb + '  ', 1)", "AB"},
  };
  for (const auto& t : trims) {
    TExpression& e = Parse(t.text);
    EXPECT_EQ(e.ExprType(), ttString);
    EXPECT_EQ(e.AsString(), t.value) << t.text;
  }
  // A constant text is sized by its trimmed value; a field by its width,
  // whatever the trimmed character.
  EXPECT_EQ(Parse("sqltrim(' ', '  ab  ', 2)").GetMaxString(), "ab");
  EXPECT_EQ(Parse("sqltrim('X', t.cb, 2)").GetMaxString(), std::string(10, 'X'));

  TExpression& null = Parse("NULL");
  // The NULL keyword is a Boolean node that reads true. It does not make IsNull true.
  EXPECT_EQ(null.ExprType(), ttBoolean);
  EXPECT_TRUE(null.AsBoolean());
  EXPECT_FALSE(null.IsNull());
}

TEST_P(ExprResolveTest, RoundDecAndTruncDec) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"truncdec(2.789, 2)", 2.78},
      {"rounddec(2.786, 2)", 2.79},
      {"rounddec(2.4, 0)", 2.0},
      {"rounddec(2.5, 0)", 3.0},
      {"rounddec(-2.4, 0)", -2.0},
      {"rounddec(-2.5, 0)", -3.0},
      {"rounddec(-2.6, 0)", -3.0},
      {"truncdec(-2.7, 0)", -2.0},
      {"rounddec(2.675, 2)", 2.68},
      {"rounddec(1.005, 2)", 1.01},
      {"truncdec(0.29, 2)", 0.29},
      {"rounddec(-1.005, 2)", -1.01},
      {"rounddec(9.995, 2)", 10.0},
      {"rounddec(0.5, 0)", 1.0},
      {"rounddec(0.4, 0)", 0.0},
      {"rounddec(123456.789, -2)", 123500.0},
      {"truncdec(123456.789, -2)", 123400.0},
      {"rounddec(1.5, 400)", 1.5},
      {"rounddec(1.5, -400)", 0.0},
      {"truncdec(7, 1)", 7.0},
      {"rounddec(t.qty, 0)", 3.0},
  };
  for (const auto& c : cases) {
    TExpression& e = Parse(c.text);
    EXPECT_EQ(e.ExprType(), ttFloat) << c.text;
    const double got = e.AsFloat();
    EXPECT_EQ(got, c.value) << c.text;
    // Zero results, as for 0.4 at 0 digits, must be +0. EXPECT_EQ alone cannot tell this apart,
    // because -0 == 0.
    EXPECT_FALSE(std::signbit(got) && got == 0) << c.text;
  }
  // Arguments of other types make no ROUNDDEC.
  EXPECT_THROW(Parse("rounddec('2.5', 1)"), ExQueryError);
  EXPECT_THROW(Parse("rounddec(2.5, 1.0)"), ExQueryError);
}

TEST_P(ExprResolveTest, IsNullOnNullFieldsAndOnTheMissingSideOfAnOuterJoin) {
  // The second argument picks the test: TRUE is true for a null value, FALSE for a non-null one.
  // u.id is not null here, so isnull(u.id, FALSE) is true.
  EXPECT_TRUE(Parse("isnull(t.note, TRUE)").AsBoolean());
  EXPECT_FALSE(Parse("isnull(t.note, FALSE)").AsBoolean());
  EXPECT_FALSE(Parse("isnull(t.cb, TRUE)").AsBoolean());
  EXPECT_TRUE(Parse("isnull(u.id, FALSE)").AsBoolean());
  TExpression& e = Parse("isnull(u.id, TRUE)");
  EXPECT_FALSE(e.AsBoolean());
  // With u in null_rows the host reports u's row as missing, as on the outer side of a join. The
  // node already built sees this at its next evaluation.
  host_.null_rows.insert(&tables_.u);
  EXPECT_TRUE(e.AsBoolean());
  // A fresh parser shows that fields of such a dataset are null and read as empty text and zeros.
  TExprParser other(&host_, &tables_.t);
  for (const char* name : {"u.id", "u.name"}) {
    other.ParseExpression(name);
    TExpression& f = *other.Expression();
    EXPECT_TRUE(f.IsNull()) << name;
    EXPECT_EQ(f.AsString(), "") << name;
    EXPECT_EQ(f.AsInteger(), 0) << name;
    EXPECT_EQ(f.AsFloat(), 0.0) << name;
  }
  host_.null_rows.clear();
  EXPECT_FALSE(e.AsBoolean());
}

TEST_P(ExprResolveTest, UserFunctionsComeBeforeBuiltIns) {
  EXPECT_EQ(Dump("upper(t.cb)"), "UPPER(T.CB)");
  std::vector<std::string> checked;
  // udf_check is asked first, with the name in upper case and the argument count (-1 for a name
  // without a list). It gets ttString and length 0 to change, and accepting makes a UDF node whose
  // value comes from udf_solve.
  host_.udf_check = [&](const std::string& name, TParameterList* args, TExprType& type,
                        int& max_length) {
    checked.push_back(name + "/" + std::to_string(args ? args->Count() : -1));
    EXPECT_EQ(type, ttString);
    EXPECT_EQ(max_length, 0);
    if (name == "UPPER") max_length = 5;
    if (name == "ANSWER") type = ttInteger;
    return name == "UPPER" || name == "ANSWER";
  };
  host_.udf_solve = [](const std::string& name, TParameterList* args) -> data::Variant {
    if (name == "ANSWER") return data::Variant::Null();
    return "udf:" + args->AsString(0);
  };
  TExpression& e = Parse("Upper(t.cb)");
  EXPECT_EQ(DumpExpression(e), "UDF UPPER(T.CB)");
  EXPECT_TRUE(parser_.IsComplex());
  EXPECT_EQ(e.ExprType(), ttString);
  EXPECT_EQ(e.AsString(), "udf:AB");
  EXPECT_EQ(e.GetMaxString(), "xxxxx");
  // One call: AsString went through udf_solve. ExprType and GetMaxString came from what udf_check
  // set, with max_length 5 giving five characters.
  EXPECT_EQ(host_.udf_calls, 1);
  TExpression& answer = Parse("answer");
  EXPECT_EQ(answer.ExprType(), ttInteger);
  // The null from udf_solve reads as 0 and as empty text for this integer UDF.
  EXPECT_EQ(answer.AsInteger(), 0);
  EXPECT_EQ(answer.AsString(), "");
  EXPECT_EQ(answer.GetMaxString(), "");
  // Names the handler refuses go on to the built-ins.
  EXPECT_EQ(Parse("lower(t.cb)").AsString(), "ab");
  // The first upper parse, made before the handler was set, does not appear here.
  EXPECT_EQ(checked, (std::vector<std::string>{"UPPER/1", "ANSWER/-1", "LOWER/1"}));
}

// Add takes a dataset and its reference count. IndexOf gives -1 for an absent dataset, Items
// throws EListError past the end, and Clear empties the list.
TEST(ReferencedDatasetListTest, AddFindAndClear) {
  data::TMemoryDataSet a, b;
  TReferencedDatasetList list;
  EXPECT_EQ(list.IndexOf(&a), -1);
  list.Add(&a, 2);
  list.Add(&b, 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf(&b), 1);
  EXPECT_EQ(list.Items(0).Count(), 2);
  EXPECT_EQ(list.Items(1).Owner(), &list);
  EXPECT_THROW(list.Items(2), data::EListError);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace zl::sql::test
