#include "app_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <memory>

#include "platform/os/clock.h"
#include "platform/os/hooks.h"
#include "platform/os/path.h"
#include "qt_language.h"

namespace zl::app {

namespace {

std::string WithSeparator(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// True when the directory holds the table file (its name matched ignoring
// case).
bool HoldsTable(const std::string& dir) {
  return zl::os::DirectoryExists(dir) && zl::os::FileExists(dir + std::string(kTableFile));
}

// The number of the language the loaded language file names; 0 without a
// file or when it names none of the four.
int FileLanguage() {
  const TAppState& state = AppState();
  return state.Language && state.Language->Loaded() ? state.Language->LanguageNumber() : 0;
}

}  // namespace

TAppState& AppState() {
  static TAppState state;
  return state;
}

void ResetAppState() { AppState() = TAppState{}; }

std::string DataDirectory() {
  const TAppState& state = AppState();
  const std::string program_dir = WithSeparator(
      state.ProgramDirectory.empty() ? QCoreApplication::applicationDirPath().toStdString()
                                     : state.ProgramDirectory);
  if (HoldsTable(program_dir)) return program_dir;
  const QString user_dir = state.UserDataDirectory.empty()
                               ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                               : QString::fromStdString(state.UserDataDirectory);
  // Without a home directory there is nowhere else: the program's
  // directory stays, and opening the table will say why it cannot.
  if (user_dir.isEmpty()) return program_dir;
  QDir().mkpath(user_dir);
  return WithSeparator(user_dir.toStdString());
}

std::string DataFile(const std::string& dir, std::string_view name) {
  return zl::os::ResolveFileName(dir + std::string(name));
}

std::string DataFile(std::string_view name) {
  const std::string& dir = AppState().DataDir;
  return DataFile(dir.empty() ? DataDirectory() : dir, name);
}

namespace {

// How long a write waits for a record or the append lock that another copy
// holds, and the pause between its tries.
constexpr uint64_t kLockWaitMs = 10000;
constexpr uint32_t kLockRetryPauseMs = 20;

}  // namespace

void SetUpArticleTable(zl::dataset::TDbfTable& table) {
  for (const char* line : {"num, N, 5, 0", "cb, C, 20, 0", "lib1, C, 100, 0", "lib2, C, 100, 0",
                           "quantite, N, 3, 0", "topp, C, 2, 0"}) {
    table.DbfFields().Add(line);
  }
  table.IndexList().Add("CB,F,F,cb");
  table.IndexList().Add("");
  table.SetHideDeletedRecs(true);
  table.SetTableLanguage(zl::dataset::TTableLanguage::tlAnsi);
  table.SetReadOnly(false);
  table.SetCreateIndex(zl::dataset::TCreateIndexType::ciNotFound);
  table.SetExclusive(false);
  // Another copy holds a record or the append lock only while it writes:
  // a refused lock is tried again for a while before the write is dropped
  // with the engine's warning.
  struct LockWait {
    uint64_t started = 0;
    uint64_t last_try = 0;
  };
  const auto wait_for_lock = [state = std::make_shared<LockWait>()](zl::dataset::TDbfFileDataSet&,
                                                                    bool& retry) {
    const uint64_t now = zl::os::TickCount64();
    // Tries of one write follow one another closely; a gap means a new one.
    if (now - state->last_try > kLockRetryPauseMs * 10) state->started = now;
    retry = now - state->started < kLockWaitMs;
    if (retry) zl::os::WaitProcessingEvents(kLockRetryPauseMs);
    state->last_try = zl::os::TickCount64();
  };
  table.OnALockFailedOnInsert = wait_for_lock;
  table.OnRLockFailedOnDelete = wait_for_lock;
  table.OnRLockFailedOnPost = wait_for_lock;
  table.OnRLockFailedOnRestore = wait_for_lock;
}

std::vector<std::string> InstalledPrinters() {
  const TAppState& state = AppState();
  if (state.Printers) return *state.Printers;
  std::vector<std::string> names;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) {
    names.push_back(name.toStdString());
  }
  return names;
}

std::string DefaultPrinter() {
  const TAppState& state = AppState();
  if (state.DefaultPrinter) return *state.DefaultPrinter;
  return QPrinterInfo::defaultPrinterName().toStdString();
}

int TextLanguage() {
  const TAppState& state = AppState();
  if (!state.Language || !state.Language->Loaded()) return state.Settings.Language;
  const int file_language = FileLanguage();
  return file_language != 0 ? file_language : kEnglish;
}

std::string GetText(int n) {
  const TAppState& state = AppState();
  const int file_language = FileLanguage();
  const int language = file_language != 0 ? file_language : state.Settings.Language;
  return ShownText(state.Language ? state.Language->GetText(n, language)
                                  : BuiltInText(n, language));
}

std::string GetExtraText(TExtraText key) { return zl::app::GetExtraText(key, TextLanguage()); }

std::string FillExtraText(TExtraText key, const std::string& value, int count) {
  std::string text = GetExtraText(key);
  if (const std::size_t at = text.find("%d"); at != std::string::npos) {
    text.replace(at, 2, std::to_string(count));
  }
  if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

bool InstallQtTranslation(int language) {
  TAppState& state = AppState();
  state.QtLanguage.reset();
  state.QtLanguage = std::make_unique<TQtLanguage>(language);
  return state.QtLanguage->Translated();
}

}  // namespace zl::app
