// The archive component's runs as the program makes them, without a window:
// the volumes beside an archive, the handlers installed for one run, a run's
// failure worded in the interface's language, and the restore of an archive
// into a staging folder with the check that its files may replace the data.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup.h"

namespace zl::app {

// The volumes of one archive: written and read beside it; the user is asked
// for a volume's disk only when the archive's folder is on removable media.
class TArchiveVolumes {
 public:
  explicit TArchiveVolumes(std::string archive);

  // Volume `disk` is about to be written: true to go on.
  bool ForBackup(std::uint16_t disk);
  // Volume `disk` is to be read: true once its file is there (the archive
  // component looks again), false, the volume noted as missing, when it is
  // not and no disk is to be asked for, or the user gave up.
  bool ForRestore(std::uint16_t disk);
  // The volume file that a restore did not find; empty when none.
  const std::string& missing() const { return missing_; }

 private:
  std::string VolumeFile(std::uint16_t disk) const;
  bool AskForDisk(std::uint16_t disk) const;

  std::string archive_;
  bool removable_;
  std::string missing_;
};

// Installs handlers of the archive component for one run and puts back
// those it had afterwards. The component's error is no message of its own:
// the caller words it (ArchiveFailure).
class TArchiveEvents {
 public:
  explicit TArchiveEvents(zl::backup::TBackupFile& archive);
  ~TArchiveEvents();
  TArchiveEvents(const TArchiveEvents&) = delete;
  TArchiveEvents& operator=(const TArchiveEvents&) = delete;

 private:
  zl::backup::TBackupFile& archive_;
  zl::backup::TNeedDiskEvent need_disk_;
  zl::backup::TRestoreFileEvent restore_file_;
  zl::backup::TBackupErrorEvent error_;
};

// The regular files directly in a directory (links and folders left out).
std::vector<std::string> RegularFilesIn(const std::string& dir);
// Two file names are the same, ignoring case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// How a run names a file to the user: the name of a file of a work folder
// is the data directory's file it stands for (NameBelow).
using TShownName = std::function<std::string(const std::string&)>;

// The name under `root` of a file found in the work folder `folder`: the
// data directory's file that it stands for; any other name as it is.
std::string NameBelow(const std::string& name, const std::string& folder, const std::string& root);

// The error of the archive component's last run, worded: what failed on
// which file (as `shown` names it), with the system's reason on the line
// below; empty when the run had no error.
std::string ArchiveFailure(const zl::backup::TBackupFile& archive, const TShownName& shown);
// Why an archive run that raised `error` failed: the component's error
// when it recorded one, else the exception's reason.
std::string ArchiveFailure(const zl::backup::TBackupFile& archive, const TShownName& shown,
                           const std::exception_ptr& error);

// Restores `archive` (its volumes beside it) with `archive_file` into the
// folder `staged` (ending with '/') of a restore's work folder in the data
// directory `data_dir`, and checks that what came back may replace the
// data: the archive restored in full without an error, each file once,
// holding an article.dbf that passes CheckRestoredTable. True when it may;
// else false, with `reason` saying why in the interface's language (staged
// files named as the data directory's files they stand for), or empty when
// the run ended without a word (a cancel).
bool RestoreIntoStaging(zl::backup::TBackupFile& archive_file, const std::string& archive,
                        const std::string& staged, const std::string& data_dir,
                        std::string& reason);

}  // namespace zl::app
