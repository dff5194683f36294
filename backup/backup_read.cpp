// Restore: reads the archive and its volumes back into files.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "backup.h"
#include "backup_block.h"
#include "backup_format.h"
#include "backup_paths.h"
#include "backup_run.h"
#include "backup_target.h"
#include "platform/data/exceptions.h"
#include "platform/data/messages.h"
#include "platform/os/directory.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/path.h"

namespace zl::backup {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The digits of a volume change's name, or "" when the name is not one.
std::string VolumeDigits(std::string_view name) {
  if (name.size() != format::kVolumeChangeNameLength ||
      name.substr(0, format::kVolumeChangePrefix.size()) != format::kVolumeChangePrefix) {
    return "";
  }
  std::string_view digits = name.substr(format::kVolumeChangePrefix.size());
  for (char c : digits) {
    if (c < '0' || c > '9') return "";
  }
  return std::string(digits);
}

// True when an archived file with packed date `stored` is later than the
// target's. Packed dates order as unsigned numbers (the year is on top).
bool StoredIsNewer(std::int32_t stored, const RestoreTarget& target) {
  return static_cast<std::uint32_t>(stored) > static_cast<std::uint32_t>(target.age());
}

// Most names tried for moving an existing file aside.
constexpr int kMaxAsideNames = 1000;

}  // namespace

// One Restore call: the open volume, the file being restored and the coder.
class TBackupFile::RestoreRun {
 public:
  RestoreRun(TBackupFile& owner, const std::string& archive_name, std::string target_dir,
             std::unique_ptr<data::TStream> volume)
      : owner_(owner),
        archive_name_(archive_name),
        target_dir_(std::move(target_dir)),
        volume_(std::move(volume)),
        volume_name_(archive_name) {}

  // A replaced file whose new contents arrived in full keeps them.
  ~RestoreRun() { DropSavedOriginal(); }
  RestoreRun(const RestoreRun&) = delete;
  RestoreRun& operator=(const RestoreRun&) = delete;

  void Run();

 private:
  // An existing target is moved aside before it is replaced, so that a body
  // that does not arrive in full leaves the old file in place. 0 or the
  // file layer's code of the failure.
  int SaveOriginal();
  // Deletes the moved-aside original once its replacement is complete.
  void DropSavedOriginal();
  // Removes an incomplete file and puts the moved-aside original back.
  void UndoFile();

  void RestoreEntry(const std::string& name, std::int32_t date);
  // Where a name goes beneath the target directory; null (the archive's
  // path error recorded) when it would meet a symbolic link.
  std::unique_ptr<RestoreTarget> Locate(const std::string& name);
  bool Decide(const RestoreTarget& target, std::int32_t date) const;
  void ContinueInNextVolume(const std::string& digits);
  bool ReadBody(data::TStream* out);
  // Writes a body into the entry's file: created, or for a continuation
  // opened at its end.
  bool ReadBodyInto(std::int32_t date, bool continuation);

  // Read exactly `size` bytes; a short read is a truncated archive (error 3).
  bool ReadExact(void* buffer, std::size_t size);
  // Moves the archive's position forward by `size` bytes.
  void Skip(std::int64_t size);
  // Records an error of the archive itself (3, 5 or 6) on the volume being
  // read and ends the run.
  void FailOnArchive(std::uint32_t code) { owner_.Fail(code, volume_name_); }
  bool ReadI32(std::int32_t* value);

  data::TStream& in() { return volume_ ? *volume_ : *owner_.restore_stream_; }

  TBackupFile& owner_;
  const std::string archive_name_;
  const std::string target_dir_;
  std::unique_ptr<data::TStream> volume_;  // null while reading the caller's stream
  // The file being read: the archive, then each volume in turn.
  std::string volume_name_;
  BlockInflater inflater_;
  // The file of the entry being restored, found once for all its file
  // operations; null when the entry is skipped.
  std::unique_ptr<RestoreTarget> target_;
  // Whether this run created the target's file (so that an incomplete one
  // can go).
  bool created_ = false;
  // The last entry's restored file and its date, which a volume change may
  // continue; empty when that entry was skipped.
  std::string current_;
  std::int32_t current_date_ = 0;
  // The name in the target's folder where the original of the file being
  // restored was moved; empty when the file is new.
  std::string saved_original_;
  std::vector<unsigned char> block_ = std::vector<unsigned char>(format::kChunkSize);
  std::vector<unsigned char> chunk_ = std::vector<unsigned char>(format::kChunkSize);
};

bool TBackupFile::Restore(const std::string& archive_name, const std::string& target_dir) {
  if (busy_) return false;  // a handler may not start another run
  error_ = kNoError;
  error_file_.clear();
  system_error_ = 0;
  std::string dir = target_dir;
  if (!dir.empty() && !IsSeparator(dir.back())) dir += '/';
  const bool from_stream = IsStreamArchive(archive_name);
  if (from_stream ? restore_stream_ == nullptr : !os::FileExists(archive_name)) return false;
  BusyGuard busy(busy_);
  BeginRun();
  std::unique_ptr<data::TStream> volume;
  if (!from_stream) {
    volume = FailOnStreamError(kCannotReadArchive, archive_name, [&archive_name] {
      return OpenFile(archive_name, data::TFileMode::fmOpenRead);
    });
  }
  RestoreRun run(*this, archive_name, std::move(dir), std::move(volume));
  run.Run();
  return EndRun();
}

void TBackupFile::RestoreRun::Run() {
  if (!inflater_.ok()) {
    FailOnArchive(kCompressionError);
    return;
  }
  std::int32_t title_length = 0;
  if (!ReadI32(&title_length)) return;
  if (title_length < 0) {
    FailOnArchive(kCannotReadArchive);
    return;
  }
  Skip(title_length);
  std::int32_t total = 0, count = 0;
  if (!ReadI32(&total) || !ReadI32(&count)) return;
  owner_.total_bytes_ = static_cast<std::uint32_t>(total);
  owner_.file_count_ = count;

  std::string name;
  while (owner_.continue_) {
    std::int32_t length = 0;
    if (!ReadI32(&length)) return;
    if (length == 0) return;  // end of the archive
    if (length < 0) continue;
    if (length > format::kMaxNameLength) {
      FailOnArchive(kCannotReadArchive);
      return;
    }
    name.resize(static_cast<std::size_t>(length));
    if (!ReadExact(name.data(), name.size())) return;
    const std::string digits = VolumeDigits(name);
    if (!digits.empty()) {
      ContinueInNextVolume(digits);
      continue;
    }
    std::int32_t date = 0;
    if (!ReadI32(&date)) return;
    RestoreEntry(name, date);
  }
}

// Restores or skips the body of one file entry.
void TBackupFile::RestoreRun::RestoreEntry(const std::string& name, std::int32_t date) {
  // A new entry: the previous file's body has ended, complete.
  DropSavedOriginal();
  current_.clear();
  target_.reset();
  created_ = false;
  bool restore = false;
  if (name != format::kFileListName) {
    const std::optional<std::string> stored =
        RestoreTargetName(name, target_dir_, owner_.restore_full_path_);
    if (stored) target_ = Locate(*stored);
    if (!stored) {
      // A name that would leave the target directory, names nothing or
      // holds a control byte: the entry is skipped and the run reports the
      // archive as unreadable.
      owner_.Note(kCannotReadArchive, volume_name_);
    } else if (target_) {
      restore = Decide(*target_, date);
      if (owner_.OnRestoreFile) {
        std::string chosen = target_->name();
        owner_.OnRestoreFile(owner_, chosen, date, restore);
        if (restore && chosen != target_->name()) target_ = Locate(chosen);
        restore = restore && target_;
      }
    }
  }
  if (restore) {
    const int code = target_->MakeFolders();
    if (code == os::kStoppedOnLink) {
      // A folder that turned out to be a link is the archive's path error.
      owner_.Note(kCannotReadArchive, volume_name_);
      restore = false;
    } else if (code != os::kOk) {
      // Reported; the other files go on.
      owner_.Note(kOverwriteFailed, target_->name(), code);
      restore = false;
    }
  }
  if (restore) {
    if (const int code = SaveOriginal(); code != os::kOk) {
      owner_.Note(kOverwriteFailed, target_->name(), code);  // reported; the other files go on
      restore = false;
    }
  }
  if (!restore) {
    target_.reset();
    ReadBody(nullptr);
    return;
  }
  owner_.current_file_ = target_->name();
  if (!ReadBodyInto(date, false)) return;
  ++owner_.files_done_;
  current_ = target_->name();
  current_date_ = date;
}

std::unique_ptr<RestoreTarget> TBackupFile::RestoreRun::Locate(const std::string& name) {
  std::unique_ptr<RestoreTarget> target = RestoreTarget::Locate(target_dir_, name);
  if (!target) owner_.Note(kCannotReadArchive, volume_name_);
  return target;
}

int TBackupFile::RestoreRun::SaveOriginal() {
  if (!target_->exists()) return os::kOk;
  const os::Directory& folder = target_->folder();
  const std::string base = target_->file() + ".~zbq";
  std::string aside = base;
  for (int n = 1; folder.Kind(aside) != os::EntryKind::kMissing; ++n) {
    if (n == kMaxAsideNames) return os::kAlreadyExists;
    aside = base + std::to_string(n);
  }
  if (const int code = folder.Rename(target_->file(), aside); code != os::kOk) return code;
  saved_original_ = aside;
  return os::kOk;
}

void TBackupFile::RestoreRun::DropSavedOriginal() {
  if (saved_original_.empty()) return;
  if (target_) target_->folder().Delete(saved_original_);
  saved_original_.clear();
}

void TBackupFile::RestoreRun::UndoFile() {
  if (!target_) return;
  if (created_) target_->folder().Delete(target_->file());
  created_ = false;
  if (saved_original_.empty()) return;
  target_->folder().Rename(saved_original_, target_->file(), true);
  saved_original_.clear();
}

// The restore rule: whether a stored file replaces or creates the target.
bool TBackupFile::RestoreRun::Decide(const RestoreTarget& target, std::int32_t date) const {
  const bool exists = target.exists();
  switch (owner_.restore_mode_) {
    case TRestoreMode::rmAll:
      return true;
    case TRestoreMode::rmNoOverwrite:
      return !exists;
    case TRestoreMode::rmNewer:
      return !exists || StoredIsNewer(date, target);
    case TRestoreMode::rmExisting:
      return exists;
    case TRestoreMode::rmExistingNewer:
      return exists && StoredIsNewer(date, target);
  }
  return false;
}

// Writes a body into the target (created, or opened at its end for a
// continuation), then calls OnFileRestored for a new file and sets the date.
// A body that does not end (cancel, error, exception) leaves no partial file.
bool TBackupFile::RestoreRun::ReadBodyInto(std::int32_t date, bool continuation) {
  const os::Directory& folder = target_->folder();
  const std::string& name = target_->name();
  bool complete = false;
  try {
    int fd = -1;
    if (continuation) {
      if (const int code = folder.OpenFile(target_->file(), &fd); code != os::kOk) {
        owner_.Fail(kOverwriteFailed, name, code);
        throw data::EFOpenError(data::msg::Fill(data::msg::kFOpenError, {name}), code);
      }
    } else {
      if (const int code = folder.CreateFile(target_->file(), &fd); code != os::kOk) {
        owner_.Fail(kOverwriteFailed, name, code);
        throw data::EFCreateError(data::msg::Fill(data::msg::kFCreateError, {name}), code);
      }
      created_ = true;
    }
    data::TFileStream out(fd, name);
    if (continuation) {
      owner_.FailOnStreamError(kOverwriteFailed, name,
                               [&out] { return out.Seek(0, data::TSeekOrigin::soEnd); });
    }
    complete = ReadBody(&out);
    if (complete && !continuation && owner_.OnFileRestored) {
      std::string reported = name;
      owner_.OnFileRestored(owner_, reported, out);
    }
  } catch (...) {
    UndoFile();
    throw;
  }
  if (!complete) {
    UndoFile();
    return false;
  }
  folder.SetAge(target_->file(), date);
  return true;
}

// Opens the next volume, once the user has provided it, and reads the
// continuation of the interrupted body.
void TBackupFile::RestoreRun::ContinueInNextVolume(const std::string& digits) {
  if (!volume_) {  // the caller's stream has no volumes
    FailOnArchive(kCannotReadArchive);
    return;
  }
  volume_.reset();
  const auto number = static_cast<std::uint16_t>(std::atoi(digits.c_str()));
  owner_.volume_ = number;
  const std::string next = ChangeFileExt(archive_name_, "." + digits);
  do {
    if (!owner_.AskForDisk(number)) {
      owner_.continue_ = false;
      break;
    }
  } while (!os::FileExists(next));
  if (!owner_.continue_) {
    // The file whose body this volume would have ended stays incomplete.
    if (!current_.empty()) {
      UndoFile();
      --owner_.files_done_;
      current_.clear();
    }
    return;
  }
  volume_name_ = next;
  volume_ = owner_.FailOnStreamError(kCannotReadArchive, volume_name_, [this] {
    return OpenFile(volume_name_, data::TFileMode::fmOpenRead);
  });
  if (current_.empty()) {
    ReadBody(nullptr);
  } else if (!ReadBodyInto(current_date_, true)) {
    --owner_.files_done_;
    current_.clear();
  }
}

// Reads one body (or its continuation), writing the file bytes to `out`, or
// moving past them when `out` is null. True when the body ended; false after
// an error or a cancel.
bool TBackupFile::RestoreRun::ReadBody(data::TStream* out) {
  char magic[format::kBodyMagicSize];
  if (!ReadExact(magic, sizeof magic)) return false;
  if (std::memcmp(magic, format::kBodyMagic, 3) != 0) {
    FailOnArchive(kInvalidArchiveType);
    throw data::Exception(BackupErrorText(kInvalidArchiveType));
  }
  for (;;) {
    std::int32_t n = 0;
    if (!ReadI32(&n)) return false;
    if (n == format::kEndOfBody) {
      if (out) owner_.Progress(owner_.current_file_);
      return true;
    }
    const std::int64_t size = std::llabs(static_cast<std::int64_t>(n));
    if (size > static_cast<std::int64_t>(format::kChunkSize)) {
      FailOnArchive(kCannotReadArchive);
      return false;
    }
    if (!out) {
      // Skipped blocks count as full chunks; they are not reported.
      Skip(size);
      owner_.bytes_processed_ += format::kChunkSize;
      continue;
    }
    if (!ReadExact(block_.data(), static_cast<std::size_t>(size))) return false;
    std::size_t produced = static_cast<std::size_t>(size);
    const unsigned char* bytes = block_.data();
    if (n > 0) {
      if (!inflater_.Expand(block_.data(), produced, chunk_.data(), &produced)) {
        FailOnArchive(kCompressionError);
        return false;
      }
      bytes = chunk_.data();
    }
    owner_.FailOnStreamError(kOverwriteFailed, owner_.current_file_,
                             [&] { out->WriteBuffer(bytes, static_cast<std::int64_t>(produced)); });
    owner_.bytes_processed_ += produced;
    owner_.Progress(owner_.current_file_);
    if (!owner_.continue_) return false;
  }
}

bool TBackupFile::RestoreRun::ReadExact(void* buffer, std::size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t got = owner_.FailOnStreamError(kCannotReadArchive, volume_name_, [&] {
      return in().Read(p + done, static_cast<std::int64_t>(size - done));
    });
    if (got <= 0) {
      FailOnArchive(kCannotReadArchive);
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void TBackupFile::RestoreRun::Skip(std::int64_t size) {
  owner_.FailOnStreamError(kCannotReadArchive, volume_name_,
                           [&] { return in().Seek(size, data::TSeekOrigin::soCurrent); });
}

bool TBackupFile::RestoreRun::ReadI32(std::int32_t* value) {
  unsigned char b[4];
  if (!ReadExact(b, sizeof b)) return false;
  *value = format::GetI32(b);
  return true;
}

}  // namespace zl::backup
