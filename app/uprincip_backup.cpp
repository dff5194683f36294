// The main window's backup, restore, reset and help commands, and the about
// box.
//
// A restore never works in the data directory itself: the archive is
// restored into a staging directory inside it (the same file system, so
// that renames are atomic) and only an archive restored in full, holding
// the table, is swapped in, each replaced file renamed aside first and put
// back when a later rename fails. Every delete and rename goes through the
// file layer, which refuses a file that another handle (another copy of the
// program) holds open, so the table is never replaced or deleted under it.
#include <stdlib.h>

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

#include "forms.h"
#include "handlers.h"
#include "platform/data/strings.h"
#include "platform/os/codepage.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/hooks.h"
#include "platform/os/path.h"
#include "qtext.h"
#include "qthost.h"
#include "storage/tzcommon.h"
#include "uprincip.h"
#include "uprincip_state.h"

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
// Interface texts: the dialogs' titles and the reset's two questions.
constexpr int kRestoreTitle = 42;
constexpr int kBackupTitle = 43;
constexpr int kEraseQuestion = 37;
constexpr int kConfirmCaption = 38;
constexpr int kSureQuestion = 39;
constexpr int kConfirmAgainCaption = 40;

// Staging directories: a name with this prefix in the data directory, the
// archive's files in one folder and the replaced files in another.
constexpr std::string_view kStagingPrefix = ".zbq-restore-";
constexpr char kStagedFolder[] = "files";
constexpr char kAsideFolder[] = "aside";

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
void ShowNotice(const std::string& text, const std::string& reason = {}) {
  zl::os::Host().ShowMessage(reason.empty() ? text : text + "\n" + reason,
                             std::string(kApplicationTitle), zl::os::MessageButtons::kOk,
                             zl::os::MessageIcon::kWarning);
}

// The engine's text of a file-layer code, as "Error # 5 (File access denied)".
std::string OsErrorReason(int code) { return zl::storage::ErrorText(static_cast<uint16_t>(code)); }

// The message of a delete or rename refused with `code`: another program
// holds the file, or the code's own text after `failure`.
void ShowFileFailure(int code, TExtraText failure) {
  if (code == zl::os::kSharingViolation) {
    ShowNotice(GetExtraText(TExtraText::kTableInUse));
  } else {
    ShowNotice(GetExtraText(failure), OsErrorReason(code));
  }
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return zl::os::UpperCase(a) == zl::os::UpperCase(b);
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
void EnterDataDirectory() { fs::current_path(PrincipUnit().DataDir); }

// The regular files directly in a directory (links and folders left out).
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.symlink_status().type() == fs::file_type::regular) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

// A staging directory of one restore, removed with everything in it when
// this goes, unless it keeps files that are nowhere else.
class StagingDirectory {
 public:
  // Makes a new directory in `data_dir`; ok() tells whether it exists.
  explicit StagingDirectory(const std::string& data_dir) {
    std::string pattern = data_dir + std::string(kStagingPrefix) + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      error_ = zl::os::CodeFromErrno(errno, true);
      return;
    }
    root_ = pattern + "/";
    std::error_code ec;
    if (!fs::create_directory(files(), ec) || !fs::create_directory(aside(), ec)) {
      error_ = ec ? zl::os::CodeFromErrno(ec.value(), true) : zl::os::kGeneralFailure;
    }
  }
  ~StagingDirectory() {
    std::error_code ec;
    if (!root_.empty() && !keep_) fs::remove_all(root_, ec);
  }
  StagingDirectory(const StagingDirectory&) = delete;
  StagingDirectory& operator=(const StagingDirectory&) = delete;

  bool ok() const { return error_ == zl::os::kOk; }
  // Why it could not be made.
  int error() const { return error_; }
  // Where the archive is restored, and where replaced files wait.
  std::string files() const { return root_ + kStagedFolder + "/"; }
  std::string aside() const { return root_ + kAsideFolder + "/"; }
  const std::string& root() const { return root_; }
  // Leaves the directory in place (it holds the only copy of some files).
  void Keep() { keep_ = true; }

 private:
  std::string root_;
  int error_ = zl::os::kOk;
  bool keep_ = false;
};

// Removes the staging directories that an interrupted restore left in
// `data_dir`, except one whose aside folder still holds files: those may be
// the only copy of the data.
void RemoveStaleStaging(const std::string& data_dir) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(data_dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kStagingPrefix) ||
        entry.symlink_status().type() != fs::file_type::directory) {
      continue;
    }
    std::error_code aside_ec;
    const fs::path aside = entry.path() / kAsideFolder;
    if (fs::is_directory(fs::symlink_status(aside, aside_ec)) && !fs::is_empty(aside, aside_ec)) {
      continue;
    }
    fs::remove_all(entry.path(), aside_ec);
  }
}

// One file of a swap: the restored file (empty for an old file that only
// goes) and the file of the data directory that it replaces or becomes.
struct SwapItem {
  std::string Staged;
  std::string Target;
};

// The swap plan: every restored file against the data directory's file of
// that name (matched ignoring case), the table first, so that a table held
// by another program stops the swap before anything moved, then its index,
// then the others. A table restored without its index takes the old index
// away with it: the index is rebuilt on open.
std::vector<SwapItem> PlanSwap(const StagingDirectory& staging, const std::string& data_dir) {
  std::vector<std::string> names = FilesIn(staging.files());
  auto rank = [](const std::string& name) {
    if (SameNameIgnoringCase(name, kTableFile)) return 0;
    if (SameNameIgnoringCase(name, kIndexFile)) return 1;
    return 2;
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return std::pair(rank(a), a) < std::pair(rank(b), b);
  });
  std::vector<SwapItem> plan;
  for (const std::string& name : names) {
    plan.push_back({staging.files() + name, DataFile(data_dir, name)});
  }
  const bool has_index = std::any_of(names.begin(), names.end(), [](const std::string& name) {
    return SameNameIgnoringCase(name, kIndexFile);
  });
  const std::string old_index = DataFile(data_dir, kIndexFile);
  if (!has_index && zl::os::FileExists(old_index)) {
    plan.insert(plan.begin() + 1, SwapItem{std::string(), old_index});
  }
  return plan;
}

// Moves restored files into the data directory, each replaced file renamed
// aside first; Undo puts everything back as it was.
class FileSwap {
 public:
  explicit FileSwap(std::string aside_dir) : aside_dir_(std::move(aside_dir)) {}

  // Swaps one file in; 0 or the code of the rename that failed.
  int Put(const SwapItem& item) {
    if (zl::os::FileExists(item.Target)) {
      const std::string aside = aside_dir_ + fs::path(item.Target).filename().string();
      if (const int code = Rename(item.Target, aside); code != zl::os::kOk) return code;
    }
    if (item.Staged.empty()) return zl::os::kOk;
    return Rename(item.Staged, item.Target);
  }

  // Reverses every rename done, the last first; false when one of them
  // failed (the aside copies are then the only copy of some files).
  bool Undo() {
    bool undone = true;
    for (auto move = done_.rbegin(); move != done_.rend(); ++move) {
      if (Move(move->second, move->first) != zl::os::kOk) undone = false;
    }
    done_.clear();
    return undone;
  }

 private:
  // A rename of the swap, which the file layer refuses while another handle
  // holds either file.
  int Move(const std::string& from, const std::string& to) {
    const std::function<int(int)>& hook = PrincipUnit().SwapRenameHook;
    const int code = hook ? hook(renames_++) : zl::os::kOk;
    return code != zl::os::kOk ? code : zl::os::RenameFile(from, to);
  }
  // A rename that Undo reverses.
  int Rename(const std::string& from, const std::string& to) {
    const int code = Move(from, to);
    if (code == zl::os::kOk) done_.emplace_back(from, to);
    return code;
  }

  std::string aside_dir_;
  std::vector<std::pair<std::string, std::string>> done_;
  int renames_ = 0;
};

// Asks a Yes/No question with No as the default; true for Yes.
bool AskYesNo(QWidget* parent, int text, int caption) {
  std::unique_ptr<QMessageBox> box =
      zl::dataset::BuildMessageBox(GetText(text), GetText(caption), zl::os::MessageButtons::kYesNo,
                                   zl::os::MessageIcon::kQuestion, parent);
  box->setDefaultButton(QMessageBox::No);
  return box->exec() == QMessageBox::Yes;
}

}  // namespace

void TFprincip::ConnectDataCommands() {
  ConnectHandler(spSauve, this, &TFprincip::spSauveClick);
  ConnectHandler(spCharge, this, &TFprincip::spChargeClick);
  ConnectHandler(spAide, this, &TFprincip::spAideClick);
  ConnectHandler(sbinfos, this, &TFprincip::sbinfosClick);
  ConnectHandler(sdetruiretoutedonnee, this, &TFprincip::sdetruiretoutedonneeClick);
}

void TFprincip::CloseTable() {
  // The queries read the table: they close before it.
  xQuery1.Close();
  xqueryfonction.Close();
  try {
    tarticle.Close();
  } catch (...) {
    // The files are handled all the same.
  }
}

bool TFprincip::DeleteTableFiles() {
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

// ---- Backup ---------------------------------------------------------------------------------

void TFprincip::BackupData() {
  const std::string archive = AskArchiveName(*SaveDialog1, kBackupTitle, true);
  if (!archive.empty()) BackupArchive(archive);
  EnterDataDirectory();
}

bool TFprincip::BackupArchive(const std::string& archive) {
  zl::data::TStringList files;
  for (std::string_view pattern : kBackupPatterns) {
    files.Add(PrincipUnit().DataDir + std::string(pattern));
  }
  WaitCursor wait;
  // The table's header (record count, end of file) is complete only once
  // the table is closed; it is opened again afterwards, as on first show.
  CloseTable();
  ScopeExit reopen([this] { OpenData(); });
  BackupFile1.SetCompressionLevel(zl::backup::TCompressionLevel::clMax);
  BackupFile1.SetMaxSize(kVolumeSize);
  return BackupFile1.Backup(files, archive);
}

// ---- Restore --------------------------------------------------------------------------------

void TFprincip::RestoreData() {
  const std::string archive = AskArchiveName(*OpenDialog1, kRestoreTitle, false);
  if (archive.empty()) {
    // Nothing is restored; the window is opened afresh all the same.
    OpenData();
  } else {
    RestoreArchive(archive);
  }
  EnterDataDirectory();
}

bool TFprincip::RestoreArchive(const std::string& archive) {
  const std::string data_dir = PrincipUnit().DataDir;
  WaitCursor wait;
  ScopeExit reopen([this] { OpenData(); });
  const std::string refused = GetExtraText(TExtraText::kRestoreRefused);

  RemoveStaleStaging(data_dir);
  StagingDirectory staging(data_dir);
  if (!staging.ok()) {
    ShowNotice(refused, OsErrorReason(staging.error()));
    return false;
  }

  // The archive is taken only when it was restored in full, without an
  // error, and holds the table.
  std::string reason;
  bool complete = false;
  try {
    const bool restored = BackupFile1.Restore(archive, staging.files());
    complete = restored && BackupFile1.ErrorCode() == zl::backup::kNoError &&
               BackupFile1.FilesDone() == BackupFile1.FileCount();
  } catch (...) {
    reason = ExceptionText(std::current_exception());
  }
  if (complete) {
    const std::vector<std::string> names = FilesIn(staging.files());
    complete = std::any_of(names.begin(), names.end(), [](const std::string& name) {
      return SameNameIgnoringCase(name, kTableFile);
    });
    if (!complete) reason = GetExtraText(TExtraText::kArchiveWithoutTable);
  }
  if (!complete) {
    ShowNotice(refused, reason);
    return false;
  }

  CloseTable();
  FileSwap swap(staging.aside());
  for (const SwapItem& item : PlanSwap(staging, data_dir)) {
    const int code = swap.Put(item);
    if (code == zl::os::kOk) continue;
    if (!swap.Undo()) {
      // Some replaced files could not be put back: their copies stay. The
      // table in place may be the new one, so its index goes; opening
      // builds it again.
      staging.Keep();
      zl::os::DeleteFile(DataFile(data_dir, kIndexFile));
      ShowNotice(refused, OsErrorReason(code) + "\n" + staging.root());
      return false;
    }
    ShowFileFailure(code, TExtraText::kRestoreRefused);
    return false;
  }
  return true;
}

// ---- Reset, help, about box -----------------------------------------------------------------

void TFprincip::sdetruiretoutedonneeClick() {
  if (!AskYesNo(this, kEraseQuestion, kConfirmCaption)) return;
  if (!AskYesNo(this, kSureQuestion, kConfirmAgainCaption)) return;
  WaitCursor wait;
  DeleteTableFiles();
  // Opening creates an empty table and index in place of deleted ones.
  OpenData();
}

void TFprincip::spAideClick() {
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

void TFprincip::sbinfosClick() {
  if (forms_ != nullptr) {
    forms_->Fapropos->exec();
    return;
  }
  Tfapropos box(this);
  box.exec();
}

}  // namespace zl::app
