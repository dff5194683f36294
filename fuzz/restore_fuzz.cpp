// A backup archive, restored as the program restores one. The input is the
// archive's bytes, then optionally the part separator and the bytes of its
// volumes (.001, .002, ...), each after another separator.
//
// The program's restore runs inside its main window; this target runs its
// window-free part: the archive (in "in/", its volumes beside it) is
// restored by RestoreIntoStaging into the "files" folder of a restore work
// folder (TWorkFolder) of a data directory below the work folder, which
// also checks the restored table as the program does before it swaps the
// files in.
// Checked: no file appears anywhere in the process's folder but in the
// restore's "files" folder (listed before and after; the data directory
// lies six levels below it, so that a name climbing out with ".." lands
// where the listing sees it); a table that passed the check opens as the
// program opens its table, its index is sound with one key per record, its
// list shows every record not deleted once, and the check passes again.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app_state.h"
#include "archive_runs.h"
#include "backup/backup.h"
#include "backup/backup_paths.h"
#include "dataset/table_component.h"
#include "fuzz_support.h"
#include "platform/data/exceptions.h"
#include "restored_table_check.h"
#include "storage/engine_utils.h"
#include "storage/work_areas.h"
#include "work_folder.h"

namespace {

namespace fs = std::filesystem;
namespace st = zl::storage;

constexpr char kArchive[] = "in/archive.zbq";
// Deep enough that a name climbing out of the restore's folder with ".."
// lands in the process's folder, where the check below sees it.
constexpr char kDataDir[] = "a/b/c/d/data/";

// The files under the process's folder other than its temporary files.
std::vector<std::string> ProcessFiles() {
  std::vector<std::string> names;
  for (const std::string& name : zl::fuzz::FilesUnder(zl::fuzz::ProcessDir())) {
    if (name.rfind("tmp/", 0) != 0) names.push_back(name);
  }
  return names;
}

// A restored table that passed the check, opened as the program opens its
// table and listed.
void CheckInstalledTable(const std::string& table_file) {
  zl::fuzz::StartEngine();
  zl::dataset::TDbfTable table;
  zl::fuzz::SetUpArticleTable(table, table_file);
  table.SetCreateIfNotFound(false);
  try {
    table.Open();
  } catch (const zl::data::Exception& e) {
    zl::fuzz::Fail(std::string("a table that passed the check does not open: ") + e.what());
  }
  st::Select(table.WorkAreaNumber());
  const int32_t records = st::RecCount();
  int32_t present = 0;
  for (int32_t r = 1; r <= records; ++r) present += st::Peek(0, r) != "*" ? 1 : 0;
  const std::string problem =
      zl::fuzz::CheckIndexFile(st::ForceExtension(table_file, "MDX"), records);
  ZL_FUZZ_CHECK(problem.empty(), "the index of a table that passed the check: " + problem);
  std::set<int> seen;
  try {
    for (table.First(); !table.Eof(); table.Next()) {
      ZL_FUZZ_CHECK(seen.insert(table.RecNo()).second, "a row listed twice");
      for (int i = 0; i < table.FieldCount(); ++i) (void)table.Fields()[i].AsString();
    }
    table.Close();
  } catch (const zl::data::Exception& e) {
    zl::fuzz::Fail(std::string("a table that passed the check does not list: ") + e.what());
  }
  ZL_FUZZ_CHECK(static_cast<int32_t>(seen.size()) == present,
                std::to_string(seen.size()) + " of " + std::to_string(present) + " rows listed");
  st::ResetWorkAreas();
}

void Restore(const std::vector<std::string_view>& parts) {
  const std::string work = zl::fuzz::WorkDir();
  fs::create_directories(work + "in");
  fs::create_directories(work + kDataDir);
  zl::fuzz::WriteFile(kArchive, parts[0]);
  for (std::size_t v = 1; v < parts.size(); ++v) {
    const std::string digits = std::to_string(1000 + v).substr(1);
    zl::fuzz::WriteFile(zl::backup::ChangeFileExt(kArchive, "." + digits), parts[v]);
  }
  const std::vector<std::string> before = ProcessFiles();

  zl::app::TWorkFolder staging(work + kDataDir, ".zbq-restore-");
  ZL_FUZZ_CHECK(staging.ok(), "no work folder");
  fs::create_directory(staging.root() + "files");
  fs::create_directory(staging.root() + "aside");
  const std::string staged = staging.root() + "files/";
  const std::string staged_relative = fs::relative(staged, zl::fuzz::ProcessDir()).string() + "/";

  zl::backup::TBackupFile archive;
  std::string reason;
  zl::fuzz::StartEngine();
  const bool may_replace =
      zl::app::RestoreIntoStaging(archive, kArchive, staged, work + kDataDir, reason);

  // Nothing new outside the restore's folder.
  for (const std::string& name : ProcessFiles()) {
    if (name.rfind(staged_relative, 0) == 0) continue;
    if (name.find("/.zbq-restore-") != std::string::npos && name.ends_with("/owner")) continue;
    ZL_FUZZ_CHECK(std::binary_search(before.begin(), before.end(), name),
                  "the restore wrote " + name + " outside its folder");
  }
  if (!may_replace) return;

  std::string table;
  for (const std::string& name : zl::app::RegularFilesIn(staged)) {
    if (zl::app::SameNameIgnoringCase(name, zl::app::kTableFile)) table = staged + name;
  }
  ZL_FUZZ_CHECK(!table.empty(), "a restore that may replace the data holds no table");
  st::ResetWorkAreas();
  CheckInstalledTable(table);
  zl::fuzz::StartEngine();
  const std::string again = zl::app::CheckRestoredTable(table);
  ZL_FUZZ_CHECK(again.empty(), "the check passed, then failed: " + again);
  st::ResetWorkAreas();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zl::fuzz::EmptyWorkDir();
  zl::app::ResetAppState();
  Restore(zl::fuzz::SplitParts(data, size, 4));
  st::ResetWorkAreas();
  return 0;
}
