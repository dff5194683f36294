// The components printed in a box of a page.
#pragma once

#include <QRectF>
#include <string>

#include "platform/report/report_component.h"

namespace zl::report {

// BoxComponent: a component that prints the value of one named report
// parameter inside a box of its page, in a font it names.
class BoxComponent : public ReportComponent {
 public:
  using ReportComponent::ReportComponent;

  // The box in millimetres from the page's top left corner.
  const QRectF& Box() const { return box_; }
  void SetBox(const QRectF& box) { box_ = box; }
  // The report parameter whose value the component prints.
  const std::string& Param() const { return param_; }
  void SetParam(std::string param) { param_ = std::move(param); }
  // The font family the component prints with.
  const std::string& FontName() const { return font_name_; }
  void SetFontName(std::string name) { font_name_ = std::move(name); }
  // The character set of the font. Kept for callers that set it; texts are
  // drawn in Unicode, so it changes nothing.
  int FontCharset() const { return font_charset_; }
  void SetFontCharset(int charset) { font_charset_ = charset; }

 private:
  QRectF box_;
  std::string param_;
  std::string font_name_;
  int font_charset_ = 0;
};

}  // namespace zl::report
