// Backup: writes the archive and its volumes.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "backup.h"
#include "backup_block.h"
#include "backup_format.h"
#include "backup_paths.h"
#include "backup_run.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/path.h"
#include "platform/os/temp.h"

namespace zl::backup {

namespace {

int ZlibLevel(TCompressionLevel level) {
  switch (level) {
    case TCompressionLevel::clFastest:
      return 1;
    case TCompressionLevel::clNone:
      return 0;
    case TCompressionLevel::clDefault:
      return -1;
    case TCompressionLevel::clMax:
      return 9;
  }
  return -1;
}

// A file to archive: where to read it and the name its entry carries.
struct Item {
  std::string path;
  std::string entry_name;
};

}  // namespace

// One Backup call: the list of files, the open volume and the coder.
class TBackupFile::BackupRun {
 public:
  BackupRun(TBackupFile& owner, const std::string& archive_name)
      : owner_(owner),
        archive_name_(archive_name),
        to_stream_(IsStreamArchive(archive_name)),
        deflater_(ZlibLevel(owner.level_)),
        volume_name_(archive_name) {}

  void Run(const data::TStringList& patterns);

 private:
  // False when a listed file is gone before it could be measured.
  bool ListFiles(const data::TStringList& patterns);
  // Ends the run with error 1 on a file that cannot be read.
  void FailOnFile(const std::string& path, int system_code = 0);
  bool SaveFileList();
  void WriteFile(const Item& item);
  // Writes the body of the file `path` read from `source`.
  void WriteBody(data::TStream& source, std::int64_t size, const std::string& path);
  bool VolumeFull() const;
  bool NextVolume();

  // Appends to the pending bytes, which Flush writes to the volume.
  void PutU32(std::uint32_t v);
  void PutBytes(const void* data, std::size_t size);
  void Flush();

  data::TStream& out() { return to_stream_ ? *owner_.backup_stream_ : *volume_; }

  TBackupFile& owner_;
  const std::string archive_name_;
  const bool to_stream_;
  BlockDeflater deflater_;
  std::vector<Item> items_;
  os::TempFile list_file_;  // the file list while the backup runs
  std::unique_ptr<data::TFileStream> volume_;
  // The file being written: the archive, then each volume in turn (the
  // archive's name for the caller's stream).
  std::string volume_name_;
  std::uint64_t volume_bytes_ = 0;  // bytes written to the current volume
  std::vector<unsigned char> pending_;
  std::vector<unsigned char> chunk_ = std::vector<unsigned char>(format::kChunkSize);
  std::vector<unsigned char> packed_ = std::vector<unsigned char>(format::kChunkSize);
};

bool TBackupFile::Backup(const data::TStringList& files, const std::string& archive_name) {
  if (busy_) return false;  // a handler may not start another run
  BusyGuard busy(busy_);
  BeginRun();
  archive_files_.clear();
  BackupRun run(*this, archive_name);
  run.Run(files);
  return EndRun();
}

void TBackupFile::BackupRun::Run(const data::TStringList& patterns) {
  if (to_stream_ ? owner_.backup_stream_ == nullptr
                 : owner_.max_size_ != 0 && owner_.max_size_ < format::kMinVolumeSize) {
    // Without a stream, or with volumes too small to hold a block, nothing
    // could be written.
    owner_.Fail(kCannotWriteArchive, archive_name_);
    return;
  }
  if (!deflater_.ok()) {
    owner_.Fail(kCompressionError, archive_name_);
    return;
  }
  if (!ListFiles(patterns)) return;
  owner_.continue_ = true;
  owner_.ProgressPercent("", 0);
  if (owner_.save_file_id_ && !SaveFileList()) return;

  if (!to_stream_) {
    volume_ = owner_.FailOnStreamError(kCannotWriteArchive, archive_name_, [this] {
      return OpenFile(archive_name_, data::TFileMode::fmCreate);
    });
    owner_.archive_files_.push_back(archive_name_);
  }
  const std::string& title = owner_.title_;
  PutU32(static_cast<std::uint32_t>(title.size()));
  PutBytes(title.data(), title.size());
  PutU32(static_cast<std::uint32_t>(std::min<std::uint64_t>(owner_.total_bytes_, 0xFFFFFFFFu)));
  PutU32(static_cast<std::uint32_t>(owner_.file_count_));
  for (const Item& item : items_) {
    if (!owner_.continue_) break;
    WriteFile(item);
  }
  if (owner_.continue_) PutU32(0);  // end of the archive
  Flush();
  volume_.reset();
}

// Expands the patterns and sums the sizes of the files.
bool TBackupFile::BackupRun::ListFiles(const data::TStringList& patterns) {
  FileListBuilder builder(to_stream_ ? std::string() : os::ExpandFileName(archive_name_));
  for (const std::string& entry : patterns.Items()) builder.Add(ParseListEntry(entry));
  // A name too long for the format cannot be archived: say so, but archive
  // the others.
  if (builder.too_long() != 0) owner_.Note(kCannotReadFile, {});
  for (ListedFile& f : builder.files()) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(f.path, ec);
    if (ec) {
      // Gone since it was listed: an archive without it would not hold
      // what was asked for.
      FailOnFile(f.path, os::CodeFromErrno(ec.value()));
      return false;
    }
    owner_.total_bytes_ += size;
    const std::string& from = owner_.stored_from_;
    if (!from.empty() && f.path.compare(0, from.size(), from) == 0)
      f.stored_name = os::LowerCase(owner_.stored_to_ + f.path.substr(from.size()));
    items_.push_back({std::move(f.path), std::move(f.stored_name)});
  }
  owner_.file_count_ = static_cast<int>(items_.size());
  return true;
}

void TBackupFile::BackupRun::FailOnFile(const std::string& path, int system_code) {
  owner_.current_file_ = path;
  owner_.Fail(kCannotReadFile, path, system_code);
}

// Writes the list of files into a temporary file and puts it first.
bool TBackupFile::BackupRun::SaveFileList() {
  data::TStringList lines;
  for (const Item& item : items_) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(item.path, ec);
    lines.Add(item.entry_name + "\t" + std::to_string(os::FileAge(item.path)) + "=" +
              std::to_string(ec ? 0 : size));
  }
  const std::string text = lines.Text();
  if (const int code = list_file_.Create(format::kFileListTempPrefix); code != 0) {
    owner_.Fail(kCannotCreateTempFile, {}, code);
    return false;
  }
  owner_.FailOnStreamError(kCannotCreateTempFile, list_file_.name(), [&] {
    data::TFileStream list(list_file_.name(), data::TFileMode::fmCreate);
    list.WriteString(text);
  });
  items_.insert(items_.begin(), Item{list_file_.name(), std::string(format::kFileListName)});
  owner_.total_bytes_ += text.size();
  return true;
}

void TBackupFile::BackupRun::WriteFile(const Item& item) {
  if (!os::FileExists(item.path)) {
    // Gone since it was measured: the archive would lack it.
    FailOnFile(item.path);
    return;
  }
  std::unique_ptr<data::TFileStream> source =
      owner_.FailOnStreamError(kCannotReadFile, item.path, [&item] {
        return std::make_unique<data::TFileStream>(item.path, data::TFileMode::fmOpenRead);
      });
  const std::int64_t size =
      owner_.FailOnStreamError(kCannotReadFile, item.path, [&source] { return source->Size(); });
  owner_.current_file_ = item.entry_name;
  PutU32(static_cast<std::uint32_t>(item.entry_name.size()));
  PutBytes(item.entry_name.data(), item.entry_name.size());
  PutU32(static_cast<std::uint32_t>(os::FileAge(item.path)));
  WriteBody(*source, size, item.path);
  // Linux files have no archive attribute for SetArchiveFlag to clear.
  if (owner_.continue_ && item.entry_name != format::kFileListName) ++owner_.files_done_;
}

// Writes the file's body; when the volume fills, ends the body there and
// continues it in the next volume.
void TBackupFile::BackupRun::WriteBody(data::TStream& source, std::int64_t size,
                                       const std::string& path) {
  std::int64_t remaining = size;
  for (;;) {
    PutBytes(format::kBodyMagic, format::kBodyMagicSize);
    while (remaining > 0 && owner_.continue_) {
      if (VolumeFull()) break;
      const std::int64_t want = std::min<std::int64_t>(remaining, format::kChunkSize);
      const std::int64_t got = owner_.FailOnStreamError(
          kCannotReadFile, path, [&] { return source.Read(chunk_.data(), want); });
      if (got <= 0) {  // the file shrank since it was measured
        remaining = 0;
        break;
      }
      remaining -= got;
      std::size_t packed_size = 0;
      switch (deflater_.Compress(chunk_.data(), static_cast<std::size_t>(got), packed_.data(),
                                 &packed_size)) {
        case BlockKind::kCompressed:
          PutU32(static_cast<std::uint32_t>(packed_size));
          PutBytes(packed_.data(), packed_size);
          break;
        case BlockKind::kStored:
          PutU32(static_cast<std::uint32_t>(-static_cast<std::int32_t>(got)));
          PutBytes(chunk_.data(), static_cast<std::size_t>(got));
          break;
        case BlockKind::kError:
          owner_.Fail(kCompressionError, path);
          break;
      }
      if (!owner_.continue_) break;
      Flush();
      owner_.bytes_processed_ += static_cast<std::uint64_t>(got);
      owner_.Progress(owner_.current_file_);
    }
    PutU32(static_cast<std::uint32_t>(format::kEndOfBody));
    if (remaining <= 0 || !owner_.continue_ || !NextVolume()) return;
  }
}

bool TBackupFile::BackupRun::VolumeFull() const {
  return !to_stream_ && owner_.max_size_ != 0 &&
         volume_bytes_ + pending_.size() >= owner_.max_size_ - format::kVolumeReserve;
}

// Ends the current volume with a volume change and opens the next one, after
// the user has provided it. False after a cancel or past the last volume.
bool TBackupFile::BackupRun::NextVolume() {
  if (owner_.volume_ >= format::kMaxVolume) {
    owner_.Fail(kCannotWriteArchive, archive_name_);
    return false;
  }
  ++owner_.volume_;
  const int v = owner_.volume_;  // 1..999: three digits
  const std::string digits = {static_cast<char>('0' + v / 100),
                              static_cast<char>('0' + v / 10 % 10),
                              static_cast<char>('0' + v % 10)};
  const std::string name = std::string(format::kVolumeChangePrefix) + digits;
  PutU32(static_cast<std::uint32_t>(name.size()));
  PutBytes(name.data(), name.size());
  Flush();
  volume_.reset();
  if (!owner_.AskForDisk(owner_.volume_)) {
    owner_.continue_ = false;
    return false;
  }
  volume_name_ = ChangeFileExt(archive_name_, "." + digits);
  volume_ = owner_.FailOnStreamError(kCannotWriteArchive, volume_name_, [this] {
    return OpenFile(volume_name_, data::TFileMode::fmCreate);
  });
  owner_.archive_files_.push_back(volume_name_);
  volume_bytes_ = 0;
  return true;
}

void TBackupFile::BackupRun::PutU32(std::uint32_t v) {
  unsigned char b[4];
  format::PutU32(b, v);
  pending_.insert(pending_.end(), b, b + 4);
}

void TBackupFile::BackupRun::PutBytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  pending_.insert(pending_.end(), p, p + size);
}

void TBackupFile::BackupRun::Flush() {
  if (pending_.empty()) return;
  owner_.FailOnStreamError(kCannotWriteArchive, volume_name_, [this] {
    out().WriteBuffer(pending_.data(), static_cast<std::int64_t>(pending_.size()));
  });
  volume_bytes_ += pending_.size();
  pending_.clear();
}

}  // namespace zl::backup
