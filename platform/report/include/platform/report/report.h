// A report of the project.
#pragma once

#include <string>

#include "platform/report/report_component.h"

namespace zl::report {

// Report: one printable layout; its children are its pages, each printed as
// one sheet. It names the printer it prints on.
class Report : public ReportComponent {
 public:
  using ReportComponent::ReportComponent;

  // The printer the report prints on; empty for the system's default.
  const std::string& PrinterName() const { return printer_name_; }
  void SetPrinterName(std::string name) { printer_name_ = std::move(name); }

 private:
  std::string printer_name_;
};

}  // namespace zl::report
