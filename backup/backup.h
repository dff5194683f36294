// The backup archive component: packs a list of files into one archive of
// zlib-compressed blocks, optionally spread over volumes of a maximum size,
// and restores the archived files into a directory under an overwrite rule.
// The byte layout is in backup_format.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/streams.h"
#include "platform/data/strings.h"

namespace zl::backup {

// Which files a pattern selects. Files on Linux carry no archive attribute, so
// bmIncremental selects every file, as bmAll does.
enum class TBackupMode { bmAll, bmIncremental };

// zlib level of the blocks: clFastest 1, clNone 0, clDefault zlib's default,
// clMax 9.
enum class TCompressionLevel { clFastest, clNone, clDefault, clMax };

// Overwrite rule of a restore.
enum class TRestoreMode {
  rmAll,            // always restore
  rmNoOverwrite,    // only when the target does not exist
  rmNewer,          // when it does not exist or the stored date is later
  rmExisting,       // only when it exists
  rmExistingNewer,  // when it exists and the stored date is later
};

// Error codes reported through OnError (or a message box); 0 is no error.
enum TBackupError : std::uint32_t {
  kNoError = 0,
  kCannotReadFile = 1,
  kOverwriteFailed = 2,
  kCannotReadArchive = 3,
  kCannotWriteArchive = 4,
  kInvalidArchiveType = 5,
  kCompressionError = 6,
  kCannotCreateTempFile = 7,
};

// The text of an error code ("" for 0 and unknown codes).
std::string BackupErrorText(std::uint32_t code);

class TBackupFile;

// Progress of the work: the file being handled and the percentage done
// (0..100); clearing cont cancels.
using TProgressEvent =
    std::function<void(TBackupFile& sender, const std::string& filename, int percent, bool& cont)>;
// The next volume (1, 2, ...) is needed; clearing cont cancels.
using TNeedDiskEvent = std::function<void(TBackupFile& sender, std::uint16_t disk_id, bool& cont)>;
// Asked before a file is restored: may change its target name and the
// decision. fa is the stored packed date and time.
using TRestoreFileEvent = std::function<void(TBackupFile& sender, std::string& filename,
                                             std::int32_t fa, bool& do_restore)>;
// A file has been written (its date is set afterwards); stream is the open
// output file.
using TFileRestoredEvent =
    std::function<void(TBackupFile& sender, std::string& filename, data::TStream& stream)>;
// An error to report; without a handler a message box shows the text.
using TBackupErrorEvent =
    std::function<void(TBackupFile& sender, std::uint32_t error, const std::string& text)>;

// The archive component. Runs on the caller's thread and lets the host's event
// loop run after every block. Not copyable.
class TBackupFile {
 public:
  TBackupFile() = default;
  TBackupFile(const TBackupFile&) = delete;
  TBackupFile& operator=(const TBackupFile&) = delete;

  // Packs the files that the patterns of `files` select into `archive_name`
  // (":STREAM" writes into the backup stream). Each pattern is a path with '*'
  // and '?' in its file part, optionally followed by " /s" to take the
  // subdirectories too. Returns true when every file was written and the
  // archive ended; false after a cancel or an error (reported). A listed
  // file that is gone or cannot be opened by the time it is read ends the
  // backup with error 1, CurrentFile() naming it.
  // Failures of files and streams raise data::Exception classes; the run's
  // error then says what failed (ErrorCode, ErrorFile, SystemError): 1 a
  // file read, 4 the archive or a volume written, 7 the file list.
  bool Backup(const data::TStringList& files, const std::string& archive_name);

  // Restores the files of `archive_name` (":STREAM" reads the restore stream)
  // into `target_dir` (empty: where the stored names say) under the restore mode (SetRestoreMode).
  // Returns false for a missing archive, a cancel or an error (reported).
  // Raises data::Exception("Invalid archive type") when a body does not begin
  // with the body magic (error 5). Failures of files and streams raise
  // data::Exception classes; the run's error then says what failed: 3 the
  // archive or a volume read, 2 a restored file written.
  bool Restore(const std::string& archive_name, const std::string& target_dir);

  // --- properties ---
  // Always "5.00".
  std::string Version() const { return "5.00"; }
  void SetVersion(const std::string&) {}
  void SetBackupTitle(std::string title) { title_ = std::move(title); }
  // Setting bmIncremental also sets SetArchiveFlag.
  void SetBackupMode(TBackupMode mode);
  void SetCompressionLevel(TCompressionLevel level) { level_ = level; }
  void SetRestoreMode(TRestoreMode mode) { restore_mode_ = mode; }
  // Volume size limit in bytes; 0 keeps the archive in one file. A limit
  // other than 0 below format::kMinVolumeSize is refused by Backup (error 4).
  std::uint32_t MaxSize() const { return max_size_; }
  void SetMaxSize(std::uint32_t size) { max_size_ = size; }
  // Clears the archive attribute of each file backed up; Linux files have no
  // such attribute, so this changes nothing.
  bool SetArchiveFlag() const { return set_archive_flag_; }
  void SetRestoreFullPath(bool on) { restore_full_path_ = on; }
  // Files read from below `read_root` are stored under the names they have
  // below `stored_root` (a copy taken aside keeps its original's name in
  // the archive). Empty roots store every file by its own name.
  void SetStoredNameRoot(std::string read_root, std::string stored_root) {
    stored_from_ = std::move(read_root);
    stored_to_ = std::move(stored_root);
  }
  void SetSaveFileID(bool on) { save_file_id_ = on; }
  // Streams used when the archive name is ":STREAM"; not owned.
  void SetBackupStream(data::TStream* stream) { backup_stream_ = stream; }
  void SetRestoreStream(data::TStream* stream) { restore_stream_ = stream; }

  // --- events ---
  TProgressEvent OnProgress;
  TNeedDiskEvent OnNeedDisk;
  TRestoreFileEvent OnRestoreFile;
  TFileRestoredEvent OnFileRestored;
  TBackupErrorEvent OnError;

  // --- run-time state ---
  bool Busy() const { return busy_; }
  // Code of the last run's error (0 when none), also after a run that
  // ended by an exception.
  std::uint32_t ErrorCode() const { return error_; }
  // The file the last run's error concerns (empty when none): the archive
  // or the volume being read or written for errors 3, 4 and 5 and for 6 on
  // a restore; the file being read for 1 and for 6 on a backup; the file
  // being restored for 2; the file list's temporary file for 7. Names as
  // the run used them (read from below the stored-name root, not stored).
  const std::string& ErrorFile() const { return error_file_; }
  // The file layer's code (platform/os/errors.h) of the system failure
  // behind the last run's error; 0 when the error is the archive's own (a
  // damaged archive, a compression error) or the system gave no code. The
  // component reports only the error's fixed text; callers word the file
  // and the reason themselves.
  int SystemError() const { return system_error_; }
  // Files in the archive (backup: to write; restore: from the header).
  int FileCount() const { return file_count_; }
  // Files written into the archive or restored from it.
  int FilesDone() const { return files_done_; }
  // Number of the current volume (0 for the archive file itself).
  std::uint16_t Volume() const { return volume_; }
  // The file being handled; after a file that could not be read ended a
  // backup (error 1), that file's name.
  const std::string& CurrentFile() const { return current_file_; }
  // The files the last Backup created: the archive, then each volume, in
  // the order written (empty for ":STREAM"). A backup that did not finish
  // leaves them for the caller to remove.
  const std::vector<std::string>& ArchiveFiles() const { return archive_files_; }

 private:
  // The work of one Backup and one Restore call (backup_write.cpp,
  // backup_read.cpp).
  class BackupRun;
  class RestoreRun;

  // Resets the run-time state at the start of a run.
  void BeginRun();
  // Lets the host's event loop run, then calls OnProgress with the share of
  // bytes processed.
  void Progress(const std::string& filename);
  // Calls OnProgress with a percentage; a cancel clears the continue flag.
  void ProgressPercent(const std::string& filename, int percent);
  // Asks for volume `disk` through OnNeedDisk or a message box; false when
  // the user cancels.
  bool AskForDisk(std::uint16_t disk);
  // Records an error: its code, the file it concerns and the system's code
  // behind it (0 when none); the run goes on.
  void Note(std::uint32_t code, std::string file, int system_code = 0);
  // Records an error and clears the continue flag.
  void Fail(std::uint32_t code, std::string file, int system_code = 0);
  // Runs `action`; a stream failure in it records `code` on `file` with the
  // system's code, and goes on as the exception it was.
  template <typename Action>
  decltype(auto) FailOnStreamError(std::uint32_t code, const std::string& file, Action&& action);
  // Ends a run: OnProgress("", 100), not busy, the error reported through
  // OnError or a message box. Returns the run's result.
  bool EndRun();

  std::string title_;
  TCompressionLevel level_ = TCompressionLevel::clFastest;
  TRestoreMode restore_mode_ = TRestoreMode::rmAll;
  std::uint32_t max_size_ = 0;
  bool set_archive_flag_ = false;
  bool restore_full_path_ = false;
  std::string stored_from_;
  std::string stored_to_;
  bool save_file_id_ = false;
  data::TStream* backup_stream_ = nullptr;
  data::TStream* restore_stream_ = nullptr;

  bool busy_ = false;
  bool continue_ = true;
  std::uint32_t error_ = 0;
  std::string error_file_;
  int system_error_ = 0;
  int file_count_ = 0;
  int files_done_ = 0;
  std::uint64_t total_bytes_ = 0;
  std::uint64_t bytes_processed_ = 0;
  std::uint16_t volume_ = 0;
  std::string current_file_;
  std::vector<std::string> archive_files_;
};

}  // namespace zl::backup
