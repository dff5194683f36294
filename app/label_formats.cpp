#include "label_formats.h"

#include <QComboBox>
#include <algorithm>
#include <vector>

#include "app_state.h"
#include "platform/data/strings.h"
#include "qtext.h"

namespace zl::app {

namespace {

constexpr std::size_t kDescriptionCapacity = 100;
constexpr std::size_t kIndexGap = 200;

// The sheet of one entry: labels per page, columns x rows, label size and
// margins (top, bottom, left, right).
struct TSheet {
  std::int32_t LabelsPerPage;
  std::int32_t Columns, Rows;
  double Width, Height;
  double Top, Bottom, Left, Right;
};

constexpr std::array<TSheet, kLabelFormatCount> kSheets = {{
    {12, 0, 0, 0, 0, 0, 0, 0, 0},
    {24, 0, 0, 0, 0, 0, 0, 0, 0},
    {21, 0, 0, 0, 0, 0, 0, 0, 0},
    {18, 0, 0, 0, 0, 0, 0, 0, 0},
    {24, 0, 0, 0, 0, 0, 0, 0, 0},
    {21, 0, 0, 0, 0, 0, 0, 0, 0},
    {18, 0, 0, 0, 0, 0, 0, 0, 0},
    {15, 0, 0, 0, 0, 0, 0, 0, 0},
    {44, 0, 0, 0, 0, 0, 0, 0, 0},
    {40, 0, 0, 0, 0, 0, 0, 0, 0},
    {21, 3, 7, 63.0, 38.0, 15.0, 15.0, 7.0, 7.0},
    // 13 rows of 21.2 mm fill 275.6 mm of the 297: the sheet's own margins.
    {65, 5, 13, 38.1, 21.2, 10.7, 10.7, 4.65, 4.69},
    {40, 4, 10, 52.5, 29.7, 0, 0, 0, 0},
    {24, 3, 8, 64.6, 33.8, 13.3, 13.3, 8.1, 8.1},
}};

// The description of entry i (1-14) in the current language.
std::string Description(int i) {
  const std::string labels = GetText(kTextLabelsWord);
  switch (i) {
    case 1:
      return "Page 12 " + labels;
    case 2:
      return "L7159 (24 " + labels + " : 3X8)";
    case 3:
      return "L7160 (21 " + labels + " : 3X7)";
    case 4:
      return "L7161 (18 " + labels + " : 3X6)";
    case 10:
      return "L7654 " + GetText(kTextFormat5Description + i - 5);
    case 12:
      return "J8651 " + GetText(kTextFormat5Description + i - 5);
    case 13:
      return GetText(kTextFormat13Description);
    case 14:
      return GetText(kTextFormat14Description);
    default:  // 5-9 and 11
      return GetText(kTextFormat5Description + i - 5);
  }
}

}  // namespace

TLabelFormats& LabelFormats() {
  static TLabelFormats formats;
  return formats;
}

void ResetLabelFormats() { LabelFormats() = TLabelFormats{}; }

void BuildLabelFormats(QComboBox& combo) {
  TLabelFormats& formats = LabelFormats();
  formats.Count = kLabelFormatCount;
  for (int i = 1; i <= kLabelFormatCount; ++i) {
    const TSheet& sheet = kSheets[static_cast<std::size_t>(i - 1)];
    TLabelFormat& entry = formats.Items[static_cast<std::size_t>(i)];
    entry.Description = Description(i).substr(0, kDescriptionCapacity);
    entry.ReportName = "etiquette" + std::to_string(i);
    entry.LabelsPerPage = sheet.LabelsPerPage;
    entry.Columns = sheet.Columns;
    entry.Rows = sheet.Rows;
    entry.LabelWidth = sheet.Width;
    entry.LabelHeight = sheet.Height;
    entry.MarginTop = sheet.Top;
    entry.MarginBottom = sheet.Bottom;
    entry.MarginLeft = sheet.Left;
    entry.MarginRight = sheet.Right;
  }

  // The items keep the order of the class library's sorted list of
  // "description, 200 blanks, entry number" texts, so that a stored item
  // position means the same format as before; the entry number is the
  // item's data, not part of its text.
  struct TItem {
    std::string SortKey;
    int Entry;
  };
  std::vector<TItem> items;
  for (int i = 1; i <= kLabelFormatCount; ++i) {
    items.push_back({formats[i].Description + std::string(kIndexGap, ' ') + std::to_string(i), i});
  }
  std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
    return zl::data::AnsiCompareText(a.SortKey, b.SortKey) < 0;
  });
  combo.clear();
  for (const TItem& item : items) {
    combo.addItem(zl::dataset::AnsiToQString(formats[item.Entry].Description), item.Entry);
  }
  combo.setCurrentIndex(0);
}

int SelectedLabelFormat(const QComboBox& combo) {
  bool is_number = false;
  const int entry = combo.currentData().toInt(&is_number);
  return is_number && entry >= 1 && entry <= LabelFormats().Count ? entry : 0;
}

}  // namespace zl::app
