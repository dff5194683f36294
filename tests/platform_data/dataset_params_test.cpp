// TParams and TParam: lookups, typed values, value assignment and the scan of
// ":name" markers.
#include <gtest/gtest.h>

#include "platform/data/memdataset.h"
#include "platform/data/params.h"

namespace zl::data {
namespace {

// Lookup ignores case and returns the first of a repeated name. ParamByName throws where FindParam
// returns null. After the first param is removed, only one is left, so index 1 raises EListError.
TEST(DataSetParams, FindByNameIgnoringCase) {
  TParams params;
  params.CreateParam(TFieldType::ftInteger, "Num", TParamType::ptInput);
  params.CreateParam(TFieldType::ftString, "num", TParamType::ptInput);
  EXPECT_EQ(params.FindParam("NUM"), &params[0]);  // the first of a repeated name
  EXPECT_EQ(params.FindParam("cb"), nullptr);
  try {
    params.ParamByName("cb");
    FAIL() << "found a missing parameter";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Param\xE8tre 'cb' non trouv\xE9");
  }
  params.RemoveParam(params[0]);
  EXPECT_EQ(params.ParamByName("NUM").DataType(), TFieldType::ftString);
  EXPECT_THROW(params[1], EListError);
}

// Each typed setter records its data type and marks the param bound. Clear nulls the value but
// keeps ftDate. SetValue on an untyped param takes its type from the variant, while a typed param
// keeps its own type.
TEST(DataSetParams, TypedValuesSetTheirDataType) {
  TParam p("p");
  EXPECT_TRUE(p.IsNull());
  EXPECT_FALSE(p.Bound());
  struct Case {
    std::function<void(TParam&)> set;
    TFieldType type;
    const char* text;
  };
  const Case cases[] = {
      {[](TParam& x) { x.SetAsString("it's"); }, TFieldType::ftString, "it's"},
      {[](TParam& x) { x.SetAsInteger(-4); }, TFieldType::ftInteger, "-4"},
      {[](TParam& x) { x.SetAsSmallInt(7); }, TFieldType::ftSmallint, "7"},
      {[](TParam& x) { x.SetAsFloat(2.5); }, TFieldType::ftFloat, "2.5"},
      {[](TParam& x) { x.SetAsCurrency(1.25); }, TFieldType::ftCurrency, "1.25"},
      {[](TParam& x) { x.SetAsBoolean(true); }, TFieldType::ftBoolean, "True"},
      {[](TParam& x) { x.SetAsBlob(std::string("\x01\x02", 2)); }, TFieldType::ftBlob, "\x01\x02"},
  };
  for (const Case& c : cases) {
    TParam q("q");
    c.set(q);
    EXPECT_EQ(q.DataType(), c.type) << c.text;
    EXPECT_EQ(q.AsString(), c.text);
    EXPECT_TRUE(q.Bound());
  }
  p.SetAsDate(45351.75);
  EXPECT_EQ(p.DataType(), TFieldType::ftDate);
  EXPECT_DOUBLE_EQ(p.AsDateTime(), 45351.75);
  p.Clear();
  EXPECT_TRUE(p.IsNull());
  EXPECT_EQ(p.DataType(), TFieldType::ftDate);

  TParam untyped("u");
  untyped.SetValue(Variant(3.5));
  EXPECT_EQ(untyped.DataType(), TFieldType::ftFloat);
  TParam typed("t", TFieldType::ftString);
  typed.SetValue(Variant(3));
  EXPECT_EQ(typed.DataType(), TFieldType::ftString);
}

// AssignValues copies values only where names match, ignoring case ("B" fills b). Source names
// with no match, such as c, are not added. Assign copies the whole list instead.
TEST(DataSetParams, AssignValuesTakesSameNamesOnly) {
  TParams target;
  target.CreateParam(TFieldType::ftUnknown, "a", TParamType::ptInput);
  target.CreateParam(TFieldType::ftUnknown, "b", TParamType::ptInput);
  TParams source;
  source.CreateParam(TFieldType::ftUnknown, "B", TParamType::ptInput).SetAsInteger(5);
  source.CreateParam(TFieldType::ftUnknown, "c", TParamType::ptInput).SetAsString("x");
  target.AssignValues(source);
  EXPECT_TRUE(target[0].IsNull());
  EXPECT_EQ(target[1].AsInteger(), 5);
  EXPECT_EQ(target.FindParam("c"), nullptr);

  TParams copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.ParamByName("c").AsString(), "x");
}

// AssignField takes the field's name, type and current-row value.
TEST(DataSetParams, AssignFieldTakesNameTypeAndValue) {
  TMemoryDataSet ds;
  ds.FieldDefs().Add("cb", TFieldType::ftString, 10);
  ds.AppendRow({"AB"});
  ds.Open();
  TParam p;
  p.AssignField(ds.FieldByName("cb"));
  EXPECT_EQ(p.Name(), "cb");
  EXPECT_EQ(p.DataType(), TFieldType::ftString);
  EXPECT_EQ(p.AsString(), "AB");
}

// Each :name outside quotes becomes ?, and names are collected in order, keeping their case and
// any repeats. Quoted text, including a doubled '' inside, is left alone. "::" is not a marker, a
// double-quoted name may hold spaces, and a ':' with no name is kept.
TEST(DataSetParams, ParseSqlReplacesMarkersOutsideLiterals) {
  struct Case {
    const char* sql;
    const char* text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"select * from t where a=:a and b = :B2_x",
       "select * from t where a=? and b = ?",
       {"a", "B2_x"}},
      {"where a = ':a' or b = \":b\" or c = 'it''s :c'",
       "where a = ':a' or b = \":b\" or c = 'it''s :c'",
       {}},
      {"x = :p + :P + :p", "x = ? + ? + ?", {"p", "P", "p"}},
      {"cast(a::int) = :\"my name\"", "cast(a::int) = ?", {"my name"}},
      {"a : b and c = :", "a : b and c = :", {}},
      {"where n = :n", "where n = ?", {"n"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(TParams::ParseSQL(c.sql, &names), c.text);
    EXPECT_EQ(names, c.names) << c.sql;
  }
}

// With true, the list is rebuilt from the SQL. A param matched ignoring case keeps its value and
// type but takes the SQL's spelling ("A" becomes "a"). Unused params are dropped, and a repeated
// name appears once. With false, the list is left unchanged.
TEST(DataSetParams, ParseSqlRebuildsTheListKeepingValues) {
  TParams params;
  params.CreateParam(TFieldType::ftUnknown, "A", TParamType::ptInput).SetAsInteger(1);
  params.CreateParam(TFieldType::ftUnknown, "gone", TParamType::ptInput);
  EXPECT_EQ(params.ParseSQL("x = :a or y = :b or z = :a", true), "x = ? or y = ? or z = ?");
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0].Name(), "a");
  EXPECT_EQ(params[0].AsInteger(), 1);
  EXPECT_EQ(params[0].DataType(), TFieldType::ftInteger);
  EXPECT_EQ(params[1].Name(), "b");
  EXPECT_TRUE(params[1].IsNull());
  EXPECT_EQ(params.ParseSQL(":c", false), "?");
  EXPECT_EQ(params.Count(), 2);
}

}  // namespace
}  // namespace zl::data
