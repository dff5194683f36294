// The report project: the reports that print the label sheets.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/report/report_component.h"
#include "platform/report/report_params.h"

namespace zl::report {

class ReportOutput;

// ReportProject: the project of reports that the program carries built in,
// or the project file that replaces it. Open builds the reports afresh from
// that source each time, so that changes made for one print run (printers,
// fonts, destroyed components, parameters) never reach the next.
//
// Replacement: the caller points the project at its file (SetProjectFile),
// asks ProjectFileIsNewer, and when the user agrees calls LoadProjectFile;
// every later Open then uses that file's contents as read and checked then.
class ReportProject {
 public:
  // A closed project whose source is the built-in project.
  ReportProject();
  ~ReportProject();
  ReportProject(const ReportProject&) = delete;
  ReportProject& operator=(const ReportProject&) = delete;

  // The largest project file read; the built-in project needs a fraction.
  static constexpr std::uint64_t kMaxProjectFileSize = 16 * 1024 * 1024;

  // The JSON text of the built-in project.
  static QByteArray BuiltInText();

  // The project file that may replace the built-in project; '\' and '/' both
  // separate directories, and names are matched ignoring case.
  const std::string& ProjectFile() const { return project_file_; }
  void SetProjectFile(std::string file_name) { project_file_ = std::move(file_name); }
  // True when the project file is a regular file (a FIFO or a device never
  // is a project) and was changed after the running program's own file.
  bool ProjectFileIsNewer() const;
  // Reads and checks the project file and makes it the source of every later
  // Open. Throws EReportError naming the file and the gap (a file that cannot
  // be read, that is not a regular file or is larger than
  // kMaxProjectFileSize, text that is not a project, a report, page or
  // component of the built-in project that it lacks); the source then stays
  // as it was.
  void LoadProjectFile();
  // True when the project file replaced the built-in project.
  bool UsesProjectFile() const { return uses_project_file_; }

  // Builds the reports afresh from the source and forgets every parameter;
  // an open project is reopened.
  void Open();
  // Frees the reports and the parameters; nothing when closed.
  void Close();
  bool Active() const { return root_ != nullptr; }

  // Sets the report parameter `name` to `value` (Windows-1252 text).
  void SetParam(const std::string& name, std::string_view value) { params_.Set(name, value); }
  const ReportParams& Params() const { return params_; }

  // Runs the report `report_name` on `output`: each of its pages is printed
  // as one sheet with the current parameters. Returns false when the output
  // was cancelled. Throws EReportError when the project is closed or has no
  // such report, and passes on the output's errors.
  bool ExecuteReport(std::string_view report_name, ReportOutput& output);

  // The component reached by a dotted name from the project
  // ("etiquette1.page1.EANBarCode3"), or null (also when closed).
  ReportComponent* FindComponent(std::string_view dotted_name) const;
  // Destroys `component` with everything under it, in this opening only.
  // REQUIRES: `component` belongs to this open project and is not its root.
  void DestroyComponent(ReportComponent* component);

 private:
  std::string project_file_;
  QByteArray source_;  // the JSON text that Open builds from
  bool uses_project_file_ = false;
  std::unique_ptr<ReportComponent> root_;  // null when closed
  ReportParams params_;
};

}  // namespace zl::report
