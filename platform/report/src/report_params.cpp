/*
 * Holds report parameters by name, storing each value converted from the ANSI code page into a
 * QString.
 */
#include "platform/report/report_params.h"

#include "platform/os/codepage.h"

namespace zl::report {

void ReportParams::Set(const std::string& name, std::string_view value) {
  values_[name] = QString::fromStdString(zl::os::AnsiToUtf8(value));
}

const QString& ReportParams::Value(const std::string& name) const {
  // An unknown name gets this lasting empty string, so the returned reference never dangles.
  static const QString kEmpty;
  const auto it = values_.find(name);
  return it == values_.end() ? kEmpty : it->second;
}

}  // namespace zl::report
