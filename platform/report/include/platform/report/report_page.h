// A page of a report.
#pragma once

#include "platform/report/report_component.h"

namespace zl::report {

// ReportPage: one A4 portrait sheet; its children are the components printed
// on it, placed in millimetres from the sheet's top left corner.
class ReportPage : public ReportComponent {
 public:
  using ReportComponent::ReportComponent;
};

}  // namespace zl::report
