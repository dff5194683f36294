// A page of a report.
#pragma once

#include <QRectF>

#include "platform/report/report_component.h"

namespace zl::report {

// The sheet every page is printed on: A4 portrait, in millimetres.
inline constexpr double kSheetWidthMm = 210.0;
inline constexpr double kSheetHeightMm = 297.0;
// The largest text size, in points, whose line fits the sheet's height.
inline constexpr double kLargestTextSize = kSheetHeightMm * 72.0 / 25.4;

// True when `box` (millimetres from the sheet's top left corner) is finite,
// has no negative side and lies on the sheet. Anything else would print
// nothing useful and overflow the device's integer coordinates.
bool BoxFitsSheet(const QRectF& box);
// True when a text of `points` is finite, above 0 and its line fits the
// sheet's height.
bool TextSizeFitsSheet(double points);

// ReportPage: one A4 portrait sheet; its children are the components printed
// on it, placed in millimetres from the sheet's top left corner.
class ReportPage : public ReportComponent {
 public:
  using ReportComponent::ReportComponent;
};

}  // namespace zl::report
