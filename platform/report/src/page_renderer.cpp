/*
 * Draws a page's components onto a QPainter in device dots, in two passes that must run in order
 * with the same page and values. Prepare encodes each bar code whose parameter has a value into
 * symbols_, so a bad code throws before anything is drawn; Render then takes those symbols in the
 * same child order while drawing bar codes and data texts. symbols_ only grows and symbol_count_
 * says how many entries belong to the current page, so the storage is reused from sheet to sheet.
 * The cached fonts are rebuilt only when the family or pixel size changes.
 */
#include "platform/report/page_renderer.h"

#include <QFontMetricsF>
#include <QPainter>

#include "platform/report/data_text_component.h"
#include "platform/report/ean_barcode_component.h"
#include "platform/report/report_page.h"
#include "platform/report/report_params.h"

namespace zl::report {

namespace {

// A point is 1/72 inch, about 0.3528 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;

// Example: at 600 dpi dots_per_mm is about 23.62, so a box 10 mm wide becomes about 236 dots wide.
QRectF ToDevice(const QRectF& mm, double dots_per_mm) {
  return QRectF(mm.left() * dots_per_mm, mm.top() * dots_per_mm, mm.width() * dots_per_mm,
                mm.height() * dots_per_mm);
}

// The longest start of `text` whose advance fits `width`.
QString CutToWidth(const QString& text, const QFontMetricsF& metrics, double width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  // Binary search keeping text.left(fits) fitting and text.left(too_long) too wide; e.g. 10
  // characters of which 6 fit: 5 fits, 7 does not, 6 fits, result 6. fits starts at 0, so a text
  // whose first character is already too wide becomes empty.
  qsizetype fits = 0;
  qsizetype too_long = text.size();
  while (too_long - fits > 1) {
    const qsizetype middle = (fits + too_long) / 2;
    if (metrics.horizontalAdvance(text.left(middle)) <= width) {
      fits = middle;
    } else {
      too_long = middle;
    }
  }
  // Never split a surrogate pair.
  if (fits > 0 && text.at(fits - 1).isHighSurrogate()) --fits;
  return text.left(fits);
}

}  // namespace

void PageRenderer::Prepare(const ReportPage& page, const ReportParams& values) {
  // Keeps the symbols already allocated and only marks none of them as current.
  symbol_count_ = 0;
  for (const auto& child : page.Children()) {
    const auto* bar_code = dynamic_cast<const EanBarCodeComponent*>(child.get());
    if (bar_code == nullptr) continue;
    const QString& value = values.Value(bar_code->Param());
    if (value.isEmpty()) continue;
    // A new slot is added only when the page has more bar codes than any page before.
    if (symbol_count_ == symbols_.size()) symbols_.emplace_back();
    encoder_.Encode(value.toStdString(), symbols_[symbol_count_]);
    ++symbol_count_;
  }
}

void PageRenderer::Render(QPainter& painter, const ReportPage& page, const ReportParams& values,
                          double dots_per_mm) {
  size_t next_symbol = 0;
  for (const auto& child : page.Children()) {
    if (const auto* bar_code = dynamic_cast<const EanBarCodeComponent*>(child.get())) {
      // The same skip rule as Prepare, so the nth bar code with a value gets the nth symbol; the
      // count check stops Render from reading symbols that Prepare did not fill for this page.
      if (values.Value(bar_code->Param()).isEmpty() || next_symbol >= symbol_count_) continue;
      const EanSymbol& symbol = symbols_[next_symbol++];
      // The project reader refuses such boxes; one set otherwise is not
      // drawn, as its device coordinates would not fit an int.
      if (!BoxFitsSheet(bar_code->Box())) continue;
      barcode_renderer_.Draw(painter, symbol, ToDevice(bar_code->Box(), dots_per_mm),
                             QString::fromStdString(bar_code->FontName()));
    } else if (const auto* text = dynamic_cast<const DataTextComponent*>(child.get())) {
      DrawText(painter, *text, values.Value(text->Param()), dots_per_mm);
    }
  }
}

void PageRenderer::DrawText(QPainter& painter, const DataTextComponent& component,
                            const QString& value, double dots_per_mm) {
  if (value.isEmpty()) return;
  if (!BoxFitsSheet(component.Box()) || !TextSizeFitsSheet(component.FontSize())) return;
  // Example: 12 points at 600 dpi is 12 * 0.3528 * 23.62, about 100 pixels.
  const int pixel_size = qRound(component.FontSize() * kMmPerPoint * dots_per_mm);
  // A size that rounds to 0 pixels would draw nothing.
  if (pixel_size <= 0) return;
  const QString family = QString::fromStdString(component.FontName());
  if (text_font_.family() != family || text_font_.pixelSize() != pixel_size) {
    // A component without a font name takes the default font: a font of no
    // family is one that some paint devices cannot record.
    text_font_ = family.isEmpty() ? QFont() : QFont(family);
    text_font_.setPixelSize(pixel_size);
  }
  const QRectF box = ToDevice(component.Box(), dots_per_mm);
  const QFontMetricsF metrics(text_font_, painter.device());
  // Only the width is cut to the box; a text taller than the box is not clipped.
  const QString shown = CutToWidth(value, metrics, box.width());
  if (shown.isEmpty()) return;
  painter.setFont(text_font_);
  painter.setPen(Qt::black);
  // Puts the line's extent from ascent above to descent below the baseline centred on the box's
  // middle: its top is center - (ascent + descent) / 2.
  const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
  painter.drawText(QPointF(box.left(), baseline), shown);
}

}  // namespace zl::report
