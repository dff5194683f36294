/*
 * Loads and runs a report project whose source text is either a built-in Qt resource or, after
 * LoadProjectFile, an external file that must cover the built-in project. Open parses the source
 * into a component tree and clears the parameters; Close drops both. ExecuteReport prints each
 * page of a named report through ReportOutput, and FindComponent and DestroyComponent work on the
 * open tree. Open must precede ExecuteReport, and parameters must be set after Open.
 */
#include "platform/report/report_project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cassert>
#include <cerrno>
#include <cstring>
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

// QFile can read this resource path only after InitBuiltInProject has registered the resource.
constexpr const char* kBuiltInName = ":/platform/report/docimp.rav";

// True when `name` names a regular file (or a link to one).
bool IsRegularFile(const std::string& name) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file also counts.
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The bytes of the project file `resolved` (shown as `file_name`). Only a
// regular file of at most kMaxProjectFileSize bytes is read: a FIFO would
// block the program and a device could feed it without end.
QByteArray ReadProjectFile(const std::string& resolved, const std::string& file_name) {
  auto unreadable = [&file_name](const std::string& why) {
    return EReportError(ProjectReader::Failure(file_name, why));
  };
  // O_NONBLOCK keeps open from hanging on a FIFO with no writer before fstat can refuse it.
  // O_NOCTTY keeps a terminal from becoming the controlling terminal.
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw unreadable("it cannot be read (" + std::string(std::strerror(errno)) + ")");
  // closer closes fd on every throw below as well as on the normal return.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw unreadable("it is not a regular file");
  // The size from fstat is checked before allocating, so an oversized file is refused without
  // being read.
  if (static_cast<std::uint64_t>(st.st_size) > ReportProject::kMaxProjectFileSize) {
    throw unreadable("it is larger than " + std::to_string(ReportProject::kMaxProjectFileSize) +
                     " bytes");
  }
  // One byte more than the limit tells a file that grew since.
  QByteArray text(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
  qsizetype done = 0;
  // Short reads are normal, so reading repeats until the buffer is full or end of file is reached.
  while (done < text.size()) {
    const ssize_t got =
        ::read(fd, text.data() + done, static_cast<std::size_t>(text.size() - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw unreadable("it cannot be read (" + std::string(std::strerror(errno)) + ")");
    // At end of file, a file that shrank since fstat simply yields fewer bytes.
    if (got == 0) break;
    done += got;
  }
  // done can exceed the limit only if the file grew. For example, with a limit of 100 and fstat
  // reporting 100, a grown file gives done = 101 and is refused.
  if (static_cast<std::uint64_t>(done) > ReportProject::kMaxProjectFileSize) {
    throw unreadable("it is larger than " + std::to_string(ReportProject::kMaxProjectFileSize) +
                     " bytes");
  }
  text.truncate(done);
  return text;
}

}  // namespace

// The constructor reads the built-in text, so it throws EReportError when the resource cannot be
// opened.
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
  // A missing, unresolvable or non-regular project file is never reported as newer.
  if (project_file_.empty() || !IsRegularFile(zl::os::ResolveFileName(project_file_))) {
    return false;
  }
  std::error_code error;
  const auto file_time =
      std::filesystem::last_write_time(zl::os::ResolveFileName(project_file_), error);
  if (error) return false;
  // The program's own path comes from Linux's /proc/self/exe; any failure here or in either
  // timestamp gives false.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return false;
  const auto program_time = std::filesystem::last_write_time(program, error);
  // The file must be strictly newer; equal times give false.
  return !error && file_time > program_time;
}

void ReportProject::LoadProjectFile() {
  // Reading, both parses and the cover check all run before source_ changes. If any of them
  // throws, the previous source and uses_project_file_ stay as they were.
  QByteArray text = ReadProjectFile(zl::os::ResolveFileName(project_file_), project_file_);
  const auto project = ProjectReader::Read(text, project_file_);
  const auto built_in = ProjectReader::Read(BuiltInText(), kBuiltInName);
  ProjectReader::CheckCovers(*project, *built_in, project_file_);
  source_ = std::move(text);
  uses_project_file_ = true;
}

void ReportProject::Open() {
  // The source was checked when it became the source.
  root_ = ProjectReader::Read(source_, uses_project_file_ ? project_file_ : kBuiltInName);
  // Parameters are cleared on each Open, so values set before Open are lost.
  params_.Clear();
}

void ReportProject::Close() {
  root_.reset();
  params_.Clear();
}

bool ReportProject::ExecuteReport(std::string_view report_name, ReportOutput& output) {
  // This throws instead of returning false, because false is kept for an output that stops
  // printing.
  if (!root_) throw EReportError("The report project is not open");
  // Only the root's direct children are searched, ignoring ASCII case. A child that is not a
  // Report fails the cast and is reported as not existing.
  const auto* report = dynamic_cast<const Report*>(root_->Child(report_name));
  if (report == nullptr) {
    throw EReportError("The report \"" + std::string(report_name) + "\" does not exist");
  }
  // Children that are not pages are skipped, and pages print in insertion order. The first
  // PrintSheet that returns false ends the run with false.
  for (const auto& child : report->Children()) {
    if (const auto* page = dynamic_cast<const ReportPage*>(child.get())) {
      if (!output.PrintSheet(*report, *page, params_)) return false;
    }
  }
  return true;
}

ReportComponent* ReportProject::FindComponent(std::string_view dotted_name) const {
  // Returns null when the project is not open.
  return root_ ? root_->Find(dotted_name) : nullptr;
}

void ReportProject::DestroyComponent(ReportComponent* component) {
  // The root has no parent and cannot be destroyed this way. After the call, component points to
  // freed memory.
  assert(component != nullptr && component->Parent() != nullptr);
  const bool destroyed = component->Parent()->DestroyChild(component);
  assert(destroyed);
  (void)destroyed;
}

}  // namespace zl::report
