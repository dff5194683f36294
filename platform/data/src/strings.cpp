// TStringList and the locale-aware comparisons of Windows-1252 text.
#include "platform/data/strings.h"

#include <algorithm>

#include "collation.h"
#include "platform/data/exceptions.h"
#include "platform/data/messages.h"

namespace zl::data {
namespace {

// Compares two texts in up to three passes: base letters and symbol classes,
// then the case-folded bytes (accents), then, when case counts, lower case
// before upper case.
int Collate(std::string_view a, std::string_view b, bool case_sensitive) {
  // Pass one compares primary weights over the common prefix only; a difference there decides
  // before lengths are looked at.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto wa = cp1252::PrimaryWeight(static_cast<unsigned char>(a[i]));
    const auto wb = cp1252::PrimaryWeight(static_cast<unsigned char>(b[i]));
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  // With equal weights across the common prefix the shorter text comes first, e.g. "ab" before
  // "abc", and no later pass runs.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Reached only by equal-length texts with equal weights; the first upper-cased byte that differs
  // decides.
  for (std::size_t i = 0; i < n; ++i) {
    const auto ua = cp1252::ToUpper(static_cast<unsigned char>(a[i]));
    const auto ub = cp1252::ToUpper(static_cast<unsigned char>(b[i]));
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  // Without case sensitivity, texts that differ only in case compare equal.
  if (!case_sensitive) return 0;
  for (std::size_t i = 0; i < n; ++i) {
    const bool la = cp1252::IsLower(static_cast<unsigned char>(a[i]));
    const bool lb = cp1252::IsLower(static_cast<unsigned char>(b[i]));
    // The first position where one byte is a small letter and the other is not decides, so "a"
    // sorts before "A".
    if (la != lb) return la ? -1 : 1;
  }
  return 0;
}

}  // namespace

int AnsiCompareText(std::string_view a, std::string_view b) { return Collate(a, b, false); }
int AnsiCompareStr(std::string_view a, std::string_view b) { return Collate(a, b, true); }

// Needs only equal lengths and equal upper-cased bytes at each position; it does not go through
// Collate.
bool AnsiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (cp1252::ToUpper(static_cast<unsigned char>(a[i])) !=
        cp1252::ToUpper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Every ordering and lookup in the list goes through here, so case_sensitive_ decides both the
// sort order and which items count as equal.
int TStringList::Compare(std::string_view a, std::string_view b) const {
  return Collate(a, b, case_sensitive_);
}

// Any index outside 0..Count()-1 goes to RaiseListIndexError.
void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) {
    RaiseListIndexError(index);
  }
}

// Operations that place an item at a chosen index are refused on a sorted list, since they could
// break the order that Find's binary search depends on.
void TStringList::CheckUnsorted() const {
  if (sorted_) throw EListError(msg::kSortedListError);
}

const std::string& TStringList::operator[](int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)];
}

void TStringList::Put(int index, std::string text) {
  CheckUnsorted();
  CheckIndex(index);
  items_[static_cast<std::size_t>(index)] = std::move(text);
}

// An unsorted list appends; a sorted one inserts at the position Find reports, keeping items in
// Compare order.
int TStringList::Add(std::string text) {
  if (!sorted_) {
    items_.push_back(std::move(text));
    return Count() - 1;
  }
  int index = 0;
  // Find leaves index at the first equal item or at the insert point; e.g. adding a second "b" to
  // a, b, c with duplicates accepted steps from 1 to 2 and gives a, b, b, c.
  if (Find(text, index)) {
    if (duplicates_ == TDuplicates::dupIgnore) return index;
    if (duplicates_ == TDuplicates::dupError) throw EListError(msg::kDuplicateString);
    // Accepted duplicates go after their equals, keeping the order of adding.
    while (index < Count() && Compare(items_[static_cast<std::size_t>(index)], text) == 0) ++index;
  }
  items_.insert(items_.begin() + index, std::move(text));
  return index;
}

void TStringList::AddStrings(const TStringList& other) {
  // A copy first: the other list may be this one.
  const std::vector<std::string> texts = other.items_;
  for (const std::string& text : texts) Add(text);
}

void TStringList::Assign(const TStringList& other) {
  if (&other != this) *this = other;
}

void TStringList::Insert(int index, std::string text) {
  CheckUnsorted();
  // Unlike CheckIndex, Count() itself is allowed here, which appends.
  if (index < 0 || index > Count()) {
    RaiseListIndexError(index);
  }
  items_.insert(items_.begin() + index, std::move(text));
}

void TStringList::Delete(int index) {
  // Allowed on sorted lists, since removing an item keeps the rest in order.
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

void TStringList::Clear() { items_.clear(); }

void TStringList::Exchange(int index1, int index2) {
  CheckUnsorted();
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
}

// The item is removed before it is inserted, so new_index counts positions after the removal:
// moving 0 to 2 in a, b, c gives b, c, a.
void TStringList::Move(int cur_index, int new_index) {
  CheckUnsorted();
  CheckIndex(cur_index);
  CheckIndex(new_index);
  std::string text = std::move(items_[static_cast<std::size_t>(cur_index)]);
  items_.erase(items_.begin() + cur_index);
  items_.insert(items_.begin() + new_index, std::move(text));
}

int TStringList::IndexOf(std::string_view text) const {
  // A sorted list is binary-searched; an unsorted one is scanned from the front and the first
  // equal item wins.
  if (sorted_) {
    int index = 0;
    return Find(text, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i) {
    if (Compare(items_[static_cast<std::size_t>(i)], text) == 0) return i;
  }
  return -1;
}

// Binary search that needs items_ in Compare order; index always receives the lower-bound
// position, where text would be inserted, even when the result is false.
bool TStringList::Find(std::string_view text, int& index) const {
  const auto it = std::lower_bound(
      items_.begin(), items_.end(), text,
      [this](const std::string& item, std::string_view value) { return Compare(item, value) < 0; });
  index = static_cast<int>(it - items_.begin());
  return it != items_.end() && Compare(*it, text) == 0;
}

void TStringList::SetSorted(bool sorted) {
  // Sorts before setting the flag; turning sorting off keeps the current order.
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool case_sensitive) {
  if (case_sensitive == case_sensitive_) return;
  case_sensitive_ = case_sensitive;
  // A sorted list is re-sorted because the comparison, and with it the order, depends on case
  // sensitivity.
  if (sorted_) Sort();
}

void TStringList::Sort() {
  // A stable sort keeps equal items in their previous relative order.
  std::stable_sort(
      items_.begin(), items_.end(),
      [this](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
}

std::string TStringList::Name(int index) const {
  const std::string& text = (*this)[index];
  // Splits at the first separator: with '=' as separator, "a=b=c" has name "a" and value "b=c"; an
  // item without one has an empty name and value.
  const auto pos = text.find(name_value_separator_);
  return pos == std::string::npos ? std::string() : text.substr(0, pos);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& text = (*this)[index];
  const auto pos = text.find(name_value_separator_);
  return pos == std::string::npos ? std::string() : text.substr(pos + 1);
}

// A linear scan even in sorted lists, since those are ordered by the whole item, not by its name;
// items without a separator never match.
int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& text = items_[static_cast<std::size_t>(i)];
    const auto pos = text.find(name_value_separator_);
    if (pos != std::string::npos && Compare(std::string_view(text).substr(0, pos), name) == 0) {
      return i;
    }
  }
  return -1;
}

std::string TStringList::Value(std::string_view name) const {
  const int index = IndexOfName(name);
  // A missing name and a present name with an empty value both give an empty string.
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  const int index = IndexOfName(name);
  // An empty value removes the entry rather than storing it; an absent entry stays absent.
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string text = std::string(name) + name_value_separator_ + std::string(value);
  if (index < 0) {
    Add(std::move(text));
  } else if (sorted_) {
    Delete(index);
    Add(std::move(text));
  } else {
    items_[static_cast<std::size_t>(index)] = std::move(text);
  }
}

std::string TStringList::Text() const {
  std::string out;
  for (const std::string& text : items_) {
    out += text;
    // Every item, the last included, is followed by CR LF.
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(std::string_view text) {
  Clear();
  std::size_t pos = 0;
  // Splits on CR, LF or CR LF; a break at the very end adds no empty item, while two breaks in a
  // row give one: "a\r\n\r\nb" yields "a", "", "b". Lines go through Add, so a sorted list orders
  // them and applies its duplicates rule.
  while (pos < text.size()) {
    const auto end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      Add(std::string(text.substr(pos)));
      break;
    }
    Add(std::string(text.substr(pos, end - pos)));
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
}

}  // namespace zl::data
