// Sort keys and sort lists, in memory and in a mapped file.
#include "sql/sort_list.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/data/format_settings.h"
#include "temp_dir_fixture.h"

namespace zl::sql::test {
namespace {

// A small mapping, so that the file list grows in every test that fills it.
constexpr std::uint64_t kSmallMap = 4096;

// The file list gets the small mapping, so even a few records make its file grow. bookmark_mode is
// passed on unchanged to either kind.
std::unique_ptr<TSortList> MakeList(bool in_file, bool bookmark_mode = false) {
  if (in_file) return std::make_unique<TFileSortList>(bookmark_mode, kSmallMap);
  return std::make_unique<TMemSortList>(bookmark_mode);
}

using SortKeyTest = SqlTempTest;

TEST_F(SortKeyTest, TextConversionsOfEachKeyKind) {
  TMemSortList list(false);
  TSortField& text = list.AddField(ttString, 10, false);
  TSortField& number = list.AddField(ttFloat, 0, false);
  TSortField& integer = list.AddField(ttInteger, 0, false);
  TSortField& boolean = list.AddField(ttBoolean, 0, false);
  // A text key takes one byte more than its declared size: 10 becomes 11.
  EXPECT_EQ(text.DataSize(), 11);
  // Besides each key's data (text 11, float 8, integer 4, Boolean 2), a record has 4 bytes that a
  // list without fields also has, as the size after Clear shows: 29 in all.
  EXPECT_EQ(list.RecordSize(), 4 + 11 + 8 + 4 + 2);
  // Insert gives the list a current record, which every Set and Get below reads or writes.
  list.Insert();
  // What each key reads back after SetAsString, or the error it raises.
  struct Case {
    std::string in;
    std::string text, number, integer, boolean;
  };
  // Longer than the text key's size of 10, so the stored text is cut to its first 10 bytes.
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  // Booleans take "", "f", "TR" and "FALSE" and nothing else. " 42 " is accepted by the float and
  // integer keys but kept as is by the text key. "-2.5" is a float but no integer.
  const Case cases[] = {
      {"", "", "!Invalid floating point value ", "!Invalid integer value ", "F"},
      {"f", "f", "!Invalid floating point value f", "!Invalid integer value f", "F"},
      {"TR", "TR", "!Invalid floating point value TR", "!Invalid integer value TR", "T"},
      {"FALSE", "FALSE", "!Invalid floating point value FALSE", "!Invalid integer value FALSE",
       "F"},
      {"yes", "yes", "!Invalid floating point value yes", "!Invalid integer value yes",
       "!Invalid boolean value yes"},
      {"1,5x", "1,5x", "!Invalid floating point value 1,5x", "!Invalid integer value 1,5x",
       "!Invalid boolean value 1,5x"},
      {"12a", "12a", "!Invalid floating point value 12a", "!Invalid integer value 12a",
       "!Invalid boolean value 12a"},
      {thirty, "abcdefghij", "!Invalid floating point value " + thirty,
       "!Invalid integer value " + thirty, "!Invalid boolean value " + thirty},
      {"-2.5", "-2.5", "-2.5", "!Invalid integer value -2.5", "!Invalid boolean value -2.5"},
      {" 42 ", " 42 ", "42", "42", "!Invalid boolean value  42 "},
  };
  for (const Case& c : cases) {
    // Each input is written into all four keys in turn, one key after another on the same record.
    for (auto [each_key, want] : {std::pair{&text, c.text}, std::pair{&number, c.number},
                                  std::pair{&integer, c.integer}, std::pair{&boolean, c.boolean}}) {
      auto* key = each_key;
      std::string got;
      // An empty error means the conversion held, so the value read back is compared. Otherwise
      // the message, marked with '!', is compared.
      std::string error = QueryErrorOf([&] {
        key->SetAsString(c.in);
        got = key->GetAsString();
      });
      EXPECT_EQ(error.empty() ? got : "!" + error, want)
          << '"' << c.in << "\" into type " << key->DataType();
    }
  }
  // Float texts follow the format settings, not the C library's locale.
  {
    // For this block the float text uses ',' as its decimal mark: "1,5" reads as 1.5 and is
    // written back as "1,5".
    data::FormatSettingsGuard comma(',', '.');
    number.SetAsString("1,5");
    EXPECT_EQ(number.GetAsFloat(), 1.5);
    EXPECT_EQ(number.GetAsString(), "1,5");
  }
  // Kinds a key does not convert.
  EXPECT_EQ(QueryErrorOf([&] { text.GetAsFloat(); }), "Cannot read field as float");
  EXPECT_EQ(QueryErrorOf([&] { number.SetAsBoolean(true); }), "Cannot assign field as boolean");
  EXPECT_EQ(QueryErrorOf([&] { boolean.GetAsInteger(); }), "Cannot read field as integer");
}

// The Boolean parameter picks the storage: true for the file list, false for the memory list. Each
// TEST_P runs once with each.
class SortListTest : public SqlTempTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool InFile() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Storage, SortListTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

// One key of the model: its type, declared size and direction.
struct KeyDef {
  // The declared size: the model uses it only to cut texts.
  TExprType type;
  int size;
  bool descending;
};

// One key value of the model, as stored (texts cut to the key's size).
struct KeyValue {
  std::string text;
  double number = 0;
  std::int32_t integer = 0;
  bool boolean = false;
};

int CompareValues(const KeyDef& k, const KeyValue& a, const KeyValue& b) {
  int c = 0;
  switch (k.type) {
    case ttString:
      c = a.text.compare(b.text);  // char_traits<char> compares as unsigned bytes
      break;
    case ttFloat:
      c = (a.number > b.number) - (a.number < b.number);
      break;
    case ttInteger:
      c = (a.integer > b.integer) - (a.integer < b.integer);
      break;
    case ttBoolean:
      c = a.boolean - b.boolean;
      break;
  }
  // string::compare may return any magnitude, so the result is first brought to -1, 0 or 1.
  c = (c > 0) - (c < 0);
  return k.descending ? -c : c;
}

TEST_P(SortListTest, SortEqualsAStableSortOfTheModel) {
  // Few distinct values per key, so that ties are many and later keys
  // decide; some texts share their first 8 bytes, some their first 24.
  const std::vector<std::string> texts = {"",
                                          "a",
                                          "ab",
                                          "abc",
                                          "abcd",
                                          "b",
                                          "B",
                                          "\xE9t\xE9",
                                          "prefix-long-2",
                                          "prefix-long-10",
                                          "prefix-lon",
                                          "a text with a long common part: one",
                                          "a text with a long common part: two"};
  // -0.0 and 0.0 are both present and compare equal, so they form ties that later keys must
  // decide.
  const double numbers[] = {-1.5, -0.0, 0.0, 2.25, 1e300, -1e-300, 7.0};
  const std::int32_t integers[] = {-3, -1, 0, 2, 3, INT32_MIN, INT32_MAX};
  // A fixed seed gives the same keys and rows on every run, so a failure can be reproduced.
  std::mt19937 rng(20240611);
  // A uniform index from 0 to n - 1.
  auto pick = [&](auto n) { return std::uniform_int_distribution<int>(0, int(n) - 1)(rng); };
  const int sizes[] = {3, 20, 100};

  // Zero, one and two records cover the smallest lists. The largest size runs only 2 key
  // configurations instead of 12.
  for (int n : {0, 1, 2, 1000, 100000}) {
    const int configs = n <= 1000 ? 12 : 2;
    for (int config = 0; config < configs; ++config) {
      // One to four keys, each with a random type, size and direction.
      std::vector<KeyDef> keys(1 + pick(4));
      for (KeyDef& k : keys) {
        k = {static_cast<TExprType>(pick(4)), sizes[pick(3)], pick(2) == 1};
      }
      // These fixed keys replace the random ones for the largest size: config 0 uses a text of 100
      // and a descending integer; config 1 uses a descending Boolean, then a text of 100, then a
      // float.
      if (n == 100000) {
        // Keys of many bytes that agree at their start on most records: runs
        // too large to be sorted in one piece.
        keys = config == 0 ? std::vector<KeyDef>{{ttString, 100, false}, {ttInteger, 0, true}}
                           : std::vector<KeyDef>{
                                 {ttBoolean, 0, true}, {ttString, 100, false}, {ttFloat, 0, false}};
      }
      auto list = MakeList(InFile());
      std::vector<TSortField*> fields;
      for (const KeyDef& k : keys) fields.push_back(&list->AddField(k.type, k.size, k.descending));

      struct Row {
        std::int32_t source;
        std::vector<KeyValue> values;
      };
      std::vector<Row> model;
      // Source record numbers are 1 to n in insertion order, which the model row keeps to check
      // the list's order later.
      for (int r = 1; r <= n; ++r) {
        list->Insert();
        list->SetSourceRecno(r);
        Row row{r, {}};
        for (std::size_t k = 0; k < keys.size(); ++k) {
          KeyValue v;
          switch (keys[k].type) {
            case ttString: {
              // Most records of the large runs take one of the long texts.
              const std::string& t = n == 100000 && pick(4) != 0 ? texts[texts.size() - 1 - pick(2)]
                                                                 : texts[pick(texts.size())];
              fields[k]->SetAsString(t);
              // The model keeps the text as the key stores it. With size 3, "abcd" becomes "abc"
              // and ties with "abc".
              v.text = t.substr(0, keys[k].size);
              break;
            }
            case ttFloat:
              v.number = numbers[pick(std::size(numbers))];
              fields[k]->SetAsFloat(v.number);
              break;
            case ttInteger:
              v.integer = integers[pick(std::size(integers))];
              fields[k]->SetAsInteger(v.integer);
              break;
            case ttBoolean:
              v.boolean = pick(2) == 1;
              fields[k]->SetAsBoolean(v.boolean);
              break;
          }
          row.values.push_back(v);
        }
        model.push_back(std::move(row));
      }
      // A stable sort keeps tied records in source order, so the list's sort must keep that order
      // too for the source numbers to match.
      std::stable_sort(model.begin(), model.end(), [&](const Row& a, const Row& b) {
        for (std::size_t k = 0; k < keys.size(); ++k)
          if (int c = CompareValues(keys[k], a.values[k], b.values[k]); c != 0) return c < 0;
        return false;
      });

      list->SortByAllKeys();
      ASSERT_EQ(list->GetRecordCount(), n);
      for (int i = 0; i < n; ++i) {
        list->SetRecno(i + 1);
        ASSERT_EQ(list->GetSourceRecno(), model[i].source) << "n " << n << " place " << i;
        for (std::size_t k = 0; k < keys.size(); ++k) {
          const KeyValue& v = model[i].values[k];
          switch (keys[k].type) {
            case ttString:
              ASSERT_EQ(fields[k]->GetAsString(), v.text);
              break;
            case ttFloat:
              ASSERT_EQ(fields[k]->GetAsFloat(), v.number);
              break;
            case ttInteger:
              ASSERT_EQ(fields[k]->GetAsInteger(), v.integer);
              break;
            case ttBoolean:
              ASSERT_EQ(fields[k]->GetAsBoolean(), v.boolean);
              break;
          }
        }
        // IsEqual takes 1-based record numbers: records i and i + 1 are model places i - 1 and i.
        // They are equal only if every key ties.
        if (i > 0) {
          bool equal = true;
          for (std::size_t k = 0; k < keys.size(); ++k)
            equal =
                equal && CompareValues(keys[k], model[i - 1].values[k], model[i].values[k]) == 0;
          // Adjacent records count as equal only if every key ties.
          ASSERT_EQ(list->IsEqual(i, i + 1), equal);
        }
      }
    }
  }
}

// Keys 1 and 2 tie between sources 2 and 3, so key 3 orders them (0 before 2). Source 1 comes last
// because "11" sorts after "1". The expected order is 3, 2, 1.
TEST_P(SortListTest, EarlierKeysDecideWhateverTheirTextsConcatenateTo) {
  // "1" + "12" and "11" + "2" both read "112": still key 1 orders them.
  auto list = MakeList(InFile());
  TSortField& k1 = list->AddField(ttString, 5, false);
  TSortField& k2 = list->AddField(ttString, 5, false);
  TSortField& k3 = list->AddField(ttInteger, 0, false);
  auto add = [&](int source, const char* a, const char* b, int c) {
    list->Insert();
    list->SetSourceRecno(source);
    k1.SetAsString(a);
    k2.SetAsString(b);
    k3.SetAsInteger(c);
  };
  add(1, "11", "2", 1);
  add(2, "1", "12", 2);
  add(3, "1", "12", 0);
  list->SortByAllKeys();
  std::vector<int> order;
  for (int i = 1; i <= 3; ++i) {
    list->SetRecno(i);
    order.push_back(list->GetSourceRecno());
  }
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

// The record numbers that Filter finds, walked with FirstMatch/NextMatch.
std::vector<int> Walk(TSortList& list, const data::Variant& value) {
  list.Filter(value);
  std::vector<int> found;
  for (list.FirstMatch(); !list.MatchEof(); list.NextMatch()) found.push_back(list.Recno());
  EXPECT_EQ(found, std::vector<int>(list.Matches().begin(), list.Matches().end()));
  return found;
}

TEST_P(SortListTest, FilterFindsEveryEqualFirstKey) {
  using V = std::vector<int>;
  for (bool descending : {false, true}) {
    auto list = MakeList(InFile());
    TSortField& key = list->AddField(ttInteger, 0, descending);
    // The second key is never written, so every record holds the same value there.
    list->AddField(ttString, 4, false);
    for (int v : {3, 7, 0, 3, 1, 3, 5}) {
      list->Insert();
      key.SetAsInteger(v);
    }
    list->SortByAllKeys();  // 0 1 3 3 3 5 7, or 7 5 3 3 3 1 0
    // Maps the positions of the ascending order to those of the descending one. With 7 records, r
    // becomes 8 - r: value 0 at position 1 moves to 7. The result is sorted because the search
    // reports positions in increasing order, so duplicates at 3, 4, 5 still read 3, 4, 5.
    auto at = [&](V ascending) {
      if (descending)
        for (int& r : ascending) r = 8 - r;
      std::sort(ascending.begin(), ascending.end());
      return ascending;
    };
    struct Case {
      const char* what;
      data::Variant value;
      V found;
    };
    // NULL finds the key 0, the integer key's empty value. A text or a whole float is converted
    // and compared. A fraction, or a text that is no integer, finds nothing rather than failing.
    const Case cases[] = {
        {"below every key", -5, {}},
        {"above every key", 9, {}},
        {"absent", 4, {}},
        {"first", 0, at({1})},
        {"last", 7, at({7})},
        {"duplicates", 3, at({3, 4, 5})},
        {"null: the empty value", data::Variant::Null(), at({1})},
        {"a text read as an integer", "5", at({6})},
        {"a whole float", 3.0, at({3, 4, 5})},
        {"a float with a fraction", 3.5, {}},
        {"a text that is no integer", "abc", {}},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(Walk(*list, c.value), c.found) << c.what << (descending ? " (descending)" : "");
      // A search that finds nothing leaves the list both before its first match and after its last
      // one.
      if (c.found.empty()) {
        EXPECT_TRUE(list->MatchBof() && list->MatchEof()) << c.what;
      }
    }
  }

  // A search after the list changed sees the change: a key written, a
  // record added, records exchanged.
  {
    auto list = MakeList(InFile());
    TSortField& key = list->AddField(ttInteger, 0, false);
    for (int v : {1, 2, 3}) {
      list->Insert();
      key.SetAsInteger(v);
    }
    // Keys are 1 2 3, then 1 4 3 once record 2 is rewritten, then 1 4 3 5 once a record is
    // inserted. After the exchange they are 1 4 5 3: the search for 3 finds nothing until
    // SortByAllKeys puts them in the order 1 3 4 5, where 3 is record 2.
    EXPECT_EQ(Walk(*list, 2), V{2});
    list->SetRecno(2);
    key.SetAsInteger(4);
    EXPECT_EQ(Walk(*list, 2), V{});
    list->Insert();
    key.SetAsInteger(5);
    EXPECT_EQ(Walk(*list, 5), V{4});
    list->Exchange(3, 4);
    EXPECT_EQ(Walk(*list, 3), V{});
    list->SortByAllKeys();
    EXPECT_EQ(Walk(*list, 3), V{2});
  }

  // Text keys compare the whole value, which a float or a Boolean is first
  // written as.
  auto list = MakeList(InFile());
  TSortField& key = list->AddField(ttString, 6, false);
  for (const char* v : {"b", "", "2.5", "True", "b"}) {
    list->Insert();
    key.SetAsString(v);
  }
  // The order is by bytes: "" first, then '2' before 'T' before 'b'.
  list->SortByAllKeys();  // "" "2.5" "True" "b" "b"
  EXPECT_EQ(Walk(*list, "b"), (V{4, 5}));
  // An empty Variant matches the empty text, record 1.
  EXPECT_EQ(Walk(*list, data::Variant()), V{1});
  // 2.5 is first written as "2.5" and true as "True", then compared as texts.
  EXPECT_EQ(Walk(*list, 2.5), V{2});
  EXPECT_EQ(Walk(*list, true), V{3});
  // The whole value is compared, so "bb" does not match "b".
  EXPECT_EQ(Walk(*list, "bb"), V{});
  // A float key against a text that is no number.
  auto floats = MakeList(InFile());
  // The float key is never written: its record holds the empty value 0, which 0.0 finds, and a
  // text that is no number finds nothing without an error.
  floats->AddField(ttFloat, 0, false);
  floats->Insert();
  EXPECT_EQ(Walk(*floats, 0.0), V{1});
  EXPECT_EQ(Walk(*floats, "x"), V{});
}

TEST_P(SortListTest, RecordNumbersKeysAndClear) {
  auto list = MakeList(InFile());
  TSortField& key = list->AddField(ttFloat, 0, false);
  // Before any Insert there is no current record: Recno is -1, there is no buffer, and a key reads
  // its empty value.
  EXPECT_EQ(list->Recno(), -1);
  EXPECT_EQ(list->ActiveBuffer(), nullptr);
  EXPECT_EQ(key.GetAsFloat(), 0);  // no current record: the empty value
  list->Insert();
  key.SetAsFloat(-0.0);
  list->Insert();
  key.SetAsFloat(0.0);
  EXPECT_EQ(list->Recno(), 2);
  // Records 1 and 2 compare equal because -0.0 is stored as 0.0.
  EXPECT_TRUE(list->IsEqual(1, 2));  // -0.0 is stored as 0.0
  // With two records only 1 and 2 are valid record numbers, for Exchange as well as SetRecno.
  for (int bad : {0, 3}) {
    EXPECT_EQ(QueryErrorOf([&] { list->SetRecno(bad); }), "Recno out of range") << bad;
    EXPECT_EQ(QueryErrorOf([&] { list->Exchange(1, bad); }), "Recno out of range") << bad;
  }
  // The fields of a list are fixed once it holds records.
  EXPECT_EQ(QueryErrorOf([&] { list->AddField(ttInteger, 0, false); }),
            "Cannot add a sort field to a list that holds records");

  // Clear removes the fields as well as the records, so the record size falls back to 4 and new
  // fields may be added.
  list->Clear();
  EXPECT_EQ(list->GetRecordCount(), 0);
  EXPECT_EQ(list->Fields().Count(), 0);
  EXPECT_EQ(list->RecordSize(), 4);
  TSortField& text = list->AddField(ttString, 3, false);
  list->Insert();
  text.SetAsString("xyz");
  list->Insert();
  text.SetAsString("abc");
  // Exchange moves whole records, keys included.
  list->Exchange(1, 2);
  list->SetRecno(1);
  EXPECT_EQ(text.GetAsString(), "abc");
}

TEST_P(SortListTest, BookmarksTravelWithTheirRecords) {
  auto list = MakeList(InFile(), true);
  TSortField& key = list->AddField(ttInteger, 0, false);
  // Bookmarks of different lengths, the first built with an explicit length so its zero bytes are
  // kept.
  const std::string bookmarks[] = {std::string("\x03\0\0\0", 4), "long bookmark", "b"};
  for (int i = 0; i < 3; ++i) {
    list->Insert();
    // The keys are 3, 2, 1, so sorting reverses the records: the third inserted comes first.
    key.SetAsInteger(3 - i);
    list->SetSourceBookmark(bookmarks[i]);
  }
  list->SetRecno(3);
  // Setting a bookmark again replaces the old one, whatever its length.
  list->SetSourceBookmark("c");  // replaces "b"
  list->SortByAllKeys();
  list->SetRecno(1);
  EXPECT_EQ(list->GetSourceBookmark(), "c");
  list->SetRecno(3);
  EXPECT_EQ(list->GetSourceBookmark(), bookmarks[0]);
  // After the walk the current record is the one found, record 2 with key 2, and its bookmark
  // travelled with it.
  EXPECT_EQ(Walk(*list, 2), std::vector<int>{2});
  EXPECT_EQ(list->GetSourceBookmark(), "long bookmark");
}

// A file list has its temporary file from construction and removes it on destruction, even after
// Clear. The 100 records of a text key of 100 take about 10500 bytes (4 + 101 each), well past the
// 4096-byte mapping.
TEST_F(SortKeyTest, FileListDeletesItsFile) {
  {
    TFileSortList list(false, kSmallMap);
    EXPECT_EQ(TempFileCount(), 1);
    list.AddField(ttString, 100, false);
    for (int i = 0; i < 100; ++i) list.Insert();
    list.Clear();
  }
  EXPECT_EQ(TempFileCount(), 0);
}

}  // namespace
}  // namespace zl::sql::test
