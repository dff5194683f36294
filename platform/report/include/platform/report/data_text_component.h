// The text component.
#pragma once

#include "platform/report/box_component.h"

namespace zl::report {

// DataTextComponent ("DataText" in a project file): prints its parameter on
// one line, left-aligned and vertically centred in its box; what does not fit
// the box's width is cut off.
class DataTextComponent : public BoxComponent {
 public:
  using BoxComponent::BoxComponent;

  // The font size in points.
  double FontSize() const { return font_size_; }
  void SetFontSize(double points) { font_size_ = points; }

 private:
  double font_size_ = 10.0;
};

}  // namespace zl::report
