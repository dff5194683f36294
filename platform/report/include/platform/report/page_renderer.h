// The drawing of one page with its components.
#pragma once

#include <QFont>
#include <vector>

#include "platform/report/barcode_renderer.h"
#include "platform/report/ean_encoder.h"

class QPainter;

namespace zl::report {

class DataTextComponent;
class EanBarCodeComponent;
class ReportPage;
class ReportParams;

// PageRenderer: draws a page's components with the parameter values they
// print; every output (printer, PDF) draws its sheets with it. A page is
// prepared first, so that a value that cannot be printed is refused before
// anything of the page is drawn.
class PageRenderer {
 public:
  // Encodes the bar codes of `page` with `values`. Throws EReportError for a
  // bar code value that is not a valid EAN code.
  void Prepare(const ReportPage& page, const ReportParams& values);
  // Draws the page last prepared, with the same `values`, on `painter`, whose
  // device has `dots_per_mm` device units per millimetre and the page's top
  // left corner at its origin.
  // REQUIRES: Prepare(page, values) succeeded, and neither changed since.
  void Render(QPainter& painter, const ReportPage& page, const ReportParams& values,
              double dots_per_mm);

 private:
  void DrawText(QPainter& painter, const DataTextComponent& component, const QString& value,
                double dots_per_mm);

  EanEncoder encoder_;
  // The prepared page's bar codes, in page order; the vector's elements are
  // reused from one page to the next.
  std::vector<EanSymbol> symbols_;
  size_t symbol_count_ = 0;
  BarcodeRenderer barcode_renderer_;
  QFont text_font_;  // the last text font used
};

}  // namespace zl::report
