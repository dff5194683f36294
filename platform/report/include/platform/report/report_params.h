// The named parameters of a report project.
#pragma once

#include <QString>
#include <string>
#include <unordered_map>

namespace zl::report {

// ReportParams: named text values that the components print. Names are
// matched exactly.
class ReportParams {
 public:
  // Sets `name` to `value` (Windows-1252 text, as the engines hold it).
  void Set(const std::string& name, std::string_view value);
  // The value of `name`; empty when it was never set.
  const QString& Value(const std::string& name) const;
  // Forgets every value.
  void Clear() { values_.clear(); }

 private:
  std::unordered_map<std::string, QString> values_;
};

}  // namespace zl::report
