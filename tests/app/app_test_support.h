// Support of the application's tests: the real forms on a temporary data
// directory, the storage engine started afresh, messages recorded by the
// silent host, and the language dialog answered when it shows.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app_state.h"
#include "data_grid.h"
#include "dataset/table_component.h"
#include "forms.h"
#include "platform/os/hooks.h"
#include "test_support.h"

namespace zl::app::test {

class AppTest : public zl::test::TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the forms as the program block does, without showing them.
  void Create();
  // Shows the main window and lets the queued work (activation, grid) run.
  void Show();
  // Create, then Show.
  void Start();
  // Closes the main window and frees the forms, as the program's end does.
  void Quit();
  // Quit, then a start of the program in the same directories.
  void Restart();
  // Quit, then everything as new (state, messages, dialog count) with the
  // program in the directory `name` inside the test's directory, which is
  // made; returns its path with a trailing '/'.
  std::string Fresh(const std::string& name);
  // Lets pending events run.
  static void Settle();

  TApplicationForms& forms() { return *forms_; }
  TMainWindow& window() { return *forms_->MainWindow; }
  // Messages shown so far.
  std::vector<zl::os::ShownMessage>& messages() { return zl::os::DefaultSilentHost().messages; }
  // The installed printers of the next start.
  void SetPrinters(std::vector<std::string> printers);
  // The file's bytes in the test directory.
  std::string Bytes(const std::string& name) { return zl::test::ReadFile(path(name)); }

  // Which radio button the language dialog gets when it shows, and how many
  // times it showed.
  std::string dialog_answer_ = "frenchRadio";
  int dialogs_shown_ = 0;

 private:
  void ResetState();

  std::unique_ptr<TApplicationForms> forms_;
  std::vector<std::string> printers_;
  std::string program_dir_;
  QTimer dialog_watch_;
};

// A record of the article table; an empty Lib1 is written as "text " + Cb.
struct TArticle {
  int Num = 0;
  std::string Cb;
  std::string Lib1;
  std::string Lib2;
  int Quantite = 1;
  std::string Topp = "N";
};

// One record of article.dbf as the file holds it, trailing blanks removed.
struct TStoredArticle {
  int Num = 0;
  std::string Cb;
  std::string Lib1;
  std::string Lib2;
  int Quantite = 0;
  std::string Topp;
  bool operator==(const TStoredArticle&) const = default;
};

// Appends records to the article table `file` through the table component,
// which makes the table and its index when they are missing.
void WriteStoredArticles(const std::string& file, const std::vector<TStoredArticle>& rows);
// The same for TArticle rows (an empty Lib1 written as "text " + Cb).
void WriteArticles(const std::string& file, const std::vector<TArticle>& rows);
// The grid's texts of one column, row by row.
std::vector<std::string> Column(TDBGrid& grid, int column);

// Every message box of the default silent host gets `answer` from now on.
void AnswerEveryBox(zl::os::MessageAnswer answer);

// The control of `form` whose object name is `name`; the test fails (by
// an exception) when the form has none of that type.
template <typename T>
T* Child(const QObject& form, const char* name) {
  T* child = form.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) {
    throw std::logic_error("no control " + std::string(name) + " in " +
                           form.objectName().toStdString());
  }
  return child;
}

// A QString of Windows-1252 text.
QString Q(const std::string& ansi);
// Windows-1252 text from UTF-8 source text.
std::string Ansi(const std::string& utf8);

// Frees a reader stuck on one of the FIFOs `names` when the work has not
// ended within 20 s: opens and closes each one's writing end, so that the
// reader sees an empty file. A test then fails instead of hanging.
class FifoRescue {
 public:
  explicit FifoRescue(std::vector<std::string> names) : names_(std::move(names)) {
    thread_ = std::thread([this] { Watch(); });
  }
  ~FifoRescue() { Finish(); }
  FifoRescue(const FifoRescue&) = delete;
  FifoRescue& operator=(const FifoRescue&) = delete;

  // Ends the wait; true when a reader had to be freed.
  bool Finish();

 private:
  void Watch();

  std::vector<std::string> names_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> rescued_ = false;
  std::thread thread_;
};

}  // namespace zl::app::test
