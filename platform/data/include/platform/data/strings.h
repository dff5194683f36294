// TStringList, the class library's list of texts, and the locale-aware
// comparisons of Windows-1252 text that it sorts and searches with.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zl::data {

// Compares two Windows-1252 texts ignoring case as the Western locale does:
// letters compare by their base letter first (so accented letters sort beside
// their plain form), punctuation before digits before letters; then by accent.
// Returns <0, 0 or >0.
int AnsiCompareText(std::string_view a, std::string_view b);
// The same comparison, case-sensitive: texts differing only by case are
// ordered lower case first.
int AnsiCompareStr(std::string_view a, std::string_view b);
// True when the texts are equal ignoring case (Windows-1252 letters included).
bool AnsiSameText(std::string_view a, std::string_view b);

// What a sorted list does when a text being added is already there.
enum class TDuplicates {
  dupIgnore,  // the text is not added; Add returns the existing index
  dupAccept,  // the text is added again
  dupError,   // EListError is raised
};

// An ordered list of texts. Comparisons (IndexOf, Find, sorting, names) ignore
// case unless CaseSensitive is set, by AnsiCompareText / AnsiCompareStr.
// An index outside 0..Count()-1 raises EListError.
class TStringList {
 public:
  TStringList() = default;

  // Number of texts.
  int Count() const { return static_cast<int>(items_.size()); }
  // The text at an index.
  const std::string& operator[](int index) const;
  const std::string& Get(int index) const { return (*this)[index]; }
  // Replaces the text at an index (not allowed on a sorted list).
  void Put(int index, std::string text);

  // Appends a text (inserts it in order when sorted) and returns its index;
  // a sorted list treats a text already there by Duplicates().
  int Add(std::string text);
  // Appends every text of another list.
  void AddStrings(const TStringList& other);
  // Replaces the contents (and sorting options) with another list's.
  void Assign(const TStringList& other);
  // Inserts a text before an index (0..Count()); not allowed when sorted.
  void Insert(int index, std::string text);
  // Removes the text at an index.
  void Delete(int index);
  // Removes every text.
  void Clear();
  // Swaps two texts (not allowed when sorted).
  void Exchange(int index1, int index2);
  // Moves a text to another index (not allowed when sorted).
  void Move(int cur_index, int new_index);

  // Index of the first text equal to the given one, -1 when none (a binary
  // search when sorted).
  int IndexOf(std::string_view text) const;
  // Binary search of a sorted list: true when found; index receives the
  // position of the text or where it would be inserted.
  bool Find(std::string_view text, int& index) const;

  // Sorting.
  bool Sorted() const { return sorted_; }
  // Setting true sorts the list and keeps it sorted from then on.
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  bool CaseSensitive() const { return case_sensitive_; }
  // Changing it re-sorts a sorted list.
  void SetCaseSensitive(bool case_sensitive);
  // Sorts by the list's comparison (stable).
  void Sort();

  // Names and values: a text "name=value" has a name and a value, split at
  // the first name-value separator ('=' unless set otherwise); a text without
  // it is a name with no value.
  void SetNameValueSeparator(char separator) { name_value_separator_ = separator; }
  // The name part of the text at an index ('' when it has no separator).
  std::string Name(int index) const;
  // The value part of the text at an index.
  std::string ValueFromIndex(int index) const;
  // Index of the first text whose name equals the given one, -1 when none.
  int IndexOfName(std::string_view name) const;
  // The value of the first text with that name, '' when none.
  std::string Value(std::string_view name) const;
  // Sets the value of the named text, adding "name=value" when absent; an
  // empty value removes the text.
  void SetValue(std::string_view name, std::string_view value);

  // All texts, each followed by CR LF.
  std::string Text() const;
  // Replaces the contents with the lines of a text; lines end at CR LF, LF or
  // CR; a final line break does not make an empty last line.
  void SetText(std::string_view text);

  // The texts in order.
  const std::vector<std::string>& Items() const { return items_; }

 private:
  int Compare(std::string_view a, std::string_view b) const;
  void CheckIndex(int index) const;
  void CheckUnsorted() const;

  std::vector<std::string> items_;
  bool sorted_ = false;
  bool case_sensitive_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
  char name_value_separator_ = '=';
};

// The abstract list type the dataset classes declare their text settings with.
using TStrings = TStringList;

}  // namespace zl::data
