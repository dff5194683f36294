#include "backup.h"

#include <algorithm>

#include "platform/os/hooks.h"

namespace zl::backup {

namespace {

// Prompt for the next volume; %s is its number.
constexpr char kDiskPrompt[] = "Please insert disk %s and click OK to continue.";
// Caption of the error message box (the class library's own text).
constexpr char kErrorCaption[] = "Erreur";

}  // namespace

std::string BackupErrorText(std::uint32_t code) {
  switch (code) {
    case kCannotReadFile:
      return "Cannot read file";
    case kOverwriteFailed:
      return "Overwriting file failed";
    case kCannotReadArchive:
      return "Cannot read archive";
    case kCannotWriteArchive:
      return "Cannot write to archive";
    case kInvalidArchiveType:
      return "Invalid archive type";
    case kCompressionError:
      return "Compression error";
    case kCannotCreateTempFile:
      return "Cannot create temporary file to save the file IDs";
    default:
      return "";
  }
}

void TBackupFile::SetBackupMode(TBackupMode mode) {
  if (mode == TBackupMode::bmIncremental) set_archive_flag_ = true;
}

void TBackupFile::BeginRun() {
  busy_ = true;
  continue_ = true;
  error_ = kNoError;
  error_file_.clear();
  system_error_ = 0;
  file_count_ = 0;
  files_done_ = 0;
  total_bytes_ = 0;
  bytes_processed_ = 0;
  volume_ = 0;
  current_file_.clear();
}

void TBackupFile::Progress(const std::string& filename) {
  os::Host().ProcessEvents();
  // 64-bit figures: the total of a large backup does not fit in 32 bits
  // times 100, and the bytes processed may pass a total read from an archive.
  std::uint64_t percent = 0;
  if (total_bytes_ != 0)
    percent = std::min<std::uint64_t>(bytes_processed_ * 100 / total_bytes_, 100);
  ProgressPercent(filename, static_cast<int>(percent));
}

void TBackupFile::ProgressPercent(const std::string& filename, int percent) {
  if (!OnProgress) return;
  bool cont = true;
  OnProgress(*this, filename, percent, cont);
  if (!cont) continue_ = false;
}

bool TBackupFile::AskForDisk(std::uint16_t disk) {
  if (OnNeedDisk) {
    bool cont = true;
    OnNeedDisk(*this, disk, cont);
    return cont;
  }
  std::string text = kDiskPrompt;
  text.replace(text.find("%s"), 2, std::to_string(disk));
  return os::Host().ShowMessage(text, "", os::MessageButtons::kOkCancel,
                                os::MessageIcon::kQuestion) == os::MessageAnswer::kOk;
}

void TBackupFile::Note(std::uint32_t code, std::string file, int system_code) {
  error_ = code;
  error_file_ = std::move(file);
  system_error_ = system_code;
}

void TBackupFile::Fail(std::uint32_t code, std::string file, int system_code) {
  Note(code, std::move(file), system_code);
  continue_ = false;
}

bool TBackupFile::EndRun() {
  // The result is settled before the last progress report, which can no
  // longer cancel anything.
  const bool result = continue_ && error_ == kNoError;
  ProgressPercent("", 100);
  busy_ = false;
  if (error_ != kNoError) {
    std::string text = BackupErrorText(error_);
    if (OnError) {
      OnError(*this, error_, text);
    } else {
      os::Host().ShowMessage(text, kErrorCaption, os::MessageButtons::kOk, os::MessageIcon::kStop);
    }
  }
  return result;
}

}  // namespace zl::backup
