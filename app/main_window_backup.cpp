// The main window's backup, restore, reset and help commands, and the about
// box.
//
// A backup copies the table, its index and the other data files into a work
// folder while every copy of the program is kept from writing them, so that
// the archive holds one state of the data; it is packed from those copies
// while the others work on. Volumes go beside the archive; the user is asked
// for a disk only when the archive's folder is on removable media. A backup
// that does not finish removes what it wrote.
//
// A restore never works in the data directory itself: the archive is
// restored into a work folder inside it (the same file system, so that
// renames are atomic), the restored table must open and list whole as the
// program will open it, and only then is it swapped in, each replaced file
// renamed aside first, after the swap's plan was written into the work
// folder. A swap stopped half way (the process killed) is finished, or
// undone, when the data are next opened. Every delete and rename goes
// through the file layer, which refuses a file that another handle
// (another copy of the program) holds open, so the table is never replaced
// or deleted under it.
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "app_state.h"
#include "archive_runs.h"
#include "backup/backup_paths.h"
#include "failure_reasons.h"
#include "forms.h"
#include "handlers.h"
#include "main_window.h"
#include "platform/data/strings.h"
#include "platform/os/codepage.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/hooks.h"
#include "platform/os/media.h"
#include "platform/os/path.h"
#include "qtext.h"
#include "qthost.h"
#include "restore_swap.h"
#include "restored_table_check.h"
#include "storage/bytes.h"
#include "storage/dbf_format.h"
#include "table_write_hold.h"
#include "work_folder.h"

namespace zl::app {

namespace {

namespace fs = std::filesystem;

// The archives' suffix and the dialogs' filter.
constexpr char kArchiveSuffix[] = "zbq";
constexpr char kArchiveFilter[] = "Zebrolith (*.zbq)";
// Largest volume of an archive; a larger backup goes on in numbered volumes.
constexpr std::uint32_t kVolumeSize = 1300000;
// The files of the data directory that a backup takes.
constexpr std::array<std::string_view, 3> kBackupPatterns = {"*.dbf", "*.mdx", "*.dbt"};

// Work folders in the data directory: a restore's, with the archive's
// files in one folder and the replaced files in another, and a backup's
// copies of the data files.
constexpr std::string_view kRestorePrefix = ".zbq-restore-";
constexpr char kStagedFolder[] = "files";
constexpr char kAsideFolder[] = "aside";
constexpr std::string_view kBackupPrefix = ".zbq-backup-";
// Bytes copied at a time into a backup's work folder.
constexpr std::size_t kCopyChunk = 1 << 20;

// Runs an action when the scope ends, also by an exception.
class ScopeExit {
 public:
  explicit ScopeExit(std::function<void()> action) : action_(std::move(action)) {}
  ~ScopeExit() { action_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  std::function<void()> action_;
};

// A message of the commands, with the reason (when known) on a line below.
void ShowNotice(const std::string& text, const std::string& reason = {},
                zl::os::MessageIcon icon = zl::os::MessageIcon::kWarning) {
  zl::os::Host().ShowMessage(reason.empty() ? text : text + "\n" + reason,
                             std::string(kApplicationTitle), zl::os::MessageButtons::kOk, icon);
}

// A file name (UTF-8) as the texts carry it (Windows-1252).
std::string NameText(const std::string& name) { return zl::os::Utf8ToAnsi(name); }

// The message of a delete or rename refused with `code`: another program
// holds the file, or the code's reason after `failure`.
void ShowFileFailure(int code, TExtraText failure) {
  if (code == zl::os::kSharingViolation) {
    ShowNotice(GetExtraText(TExtraText::kTableInUse));
  } else {
    ShowNotice(GetExtraText(failure), SystemReason(code));
  }
}

// Shows one of the form's file dialogs for an archive (Qt's own dialog,
// title `title`, suffix and filter of the archives); the chosen file's name,
// empty after a cancel. The save dialog does not ask before replacing a
// file, the open dialog takes only an existing one.
std::string AskArchiveName(QFileDialog& dialog, int title, bool save) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowTitle(zl::dataset::AnsiToQString(GetText(title)));
  dialog.setDefaultSuffix(kArchiveSuffix);
  dialog.setNameFilter(kArchiveFilter);
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? std::string() : files.front().toStdString();
}

// The process's current directory := the data directory.
void EnterDataDirectory() { fs::current_path(AppState().DataDir); }

// Makes a subfolder of a work folder; 0 or the failure's code.
int MakeSubfolder(const TWorkFolder& folder, const char* name) {
  std::error_code ec;
  if (fs::create_directory(folder.root() + name, ec)) return zl::os::kOk;
  return ec ? zl::os::CodeFromErrno(ec.value(), true) : zl::os::kGeneralFailure;
}

// ---- Backup's copies --------------------------------------------------------------------------

// Copies one file's bytes; 0 or the failure's code.
int CopyFile(const std::string& from, const std::string& to) {
  zl::os::File source;
  zl::os::File copy;
  int code = source.Open(from, zl::os::kModeReadShared);
  if (code == zl::os::kOk) code = copy.Create(to);
  std::vector<char> buffer(kCopyChunk);
  for (uint64_t offset = 0; code == zl::os::kOk;) {
    std::size_t done = 0;
    code = source.ReadAt(offset, buffer.data(), buffer.size(), &done);
    if (code != zl::os::kOk || done == 0) break;
    code = copy.WriteAt(offset, buffer.data(), done);
    offset += done;
  }
  if (code == zl::os::kOk) code = copy.Close();
  return code;
}

// Makes the record count in the header of a table's copy the number of
// records the copy holds. A copy of the program sharing the table writes
// its count into the header only when it closes the table, while the
// others count records from the file's size; the archived table says how
// many records it holds to every program that reads it. The count is never
// lowered. 0 or the failure's code.
int CompleteRecordCount(const std::string& table) {
  namespace dbf = zl::storage::dbf;
  zl::os::File file;
  int code = file.Open(table, zl::os::kModeReadWriteExclusive);
  uint8_t prolog[dbf::kPrologSize];
  std::size_t done = 0;
  uint64_t size = 0;
  if (code == zl::os::kOk) code = file.ReadAt(0, prolog, sizeof prolog, &done);
  if (code == zl::os::kOk) code = file.GetSize(&size);
  // A dBASE II table, or what is no table, is archived as it is.
  if (code != zl::os::kOk || done != sizeof prolog || prolog[dbf::kVersion] == dbf::kVersionDb2) {
    return code;
  }
  const uint64_t header = zl::storage::GetLE16(&prolog[dbf::kHeaderLength]);
  const uint64_t record = zl::storage::GetLE16(&prolog[dbf::kRecordLength]);
  if (record == 0 || size <= header) return zl::os::kOk;
  const uint64_t held = std::min<uint64_t>((size - header) / record, INT32_MAX);
  if (held <= zl::storage::GetLE32(&prolog[dbf::kRecordCount])) return zl::os::kOk;
  uint8_t count[4];
  zl::storage::PutLE32(count, static_cast<uint32_t>(held));
  return file.WriteAt(dbf::kRecordCount, count, sizeof count);
}

// Copies the data directory's files that a backup takes into `folder`; 0
// or the code of the first failure, `failed` naming its file.
int CopyDataFiles(const std::string& data_dir, const std::string& folder, std::string* failed) {
  for (const std::string& name : RegularFilesIn(data_dir)) {
    const bool taken = std::any_of(
        kBackupPatterns.begin(), kBackupPatterns.end(),
        [&name](std::string_view pattern) { return zl::backup::MatchWildcard(pattern, name); });
    if (!taken) continue;
    int code = CopyFile(data_dir + name, folder + name);
    if (code == zl::os::kOk && SameNameIgnoringCase(name, kTableFile)) {
      code = CompleteRecordCount(folder + name);
    }
    // The archive stores the file's own date.
    if (code == zl::os::kOk) {
      code = zl::os::SetFileAge(folder + name, zl::os::FileAge(data_dir + name));
    }
    if (code != zl::os::kOk) {
      *failed = data_dir + name;
      return code;
    }
  }
  return zl::os::kOk;
}

// ---- Restore's swap ---------------------------------------------------------------------------

// The swap's items: every restored file against the data directory's file
// of that name (matched ignoring case), the table first, so that a table
// held by another program stops the swap before anything moved, then its
// index, then the others. A table restored without its index takes the old
// index away with it: the index is built again on open. Names relative to
// the data directory.
std::vector<TSwapItem> PlanSwap(const std::string& work_folder, const std::string& data_dir) {
  const std::string work = work_folder.substr(data_dir.size());
  const std::string staged = work + kStagedFolder + "/";
  const std::string aside = work + kAsideFolder + "/";
  std::vector<std::string> names = RegularFilesIn(data_dir + staged);
  auto rank = [](const std::string& name) {
    if (SameNameIgnoringCase(name, kTableFile)) return 0;
    if (SameNameIgnoringCase(name, kIndexFile)) return 1;
    return 2;
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return std::pair(rank(a), a) < std::pair(rank(b), b);
  });
  // The data directory's file of a name, as it is spelled there when it
  // exists.
  auto in_place = [&data_dir](std::string_view name) {
    const std::string file = DataFile(data_dir, name);
    return std::pair(fs::path(file).filename().string(), zl::os::FileExists(file));
  };
  std::vector<TSwapItem> plan;
  for (const std::string& name : names) {
    const auto [target, exists] = in_place(name);
    plan.push_back({exists ? aside + target : std::string(), staged + name, target});
  }
  const bool has_index = std::any_of(names.begin(), names.end(), [](const std::string& name) {
    return SameNameIgnoringCase(name, kIndexFile);
  });
  if (const auto [index, exists] = in_place(kIndexFile); !has_index && exists) {
    plan.insert(plan.begin() + (plan.empty() ? 0 : 1), TSwapItem{aside + index, {}, index});
  }
  return plan;
}

// Asks a Yes/No question with No as the default; true for Yes.
bool AskYesNo(QWidget* parent, int text, int caption) {
  std::unique_ptr<QMessageBox> box =
      zl::dataset::BuildMessageBox(GetText(text), GetText(caption), zl::os::MessageButtons::kYesNo,
                                   zl::os::MessageIcon::kQuestion, parent);
  box->setDefaultButton(QMessageBox::No);
  return box->exec() == QMessageBox::Yes;
}

// Removes a work folder with everything in it.
void RemoveFolder(const std::string& root) {
  std::error_code ec;
  fs::remove_all(root, ec);
}

// After a swap that could be neither finished nor undone, the table in place
// may not be the one the index in place was made for: unless the restored
// index is in place, the index goes, and opening builds one from the table.
void DropIndexOfStuckSwap(const std::string& data_dir, const TSwapResult& result) {
  const std::string index = DataFile(data_dir, kIndexFile);
  const std::string name = fs::path(index).filename().string();
  if (std::find(result.Replaced.begin(), result.Replaced.end(), name) == result.Replaced.end()) {
    zl::os::DeleteFile(index);
  }
}

}  // namespace

void TMainWindow::ConnectDataCommands() {
  ConnectHandler(backup_button_, this, &TMainWindow::BackupButtonClicked);
  ConnectHandler(restore_button_, this, &TMainWindow::RestoreButtonClicked);
  ConnectHandler(help_button_, this, &TMainWindow::HelpButtonClicked);
  ConnectHandler(about_button_, this, &TMainWindow::AboutButtonClicked);
  ConnectHandler(erase_all_button_, this, &TMainWindow::EraseAllButtonClicked);
}

void TMainWindow::CloseTable() {
  // The queries read the table: they close before it.
  list_query_.Close();
  command_query_.Close();
  try {
    article_table_.Close();
  } catch (...) {
    // The files are handled all the same.
  }
}

bool TMainWindow::DeleteTableFiles() {
  CloseTable();
  // The index goes first: a failure between the two leaves a table whose
  // index is rebuilt, never a new table beside an old index.
  for (std::string_view name : {kIndexFile, kTableFile}) {
    const std::string file = DataFile(name);
    if (!zl::os::FileExists(file)) continue;
    const int code = zl::os::DeleteFile(file);
    if (code == zl::os::kOk || code == zl::os::kFileNotFound) continue;
    ShowFileFailure(code, TExtraText::kEraseFailed);
    return false;
  }
  return true;
}

void TMainWindow::SettleAbandonedWork(const std::string& data_dir) {
  ForEachAbandonedFolder(
      data_dir, kRestorePrefix, [&data_dir](const std::string& root, bool has_owner) {
        if (!has_owner) {
          // Left by an earlier version: its staged files go, replaced files
          // that may be the only copy stay.
          std::error_code ec;
          const fs::path aside = fs::path(root) / kAsideFolder;
          if (fs::is_directory(fs::symlink_status(aside, ec)) && !fs::is_empty(aside, ec)) return;
          RemoveFolder(root);
          return;
        }
        const std::optional<TSwapResult> settled =
            SettleInterruptedSwap(data_dir, root, AppState().SwapRenameHook);
        if (!settled) {
          // Stopped before its swap began: the data were never touched.
          RemoveFolder(root);
          return;
        }
        switch (settled->Outcome) {
          case TSwapOutcome::kDone:
            RemoveFolder(root);
            ShowNotice(GetExtraText(TExtraText::kInterruptedRestoreFinished), {},
                       zl::os::MessageIcon::kInformation);
            break;
          case TSwapOutcome::kUndone:
            RemoveFolder(root);
            ShowNotice(GetExtraText(TExtraText::kInterruptedRestoreUndone));
            break;
          case TSwapOutcome::kStuck:
            DropIndexOfStuckSwap(data_dir, *settled);
            ShowNotice(FillExtraText(TExtraText::kInterruptedRestoreKept, NameText(root)),
                       SystemReason(settled->Code));
            break;
        }
      });
  // A backup's copies are only copies.
  ForEachAbandonedFolder(data_dir, kBackupPrefix,
                         [](const std::string& root, bool) { RemoveFolder(root); });
}

// ---- Backup ---------------------------------------------------------------------------------

void TMainWindow::BackupData() {
  const std::string archive = AskArchiveName(*save_dialog_, kTextBackupTitle, true);
  if (!archive.empty()) BackupArchive(archive);
  EnterDataDirectory();
}

bool TMainWindow::BackupArchive(const std::string& archive) {
  const std::string data_dir = AppState().DataDir;
  const std::string failed = GetExtraText(TExtraText::kBackupFailed);
  WaitCursor wait;
  // The table's header (record count, end of file) is complete only once
  // the table is closed; it is opened again afterwards, as on first show,
  // while the copies are still this process's.
  CloseTable();
  TWorkFolder copies(data_dir, kBackupPrefix);
  ScopeExit reopen([this] { OpenData(); });
  if (!copies.ok()) {
    ShowNotice(failed, SystemReason(copies.error()));
    return false;
  }
  {
    // One state of the table and its index: no copy writes while they are
    // copied.
    TTableWriteHold hold(DataFile(data_dir, kTableFile));
    std::string message;
    if (zl::os::FileExists(DataFile(data_dir, kTableFile)) && !hold.Acquire(&message)) {
      ShowNotice(failed, message);
      return false;
    }
    std::string file;
    if (const int code = CopyDataFiles(data_dir, copies.root(), &file); code != zl::os::kOk) {
      ShowNotice(failed, SystemReason(code) + "\n" + NameText(file));
      return false;
    }
  }

  zl::data::TStringList files;
  for (std::string_view pattern : kBackupPatterns) files.Add(copies.root() + std::string(pattern));
  // The archive names the data directory's files, not their copies.
  backup_file_.SetStoredNameRoot(copies.root(), data_dir);
  ScopeExit own_names([this] { backup_file_.SetStoredNameRoot({}, {}); });
  backup_file_.SetCompressionLevel(zl::backup::TCompressionLevel::clMax);
  backup_file_.SetMaxSize(kVolumeSize);
  TArchiveVolumes volumes(archive);
  TArchiveEvents events(backup_file_);
  backup_file_.OnNeedDisk = [&volumes](zl::backup::TBackupFile&, std::uint16_t disk, bool& cont) {
    cont = volumes.ForBackup(disk);
  };
  // A copy's name stands for the data directory's file.
  const std::string copies_root = copies.root();
  auto shown = [&copies_root, &data_dir](const std::string& name) {
    return NameBelow(name, copies_root, data_dir);
  };
  std::string reason;
  bool done = false;
  try {
    done = backup_file_.Backup(files, archive);
  } catch (...) {
    reason = ArchiveFailure(backup_file_, shown, std::current_exception());
  }
  if (!done) {
    // Nothing of an unfinished archive is left to be mistaken for a backup.
    for (const std::string& written : backup_file_.ArchiveFiles()) zl::os::DeleteFile(written);
    if (reason.empty()) reason = ArchiveFailure(backup_file_, shown);
    ShowNotice(failed, reason);
    return false;
  }
  std::string written;
  for (const std::string& name : backup_file_.ArchiveFiles()) {
    written += (written.empty() ? "" : "\n") + NameText(name);
  }
  ShowNotice(FillExtraText(TExtraText::kBackupDone, written, backup_file_.FilesDone()), {},
             zl::os::MessageIcon::kInformation);
  return true;
}

// ---- Restore --------------------------------------------------------------------------------

void TMainWindow::RestoreData() {
  const std::string archive = AskArchiveName(*open_dialog_, kTextRestoreTitle, false);
  if (archive.empty()) {
    // Nothing is restored; the window is opened afresh all the same.
    OpenData();
  } else {
    RestoreArchive(archive);
  }
  EnterDataDirectory();
}

bool TMainWindow::RestoreArchive(const std::string& archive) {
  const std::string data_dir = AppState().DataDir;
  WaitCursor wait;
  const std::string refused = GetExtraText(TExtraText::kRestoreRefused);

  TWorkFolder staging(data_dir, kRestorePrefix);
  // The data are opened again however the restore ends, while the work
  // folder is still this process's: settling leaves it alone.
  ScopeExit reopen([this] { OpenData(); });
  int made = staging.ok() ? MakeSubfolder(staging, kStagedFolder) : staging.error();
  if (made == zl::os::kOk) made = MakeSubfolder(staging, kAsideFolder);
  if (made != zl::os::kOk) {
    ShowNotice(refused, SystemReason(made));
    return false;
  }
  const std::string staged = staging.root() + kStagedFolder + "/";
  std::string reason;
  if (!RestoreIntoStaging(backup_file_, archive, staged, data_dir, reason)) {
    ShowNotice(refused, reason);
    return false;
  }

  CloseTable();
  TRestoreSwap swap(data_dir, staging.root(), PlanSwap(staging.root(), data_dir),
                    AppState().SwapRenameHook);
  if (const int code = swap.WritePlan(); code != zl::os::kOk) {
    ShowNotice(refused, SystemReason(code));
    return false;
  }
  const TSwapResult result = swap.Run();
  switch (result.Outcome) {
    case TSwapOutcome::kDone:
      return true;
    case TSwapOutcome::kUndone:
      ShowFileFailure(result.Code, TExtraText::kRestoreRefused);
      return false;
    case TSwapOutcome::kStuck:
      break;
  }
  // Some replaced files could not be put back: they stay in the work folder
  // with the plan, which the next start settles. Part of the backup is in
  // place, so the message cannot say that the data are unchanged.
  staging.Keep();
  DropIndexOfStuckSwap(data_dir, result);
  ShowNotice(FillExtraText(TExtraText::kRestoreStuck, NameText(staging.root())),
             SystemReason(result.Code));
  return false;
}

// ---- Reset, help, about box -----------------------------------------------------------------

void TMainWindow::EraseAllButtonClicked() {
  if (!AskYesNo(this, kTextEraseQuestion, kTextConfirmCaption)) return;
  if (!AskYesNo(this, kTextSureQuestion, kTextConfirmAgainCaption)) return;
  WaitCursor wait;
  DeleteTableFiles();
  // Opening creates an empty table and index in place of deleted ones.
  OpenData();
}

void TMainWindow::HelpButtonClicked() {
  const std::string file = DataFile(kHelpFile);
  const bool shown = zl::os::FileExists(file) &&
                     QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
  if (shown) return;
  std::string text = GetExtraText(TExtraText::kHelpFileMissing);
  if (const std::size_t at = text.find("%s"); at != std::string::npos) {
    text.replace(at, 2, zl::os::Utf8ToAnsi(file));
  }
  ShowNotice(text);
}

void TMainWindow::AboutButtonClicked() {
  if (forms_ != nullptr) {
    forms_->AboutBox->exec();
    return;
  }
  TAboutBox box(this);
  box.exec();
}

}  // namespace zl::app
