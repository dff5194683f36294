// One running copy of the program for the tests of several copies at work
// on one data folder: the real main window (offscreen), the real engines,
// the program's own host with its message boxes, and one role that works
// through the widgets and actions as a user would. Every change the program
// says it made is written to the copy's log, one line each, as soon as it
// is said; the test that started the copies checks the table against the
// logs afterwards.
//
//   app_copy <role> <data folder> <log file> <operations> <seed> <copy id>
//
// Roles (the editor and the flag changer work on records no other role
// changes, so that the last change each logs is what the table must hold):
//   adder    adds records through the editor's create mode: "add <num> <cb>"
//   import   imports CSV files of new records: "import <cb>" per line taken
//   editor   changes text 1 of records "E..." through the editor: "edit <cb> <lib1>"
//   deleter  deletes records with the delete command, those made for it
//            ("D...") and those the adders and the import add: "delete <cb>"
//   flagger  switches the top flag of records "F...": "flag <cb> <O|N>"
//   backup   backs the folder up into <data folder>/../archives: "backup <file>"
// Any other message box is logged as "box <text>", a step that could not be
// taken as "skip <why>". Before its first step the copy writes <log>.ready
// and waits for the file "go" in the data folder, so that the copies start
// together.
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app_state.h"
#include "data_grid.h"
#include "dataset/table_dataset.h"
#include "forms.h"
#include "handlers.h"
#include "interface_texts.h"
#include "platform/os/hooks.h"
#include "qthost.h"
#include "sql_text.h"

namespace zl::app::copy {
namespace {

namespace fs = std::filesystem;

// Longest wait for the start signal.
constexpr auto kStartLimit = std::chrono::seconds(60);

// The log of one copy: each line goes to the file at once (O_APPEND), so
// that a copy that dies leaves what it was told up to then.
class TCopyLog {
 public:
  explicit TCopyLog(const std::string& file)
      : fd_(open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}
  ~TCopyLog() {
    if (fd_ >= 0) close(fd_);
  }
  TCopyLog(const TCopyLog&) = delete;
  TCopyLog& operator=(const TCopyLog&) = delete;
  bool ok() const { return fd_ >= 0; }

  void Line(std::string text) {
    for (char& c : text) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    text += '\n';
    (void)!write(fd_, text.data(), text.size());
  }

 private:
  int fd_;
};

// Answers the modal windows as they show: every message box with Yes (or
// OK), its text kept; the language dialog of a first start with French; an
// import report with OK; any other window with the steps the role gave for
// it. An unexpected window is rejected and kept as a box.
class TModalAnswers {
 public:
  explicit TModalAnswers(unsigned seed) : random_(seed) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }

  // The steps for the next window that is not a message box.
  void Next(std::function<void(QWidget&)> steps) { next_ = std::move(steps); }
  // The message boxes answered so far, and those since the last call.
  std::vector<std::string> TakeBoxes() { return std::exchange(boxes_, {}); }

 private:
  void Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == handling_) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes_.push_back(box->text().toStdString());
      QAbstractButton* button = box->button(QMessageBox::Yes);
      if (button == nullptr) button = box->button(QMessageBox::Ok);
      if (button == nullptr) button = box->defaultButton();
      // Answered a moment later, as a user would: the box's own event loop
      // runs meanwhile.
      handling_ = box;
      QTimer::singleShot(std::uniform_int_distribution<int>(0, 30)(random_), box, [this, button] {
        if (button != nullptr) button->click();
        handling_ = nullptr;
      });
      return;
    }
    if (modal->objectName() == "TLanguageDialog") {
      modal->findChild<QRadioButton*>("frenchRadio")->click();
      modal->findChild<QPushButton*>("okButton")->click();
      return;
    }
    if (auto* report = qobject_cast<TImportReportWindow*>(modal)) {
      report->findChild<QPushButton*>("okButton")->click();
      return;
    }
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!next_) {
      boxes_.push_back("unexpected window " + modal->objectName().toStdString());
      if (dialog != nullptr) dialog->reject();
      return;
    }
    // The steps run outside this tick: a timer does not fire again while
    // its own slot runs, and the message boxes that the steps bring up are
    // answered meanwhile.
    handling_ = modal;
    QTimer::singleShot(0, modal, [this, modal, steps = std::exchange(next_, nullptr)] {
      steps(*modal);
      handling_ = nullptr;
    });
  }

  QTimer timer_;
  std::mt19937 random_;
  std::function<void(QWidget&)> next_;
  QWidget* handling_ = nullptr;
  std::vector<std::string> boxes_;
};

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class TCopy {
 public:
  TCopy(TApplicationForms& forms, TCopyLog& log, std::string data_dir, int operations,
        unsigned seed, int id)
      : forms_(forms),
        w_(*forms.MainWindow),
        log_(log),
        data_dir_(std::move(data_dir)),
        operations_(operations),
        random_(seed),
        id_(id) {}

  // Runs the role; false when it is not known.
  bool Run(const std::string& role) {
    if (role == "adder") return Repeat([this](int k) { Add(k); });
    if (role == "import") return Repeat([this](int k) { Import(k); });
    if (role == "editor") return Repeat([this](int k) { Edit(k); });
    if (role == "deleter") return Repeat([this](int k) { Delete(k); });
    if (role == "flagger") return Repeat([this](int k) { SwitchFlag(k); });
    if (role == "backup") return Repeat([this](int k) { Backup(k); });
    return false;
  }

 private:
  bool Repeat(const std::function<void(int)>& step) {
    for (int k = 1; k <= operations_; ++k) {
      step(k);
      LogBoxes();
      // A short pause, so that the copies' steps interleave differently.
      QTest::qWait(std::uniform_int_distribution<int>(0, 20)(random_));
    }
    return true;
  }

  // Logs the message boxes that no step took as its own.
  void LogBoxes() {
    for (const std::string& text : answers_.TakeBoxes()) log_.Line("box " + text);
  }

  // The boxes of the step just taken, less the delete question; true when
  // there was none.
  bool Silent(bool asked) {
    std::vector<std::string> boxes = answers_.TakeBoxes();
    if (asked && !boxes.empty()) boxes.erase(boxes.begin());
    for (const std::string& text : boxes) log_.Line("box " + text);
    return boxes.empty();
  }

  // Makes the grid's row of the record with this bar code current; false
  // when the list does not show it, even after the refresh button.
  bool SelectRecord(const std::string& cb) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (attempt > 0) {
        w_.findChild<QToolButton*>("refreshButton")->click();
        QTest::qWait(1);
      }
      QAbstractItemModel* model = w_.findChild<TDBGrid*>("recordGrid")->model();
      while (model->canFetchMore({})) model->fetchMore({});
      for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 1).data().toString().toStdString() != cb) continue;
        // A click on the row, as a user selects it.
        w_.findChild<TDBGrid*>("recordGrid")->scrollTo(model->index(row, 1));
        QTest::qWait(1);
        QTest::mouseClick(
            w_.findChild<TDBGrid*>("recordGrid")->viewport(), Qt::LeftButton, {},
            w_.findChild<TDBGrid*>("recordGrid")->visualRect(model->index(row, 1)).center());
        QTest::qWait(1);
        if (w_.ListQuery().Active() && Trimmed(w_.ListQuery().FieldByName("cb").AsString()) == cb)
          return true;
      }
    }
    return false;
  }

  void Add(int k) {
    const std::string cb = "A" + std::to_string(id_) + "-" + std::to_string(k);
    TRecordEditor& editor = *forms_.RecordEditor;
    answers_.Next([&](QWidget&) {
      QTest::keyClicks(editor.findChild<QLineEdit*>("barcodeEdit"), QString::fromStdString(cb));
      QTest::keyClicks(editor.findChild<QLineEdit*>("text1Edit"), "added");
      editor.findChild<QPushButton*>("okButton")->click();
    });
    w_.findChild<QPushButton*>("addButton")->click();
    if (Silent(false) && editor.Result == "OK") {
      log_.Line("add " + std::to_string(editor.Num) + " " + cb);
    } else {
      log_.Line("skip add " + cb);
    }
  }

  void Import(int k) {
    constexpr int kLines = 5;
    const std::string file = data_dir_ + "import-" + std::to_string(k) + ".csv";
    std::vector<std::string> codes;
    {
      std::ofstream out(file, std::ios::binary);
      for (int line = 1; line <= kLines; ++line) {
        codes.push_back("I" + std::to_string(k) + "-" + std::to_string(line));
        out << codes.back() << ",imported,\r\n";
      }
    }
    TCsvImportWizard& wizard = *forms_.ImportWizard;
    answers_.Next([&](QWidget&) {
      wizard.findChild<QLineEdit*>("csvFileEdit")->setText(QString::fromStdString(file));
      wizard.findChild<QComboBox*>("separatorCombo")->setCurrentIndex(0);
      wizard.findChild<QComboBox*>("headerLinesCombo")->setCurrentIndex(0);
      wizard.findChild<QPushButton*>("nextButton")->click();
      wizard.findChild<QComboBox*>("barcodeFieldCombo")->setCurrentIndex(0);
      wizard.findChild<QComboBox*>("text1FieldCombo")->setCurrentIndex(1);
      wizard.findChild<QComboBox*>("text2FieldCombo")->setCurrentIndex(2);
      wizard.findChild<QComboBox*>("quantityFieldCombo")->setCurrentIndex(10);
      wizard.findChild<QPushButton*>("importButton")->click();
    });
    w_.findChild<QPushButton*>("importButton")->click();
    if (!Silent(false) || !wizard.LastReport().Started) {
      log_.Line("skip import " + file);
      return;
    }
    // Every line the report neither refused nor left after its stop.
    const TImportReport& report = wizard.LastReport();
    for (int line = 1; line <= kLines; ++line) {
      bool taken = report.StoppedAtLine == 0 || line < report.StoppedAtLine;
      for (const TImportMessage& message : report.Messages) {
        if (message.Line == line && message.Refused) taken = false;
      }
      if (taken) log_.Line("import " + codes[static_cast<std::size_t>(line - 1)]);
    }
  }

  void Edit(int k) {
    const std::string cb = "E" + std::to_string(1 + k % 4);
    if (!SelectRecord(cb)) {
      log_.Line("skip edit " + cb);
      return;
    }
    const std::string text = "edited " + std::to_string(id_) + "-" + std::to_string(k);
    TRecordEditor& editor = *forms_.RecordEditor;
    answers_.Next([&](QWidget&) {
      editor.findChild<QLineEdit*>("text1Edit")->selectAll();
      QTest::keyClicks(editor.findChild<QLineEdit*>("text1Edit"), QString::fromStdString(text));
      editor.findChild<QPushButton*>("okButton")->click();
    });
    w_.findChild<QPushButton*>("viewEditButton")->click();
    if (Silent(false) && editor.Result == "OK") {
      log_.Line("edit " + cb + " " + text);
    } else {
      log_.Line("skip edit " + cb);
    }
  }

  // Deletes a record that the list shows: one of those made for it, one
  // that an adder added or one that the import brought, chosen at random.
  void Delete(int) {
    w_.findChild<QToolButton*>("refreshButton")->click();
    QTest::qWait(1);
    QAbstractItemModel* model = w_.findChild<TDBGrid*>("recordGrid")->model();
    while (model->canFetchMore({})) model->fetchMore({});
    std::vector<std::string> codes;
    for (int row = 0; row < model->rowCount(); ++row) {
      const std::string cb = model->index(row, 1).data().toString().toStdString();
      if (!cb.empty() && (cb[0] == 'D' || cb[0] == 'A' || cb[0] == 'I')) codes.push_back(cb);
    }
    if (codes.empty()) {
      log_.Line("skip delete (none listed)");
      return;
    }
    const std::string cb =
        codes[std::uniform_int_distribution<std::size_t>(0, codes.size() - 1)(random_)];
    if (!SelectRecord(cb)) {
      log_.Line("skip delete " + cb);
      return;
    }
    w_.findChild<QPushButton*>("deleteButton")->click();
    if (Silent(true)) {
      log_.Line("delete " + cb);
    } else {
      log_.Line("skip delete " + cb);
    }
  }

  void SwitchFlag(int k) {
    const std::string cb = "F" + std::to_string(1 + k % 4);
    if (!SelectRecord(cb)) {
      log_.Line("skip flag " + cb);
      return;
    }
    const std::string flag = w_.ListQuery().FieldByName("topp").AsString() == "O" ? "N" : "O";
    w_.findChild<QAction*>("toggleFlagMenuItem")->trigger();
    if (Silent(false) && w_.ListQuery().FieldByName("topp").AsString() == flag) {
      log_.Line("flag " + cb + " " + flag);
    } else {
      log_.Line("skip flag " + cb);
    }
  }

  void Backup(int k) {
    const std::string archive =
        (fs::path(data_dir_).parent_path().parent_path() / "archives" /
         ("backup-" + std::to_string(id_) + "-" + std::to_string(k) + ".zbq"))
            .string();
    answers_.Next([&](QWidget& modal) {
      auto* edit = modal.findChild<QLineEdit*>("fileNameEdit");
      if (edit == nullptr) return;
      edit->setText(QString::fromStdString(archive));
      QTest::keyClick(edit, Qt::Key_Return);
    });
    w_.findChild<QToolButton*>("backupButton")->click();
    // A finished backup says where it wrote, and nothing else.
    std::vector<std::string> boxes = answers_.TakeBoxes();
    const std::string done = GetExtraText(TExtraText::kBackupDone);
    const std::string done_start = done.substr(0, done.find('%'));
    bool finished = false;
    for (const std::string& text : boxes) {
      if (!finished && text.starts_with(FromWindows1252(done_start).toStdString())) {
        finished = true;
      } else {
        log_.Line("box " + text);
      }
    }
    if (finished && boxes.size() == 1 && fs::exists(archive)) {
      log_.Line("backup " + archive);
    } else {
      log_.Line("skip backup " + archive);
    }
    // Backups come less often than the other steps.
    QTest::qWait(std::uniform_int_distribution<int>(50, 150)(random_));
  }

  TApplicationForms& forms_;
  TMainWindow& w_;
  TCopyLog& log_;
  std::string data_dir_;
  int operations_;
  std::mt19937 random_;
  int id_;
  TModalAnswers answers_{static_cast<unsigned>(random_())};
};

// Waits, letting events run, until the file exists; false after the limit.
bool WaitForFile(const std::string& file) {
  const auto start = std::chrono::steady_clock::now();
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() - start > kStartLimit) return false;
    QTest::qWait(10);
  }
  return true;
}

// The application object: an exception that leaves an event handler is
// shown in a message box, as the program's own does.
class TCopyApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      ShowException(std::current_exception());
      return false;
    }
  }
};

int RunCopy(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s role folder log operations seed id\n", argv[0]);
    return 2;
  }
  const std::string role = argv[1];
  const std::string data_dir = (fs::path(argv[2]) / "").string();
  const std::string log_file = argv[3];
  TCopyLog log(log_file);
  if (!log.ok()) return 3;

  qputenv("QT_QPA_PLATFORM", "offscreen");
  zl::dataset::StartStorageEngine();
  TCopyApplication app(argc, argv);
  QApplication::setApplicationName("Zebrolith");
  zl::dataset::QtHost host;
  zl::os::SetHost(&host);
  TAppState& state = AppState();
  state.ProgramDirectory = data_dir;
  state.Printers = std::vector<std::string>{};
  state.DefaultPrinter = std::string();
  int status = 0;
  {
    TApplicationForms forms;
    TCopy copy(forms, log, data_dir, std::atoi(argv[4]),
               static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)), std::atoi(argv[6]));
    forms.MainWindow->show();
    if (!QTest::qWaitForWindowExposed(forms.MainWindow.get())) status = 4;
    QTest::qWait(20);
    std::ofstream(log_file + ".ready").put('r');
    if (status == 0 && !WaitForFile(data_dir + "go")) status = 5;
    if (status == 0 && !copy.Run(role)) status = 6;
    forms.MainWindow->close();
    QTest::qWait(20);
  }
  zl::os::SetHost(nullptr);
  log.Line("end");
  return status;
}

}  // namespace
}  // namespace zl::app::copy

int main(int argc, char** argv) { return zl::app::copy::RunCopy(argc, argv); }
