// Result columns and result sets, in memory and in a mapped file.
#include "sql/xqbase_resultset.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/memdataset.h"
#include "platform/os/errors.h"
#include "sql/xqbase_sort.h"
#include "sql/xqlex_tokens.h"
#include "xqbase_fixture.h"

namespace zl::sql::test {
namespace {

// Mapping size handed to each file-kept set that MakeSet builds, both for kFile and for the file
// part of kMemoryThenFile.
constexpr std::uint64_t kSmallMap = 4096;

// Where a set keeps its records: in memory, in a file, or the first ones
// in memory (as many as 100 bytes hold) and the others in a file.
enum class Storage { kMemory, kFile, kMemoryThenFile };

// Each TEST_P below runs once per Storage value, so every check must hold for memory, file and
// mixed sets alike.
class ResultSetTest : public XqTempTest, public ::testing::WithParamInterface<Storage> {
 protected:
  // Only the kFile set has its first record in the file; in kMemoryThenFile, 100 bytes hold three
  // 32-byte records, so record 1 stays in memory.
  bool InFile() const { return GetParam() == Storage::kFile; }
  // Each call builds a new, empty set, so a case never sees records or columns left by another.
  std::unique_ptr<TResultSet> MakeSet() const {
    switch (GetParam()) {
      case Storage::kFile:
        return std::make_unique<TFileResultSet>(kSmallMap);
      case Storage::kMemoryThenFile:
        return std::make_unique<TMemResultSet>(100, kSmallMap);
      default:
        return std::make_unique<TMemResultSet>();
    }
  }
};

// The name generator suffixes each test with File, MemoryThenFile or Memory.
INSTANTIATE_TEST_SUITE_P(Storage, ResultSetTest,
                         ::testing::Values(Storage::kMemory, Storage::kFile,
                                           Storage::kMemoryThenFile),
                         [](const auto& info) {
                           switch (info.param) {
                             case Storage::kFile:
                               return "File";
                             case Storage::kMemoryThenFile:
                               return "MemoryThenFile";
                             default:
                               return "Memory";
                           }
                         });

// Adds a column with only a name, a type and a size.
TxqField& Add(TResultSet& set, TExprType type, int size = 0, std::string name = "") {
  // No alternate name, no cast and no source field: the column's type and size come only from
  // `type` and `size`.
  return set.AddField(std::move(name), "", false, 0, 0, false, nullptr, size, type);
}

// A column's value as text, or "<null>".
std::string Show(TxqField& f) { return f.GetIsNull() ? "<null>" : f.GetAsString(); }

// Offsets and sizes follow from the columns' order; a freshly inserted record reads null in every
// column, with zero, "" or false as the typed value.
TEST_P(ResultSetTest, RecordLayoutAndNullReads) {
  auto set = MakeSet();
  // An empty set's record already takes 4 bytes, so the first column starts at offset 4.
  EXPECT_EQ(set->RecordSize(), 4);
  TxqField& s = Add(*set, ttString, 5);
  TxqField& f = Add(*set, ttFloat);
  TxqField& i = Add(*set, ttInteger);
  TxqField& b = Add(*set, ttBoolean);
  EXPECT_EQ(s.Offset(), 4);
  EXPECT_EQ(f.Offset(), 12);  // a string of 5 takes 2 + 6 bytes
  // Each column is a 2-byte marker before its data: the float takes 2 + 8, so 12 + 10 = 22; the
  // integer takes 2 + 4, giving 28; the Boolean's 2 + 2 ends the record at 32.
  EXPECT_EQ(i.Offset(), 22);
  EXPECT_EQ(b.Offset(), 28);
  EXPECT_EQ(set->RecordSize(), 32);
  EXPECT_EQ((std::vector<int>{s.DataSize(), f.DataSize(), i.DataSize(), b.DataSize()}),
            (std::vector<int>{5, 8, 4, 2}));
  // Column numbers count from 1: b is the fourth column.
  EXPECT_EQ(b.FieldNo(), 4);

  set->Insert();
  for (TxqField* c : {&s, &f, &i, &b}) {
    EXPECT_TRUE(c->GetIsNull());
    EXPECT_EQ(c->GetAsString(), "");
    EXPECT_TRUE(c->GetAsVariant().IsNull());
  }
  // The Boolean column is left out; the column-kind cases show it refuses float and integer reads.
  for (TxqField* c : {&s, &f, &i}) {
    EXPECT_EQ(c->GetAsFloat(), 0);
    EXPECT_EQ(c->GetAsInteger(), 0);
  }
  // A null string column reads as false.
  EXPECT_FALSE(s.GetAsBoolean());
  EXPECT_FALSE(b.GetAsBoolean());

  // Seven characters into a size-5 column keep the first five.
  s.SetAsString("abcdefg");
  f.SetAsFloat(2.5);
  i.SetAsInteger(-7);
  b.SetAsBoolean(true);
  EXPECT_EQ(s.GetAsString(), "abcde");
  char value[8];
  // GetData copies the column's data bytes into `value`; the buffer is larger than the 5 bytes of
  // the text.
  ASSERT_TRUE(s.GetData(value));
  EXPECT_EQ(std::string(value, 5), "abcde");
  if (InFile()) {
    // The record as it lies in the file.
    std::string want(32, '\0');
    double two_and_half = 2.5;
    std::int32_t minus_seven = -7;
    // The first four bytes are expected zero; the string's \xFF\xFF marker, then "abcde" and a
    // NUL, fill bytes 4 to 11.
    want.replace(4, 8,
                 std::string("\xFF\xFF"
                             "abcde\0",
                             8));
    want.replace(12, 2, "\xFF\xFF");
    // The double is compared in the machine's own byte order, as it is copied from memory.
    want.replace(14, 8, reinterpret_cast<const char*>(&two_and_half), 8);
    want.replace(22, 2, "\xFF\xFF");
    want.replace(24, 4, reinterpret_cast<const char*>(&minus_seven), 4);
    // True is stored as the two bytes 01 00 after the column's marker.
    want.replace(28, 4, std::string("\xFF\xFF\x01\x00", 4));
    auto* file_set = static_cast<TFileResultSet*>(set.get());
    // Only the first record's 32 bytes are compared with the file.
    EXPECT_EQ(zl::test::ReadFile(file_set->FileName()).substr(0, 32), want);
  }
  // SetNull and Clear both make a column null; the other columns keep their values.
  s.SetNull();
  f.Clear();
  EXPECT_TRUE(s.GetIsNull());
  // A nulled string reads "", not its former text.
  EXPECT_EQ(s.GetAsString(), "");
  EXPECT_TRUE(f.GetIsNull());
  EXPECT_FALSE(i.GetIsNull());
}

// Every case gets a new set with one column of size 5, runs an action on it and compares the text
// it returns, or "!" and the error's text.
TEST_P(ResultSetTest, GettersAndSettersOfEachColumnKind) {
  using Act = std::function<std::string(TxqField&)>;
  // set_text and set_float store through one setter and read back through Show, so "<null>" shows
  // when the store left the column null.
  auto set_text = [](std::string v) {
    return Act([v](TxqField& f) {
      f.SetAsString(v);
      return Show(f);
    });
  };
  auto set_float = [](double v) {
    return Act([v](TxqField& f) {
      f.SetAsFloat(v);
      return Show(f);
    });
  };
  // Stores a text, then reads it another way.
  auto read_as = [](std::string v, int kind) {
    // kind 0 reads as float, 1 as integer and anything else as Boolean; std::to_string prints six
    // decimals, so "2.5" read as float gives "2.500000".
    return Act([v, kind](TxqField& f) {
      f.SetAsString(v);
      switch (kind) {
        case 0:
          return std::to_string(f.GetAsFloat());
        case 1:
          return std::to_string(f.GetAsInteger());
        default:
          return std::string(f.GetAsBoolean() ? "true" : "false");
      }
    });
  };
  struct Case {
    TExprType type;
    Act act;
    std::string want;  // "!" + the error's text
    // Set when a refused store must leave the column null, as checked after the action.
    bool store_fails = false;
  };
  const Case cases[] = {
      {ttString, set_text("abcdefg"), "abcde"},
      {ttString, set_float(2.5), "2.5"},
      {ttString,
       [](TxqField& f) {
         f.SetAsInteger(-42);
         return Show(f);
       },
       "-42"},
      {ttString,
       [](TxqField& f) {
         f.SetAsBoolean(false);
         return Show(f);
       },
       "F"},
      {ttString,
       [](TxqField& f) {
         f.SetAsVariant(3);
         return Show(f);
       },
       "3"},
      {ttString,
       [](TxqField& f) {
         f.SetAsVariant(data::Variant::Null());
         return Show(f);
       },
       "<null>"},
      {ttString, read_as("2.5", 0), "2.500000"},
      {ttString, read_as("", 0), "0.000000"},
      {ttString, read_as("abc", 0), "!Invalid floating point value abc"},
      {ttString, read_as("17", 1), "17"},
      {ttString, read_as("1.5", 1), "!Invalid integer value 1.5"},
      {ttString, read_as("yes", 2), "true"},
      {ttString, read_as("Tx", 2), "true"},
      {ttString, read_as("no", 2), "false"},
      {ttString, read_as("", 2), "false"},

      {ttFloat, set_text(""), "<null>"},
      {ttFloat, set_text("x"), "!Invalid floating point value x", true},
      {ttFloat, set_text("-0.125"), "-0.125"},
      {ttFloat,
       [](TxqField& f) {
         // The read_as cases that follow show halves rounding to the even integer: 2.5 gives 2,
         // 3.5 gives 4 and -2.5 gives -2; 1E10 is out of the integer range and refused.
         f.SetAsInteger(3);
         return Show(f);
       },
       "3"},
      {ttFloat, read_as("2.5", 1), "2"},
      {ttFloat, read_as("3.5", 1), "4"},
      {ttFloat, read_as("-2.5", 1), "-2"},
      {ttFloat, read_as("1E10", 1), "!Invalid integer value 10000000000"},
      {ttFloat, read_as("1", 2), "!Cannot read field as boolean"},
      {ttFloat,
       [](TxqField& f) {
         // A float column refuses a Boolean; store_fails checks that nothing was written.
         f.SetAsBoolean(true);
         return Show(f);
       },
       "!Cannot assign field as boolean", true},
      {ttFloat,
       [](TxqField& f) {
         f.SetAsVariant("1.25");
         return Show(f);
       },
       "1.25"},

      {ttInteger, set_text(""), "0"},  // not null: copies of null rows rely on it
      {ttInteger, set_text("12a"), "!Invalid integer value 12a", true},
      {ttInteger, set_float(2.5), "2"},
      {ttInteger, set_float(3.5), "4"},
      {ttInteger, set_float(3e9), "!Invalid integer value 3000000000", true},
      {ttInteger, read_as("7", 0), "7.000000"},
      {ttInteger, read_as("7", 2), "!Cannot read field as boolean"},
      {ttInteger,
       [](TxqField& f) {
         // An integer column refuses a Boolean as the float column does.
         f.SetAsBoolean(true);
         return Show(f);
       },
       "!Cannot assign field as boolean", true},

      {ttBoolean, set_text("t"), "T"},
      {ttBoolean, set_text("TR"), "T"},
      {ttBoolean, set_text("false"), "F"},
      {ttBoolean, set_text("F"), "F"},
      {ttBoolean, set_text(""), "F"},
      {ttBoolean, set_text("yes"), "!Invalid boolean value yes", true},
      {ttBoolean, read_as("T", 0), "!Cannot read field as float"},
      {ttBoolean, read_as("T", 1), "!Cannot read field as integer"},
      {ttBoolean, set_float(1), "!Cannot assign field as float", true},
      {ttBoolean,
       [](TxqField& f) {
         // A Boolean column takes the texts T, t, TR, false, F and "" but refuses numbers and
         // "yes".
         f.SetAsInteger(1);
         return Show(f);
       },
       "!Cannot assign field as integer", true},
      {ttBoolean,
       [](TxqField& f) {
         // A Boolean variant is accepted where SetAsInteger and SetAsFloat are refused.
         f.SetAsVariant(true);
         return Show(f);
       },
       "T"},
  };
  // Case index, printed with each failure to tell the cases apart.
  int n = 0;
  for (const Case& c : cases) {
    auto set = MakeSet();
    TxqField& f = Add(*set, c.type, 5);
    set->Insert();
    std::string got;
    // `got` is set only when the action raises no ExQueryError; otherwise QueryErrorOf returns the
    // error's text.
    std::string error = QueryErrorOf([&] { got = c.act(f); });
    // One comparison covers both outcomes by prefixing an error with "!".
    EXPECT_EQ(error.empty() ? got : "!" + error, c.want) << "case " << n;
    // A refused store must leave the column null.
    if (c.store_fails) {
      EXPECT_TRUE(f.GetIsNull()) << "case " << n << " stored something";
    }
    ++n;
  }
}

TEST_P(ResultSetTest, RecordNumbersDeleteAndClearing) {
  auto set = MakeSet();
  TxqField& v = Add(*set, ttInteger);
  // An empty set has no current record: RecNo is -1.
  EXPECT_EQ(set->GetRecNo(), -1);
  set->SetRecNo(-1);  // the current value: never an error
  EXPECT_EQ(QueryErrorOf([&] { set->SetRecNo(1); }), "Recno out of range");
  set->Delete();  // nothing to delete
  // With no current record, an integer column reads 0.
  EXPECT_EQ(v.GetAsInteger(), 0);
  v.SetAsInteger(5);  // no current record: nothing happens
  EXPECT_FALSE(v.GetIsNull());

  for (int i = 1; i <= 3; ++i) {
    set->Insert();
    v.SetAsInteger(i);
  }
  // Insert makes the new record current, so after three inserts RecNo is 3.
  EXPECT_EQ(set->GetRecNo(), 3);
  EXPECT_EQ(QueryErrorOf([&] { Add(*set, ttFloat); }),
            "Cannot add a field to a result set that holds records");
  set->Delete();  // the last: RecNo moves to the new last
  EXPECT_EQ(set->GetRecNo(), 2);
  EXPECT_EQ(v.GetAsInteger(), 2);
  // Deleting record 1 of the two left keeps RecNo at 1, now the record that held 2.
  set->SetRecNo(1);
  set->Delete();
  EXPECT_EQ(set->GetRecNo(), 1);
  EXPECT_EQ(v.GetAsInteger(), 2);
  set->Delete();
  // With the set empty, setting RecNo to its own current value must not raise.
  EXPECT_EQ(set->GetRecordCount(), 0);
  set->SetRecNo(set->GetRecNo());

  for (int i = 1; i <= 2; ++i) set->Insert();
  // ClearRecords keeps the columns but drops every record and resets RecNo to -1.
  set->ClearRecords();
  EXPECT_EQ(set->GetRecordCount(), 0);
  EXPECT_EQ(set->GetRecNo(), -1);
  set->Insert();
  // A record inserted after clearing reads null: nothing carries over from the cleared records.
  EXPECT_TRUE(v.GetIsNull());

  // ClearAll drops the columns too, back to the 4-byte record, and the set takes new columns
  // again.
  set->ClearAll();
  EXPECT_EQ(set->Fields().Count(), 0);
  EXPECT_EQ(set->RecordSize(), 4);
  EXPECT_EQ(set->GetRecordCount(), 0);
  TxqField& t = Add(*set, ttString, 3);
  set->Insert();
  t.SetAsString("new");
  EXPECT_EQ(t.GetAsString(), "new");
}

TEST_P(ResultSetTest, ColumnsAreFoundByEitherName) {
  auto set = MakeSet();
  // Each column has a name and an alternate name; lookups match either without regard to case.
  auto add = [&](std::string name, std::string alternate) -> TxqField& {
    return set->AddField(std::move(name), std::move(alternate), false, 0, 0, false, nullptr, 0,
                         ttInteger);
  };
  TxqField& num = add("num", "a.num");
  TxqField& total = add("Total", "SUM(x)");
  add("total", "other");
  TxqField& k = add("x", "NUM");
  EXPECT_EQ(set->FindField("NUM"), &num);  // a name before any expression text
  EXPECT_EQ(set->FindField("a.Num"), &num);
  // "sum(X)" finds the column whose alternate name is "SUM(x)".
  EXPECT_EQ(set->FindField("sum(X)"), &total);
  EXPECT_EQ(set->FindField("TOTAL"), &total);  // the first of two
  // FieldByName finds as FindField does but raises when no column matches.
  EXPECT_EQ(&set->FieldByName("X"), &k);
  EXPECT_EQ(set->FindField("nope"), nullptr);
  EXPECT_EQ(QueryErrorOf([&] { set->FieldByName("nope"); }), "Field nope was not found");
  // With "num" gone, the lookup finds k through its alternate name "NUM".
  set->Fields().Delete(0);
  EXPECT_EQ(set->FindField("num"), &k);
  EXPECT_EQ(set->Fields().Count(), 3);
}

TEST_P(ResultSetTest, CastsDecideTypeAndSize) {
  auto set = MakeSet();
  // A CAST to CHAR of a float: the analyzer gives no size, the CAST does.
  TxqField& c = set->AddField("c", "CAST(x AS CHAR(10))", false, 10, xqtok::tkCHAR, false, nullptr,
                              0, ttFloat);
  // A CAST to CHAR turns a float column into a string column with the CAST's length, 10.
  EXPECT_EQ(c.DataType(), ttString);
  EXPECT_EQ(c.DataSize(), 10);
  EXPECT_EQ(c.CastLength(), 10);
  // A cast token, the type the analyzer gives, and the type the column takes.
  struct Case {
    std::uint16_t cast;
    TExprType from, to;
  };
  const Case cases[] = {
      {xqtok::tkINTEGER, ttString, ttInteger}, {xqtok::tkBOOLEAN, ttString, ttBoolean},
      {xqtok::tkDATE, ttString, ttFloat},      {xqtok::tkTIME, ttInteger, ttFloat},
      {xqtok::tkDATETIME, ttString, ttFloat},  {xqtok::tkFLOAT, ttInteger, ttFloat},
      {xqtok::tkMONEY, ttString, ttFloat},     {0, ttBoolean, ttBoolean}};
  // Date, time, datetime and money casts give float columns; cast token 0 means no cast, so the
  // type is kept.
  for (const Case& k : cases) {
    TxqField& f = set->AddField("", "", false, 0, k.cast, false, nullptr, 30, k.from);
    EXPECT_EQ(f.DataType(), k.to) << k.cast;
    EXPECT_EQ(f.CastType(), k.cast);
  }
  // A string of 65535 bytes is accepted; one of 70000 is refused, with the column's name and size
  // in the message.
  EXPECT_EQ(Add(*set, ttString, 65535).DataSize(), 65535);
  EXPECT_EQ(QueryErrorOf([&] { Add(*set, ttString, 70000, "big"); }),
            "Field big is too large (70000 bytes)");
  set->Insert();
  // The cast column stores the float as text, "3.25".
  c.SetAsFloat(3.25);
  EXPECT_EQ(c.GetAsString(), "3.25");
}

TEST_P(ResultSetTest, SourceBookmarksAndSortWithList) {
  data::TMemoryDataSet ds;
  ds.FieldDefs().Add("num", data::TFieldType::ftInteger);
  ds.FieldDefs().Add("cb", data::TFieldType::ftString, 20);
  for (int n : {20, 10, 30}) ds.AppendRow({n, "cb" + std::to_string(n)});
  ds.Open();

  auto set = MakeSet();
  // The set is tied to ds; columns that name a source field take their width from that field.
  set->SetSourceDataSet(&ds);
  TxqField& num =
      set->AddField("num", "", false, 0, 0, false, &ds.FieldByName("num"), 0, ttInteger);
  TxqField& cb = set->AddField("cb", "", true, 0, 0, false, &ds.FieldByName("cb"), 21, ttString);
  TxqField& calc = Add(*set, ttFloat);
  EXPECT_EQ(num.ColWidth(), 4);
  // cb's width is the source field's 20, not the 21 passed as size.
  EXPECT_EQ(cb.ColWidth(), 20);
  EXPECT_EQ(calc.ColWidth(), 8);
  for (ds.First(); !ds.Eof(); ds.Next()) {
    set->Insert();
    // Each result record keeps the bookmark of the ds row it came from.
    set->SetSourceBookmark(ds.GetBookmark());
    num.SetAsInteger(ds.FieldByName("num").AsInteger());
    cb.SetAsString(ds.FieldByName("cb").AsString());
  }

  // Sort on num, descending, through a sort list of record numbers.
  TMemSortList list(false);
  // `true` makes this key descending.
  TSrtField& key = list.AddField(ttInteger, 0, true);
  for (int r = 1; r <= set->GetRecordCount(); ++r) {
    set->SetRecNo(r);
    list.Insert();
    // Ties the list entry to result record r; SortWithList reorders the records by these numbers.
    list.SetSourceRecno(r);
    key.SetAsInteger(num.GetAsInteger());
  }
  list.SortByAllKeys();
  // The records take the list's order, and their bookmarks move with them, as the loop below
  // checks through ds.
  set->SortWithList(list);
  std::vector<int> order;
  for (int r = 1; r <= set->GetRecordCount(); ++r) {
    set->SetRecNo(r);
    order.push_back(num.GetAsInteger());
    ds.GotoBookmark(set->GetSourceBookmark());
    EXPECT_EQ(ds.FieldByName("num").AsInteger(), num.GetAsInteger());
    EXPECT_EQ(ds.FieldByName("cb").AsString(), cb.GetAsString());
  }
  EXPECT_EQ(order, (std::vector<int>{30, 20, 10}));

  set->SetRecNo(1);
  // Freeing the bookmark of record 1 (num 30) leaves it empty and its source reference 0.
  set->FreeSourceBookmark();
  EXPECT_EQ(set->GetSourceBookmark(), "");
  EXPECT_EQ(set->SourceReference(), 0);
  set->SetRecNo(3);
  // The delete mark takes the place of the bookmark; the loop below deletes from the end so the
  // numbers still to visit do not shift.
  set->SetSourceMark(kDeleteMark);
  EXPECT_EQ(set->SourceReference(), kDeleteMark);
  EXPECT_EQ(set->GetSourceBookmark(), "");
  for (int r = set->GetRecordCount(); r >= 1; --r) {
    set->SetRecNo(r);
    if (set->SourceReference() == kDeleteMark) set->Delete();
  }
  // From 30, 20, 10 the marked 10 goes; record 2 is 20 and its bookmark still leads to the ds row
  // with 20.
  EXPECT_EQ(set->GetRecordCount(), 2);
  set->SetRecNo(2);
  ds.GotoBookmark(set->GetSourceBookmark());
  EXPECT_EQ(ds.FieldByName("num").AsInteger(), 20);

  // A sort list that names a record twice, or none, is refused.
  for (int bad : {1, 0}) {
    TMemSortList wrong(false);
    for (int r : {1, bad}) {
      wrong.Insert();
      wrong.SetSourceRecno(r);
    }
    EXPECT_EQ(QueryErrorOf([&] { set->SortWithList(wrong); }), "Recno out of range") << bad;
  }
  // One that names only some records keeps those.
  TMemSortList some(false);
  some.Insert();
  some.SetSourceRecno(2);
  // Only record 2 (num 20) is named, so only it remains.
  set->SortWithList(some);
  EXPECT_EQ(set->GetRecordCount(), 1);
  set->SetRecNo(1);
  EXPECT_EQ(num.GetAsInteger(), 20);
}

// --- The file-kept set ---------------------------------------------------------

using FileResultSetTest = XqTempTest;

// One article row of the tests: values follow from the number.
struct Article {
  std::int32_t num;
  std::string cb, lib1, lib2;
  std::int32_t quantite;
  std::string topp;
};

// Every value derives from num, so a record can be checked against its own num after sorting: num
// 3 gives cb "3761000000003", lib1 "Label 757" (23757 % 1000), quantite 3 and topp "O".
Article ArticleOf(std::int32_t num) {
  return {num,
          "376" + std::to_string(1000000000 + num),
          "Label " + std::to_string(num * 7919 % 1000),
          "Second line " + std::to_string(num),
          num % 1000,
          num % 3 ? "N" : "O"};
}

TEST_F(FileResultSetTest, ManyRowsGrowTheMappingAndSort) {
  constexpr int kRows = 200000;
  // 200000 records with a 64 KiB mapping make the mapping grow many times.
  TFileResultSet set(64 * 1024);
  TxqField& num = Add(set, ttInteger, 0, "num");
  TxqField& cb = Add(set, ttString, 20, "cb");
  TxqField& lib1 = Add(set, ttString, 100, "lib1");
  TxqField& lib2 = Add(set, ttString, 100, "lib2");
  TxqField& quantite = Add(set, ttInteger, 0, "quantite");
  TxqField& topp = Add(set, ttString, 2, "topp");
  for (int i = 1; i <= kRows; ++i) {
    Article a = ArticleOf(i);
    set.Insert();
    num.SetAsInteger(a.num);
    cb.SetAsString(a.cb);
    lib1.SetAsString(a.lib1);
    lib2.SetAsString(a.lib2);
    quantite.SetAsInteger(a.quantite);
    topp.SetAsString(a.topp);
  }
  // Sorted on lib1, then num descending, through a sort list in a file too.
  TFileSortList list(false, 64 * 1024);
  // lib1 ascending at the column's full size, then num descending to order rows whose labels are
  // equal.
  TSrtField& k1 = list.AddField(ttString, lib1.DataSize(), false);
  TSrtField& k2 = list.AddField(ttInteger, 0, true);
  for (int r = 1; r <= kRows; ++r) {
    set.SetRecNo(r);
    list.Insert();
    list.SetSourceRecno(r);
    k1.SetAsString(lib1.GetAsString());
    k2.SetAsInteger(num.GetAsInteger());
  }
  list.SortByAllKeys();
  set.SortWithList(list);
  ASSERT_EQ(set.GetRecordCount(), kRows);
  std::string last_lib1;
  int last_num = 0;
  for (int r = 1; r <= kRows; ++r) {
    set.SetRecNo(r);
    Article a = ArticleOf(num.GetAsInteger());
    ASSERT_EQ(cb.GetAsString(), a.cb);
    ASSERT_EQ(lib1.GetAsString(), a.lib1);
    ASSERT_EQ(lib2.GetAsString(), a.lib2);
    ASSERT_EQ(quantite.GetAsInteger(), a.quantite);
    ASSERT_EQ(topp.GetAsString(), a.topp);
    // Labels never go down, and within one label num goes down.
    ASSERT_TRUE(last_lib1 < a.lib1 || (last_lib1 == a.lib1 && last_num > a.num)) << r;
    last_lib1 = a.lib1;
    last_num = a.num;
  }
  // Two temporary files: the set's and the sort list's; ClearAll deletes the set's while the list
  // keeps its own.
  EXPECT_EQ(TempFileCount(), 2);
  set.ClearAll();  // closing the set deletes its file at once
  EXPECT_EQ(TempFileCount(), 1);
}

// Past its memory limit a set puts its records in a file, made when the
// first of them comes; records in memory and in the file sort, lose their
// marked records (the few kept in memory move to blocks of their own) and
// keep their bookmarks alike; emptying the set deletes the file.
TEST_F(FileResultSetTest, RecordsPastTheMemoryLimitGoToAFile) {
  constexpr int kRows = 20000;
  // 256 KiB of records stay in memory; later ones go to a file mapped 64 KiB at a time.
  TMemResultSet set(256 * 1024, 64 * 1024);
  TxqField& num = Add(set, ttInteger, 0, "num");
  TxqField& lib1 = Add(set, ttString, 100, "lib1");
  // How many records fit within the memory limit.
  const int in_memory = 256 * 1024 / set.RecordSize();
  for (int i = 1; i <= kRows; ++i) {
    set.Insert();
    set.SetSourceBookmark(data::BookmarkFromInt32(i));
    num.SetAsInteger(i);
    lib1.SetAsString(ArticleOf(i).lib1);
    // At the last record that fits, no file exists yet: it is made for the first record past the
    // limit.
    if (i == in_memory) {
      EXPECT_EQ(TempFileCount(), 0);
    }
  }
  EXPECT_EQ(TempFileCount(), 1);
  EXPECT_FALSE(set.FileName().empty());

  // Descending on num: the records of the file come first.
  TMemSortList list(false);
  TSrtField& key = list.AddField(ttInteger, 0, true);
  for (int r = 1; r <= kRows; ++r) {
    set.SetRecNo(r);
    list.Insert();
    list.SetSourceRecno(r);
    key.SetAsInteger(num.GetAsInteger());
  }
  list.SortByAllKeys();
  set.SortWithList(list);
  // Every 97th record stays.
  for (int r = 1; r <= kRows; ++r) {
    set.SetRecNo(r);
    // Marks every record whose num is not a multiple of 97.
    if (num.GetAsInteger() % 97 != 0) set.SetSourceMark(kDeleteMark);
  }
  set.DeleteMarkedRecords();
  // 20000 / 97 = 206 records remain (206 * 97 = 19982).
  ASSERT_EQ(set.GetRecordCount(), kRows / 97);
  for (int r = 1; r <= set.GetRecordCount(); ++r) {
    set.SetRecNo(r);
    // Descending: r = 1 gives (206 - 1 + 1) * 97 = 19982, and r = 206 gives 97.
    const int n = (kRows / 97 - r + 1) * 97;
    ASSERT_EQ(num.GetAsInteger(), n);
    ASSERT_EQ(lib1.GetAsString(), ArticleOf(n).lib1);
    ASSERT_EQ(set.GetSourceBookmark(), data::BookmarkFromInt32(n));
  }
  // Clearing the records deletes the file and empties FileName.
  set.ClearRecords();
  EXPECT_EQ(TempFileCount(), 0);
  EXPECT_EQ(set.FileName(), "");
}

// Bookmarks of one length, released and reused, then one of another
// length: every handle still gives its bookmark.
TEST(BookmarkStoreTest, HandlesKeepTheirBookmarksWhateverTheLengths) {
  TBookmarkStore store;
  // An empty bookmark gets handle 0.
  EXPECT_EQ(store.Add(""), 0);
  const std::int32_t a = store.Add("aaaa");
  const std::int32_t b = store.Add("bbbb");
  const std::int32_t c = store.Add("cccc");
  store.Release(b);
  // A second release of the same handle changes nothing; a released handle reads "".
  store.Release(b);  // released once
  EXPECT_EQ(store.Get(b), "");
  // A bookmark of the released one's length reuses its handle.
  const std::int32_t d = store.Add("dddd");  // into b's room
  EXPECT_EQ(d, b);
  store.Release(c);
  // A longer bookmark gets a new handle, so c's room stays free for the four-byte one after it.
  const std::int32_t e = store.Add("a longer one");
  const std::int32_t f = store.Add("ffff");  // into c's room
  EXPECT_EQ(f, c);
  EXPECT_EQ(store.Get(a), "aaaa");
  EXPECT_EQ(store.Get(d), "dddd");
  EXPECT_EQ(store.Get(e), "a longer one");
  EXPECT_EQ(store.Get(f), "ffff");
  // Handle 0, negative handles and unknown handles all read "".
  for (std::int32_t bad : {0, -2, 99}) EXPECT_EQ(store.Get(bad), "") << bad;
  // a, d, e and f are held.
  EXPECT_EQ(store.Count(), 4u);
  for (std::int32_t handle : {a, d, e, f}) store.Release(handle);
  EXPECT_EQ(store.Count(), 0u);
  // Once every handle is released, numbering starts again at 1.
  EXPECT_EQ(store.Add("xy"), 1);  // all released: the store starts again
}

TEST_F(FileResultSetTest, FullDiskAndFailuresLeaveNoFile) {
  {
    TFileResultSet set(64 * 1024);
    TxqField& text = Add(set, ttString, 100);
    // Writes from here on fail with a full disk, until ClearWriteFault.
    os::SetWriteFault(os::kDiskFull, 0, true);
    int inserted = 0;
    std::string error = QueryErrorOf([&] {
      // The loop ends only through the error; `inserted` counts the rows completed, and the count
      // check below shows the failing Insert added no record.
      for (;; ++inserted) {
        set.Insert();
        text.SetAsString("row " + std::to_string(inserted));
      }
    });
    // The message names the set's own file.
    EXPECT_EQ(error, "Not enough disk space for the temporary file " + set.FileName());
    os::ClearWriteFault();
    // The records written before stay readable.
    ASSERT_EQ(set.GetRecordCount(), inserted);
    set.SetRecNo(inserted);
    // Rows hold "row 0" onward, so record `inserted` holds "row " and inserted - 1.
    EXPECT_EQ(text.GetAsString(), "row " + std::to_string(inserted - 1));
  }
  // Leaving the block destroys the set, and its file goes with it.
  EXPECT_EQ(TempFileCount(), 0);
  // A mapping size of 0 is refused by both constructors, and no file remains.
  EXPECT_EQ(QueryErrorOf([] { TFileResultSet set(0); }), "Failed to create file mapping");
  EXPECT_EQ(QueryErrorOf([] { TFileSortList list(false, 0); }), "Failed to create file mapping");
  EXPECT_EQ(TempFileCount(), 0);
}

}  // namespace
}  // namespace zl::sql::test
