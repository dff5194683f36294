// Reading a report project from its JSON text.
#pragma once

#include <QByteArray>
#include <memory>
#include <string>

#include "platform/report/report_component.h"

namespace zl::report {

// ProjectReader: turns the JSON text of a report project into its tree and
// checks a replacement project against the built-in one. Every failure is an
// EReportError whose message names the project's file and what is wrong.
//
// The text is one object {"reports": [...]}; a report is {"name", "printer"
// (optional), "pages": [...]}; a page is {"name", "components": [...]}; a
// component is {"kind": "EANBarCode" or "DataText", "name", "param", "box":
// [left, top, width, height] in millimetres, "font" (optional), "size" (a
// DataText's font size in points, optional)}. A box must lie on the sheet
// and a size be no taller than it (see report_page.h): a file may come from
// anywhere, and larger numbers do not fit the device's coordinates.
class ProjectReader {
 public:
  // Builds the tree of the project in `json`: an unnamed root whose children
  // are the reports. `file_name` names the source in messages.
  static std::unique_ptr<ReportComponent> Read(const QByteArray& json,
                                               const std::string& file_name);
  // Throws when `project` lacks a report, page or component that `reference`
  // has (by dotted name), or has one of another kind.
  static void CheckCovers(const ReportComponent& project, const ReportComponent& reference,
                          const std::string& file_name);
  // The message for a project file that cannot be used: it names the file
  // and the gap.
  static std::string Failure(const std::string& file_name, const std::string& gap);
};

}  // namespace zl::report
