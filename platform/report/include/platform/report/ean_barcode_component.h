// The EAN bar code component.
#pragma once

#include "platform/report/box_component.h"

namespace zl::report {

// EanBarCodeComponent ("EANBarCode" in a project file): prints its parameter
// as an EAN-13 or EAN-8 bar code with its digits, scaled to its box with the
// quiet zones inside the box. An empty parameter prints nothing.
class EanBarCodeComponent : public BoxComponent {
 public:
  using BoxComponent::BoxComponent;
};

}  // namespace zl::report
