// The table of the 14 label sheet formats and the label-format combo box
// that lists them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class QComboBox;

namespace zl::app {

// One label sheet format. Sizes in millimetres; columns, rows, sizes and
// margins describe the sheet and are set for entries 11 to 14 only.
struct TLabelFormat {
  std::string Description;  // shown in the combo box, at most 100 characters
  std::string ReportName;   // the report that prints the sheet
  std::int32_t LabelsPerPage = 0;
  std::int32_t Columns = 0;
  std::int32_t Rows = 0;
  double LabelWidth = 0;
  double LabelHeight = 0;
  double MarginTop = 0;
  double MarginBottom = 0;
  double MarginLeft = 0;
  double MarginRight = 0;
};

inline constexpr int kLabelFormatCount = 14;

// The table, entries 1 to Count.
struct TLabelFormats {
  int Count = 0;
  std::array<TLabelFormat, kLabelFormatCount + 1> Items{};

  const TLabelFormat& operator[](int index) const { return Items[static_cast<std::size_t>(index)]; }
};

// The one table of the unit.
TLabelFormats& LabelFormats();
// Empties the table (tests).
void ResetLabelFormats();

// Fills the table with descriptions in the current language, then fills the
// combo box with the descriptions, each item holding its entry number as
// its data (Qt::UserRole), in the order of the class library's sorted list
// of description + 200 blanks + entry number, and selects the first item.
void BuildLabelFormats(QComboBox& combo);

// The entry number of the combo box's current item; 0 when there is none or
// the item holds no entry number.
int SelectedLabelFormat(const QComboBox& combo);

}  // namespace zl::app
