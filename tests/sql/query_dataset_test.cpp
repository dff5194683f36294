// The query component as a dataset over a result set handed to it: field
// definitions, the record buffer, source field settings, persistent and
// calculated fields, the filter, edits and deletes in the result set,
// bookmarks, settings, the open from the text, the master link and BLOB
// streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/conversions.h"
#include "platform/data/datasource.h"
#include "platform/data/format_settings.h"
#include "platform/data/memdataset.h"
#include "sql/expr_grammar.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_tokens.h"
#include "sql_query_support.h"
#include "temp_dir_fixture.h"

namespace zl::sql::test {
namespace {

using data::TFieldType;
using data::Variant;

// Each test runs under SqlTempTest, whose TempFileCount lets the close test check that a
// file-backed result set leaves no temporary file behind.
class QueryDataSetTest : public SqlTempTest {};

// Every num shown, from the first row.
std::vector<int> Nums(data::TDataSet& ds, const char* field = "num") {
  std::vector<int> nums;
  // The loop stops at Eof, so the cursor is past the last shown row afterwards and a caller must
  // move before reading a field; under a filter only the rows the filter accepts are collected.
  for (ds.First(); !ds.Eof(); ds.Next()) nums.push_back(ds.FieldByName(field).AsInteger());
  return nums;
}

TEST_F(QueryDataSetTest, FieldDefinitionsTakeNamesAndTypesFromTheColumns) {
  data::TMemoryDataSet source;
  source.FieldDefs().Add("cb", TFieldType::ftString, 13);
  source.FieldDefs().Add("price", TFieldType::ftFloat);
  source.FieldDefs().Add("day", TFieldType::ftDate);
  source.FieldDefs().Add("small", TFieldType::ftSmallint);
  source.FieldDefs().Add("fixed", TFieldType::ftFixedChar, 0);
  source.Open();
  static_cast<data::TFloatField&>(source.FieldByName("price")).SetCurrency(true);
  auto f = [&](const char* name) { return &source.FieldByName(name); };

  // The columns cover one naming or typing rule each: qualified duplicates, an unnamed column, a
  // bracketed name with a space, columns backed by a source field, CHAR, DATE and MONEY casts, a
  // Boolean, and a column the handler below renames.
  TestQuery query({{"a.num", ttInteger},
                   {"b.num", ttInteger},
                   {"", ttFloat},
                   {"[x y]", ttString, 7},
                   {"t.cb", ttString, 13, f("cb")},
                   {"price", ttFloat, 0, f("price")},
                   {"day", ttFloat, 0, f("day")},
                   {"small", ttInteger, 0, f("small")},
                   {"fixed", ttString, 0, f("fixed")},
                   {"c1", ttString, 0, nullptr, sql_tokens::tkCHAR, 5},
                   {"c2", ttFloat, 0, nullptr, sql_tokens::tkDATE},
                   {"c3", ttFloat, 0, nullptr, sql_tokens::tkMONEY},
                   {"flag", ttBoolean},
                   {"num", ttInteger},
                   {"q.old", ttInteger}},
                  {});
  // Index 14 is the last column, "q.old"; the new name keeps a qualifier and brackets, which the
  // expected name "renamed" shows are stripped just as for "a.num" and "[x y]".
  query.OnQueryFieldName = [](TCustomSqlQuery&, int index, std::string& name) {
    if (index == 14) name = "q.[renamed]";
  };
  query.Open();
  struct Expected {
    const char* name;
    TFieldType type;
    int size;
    int slot;  // bytes in the record buffer
  };
  // Qualifiers are dropped, and later duplicates of "num" become num_1 and num_2 in order. The
  // empty name becomes NULL. A currency source field gives ftCurrency, and a date source field
  // gives ftDate although the column is a float. The fixed-size char of size 0 gets size 1,
  // CHAR(5) gives a string of 5, DATE gives ftDate and MONEY gives ftCurrency.
  const Expected expected[] = {
      {"num", TFieldType::ftInteger, 0, 4},     {"num_1", TFieldType::ftInteger, 0, 4},
      {"NULL", TFieldType::ftFloat, 0, 8},      {"x y", TFieldType::ftString, 7, 8},
      {"cb", TFieldType::ftString, 13, 14},     {"price", TFieldType::ftCurrency, 0, 8},
      {"day", TFieldType::ftDate, 0, 8},        {"small", TFieldType::ftSmallint, 0, 2},
      {"fixed", TFieldType::ftString, 1, 1},    {"c1", TFieldType::ftString, 5, 6},
      {"c2", TFieldType::ftDate, 0, 8},         {"c3", TFieldType::ftCurrency, 0, 8},
      {"flag", TFieldType::ftBoolean, 0, 2},    {"num_2", TFieldType::ftInteger, 0, 4},
      {"renamed", TFieldType::ftInteger, 0, 4},
  };
  ASSERT_EQ(query.FieldDefs().Count(), 15);
  // Each field starts where the previous slot ended: num at 0, num_1 at 4, NULL at 8, x y at 16,
  // cb at 24, price at 38. The strings x y, cb and c1 take one byte more than their size.
  int offset = 0;
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    const data::TFieldDef& def = query.FieldDefs()[i];
    EXPECT_EQ(def.Name, expected[i].name);
    EXPECT_EQ(def.DataType, expected[i].type);
    EXPECT_EQ(def.Size, expected[i].size);
    EXPECT_EQ(query.BufferOffset(i), offset);
    EXPECT_EQ(query.Fields()[i].FieldName(), expected[i].name);
    offset += expected[i].slot;
  }
  // The slots add up to 4+4+8+8+14+8+8+2+1+6+8+8+2+4+4 = 89 bytes; the index and flag follow from
  // there.
  EXPECT_EQ(query.RecordDataSize(), offset);
}

TEST_F(QueryDataSetTest, ValuesAndNullsReadBackThroughTheRecordBuffer) {
  const data::TDateTime day = data::EncodeDate(2002, 11, 5);
  // The first row gives the TIME and DATETIME columns 0, and the second gives the DATE column 0
  // and nulls for the first three columns, so the zero and null handling of each date kind is
  // checked once.
  TestQuery query({{"num", ttInteger},
                   {"name", ttString, 10},
                   {"qty", ttFloat},
                   {"ok", ttBoolean},
                   {"day", ttFloat, 0, nullptr, sql_tokens::tkDATE},
                   {"at", ttFloat, 0, nullptr, sql_tokens::tkTIME},
                   {"stamp", ttFloat, 0, nullptr, sql_tokens::tkDATETIME}},
                  {{7, "abc", 2.5, true, day, 0.0, 0.0},
                   {Variant(), Variant(), Variant(), false, 0.0, 0.5, day + 0.25}});
  query.Open();
  auto& at = query.FieldByName("at");
  auto& stamp = query.FieldByName("stamp");
  EXPECT_EQ(query.FieldByName("num").AsInteger(), 7);
  EXPECT_EQ(query.FieldByName("name").AsString(), "abc");
  EXPECT_DOUBLE_EQ(query.FieldByName("qty").AsFloat(), 2.5);
  EXPECT_TRUE(query.FieldByName("ok").AsBoolean());
  EXPECT_DOUBLE_EQ(query.FieldByName("day").AsDateTime(), day);
  // Midnight is a time like any other; a date-time of 0 reads as null.
  EXPECT_FALSE(at.IsNull());
  EXPECT_DOUBLE_EQ(at.AsDateTime(), 0.0);
  EXPECT_TRUE(stamp.IsNull());

  // The buffer: a Boolean is 0xFFFF, a date milliseconds from 1 January of
  // year 1, then the record's index and the flag.
  const char* record = query.ActiveRecord();
  std::uint16_t word;
  // Field 3 is ok, which holds true in the first row.
  std::memcpy(&word, record + query.BufferOffset(3), 2);
  EXPECT_EQ(word, 0xFFFF);
  double msecs;
  // Field 4 is day. Comparing with the same conversion chain keeps the check independent of the
  // exact millisecond figure.
  std::memcpy(&msecs, record + query.BufferOffset(4), 8);
  EXPECT_DOUBLE_EQ(msecs, data::TimeStampToMSecs(data::DateTimeToTimeStamp(day)));
  std::int32_t index;
  // The record index is zero-based, so the first row reads 0, while RecNo counts from 1.
  std::memcpy(&index, record + query.RecordDataSize(), 4);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(record[query.RecordDataSize() + 4], static_cast<char>(data::TBookmarkFlag::bfCurrent));

  query.Next();
  EXPECT_TRUE(query.FieldByName("num").IsNull());
  EXPECT_TRUE(query.FieldByName("name").IsNull());
  EXPECT_TRUE(query.FieldByName("qty").IsNull());
  // A false Boolean reads back as false and does not become a null like the cleared fields above
  // it.
  EXPECT_FALSE(query.FieldByName("ok").AsBoolean());
  // Day 0 of the engine (30 December 1899) is a date, not a null.
  EXPECT_FALSE(query.FieldByName("day").IsNull());
  EXPECT_DOUBLE_EQ(query.FieldByName("day").AsDateTime(), data::EncodeDate(1899, 12, 30));
  // The second row's TIME value is half a day, and the DATETIME value is the date plus a quarter
  // day.
  EXPECT_DOUBLE_EQ(at.AsDateTime(), 0.5);
  EXPECT_DOUBLE_EQ(stamp.AsDateTime(), day + 0.25);
}

TEST_F(QueryDataSetTest, SourceFieldsGiveDisplayLabelsAndFormats) {
  data::TMemoryDataSet source;
  source.FieldDefs().Add("num", TFieldType::ftInteger);
  source.FieldDefs().Add("price", TFieldType::ftFloat);
  source.FieldDefs().Add("day", TFieldType::ftDate);
  source.Open();
  source.FieldByName("num").SetDisplayLabel("Num\xE9ro");
  source.FieldByName("price").SetDisplayLabel("Prix");
  static_cast<data::TNumericField&>(source.FieldByName("price")).SetDisplayFormat("0.00");
  static_cast<data::TDateTimeField&>(source.FieldByName("day")).SetDisplayFormat("dd/mm/yyyy");

  // The last flag of a column decides whether the source's display label is copied: true for num,
  // false for price, which keeps its own name. Display formats come over either way, including
  // day, which sets no flag.
  TestQuery query({{"num", ttInteger, 0, &source.FieldByName("num"), 0, 0, true},
                   {"price", ttFloat, 0, &source.FieldByName("price"), 0, 0, false},
                   {"day", ttFloat, 0, &source.FieldByName("day")}},
                  {});
  query.Open();
  EXPECT_EQ(query.FieldByName("num").DisplayLabel(), "Num\xE9ro");
  EXPECT_EQ(query.FieldByName("price").DisplayLabel(), "price");
  EXPECT_EQ(static_cast<data::TNumericField&>(query.FieldByName("price")).DisplayFormat(), "0.00");
  EXPECT_EQ(static_cast<data::TDateTimeField&>(query.FieldByName("day")).DisplayFormat(),
            "dd/mm/yyyy");
}

// The persistent fields are added before Open, so the query binds them instead of making fields
// from the definitions.
TEST_F(QueryDataSetTest, PersistentAndCalculatedFields) {
  TestQuery query({{"num", ttInteger}, {"name", ttString, 10}}, {{1, "one"}, {2, "two"}});
  auto& num = query.Fields().Add(std::make_unique<data::TIntegerField>());
  num.SetFieldName("num");
  auto& name = query.Fields().Add(std::make_unique<data::TStringField>());
  name.SetFieldName("name");
  name.SetSize(10);
  auto& twice = query.Fields().Add(std::make_unique<data::TIntegerField>());
  twice.SetFieldName("twice");
  twice.SetFieldKind(data::TFieldKind::fkCalculated);
  query.OnCalcFields = [](data::TDataSet& ds) {
    ds.FieldByName("twice").SetAsInteger(ds.FieldByName("num").AsInteger() * 2);
  };
  query.Open();
  // The calculated field is not a result column, so only the two columns are defined, while
  // OnCalcFields fills twice for each row: 1*2, then 2*2.
  EXPECT_EQ(query.FieldDefs().Count(), 2);
  EXPECT_EQ(query.FieldByName("twice").AsInteger(), 2);
  query.Next();
  EXPECT_EQ(query.FieldByName("name").AsString(), "two");
  EXPECT_EQ(query.FieldByName("twice").AsInteger(), 4);
  query.Close();
  // Persistent fields outlive Close. A query without them has no fields after Close, as the file
  // test below shows.
  EXPECT_EQ(query.FieldCount(), 3);  // persistent fields stay
}

// Rows for the filter num > 10: 12, 15 and 20 show; 12 and 20 have no note.
const std::vector<ColumnSpec> kFilterColumns = {
    {"num", ttInteger}, {"name", ttString, 10}, {"note", ttString, 10}};
const Rows kFilterRows = {
    {5, "a", "x"}, {12, "b", Variant()}, {8, "c", "y"}, {15, "d", "z"}, {20, "e", Variant()}};

// Under num > 10 only 12, 15 and 20 of the five rows pass, and RecordCount, RecNo, Locate and
// Lookup all count and search these three.
TEST_F(QueryDataSetTest, FilterTextCountsNumbersAndLocatesVisibleRowsOnly) {
  TestQuery query(kFilterColumns, kFilterRows);
  query.SetFilter("num > 10");
  query.SetFiltered(true);
  query.Open();
  ASSERT_NE(query.FilterExpression(), nullptr);
  EXPECT_EQ(query.RecordCount(), 3);
  EXPECT_EQ(Nums(query), (std::vector<int>{12, 15, 20}));
  query.First();
  query.Next();
  // 15 is the second visible row, although it is the fourth row of the result set.
  EXPECT_EQ(query.RecNo(), 2);

  // A hidden row is neither located nor looked up.
  EXPECT_FALSE(query.Locate("num", Variant(8), {}));
  // A failed Locate leaves the cursor on the row it was on.
  EXPECT_EQ(query.FieldByName("num").AsInteger(), 15);
  EXPECT_TRUE(query.Lookup("num", {5}, "name").empty());
  EXPECT_TRUE(query.Locate("num", Variant(20), {}));
  EXPECT_EQ(query.RecNo(), 3);
  // RecNo 1 is the first visible row, 12, not the result set's first row, 5.
  query.SetRecNo(1);
  EXPECT_EQ(query.FieldByName("num").AsInteger(), 12);

  // A bookmark of a hidden row names a record the filter refuses.
  EXPECT_EQ(QueryErrorOf([&] { query.GotoBookmark(data::BookmarkFromInt32(2)); }),
            "GetRecord: Invalid record");

  // Changing the filter moves to the first row it shows.
  query.Last();
  // The cursor was on 20, which still passes num > 13, yet the new filter moves it to 15, the
  // first row it shows.
  query.SetFilter("num > 13");
  EXPECT_EQ(query.FieldByName("num").AsInteger(), 15);
  // Text that fails to parse throws and leaves the previous filter text in place.
  EXPECT_THROW(query.SetFilter("num >"), data::Exception);
  EXPECT_EQ(query.Filter(), "num > 13");
  // An empty text drops the expression, so all five rows count again even while Filtered stays
  // true.
  query.SetFilter("");
  EXPECT_EQ(query.FilterExpression(), nullptr);
  EXPECT_EQ(query.RecordCount(), 5);
  // IsSequenced stays false as long as the Filtered flag is set, even with no filter text, and
  // becomes true only once the flag is cleared.
  EXPECT_TRUE(query.IsSequenced() == false);
  query.SetFiltered(false);
  EXPECT_TRUE(query.IsSequenced());
}

TEST_F(QueryDataSetTest, UnderAFilterReadsWritesAndDeletesReachTheRowShown) {
  TestQuery query(kFilterColumns, kFilterRows);
  query.SetFilter("num > 10");
  query.SetFiltered(true);
  query.Open();
  ASSERT_EQ(query.FieldByName("num").AsInteger(), 12);
  // The lookup leaves the result set on row 15, which has a note.
  ASSERT_EQ(query.Lookup("num", {15}, "name").at(0).AsString(), "d");
  // The note comes from row 12, which is null, and not from row 15, where the lookup left the
  // result set.
  EXPECT_TRUE(query.FieldByName("note").IsNull());
  query.Edit();
  query.FieldByName("name").SetAsString("B");
  query.Post();

  query.Next();
  ASSERT_EQ(query.FieldByName("num").AsInteger(), 15);
  EXPECT_EQ(query.RecNo(), 2);
  // With the filter on, RecNo 2 maps to the fourth result row, 15; a delete by raw position would
  // have removed 12.
  query.Delete();  // record 15, not the second record of the set
  // After the delete the cursor moves to the next shown row.
  EXPECT_EQ(query.FieldByName("num").AsInteger(), 20);

  query.SetFiltered(false);
  // Unfiltered, only 15 is gone, and the remaining rows keep their order.
  EXPECT_EQ(Nums(query), (std::vector<int>{5, 12, 8, 20}));
  ASSERT_TRUE(query.Locate("num", Variant(12), {}));
  EXPECT_EQ(query.FieldByName("name").AsString(), "B");
  ASSERT_TRUE(query.Locate("num", Variant(5), {}));
  EXPECT_EQ(query.FieldByName("name").AsString(), "a");
}

TEST_F(QueryDataSetTest, AnEditReachesTheResultRecordAtOnce) {
  TestQuery query({{"num", ttInteger},
                   {"name", ttString, 4},
                   {"day", ttFloat, 0, nullptr, sql_tokens::tkDATE},
                   {"ok", ttBoolean}},
                  {{1, "one", 1.0, true}, {2, "two", 2.0, false}});
  query.Open();
  query.Next();
  TResultSet& result = *query.ResultSet();
  // Reads straight from the result set's second record, bypassing the query's buffer, so each
  // check sees what the Set call before it already wrote.
  auto stored = [&](const char* column) {
    result.SetRecNo(2);
    return result.FieldByName(column).GetAsVariant();
  };
  query.Edit();
  query.FieldByName("name").SetAsString("twelve");
  query.FieldByName("day").SetAsDateTime(data::EncodeDate(2002, 11, 5));
  query.FieldByName("ok").SetAsBoolean(true);
  EXPECT_EQ(stored("name").AsString(), "twel");  // cut to the column's size
  EXPECT_DOUBLE_EQ(stored("day").AsFloat(), data::EncodeDate(2002, 11, 5));
  EXPECT_TRUE(stored("ok").AsBoolean());
  EXPECT_EQ(query.FieldByName("name").AsString(), "twel");
  query.FieldByName("num").Clear();
  EXPECT_TRUE(stored("num").IsNull());
  EXPECT_TRUE(query.FieldByName("num").IsNull());

  query.Cancel();  // the values written stay
  EXPECT_EQ(query.FieldByName("name").AsString(), "twel");
  EXPECT_TRUE(query.FieldByName("num").IsNull());
  query.Edit();
  query.FieldByName("name").SetAsString("2");
  query.Post();
  EXPECT_EQ(stored("name").AsString(), "2");
  // Post adds no record; the edit replaced the second row in place.
  EXPECT_EQ(result.GetRecordCount(), 2);

  // Read-only refuses both entering edit mode and writing a field.
  query.SetReadOnly(true);
  EXPECT_THROW(query.Edit(), data::EDatabaseError);
  EXPECT_THROW(query.FieldByName("name").SetAsString("x"), data::EDatabaseError);
}

TEST_F(QueryDataSetTest, EmptyResultAndDeletingTheLastRow) {
  TestQuery empty({{"num", ttInteger}}, {});
  empty.Open();
  EXPECT_TRUE(empty.Bof() && empty.Eof() && empty.IsEmpty());
  empty.Last();
  EXPECT_TRUE(empty.Bof() && empty.Eof());
  // An empty result reports RecNo 0 even after Last.
  EXPECT_EQ(empty.RecNo(), 0);
  EXPECT_EQ(empty.RecordCount(), 0);
  EXPECT_FALSE(empty.Locate("num", Variant(1), {}));
  EXPECT_THROW(empty.Delete(), data::EDatabaseError);

  data::TMemoryDataSet source;
  source.FieldDefs().Add("num", TFieldType::ftInteger);
  for (int i = 1; i <= 3; ++i) source.AppendRow({i});
  source.Open();
  // The source field only supplies the type, and the values come from the given rows.
  TestQuery query({{"num", ttInteger, 0, &source.FieldByName("num")}}, {{1}, {2}, {3}});
  query.Open();
  query.Last();
  query.Delete();
  // Deleting the last row moves the cursor back to the new last row.
  EXPECT_EQ(query.FieldByName("num").AsInteger(), 2);
  EXPECT_EQ(query.RecordCount(), 2);
  EXPECT_EQ(source.RowCount(), 3);  // nothing is written back
}

TEST_F(QueryDataSetTest, BookmarksOutsideTheResultAreRefused) {
  TestQuery query({{"num", ttInteger}}, {{1}, {2}});
  query.Open();
  // With two rows the valid indices are 0 and 1, so 2 is refused.
  EXPECT_TRUE(query.BookmarkValid(data::BookmarkFromInt32(1)));
  EXPECT_FALSE(query.BookmarkValid(data::BookmarkFromInt32(2)));
  // A bookmark not made by BookmarkFromInt32 is refused too.
  EXPECT_FALSE(query.BookmarkValid("ab"));
  // The message quotes the number asked for, negative ones included.
  EXPECT_EQ(QueryErrorOf([&] { query.GotoBookmark(data::BookmarkFromInt32(7)); }),
            "Bookmark 7 not found");
  EXPECT_EQ(QueryErrorOf([&] { query.GotoBookmark(data::BookmarkFromInt32(-1)); }),
            "Bookmark -1 not found");
}

TEST_F(QueryDataSetTest, NewRowsAreRefusedBeforeAnyEvent) {
  TestQuery query({{"num", ttInteger}}, {{1}});
  query.Open();
  bool before_insert = false;
  query.BeforeInsert = [&](data::TDataSet&) { before_insert = true; };
  // Insert and Append are refused before BeforeInsert can fire, so the state stays browse and the
  // result set gains no record.
  EXPECT_EQ(QueryErrorOf([&] { query.Insert(); }), "Cannot insert rows into a query result");
  EXPECT_EQ(QueryErrorOf([&] { query.Append(); }), "Cannot insert rows into a query result");
  EXPECT_FALSE(before_insert);
  EXPECT_EQ(query.State(), data::TDataSetState::dsBrowse);
  EXPECT_EQ(query.ResultSet()->GetRecordCount(), 1);
}

TEST_F(QueryDataSetTest, ClosingFreesTheResultSetAndItsFile) {
  // With in_memory false the result set is backed by a temporary file, one per result.
  TestQuery query({{"num", ttInteger}}, {{1}}, /*in_memory=*/false);
  query.Open();
  EXPECT_EQ(TempFileCount(), 1);
  query.SetFilter("num > 0");
  query.SetFiltered(true);
  // Close releases the result set and its file, the filter expression, and the fields made from
  // definitions, and calls the closed hook once.
  query.Close();
  EXPECT_EQ(query.ResultSet(), nullptr);
  EXPECT_EQ(query.FilterExpression(), nullptr);
  EXPECT_EQ(query.FieldCount(), 0);
  EXPECT_EQ(query.closed_hooks, 1);
  EXPECT_EQ(TempFileCount(), 0);
}

TEST_F(QueryDataSetTest, DerivedTableDatasetsGoAtOpenAndAtClose) {
  TestQuery query({{"num", ttInteger}}, {{1}});
  data::TMemoryDataSet kept;
  query.DataSets().Add().SetDataSet(&kept);
  query.DataSets().Items(0).SetAlias("kept");
  // An item given an owned dataset stands for a derived table, and Open and Close each remove such
  // items.
  auto derive = [&] {
    TQueryDataSetItem& item = query.DataSets().Add();
    item.SetAlias("derived");
    item.SetOwnedDataSet(std::make_unique<data::TMemoryDataSet>());
  };
  derive();
  query.Open();
  // Open removed the derived item and kept the one naming an outside dataset.
  EXPECT_EQ(query.DataSets().Count(), 1);
  // An item derived while the query is open goes at Close.
  derive();
  query.Close();
  ASSERT_EQ(query.DataSets().Count(), 1);
  EXPECT_EQ(query.DataSets().Items(0).DataSet(), &kept);
}

TEST_F(QueryDataSetTest, SettingsSqlTextAndParameters) {
  TSqlQuery query;
  EXPECT_EQ(query.About(), "ZuDoduv Version 1.85 (Nov 2002)");
  // The value cannot be set; the call is ignored.
  query.SetAbout("other");
  EXPECT_EQ(query.About(), "ZuDoduv Version 1.85 (Nov 2002)");
  EXPECT_TRUE(query.ParamCheck());
  EXPECT_TRUE(query.AutoDisableControls());
  EXPECT_FALSE(query.UseDisplayLabel());
  EXPECT_TRUE(query.ShowWaitCursor());
  EXPECT_EQ(query.DateFormat(), "");
  EXPECT_FALSE(query.ReadOnly());
  EXPECT_FALSE(query.SkipParse());
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(query.DataSource(), nullptr);
  EXPECT_EQ(query.ResultSet(), nullptr);
  EXPECT_EQ(query.CurrentIndex(), -1);

  query.SetSQLText("select * from t where a = :a and b = :b");
  ASSERT_EQ(query.Params().Count(), 2);
  query.ParamByName("a").SetAsInteger(1);
  query.SetSQLText("select * from t where a = :a and c = :c");
  ASSERT_EQ(query.Params().Count(), 2);
  // Rebuilding the parameters from new text keeps a value by name, drops b, which is gone from the
  // text, and adds c as null.
  EXPECT_EQ(query.ParamByName("a").AsInteger(), 1);  // kept by name
  EXPECT_TRUE(query.ParamByName("c").IsNull());
  EXPECT_THROW(query.ParamByName("b"), data::EDatabaseError);

  data::TParams values;
  values.CreateParam(TFieldType::ftString, "c", data::TParamType::ptInput).SetAsString("x");
  values.CreateParam(TFieldType::ftString, "other", data::TParamType::ptInput);
  // Only values for names already present are copied: c takes "x", and "other" is not added.
  query.SetParams(values);
  EXPECT_EQ(query.ParamByName("c").AsString(), "x");
  EXPECT_EQ(query.Params().Count(), 2);

  // With ParamCheck off, new text does not rebuild the list, so :z is not added and a and c
  // remain.
  query.SetParamCheck(false);
  query.SetSQLText("select :z from t");
  EXPECT_EQ(query.Params().Count(), 2);
  // The text is stored as lines, each ending in CRLF.
  EXPECT_EQ(query.SQL().Text(), "select :z from t\r\n");

  data::TStringList script;
  script.Add("delete from t");
  query.SetSQLScript(script);
  EXPECT_EQ(query.SQLScript().Text(), "delete from t\r\n");
}

TEST_F(QueryDataSetTest, TheSameTextKeepsTheQueryOpenAnotherClosesIt) {
  TestQuery query({{"num", ttInteger}}, {{1}});
  query.SetSQLText("select num from t");
  query.Open();
  // Identical text leaves the query open, and any other text closes it.
  query.SetSQLText("select num from t");
  EXPECT_TRUE(query.Active());
  query.SetSQLText("select num from t order by num");
  EXPECT_FALSE(query.Active());
}

TEST_F(QueryDataSetTest, OpeningFromTheTextChecksItAndRestoresTheSeparators) {
  // Sets ',' as the decimal separator and '.' as the thousands separator for this test.
  data::FormatSettingsGuard comma(',', '.');
  TSqlQuery query;
  // Text of only blanks and line breaks counts as empty.
  query.SetSQLText("  \r\n ");
  EXPECT_EQ(QueryErrorOf([&] { query.Open(); }), "SQL statement cannot be empty");
  EXPECT_FALSE(query.Active());

  query.SetSQLText("select from where");
  std::string error = QueryErrorOf([&] { query.Open(); });
  // A parse error names the line and column where parsing failed.
  EXPECT_NE(error.find(" at line : 1, Column: "), std::string::npos) << error;
  EXPECT_FALSE(query.Active());
  // The separators are back to the guard's values after the failed parse, so the open restores
  // them on its error path too.
  EXPECT_EQ(data::FormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(data::FormatSettings().ThousandSeparator, '.');
}

TEST_F(QueryDataSetTest, DetailTakesTheMastersValuesAndFollowsItsRow) {
  data::TMemoryDataSet master;
  master.FieldDefs().Add("num", TFieldType::ftInteger);
  for (int i = 1; i <= 3; ++i) master.AppendRow({i});
  data::TDataSource source(&master);
  data::TMemoryDataSet stock;
  stock.SetName("stock");
  stock.FieldDefs().Add("num", TFieldType::ftInteger);
  for (int i : {1, 2, 2}) stock.AppendRow({i});
  TSqlQuery detail;
  detail.DataSets().Add().SetDataSet(&stock);
  detail.SetSQLText("select * from stock where num = :num");
  detail.SetDataSource(&source);
  int opens = 0;
  detail.AfterOpen = [&](data::TDataSet&) { ++opens; };

  master.Open();
  EXPECT_EQ(opens, 0);  // a closed detail stays closed
  // Opening the detail copies the master's current num, 1, into the parameter of the same name.
  detail.Open();
  EXPECT_EQ(detail.ParamByName("num").AsInteger(), 1);
  // A value taken from the master does not mark the parameter as bound.
  EXPECT_FALSE(detail.ParamByName("num").Bound());
  master.Next();
  // The detail's own open and the refresh after the master's Next make 2.
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(detail.ParamByName("num").AsInteger(), 2);
  EXPECT_EQ(detail.RecordCount(), 2);  // the master's row 2 has two details

  master.Insert();  // no refresh while the master inserts
  EXPECT_EQ(opens, 2);
  master.Cancel();
  // Cancelling the insert refreshes the detail once more.
  EXPECT_EQ(opens, 3);

  detail.ParamByName("num").SetAsInteger(99);  // a value set by hand is kept
  master.Last();
  EXPECT_EQ(detail.ParamByName("num").AsInteger(), 99);

  master.Close();
  // Closing the master leaves the detail open and still linked.
  EXPECT_TRUE(detail.Active());
  EXPECT_EQ(detail.DataLink().DetailDataSet(), &detail);
}

TEST_F(QueryDataSetTest, CircularDataLinksAreRefused) {
  TSqlQuery first, second;
  data::TDataSource over_first(&first), over_second(&second);
  // A query cannot use a source over itself.
  EXPECT_EQ(QueryErrorOf([&] { first.SetDataSource(&over_first); }), "Circular data link");
  first.SetDataSource(&over_second);
  // The link would close a loop, first over second and second over first; after the refusal second
  // keeps no source and first keeps its link.
  EXPECT_EQ(QueryErrorOf([&] { second.SetDataSource(&over_first); }), "Circular data link");
  EXPECT_EQ(second.DataSource(), nullptr);
  EXPECT_EQ(first.DataSource(), &over_second);
}

TEST_F(QueryDataSetTest, BlobValuesComeFromTheRowTheirColumnHolds) {
  data::TMemoryDataSet source;
  source.FieldDefs().Add("id", TFieldType::ftInteger);
  source.FieldDefs().Add("memo", TFieldType::ftMemo);
  source.AppendRow({1, "first"});
  source.AppendRow({2, "second"});
  source.AppendRow({3, "third"});
  source.Open();
  // The memo column is declared as an integer, yet its source field makes the query field ftMemo.
  TestQuery query({{"id", ttInteger, 0, &source.FieldByName("id")},
                   {"memo", ttInteger, 0, &source.FieldByName("memo")}},
                  {});
  auto result = MakeResultSet({{"id", ttInteger, 0, &source.FieldByName("id")},
                               {"memo", ttInteger, 0, &source.FieldByName("memo")}},
                              {});
  // A BLOB column holds the bookmark of its table's row, as the run stores
  // it.
  for (source.First(); !source.Eof(); source.Next()) {
    result->Insert();
    result->Fields().Items(0).SetAsInteger(source.FieldByName("id").AsInteger());
    result->Fields().Items(1).SetAsInteger(data::BookmarkToInt32(source.GetBookmark()));
  }
  // Replaces the query's result set with the one filled above, three rows of id and row bookmark.
  query.SetResultSet(std::move(result));
  query.SetFilter("id > 1");
  query.SetFiltered(true);
  query.Open();
  ASSERT_EQ(query.FieldByName("memo").DataType(), TFieldType::ftMemo);
  EXPECT_EQ(query.FieldByName("id").AsInteger(), 2);
  // The filter id > 1 opens on id 2, and its memo text is read from the source row that the stored
  // bookmark names.
  EXPECT_EQ(query.FieldByName("memo").AsString(), "second");
  query.Next();
  EXPECT_EQ(query.FieldByName("memo").AsString(), "third");
  query.Edit();
  // A BLOB read from the source cannot be written through the query.
  EXPECT_THROW(query.FieldByName("memo").SetAsString("new"), data::EDatabaseError);
}

TEST_F(QueryDataSetTest, TheAnalyzerReachesTheQuerysUserFunctionsMasterAndParamsAsFields) {
  TSqlQuery query;
  TSqlAnalyzer analyzer;
  analyzer.SetQuery(&query);
  auto value_of = [&](const std::string& text) {
    // The analyzer is the parser's host, so names the parser cannot resolve go through it to the
    // query.
    TExprParser parser(&analyzer, nullptr);
    parser.ParseExpression(text);
    return parser.Expression()->AsInteger();
  };
  query.OnUDFCheck = [](TCustomSqlQuery&, const std::string& name, TParameterList* args,
                        TExprType& type, int&, bool& accept) {
    // Accepts only TWICE with exactly one argument, and reports an integer result.
    accept = name == "TWICE" && args != nullptr && args->Count() == 1;
    type = ttInteger;
  };
  // Without OnUDFSolve the function is not offered.
  EXPECT_THROW(value_of("TWICE(21)"), data::Exception);
  query.OnUDFSolve = [](TCustomSqlQuery&, const std::string&, TParameterList* args,
                        Variant& value) { value = Variant(args->AsInteger(0) * 2); };
  // The solve handler doubles the argument: 21*2 = 42.
  EXPECT_EQ(value_of("TWICE(21)"), 42);
  EXPECT_EQ(value_of("ABS(-3)"), 3);  // the built-ins stay

  // Without a data source there is no dataset for parameters; after one is set, it is the source's
  // dataset.
  EXPECT_EQ(analyzer.ParamsDataSet(), nullptr);
  data::TMemoryDataSet master;
  data::TDataSource source(&master);
  query.SetDataSource(&source);
  EXPECT_EQ(analyzer.ParamsDataSet(), &master);

  std::string reference;
  // No entry named p exists yet, so the lookup fails and leaves reference untouched.
  EXPECT_FALSE(analyzer.ParamAsField("p", reference));
  TParamsAsFieldsItem& item = query.ParamsAsFields().Add();
  item.SetName("p");
  item.SetValue("article.num");
  // The entry's value is returned unchanged as the qualified field name.
  ASSERT_TRUE(analyzer.ParamAsField("p", reference));
  EXPECT_EQ(reference, "article.num");
}

}  // namespace
}  // namespace zl::sql::test
