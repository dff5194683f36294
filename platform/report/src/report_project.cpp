#include "platform/report/report_project.h"

#include <QFile>
#include <cassert>
#include <filesystem>
#include <system_error>

#include "platform/os/path.h"
#include "platform/report/project_reader.h"
#include "platform/report/report.h"
#include "platform/report/report_error.h"
#include "platform/report/report_output.h"
#include "platform/report/report_page.h"

// The built-in project is a resource of this static library: it must be
// registered before its first use.
static void InitBuiltInProject() { Q_INIT_RESOURCE(report_project); }

namespace zl::report {

namespace {

constexpr const char* kBuiltInName = ":/platform/report/docimp.rav";

}  // namespace

ReportProject::ReportProject() : source_(BuiltInText()) {}

ReportProject::~ReportProject() = default;

QByteArray ReportProject::BuiltInText() {
  InitBuiltInProject();
  QFile file(kBuiltInName);
  if (!file.open(QIODevice::ReadOnly)) {
    throw EReportError("The built-in report project cannot be read");
  }
  return file.readAll();
}

bool ReportProject::ProjectFileIsNewer() const {
  if (project_file_.empty() || !zl::os::FileExists(project_file_)) return false;
  std::error_code error;
  const auto file_time =
      std::filesystem::last_write_time(zl::os::ResolveFileName(project_file_), error);
  if (error) return false;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return false;
  const auto program_time = std::filesystem::last_write_time(program, error);
  return !error && file_time > program_time;
}

void ReportProject::LoadProjectFile() {
  QFile file(QString::fromStdString(zl::os::ResolveFileName(project_file_)));
  if (!file.open(QIODevice::ReadOnly)) {
    throw EReportError(ProjectReader::Failure(
        project_file_, "it cannot be read (" + file.errorString().toStdString() + ")"));
  }
  QByteArray text = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw EReportError(ProjectReader::Failure(
        project_file_, "it cannot be read (" + file.errorString().toStdString() + ")"));
  }
  const auto project = ProjectReader::Read(text, project_file_);
  const auto built_in = ProjectReader::Read(BuiltInText(), kBuiltInName);
  ProjectReader::CheckCovers(*project, *built_in, project_file_);
  source_ = std::move(text);
  uses_project_file_ = true;
}

void ReportProject::Open() {
  // The source was checked when it became the source.
  root_ = ProjectReader::Read(source_, uses_project_file_ ? project_file_ : kBuiltInName);
  params_.Clear();
}

void ReportProject::Close() {
  root_.reset();
  params_.Clear();
}

bool ReportProject::ExecuteReport(std::string_view report_name, ReportOutput& output) {
  if (!root_) throw EReportError("The report project is not open");
  const auto* report = dynamic_cast<const Report*>(root_->Child(report_name));
  if (report == nullptr) {
    throw EReportError("The report \"" + std::string(report_name) + "\" does not exist");
  }
  for (const auto& child : report->Children()) {
    if (const auto* page = dynamic_cast<const ReportPage*>(child.get())) {
      if (!output.PrintSheet(*report, *page, params_)) return false;
    }
  }
  return true;
}

ReportComponent* ReportProject::FindComponent(std::string_view dotted_name) const {
  return root_ ? root_->Find(dotted_name) : nullptr;
}

void ReportProject::DestroyComponent(ReportComponent* component) {
  assert(component != nullptr && component->Parent() != nullptr);
  const bool destroyed = component->Parent()->DestroyChild(component);
  assert(destroyed);
  (void)destroyed;
}

}  // namespace zl::report
