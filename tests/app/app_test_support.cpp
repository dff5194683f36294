/*
 * Test support for the application's tests: text conversions between UTF-8, Windows-1252 and
 * QString, article records written through the table component, and the grid's columns read back.
 * AppTest::SetUp resets the shared state onto the test directory and starts a 10 ms timer that
 * answers the language dialog whenever it is visible. Create, Show, Quit, Restart and Fresh build
 * and free the forms in the order the program does. FifoRescue's thread waits up to 20 s for
 * Finish, then opens and closes each FIFO's writing end.
 */
#include "app_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "dataset/table_dataset.h"
#include "label_formats.h"
#include "platform/data/format_settings.h"
#include "platform/os/codepage.h"
#include "platform/os/testing.h"
#include "qtext.h"
#include "storage/work_areas.h"

namespace zl::app::test {

QString Q(const std::string& ansi) { return zl::dataset::AnsiToQString(ansi); }

std::string Ansi(const std::string& utf8) { return zl::os::Utf8ToAnsi(utf8); }

void AnswerEveryBox(zl::os::MessageAnswer answer) {
  zl::os::SilentHost& host = zl::os::DefaultSilentHost();
  host.has_forced_answer = true;
  host.forced_answer = answer;
}

void WriteStoredArticles(const std::string& file, const std::vector<TStoredArticle>& rows) {
  zl::dataset::TDbfTable table;
  SetUpArticleTable(table);
  table.SetDbfFileName(file);
  table.Open();
  for (const TStoredArticle& row : rows) {
    table.Append();
    table.FieldByName("num").SetAsInteger(row.Num);
    table.FieldByName("cb").SetAsString(row.Cb);
    table.FieldByName("lib1").SetAsString(row.Lib1);
    table.FieldByName("lib2").SetAsString(row.Lib2);
    table.FieldByName("quantite").SetAsInteger(row.Quantite);
    table.FieldByName("topp").SetAsString(row.Topp);
    table.Post();
  }
  table.Close();
}

void WriteArticles(const std::string& file, const std::vector<TArticle>& rows) {
  std::vector<TStoredArticle> stored;
  stored.reserve(rows.size());
  for (const TArticle& row : rows) {
    // An empty Lib1 is stored as "text " + Cb; for example, Cb "111" gives "text 111".
    stored.push_back({row.Num, row.Cb, row.Lib1.empty() ? "text " + row.Cb : row.Lib1, row.Lib2,
                      row.Quantite, row.Topp});
  }
  WriteStoredArticles(file, stored);
}

std::vector<std::string> Column(TDBGrid& grid, int column) {
  std::vector<std::string> texts;
  QAbstractItemModel* model = grid.model();
  // Only rows the model has already fetched are read, so callers fetch the rest first, as
  // GridCodes does.
  for (int row = 0; row < model->rowCount(); ++row) {
    texts.push_back(model->index(row, column).data().toString().toStdString());
  }
  return texts;
}

void AppTest::SetUp() {
  zl::test::TempDirTest::SetUp();
  QApplication::setApplicationName("Zebrolith");
  zl::os::ResetOsState();
  program_dir_ = dir().string();
  ResetState();
  dialog_watch_.setInterval(10);
  QObject::connect(&dialog_watch_, &QTimer::timeout, [this] {
    // On each tick, a visible dialog gets the radio button named by dialog_answer_ and then OK,
    // and it counts as one more showing.
    if (!forms_ || !forms_->LanguageDialog->isVisible()) return;
    ++dialogs_shown_;
    forms_->LanguageDialog->findChild<QRadioButton*>(QString::fromStdString(dialog_answer_))
        ->click();
    Child<QPushButton>(*forms_->LanguageDialog, "okButton")->click();
  });
  dialog_watch_.start();
}

void AppTest::TearDown() {
  // The timer stops before the forms are freed, and the forms go before the shared state is reset
  // under them.
  dialog_watch_.stop();
  forms_.reset();
  zl::storage::ResetWorkAreas();
  ResetAppState();
  ResetLabelFormats();
  zl::os::ResetOsState();
  zl::test::TempDirTest::TearDown();
}

void AppTest::ResetState() {
  zl::storage::ResetWorkAreas();
  ResetAppState();
  ResetLabelFormats();
  zl::data::ResetFormatSettings();
  zl::data::FormatSettings() = zl::data::TFormatSettings{};
  zl::dataset::ResetDatasetUnit();
  zl::dataset::StartStorageEngine(0x0409);
  zl::dataset::ApplySystemSettingsToEngine(zl::data::TFormatSettings{});
  TAppState& state = AppState();
  // The program's directory is the user's data directory too, so the data
  // live there whether or not it holds a table yet.
  state.ProgramDirectory = program_dir_;
  state.UserDataDirectory = program_dir_;
  // The printers come from printers_, so a SetPrinters call before Restart or Start carries into
  // that start.
  state.Printers = printers_;
  state.DefaultPrinter = std::string();
}

void AppTest::SetPrinters(std::vector<std::string> printers) {
  printers_ = std::move(printers);
  AppState().Printers = printers_;
}

void AppTest::Create() { forms_ = std::make_unique<TApplicationForms>(); }

void AppTest::Show() {
  window().show();
  // A failed assertion returns only from Show, so Settle is skipped but the caller goes on.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  Settle();
}

void AppTest::Start() {
  Create();
  Show();
}

void AppTest::Settle() {
  // Several passes let events posted by other events run too, such as the activation and then the
  // grid's filling.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void AppTest::Quit() {
  // Without forms this does nothing, so Quit may run twice or before Create.
  if (!forms_) return;
  window().close();
  Settle();
  forms_.reset();
}

std::string AppTest::Fresh(const std::string& name) {
  Quit();
  program_dir_ = path(name);
  std::filesystem::create_directories(program_dir_);
  printers_.clear();
  ResetState();
  zl::os::ResetOsState();
  dialogs_shown_ = 0;
  return program_dir_ + "/";
}

void AppTest::Restart() {
  Quit();
  ResetState();
  Start();
}

void FifoRescue::Watch() {
  std::unique_lock lock(mutex_);
  // The predicate is checked again after every wake-up, so only Finish or the 20 s timeout ends
  // the wait.
  if (wake_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
  rescued_ = true;
  for (const std::string& name : names_) {
    // With O_NONBLOCK, opening a FIFO that has no reader fails instead of blocking, so this thread
    // cannot hang. A reader that is waiting gets its open completed, and after the close it reads
    // end of file.
    const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
}

bool FifoRescue::Finish() {
  {
    // done_ is set under the mutex, so Watch cannot miss it between checking the predicate and
    // sleeping. A second call, such as the destructor's, skips the join.
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  return rescued_;
}

}  // namespace zl::app::test
