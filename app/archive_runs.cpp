/*
 * Runs the archive component's restore for the program. It can list a folder's plain files, find
 * volume files beside an archive (asking for a disk on removable media), swap in handlers for one
 * run and put the old ones back, and turn the component's error code into an interface text.
 * RestoreIntoStaging ties these together. It installs volume and duplicate-name handlers, restores
 * into the staging folder, and then reports the first of these failures: a repeated name, a
 * missing volume, an incomplete run, or a table that is absent or fails its check.
 */
#include "archive_runs.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "app_state.h"
#include "backup/backup_paths.h"
#include "failure_reasons.h"
#include "platform/os/codepage.h"
#include "platform/os/errors.h"
#include "platform/os/hooks.h"
#include "platform/os/media.h"
#include "platform/os/path.h"
#include "restored_table_check.h"

namespace zl::app {

namespace fs = std::filesystem;

// ---- Files of a folder ----------------------------------------------------------------------

std::vector<std::string> RegularFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  // directory_iterator throws std::filesystem::filesystem_error when the directory cannot be
  // opened.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    // symlink_status reports a link as a link, so a link to a regular file is not listed.
    if (entry.symlink_status().type() == fs::file_type::regular) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return zl::os::UpperCase(a) == zl::os::UpperCase(b);
}

// ---- Volumes --------------------------------------------------------------------------------

TArchiveVolumes::TArchiveVolumes(std::string archive)
    : archive_(std::move(archive)), removable_(zl::os::OnRemovableMedia(archive_)) {}

// On fixed media every volume is written without asking; otherwise the user must confirm each
// disk.
bool TArchiveVolumes::ForBackup(std::uint16_t disk) { return !removable_ || AskForDisk(disk); }

bool TArchiveVolumes::ForRestore(std::uint16_t disk) {
  // An existing volume file needs no disk; when it is missing and no disk was given, its name is
  // kept in missing_ for the caller's message.
  if (zl::os::FileExists(VolumeFile(disk))) return true;
  if (removable_ && AskForDisk(disk)) return true;
  missing_ = VolumeFile(disk);
  return false;
}

std::string TArchiveVolumes::VolumeFile(std::uint16_t disk) const {
  // Builds a three-digit extension from the disk number modulo 1000: disk 7 gives 1007, then
  // "007"; disk 1234 gives 1234, then "234".
  const std::string digits = std::to_string(1000 + disk % 1000).substr(1);
  return zl::backup::ChangeFileExt(archive_, "." + digits);
}

bool TArchiveVolumes::AskForDisk(std::uint16_t disk) const {
  // The name is converted to ANSI because the interface texts are ANSI; only an OK answer counts
  // as the disk being inserted.
  return zl::os::Host().ShowMessage(
             FillExtraText(TExtraText::kInsertVolumeDisk, zl::os::Utf8ToAnsi(VolumeFile(disk))),
             std::string(kApplicationTitle), zl::os::MessageButtons::kOkCancel,
             zl::os::MessageIcon::kQuestion) == zl::os::MessageAnswer::kOk;
}

// ---- A run's handlers -----------------------------------------------------------------------

TArchiveEvents::TArchiveEvents(zl::backup::TBackupFile& archive)
    : archive_(archive),
      need_disk_(archive.OnNeedDisk),
      restore_file_(archive.OnRestoreFile),
      error_(archive.OnError) {
  // A handler that does nothing replaces the component's own, so the error stays in ErrorCode for
  // the caller to word.
  archive.OnError = [](zl::backup::TBackupFile&, std::uint32_t, const std::string&) {};
}

TArchiveEvents::~TArchiveEvents() {
  archive_.OnNeedDisk = need_disk_;
  archive_.OnRestoreFile = restore_file_;
  archive_.OnError = error_;
}

// ---- A run's failure ------------------------------------------------------------------------

std::string NameBelow(const std::string& name, const std::string& folder, const std::string& root) {
  // Example: folder "/d/work/" and root "/d/" turn "/d/work/article.dbf" into "/d/article.dbf".
  return name.starts_with(folder) ? root + name.substr(folder.size()) : name;
}

std::string ArchiveFailure(const zl::backup::TBackupFile& archive, const TShownName& shown) {
  // Used for any code the switch does not list.
  TExtraText key = TExtraText::kArchiveUnreadable;
  switch (archive.ErrorCode()) {
    case zl::backup::kNoError:
      return {};
    case zl::backup::kCannotReadFile:
      key = TExtraText::kFileUnreadable;
      break;
    case zl::backup::kOverwriteFailed:
      key = TExtraText::kFileUnwritable;
      break;
    case zl::backup::kCannotReadArchive:
      key = TExtraText::kArchiveUnreadable;
      break;
    case zl::backup::kCannotWriteArchive:
      key = TExtraText::kArchiveUnwritable;
      break;
    case zl::backup::kInvalidArchiveType:
      key = TExtraText::kArchiveInvalidType;
      break;
    case zl::backup::kCompressionError:
      key = TExtraText::kArchiveCompressionError;
      break;
    case zl::backup::kCannotCreateTempFile:
      key = TExtraText::kArchiveFileListFailed;
      break;
  }
  std::string text =
      FormatText(GetExtraText(key), {zl::os::Utf8ToAnsi(shown(archive.ErrorFile()))});
  // kOk means the system gave no reason, so no second line is added.
  if (archive.SystemError() != zl::os::kOk) text += "\n" + SystemReason(archive.SystemError());
  return text;
}

std::string ArchiveFailure(const zl::backup::TBackupFile& archive, const TShownName& shown,
                           const std::exception_ptr& error) {
  std::string reason = ArchiveFailure(archive, shown);
  // The component's recorded error takes precedence; the exception's reason is used only when it
  // recorded none.
  return reason.empty() ? FailureReason(error) : reason;
}

// ---- Restore into a staging folder ----------------------------------------------------------

bool RestoreIntoStaging(zl::backup::TBackupFile& archive_file, const std::string& archive,
                        const std::string& staged, const std::string& data_dir,
                        std::string& reason) {
  const TShownName shown = [&staged, &data_dir](const std::string& name) {
    return NameBelow(name, staged, data_dir);
  };
  reason.clear();
  TArchiveVolumes volumes(archive);
  TArchiveEvents events(archive_file);
  archive_file.OnNeedDisk = [&volumes](zl::backup::TBackupFile&, std::uint16_t disk, bool& cont) {
    cont = volumes.ForRestore(disk);
  };
  // Two entries of one name would leave whichever came last.
  std::set<std::string> names;
  std::string twice;
  archive_file.OnRestoreFile = [&](zl::backup::TBackupFile&, std::string& name, std::int32_t,
                                   bool& restore) {
    // Names are compared upper-cased and without folders, so "a.dbf" after "A.DBF" is skipped and
    // remembered in twice.
    if (!names.insert(zl::os::UpperCase(fs::path(name).filename().string())).second) {
      twice = fs::path(name).filename().string();
      restore = false;
    }
  };
  bool complete = false;
  try {
    const bool restored = archive_file.Restore(archive, staged);
    // Complete only when Restore returned true, no error was recorded and every file counted was
    // restored.
    complete = restored && archive_file.ErrorCode() == zl::backup::kNoError &&
               archive_file.FilesDone() == archive_file.FileCount();
  } catch (...) {
    reason = ArchiveFailure(archive_file, shown, std::current_exception());
  }
  // The checks run in this order, so a repeated name or a missing volume replaces any reason the
  // exception gave.
  if (!twice.empty()) {
    reason = FillExtraText(TExtraText::kArchiveFileTwice, zl::os::Utf8ToAnsi(twice));
    return false;
  }
  if (!volumes.missing().empty()) {
    reason = FillExtraText(TExtraText::kVolumeMissing, zl::os::Utf8ToAnsi(volumes.missing()));
    return false;
  }
  if (!complete) {
    // Without an exception the component's error is used; it is empty when the run was cancelled.
    if (reason.empty()) reason = ArchiveFailure(archive_file, shown);
    return false;
  }
  const std::vector<std::string> files = RegularFilesIn(staged);
  // The table is found ignoring case, so the archive may hold it as ARTICLE.DBF.
  const auto table = std::find_if(files.begin(), files.end(), [](const std::string& name) {
    return SameNameIgnoringCase(name, kTableFile);
  });
  // CheckRestoredTable returns an empty reason when the table passes, which makes the result true.
  reason = table == files.end() ? GetExtraText(TExtraText::kArchiveWithoutTable)
                                : CheckRestoredTable(staged + *table);
  return reason.empty();
}

}  // namespace zl::app
