#include "platform/report/barcode_renderer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace zl::report {

namespace {

// Share of the box's height that the digits may take at most.
constexpr double kMaxDigitShare = 0.25;
// Below the digits' baseline: room for the box's bottom edge.
constexpr double kBaselineGap = 0.08;
// The plain bars end this many digit heights above the baseline, clear of
// the digits; the guard bars go down to kGuardEnd digit heights above it.
constexpr double kBarEnd = 0.9;
constexpr double kGuardEnd = 0.3;

}  // namespace

void BarcodeRenderer::Draw(QPainter& painter, const EanSymbol& symbol, const QRectF& box,
                           const QString& font_name) {
  if (symbol.width <= 0 || box.width() <= 0 || box.height() <= 0) return;
  // The whole symbol, quiet zones included, spans the box's width.
  const double scale = box.width() / symbol.width;
  double digit_size = 0;
  for (const EanDigits& d : symbol.digits) digit_size = std::max<double>(digit_size, d.size);
  digit_size = std::min(digit_size * scale, box.height() * kMaxDigitShare);

  const double baseline = box.bottom() - digit_size * kBaselineGap;
  const double bar_bottom = baseline - digit_size * kBarEnd;
  const double guard_bottom = baseline - digit_size * kGuardEnd;
  for (const EanBar& bar : symbol.bars) {
    const double bottom = bar.guard ? guard_bottom : bar_bottom;
    painter.fillRect(
        QRectF(box.left() + bar.x * scale, box.top(), bar.width * scale, bottom - box.top()),
        Qt::black);
  }

  const int pixel_size = static_cast<int>(digit_size);
  if (pixel_size <= 0 || symbol.digits.empty()) return;
  if (font_.family() != font_name || font_.pixelSize() != pixel_size) {
    // No font name: the default font (a font of no family is one that some
    // paint devices cannot record).
    font_ = font_name.isEmpty() ? QFont() : QFont(font_name);
    font_.setPixelSize(pixel_size);
  }
  painter.setFont(font_);
  painter.setPen(Qt::black);
  const QFontMetricsF metrics(font_, painter.device());
  // A font wider than the room the encoder gives a group is narrowed to fit.
  for (const EanDigits& d : symbol.digits) {
    const QString text = QString::fromStdString(d.text);
    const double room = d.width * scale;
    const double advance = metrics.horizontalAdvance(text);
    const double squeeze = advance > room ? room / advance : 1.0;
    const double width = advance * squeeze;
    double left = box.left() + d.x * scale;
    if (d.align == 0) left -= width / 2;
    if (d.align < 0) left -= width;
    if (squeeze < 1.0) {
      painter.save();
      painter.translate(left, baseline);
      painter.scale(squeeze, 1.0);
      painter.drawText(QPointF(0, 0), text);
      painter.restore();
    } else {
      painter.drawText(QPointF(left, baseline), text);
    }
  }
}

}  // namespace zl::report
