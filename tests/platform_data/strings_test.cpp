// TStringList: editing, sorting and case-insensitive search on Windows-1252
// text, names and values, text with line breaks.
#include "platform/data/strings.h"

#include <gtest/gtest.h>

#include "platform/data/exceptions.h"

namespace zl::data {
namespace {

// Calls Add in the order given on a list that is not sorted, so the items keep that order until a
// test sorts or searches them.
TStringList ListOf(std::initializer_list<const char*> texts) {
  TStringList list;
  for (const char* t : texts) list.Add(t);
  return list;
}

TEST(StringsTest, SortingFollowsTheWesternLocale) {
  // Accented letters sort beside their plain forms; symbols before digits
  // before letters; texts equal but for accents or case keep a fixed order.
  TStringList list =
      ListOf({"z\xE8"
              "bre",
              "Zoo",
              "\xE9"
              "cole",
              "Ecole", "eclair", "10", "9", "_x",
              "\xC4"
              "pfel",
              "apple", "ZEBRE"});
  // Sort uses the list's own comparison, not byte order: byte order would put every capital-first
  // text ahead of the lower-case ones, and the expected order mixes them.
  list.Sort();
  const std::vector<std::string> expected = {"_x",
                                             "10",
                                             "9",
                                             "\xC4pfel",
                                             "apple",
                                             "eclair",
                                             "Ecole",
                                             "\xE9"
                                             "cole",
                                             "ZEBRE",
                                             "z\xE8"
                                             "bre",
                                             "Zoo"};
  EXPECT_EQ(list.Items(), expected);

  // AnsiCompareStr counts case and puts the lower-case form first; AnsiCompareText ignores case,
  // and a text sorts before a longer text it begins.
  EXPECT_LT(AnsiCompareStr("abc", "ABC"), 0);  // lower case first when case counts
  EXPECT_EQ(AnsiCompareText("abc", "ABC"), 0);
  EXPECT_LT(AnsiCompareText("ab", "abc"), 0);
  // AnsiSameText folds case for accented letters too, but an accented spelling and a plain one
  // stay different.
  EXPECT_TRUE(AnsiSameText("\xC9T\xC9", "\xE9t\xE9"));
  EXPECT_FALSE(AnsiSameText("\xE9t\xE9", "ete"));
}

TEST(StringsTest, IndexOfIgnoresCaseOfAccentedLetters) {
  TStringList list = ListOf({"\xC9t\xE9",
                             "\xC9"
                             "COLE",
                             "stra\xDF"
                             "e",
                             "\x8A"
                             "koda"});
  // Each case gives the index the unsorted list must return, or -1 where nothing matches ignoring
  // case; the empty text matches nothing.
  const struct {
    const char* text;
    int index;
  } cases[] = {{"\xE9T\xC9", 0},
               {"\xE9"
                "cole",
                1},
               {"ecole", -1},
               {"STRA\xDF"
                "E",
                2},
               {"STRASSE", -1},
               {"\x9A"
                "KODA",
                3},
               {"", -1}};
  // The sorted copy reorders its items, so its indexes differ; the loop checks only that it finds
  // or misses the same cases and that a found item equals the unsorted list's item.
  TStringList sorted = list;
  sorted.SetSorted(true);  // searched by halves
  for (const auto& c : cases) {
    EXPECT_EQ(list.IndexOf(c.text), c.index) << c.text;
    const int found = sorted.IndexOf(c.text);
    EXPECT_EQ(found >= 0, c.index >= 0) << c.text;
    if (found >= 0) {
      EXPECT_EQ(sorted[found], list[c.index]);
    }
  }
  // Once case counts, only the exact spelling is found.
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("\xE9t\xE9"), -1);
  EXPECT_EQ(list.IndexOf("\xC9t\xE9"), 0);
}

TEST(StringsTest, SortedListsKeepOrderAndHandleDuplicates) {
  TStringList list;
  list.SetSorted(true);
  // In a sorted list Add returns the insert position: "m" at 0, then "B" sorts before it at 0,
  // then "x" lands at 2.
  EXPECT_EQ(list.Add("m"), 0);
  EXPECT_EQ(list.Add("B"), 0);
  EXPECT_EQ(list.Add("x"), 2);
  // Under the default duplicate rule the equal text is dropped, and Add returns the index of the
  // item already there.
  EXPECT_EQ(list.Add("b"), 0);  // ignored: already there ignoring case
  EXPECT_EQ(list.Count(), 3);
  int index = -1;
  // Find ignores case and, on a miss, sets index to where the text would go: "c" falls between "B"
  // and "m", at 1.
  EXPECT_TRUE(list.Find("M", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("c", index));
  EXPECT_EQ(index, 1);

  list.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(list.Add("X"), EListError);
  list.SetDuplicates(TDuplicates::dupAccept);
  // Under dupAccept the new equal goes after the existing "x", at index 3.
  EXPECT_EQ(list.Add("X"), 3);  // after its equal
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"B", "m", "x", "X"}));

  // Edits by position are refused while the list is sorted.
  EXPECT_THROW(list.Insert(0, "a"), EListError);
  EXPECT_THROW(list.Put(0, "a"), EListError);
  EXPECT_THROW(list.Exchange(0, 1), EListError);

  // Turning sorting on sorts what is there.
  TStringList plain = ListOf({"c", "a", "b"});
  // Switching sorting on reorders the items already there at once.
  plain.SetSorted(true);
  EXPECT_EQ(plain.Items(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(StringsTest, EditingAndIndexErrors) {
  TStringList list = ListOf({"a", "b", "c"});
  // Trace: a x b c, then end appended at Count, delete gives x b c end, exchange gives b x c end,
  // Move(3, 0) gives end b x c, and Put replaces b with B.
  list.Insert(1, "x");
  list.Insert(4, "end");
  list.Delete(0);
  list.Exchange(0, 1);
  list.Move(3, 0);
  list.Put(1, "B");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"end", "B", "x", "c"}));

  TStringList copy;
  copy.Assign(list);
  // Adding a list to itself appends each of its four items once, giving eight.
  copy.AddStrings(copy);
  EXPECT_EQ(copy.Count(), 8);

  // Both -1 and Count are out of range for reading and deleting; Insert accepts Count but not
  // Count plus one.
  for (int bad : {-1, 4}) {
    EXPECT_THROW(list[bad], EListError);
    EXPECT_THROW(list.Delete(bad), EListError);
  }
  EXPECT_THROW(list.Insert(5, "z"), EListError);
  try {
    list.Get(7);
    FAIL();
  } catch (const EListError& e) {
    // The message carries the bad index.
    EXPECT_EQ(e.Message(), "Index de liste hors limites (7)");
  }
}

TEST(StringsTest, NamesAndValues) {
  // Names split at the first '=', so a value may hold '='; a line without '=' has an empty name,
  // and lookups by name ignore case.
  TStringList list = ListOf({"Host=server", "plain", "Path=C:\\a=b", "empty="});
  EXPECT_EQ(list.Name(0), "Host");
  EXPECT_EQ(list.ValueFromIndex(2), "C:\\a=b");  // split at the first '='
  EXPECT_EQ(list.Name(1), "");
  EXPECT_EQ(list.Value("HOST"), "server");
  EXPECT_EQ(list.Value("plain"), "");
  EXPECT_EQ(list.IndexOfName("empty"), 3);
  EXPECT_EQ(list.IndexOfName("missing"), -1);

  // SetValue on an existing name rewrites the line with the name as passed; an unknown name
  // appends a line, and an empty value removes the line, so the count stays four.
  list.SetValue("host", "other");
  EXPECT_EQ(list[0], "host=other");
  list.SetValue("New", "1");
  EXPECT_EQ(list[4], "New=1");
  list.SetValue("Path", "");
  EXPECT_EQ(list.IndexOfName("Path"), -1);
  EXPECT_EQ(list.Count(), 4);

  // SetValue and Value then both split on the new separator.
  list.SetNameValueSeparator(':');
  list.SetValue("k", "v");
  EXPECT_EQ(list.Value("K"), "v");
}

// SetText drops earlier contents, hence "old" first; CRLF, LF and a lone CR each end a line, a
// final break adds no empty line, and "x\r\r\n" gives "x" then an empty line.
TEST(StringsTest, TextWithLineBreaks) {
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
      {"", {}},
      {"\r\n", {""}},
      {"only", {"only"}},
      {"x\r\r\n", {"x", ""}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.Add("old");
    list.SetText(c.text);
    EXPECT_EQ(list.Items(), c.lines) << c.text;
  }
  // Text ends every line, the last included, with CRLF, so SetText reads it back to the same
  // items.
  EXPECT_EQ(ListOf({"a", "", "b"}).Text(), "a\r\n\r\nb\r\n");
  TStringList back;
  back.SetText(ListOf({"a", "", "b"}).Text());
  EXPECT_EQ(back.Items(), (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
}  // namespace zl::data
