// The drawing of an encoded bar code.
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include "platform/report/ean_encoder.h"

class QPainter;

namespace zl::report {

// BarcodeRenderer: draws an EanSymbol with QPainter. The symbol's width,
// quiet zones included, fills the box's width; the digits take the bottom of
// the box in the given font family, and the bars the height above them (the
// guard bars reach down between the digit groups).
class BarcodeRenderer {
 public:
  // Draws `symbol` in `box` (device units of `painter`) with digits in the
  // font family `font_name`.
  void Draw(QPainter& painter, const EanSymbol& symbol, const QRectF& box,
            const QString& font_name);

 private:
  QFont font_;  // the last font used, kept to spare its rebuilding
};

}  // namespace zl::report
