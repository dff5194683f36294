#include "platform/report/report_page.h"

#include <cmath>

namespace zl::report {

namespace {

// Room for the rounding of sums such as a margin plus columns of labels.
constexpr double kSlackMm = 1e-6;

}  // namespace

bool BoxFitsSheet(const QRectF& box) {
  const double left = box.x();
  const double top = box.y();
  const double width = box.width();
  const double height = box.height();
  for (double v : {left, top, width, height}) {
    if (!std::isfinite(v) || v < 0) return false;
  }
  return left + width <= kSheetWidthMm + kSlackMm && top + height <= kSheetHeightMm + kSlackMm;
}

bool TextSizeFitsSheet(double points) {
  return std::isfinite(points) && points > 0 && points <= kLargestTextSize;
}

}  // namespace zl::report
