// The backup, restore, reset and help commands and the about box, driven
// through the main window's buttons and Qt's own dialogs on a temporary data
// directory, with the real table and archive.
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "app_test_support.h"
#include "backup/backup.h"
#include "failure_reasons.h"
#include "platform/data/strings.h"
#include "platform/os/codepage.h"
#include "platform/os/errors.h"
#include "platform/os/hooks.h"
#include "platform/os/testing.h"
#include "process_support.h"

namespace zl::app::test {
namespace {

namespace fs = std::filesystem;

// Answers the modal windows (file dialogs, message boxes, the about box) as
// they show, one queued answer each, and keeps what each one said.
class ModalAnswers {
 public:
  using Answer = std::function<void(QWidget&)>;

  ModalAnswers() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }

  void Add(Answer answer) { answers_.push_back(std::move(answer)); }
  std::size_t Pending() const { return answers_.size(); }

  // Each window answered: its title, and for a message box " | " and its
  // text.
  std::vector<std::string> shown;

 private:
  void Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    // The language dialog of a first start has its own answer.
    if (modal == nullptr || !modal->isVisible() || modal->objectName() == "TLanguageDialog") return;
    std::string said = modal->windowTitle().toStdString();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) said += " | " + box->text().toStdString();
    shown.push_back(said);
    if (answers_.empty()) {
      // A window the test did not expect: it is closed, and the test fails.
      ADD_FAILURE() << "unexpected window: " << said;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    answer(*modal);
  }

  QTimer timer_;
  std::deque<Answer> answers_;
};

// Types a file name into a file dialog and presses Enter.
ModalAnswers::Answer ChooseFile(const std::string& name) {
  return [name](QWidget& modal) {
    auto* edit = modal.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(qobject_cast<QFileDialog*>(&modal), nullptr);
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(name));
    QTest::keyClick(edit, Qt::Key_Return);
  };
}

// Presses a key on the window: Escape cancels, Enter takes the default.
ModalAnswers::Answer Key(Qt::Key key) {
  return [key](QWidget& modal) { QTest::keyClick(&modal, key); };
}

// Clicks a button of a message box.
ModalAnswers::Answer Press(QMessageBox::StandardButton button) {
  return [button](QWidget& modal) {
    auto* box = qobject_cast<QMessageBox*>(&modal);
    ASSERT_NE(box, nullptr);
    box->button(button)->click();
  };
}

// Every file and folder beneath `dir`, with the bytes of each file.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    entries[name] = entry.is_directory() ? "<folder>" : zl::test::ReadFile(entry.path().string());
  }
  return entries;
}

// The names whose entries differ between two snapshots.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end() || it->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name)) names.push_back(name);
  }
  return names;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The bar codes of the article table `file`, sorted; each one is also
// sought through the CB tag, which must find a record with that code.
std::vector<std::string> TableCodes(const std::string& file) {
  zl::dataset::TDbfTable table;
  SetUpArticleTable(table);
  table.SetDbfFileName(file);
  table.Open();
  std::vector<std::string> codes;
  for (table.First(); !table.Eof(); table.Next()) {
    codes.push_back(Trimmed(table.FieldByName("cb").AsString()));
  }
  for (const std::string& code : codes) {
    EXPECT_TRUE(table.FindExact(code)) << code;
    EXPECT_EQ(Trimmed(table.FieldByName("cb").AsString()), code);
  }
  table.Close();
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The record count of the table's header, as python3-dbfread reads it.
int DbfreadCount(const std::string& table) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys, dbfread; "
      "print(dbfread.DBF(sys.argv[1]).header.numrecords)\" " +
      table + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return -1;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  EXPECT_EQ(pclose(pipe), 0) << output;
  return std::atoi(output.c_str());
}

// Packs the files that `patterns` select into `archive` with the component
// itself (volumes of `volume_size` bytes, every volume prompt answered).
void MakeArchive(const std::vector<std::string>& patterns, const std::string& archive,
                 std::uint32_t volume_size = 0) {
  zl::backup::TBackupFile backup;
  backup.SetMaxSize(volume_size);
  backup.OnNeedDisk = [](zl::backup::TBackupFile&, std::uint16_t, bool& cont) { cont = true; };
  zl::data::TStringList list;
  for (const std::string& pattern : patterns) list.Add(pattern);
  ASSERT_TRUE(backup.Backup(list, archive));
}

std::vector<TArticle> Articles(std::initializer_list<const char*> codes) {
  std::vector<TArticle> rows;
  for (const char* code : codes) rows.push_back({static_cast<int>(rows.size()) + 1, code, "", ""});
  return rows;
}

std::vector<std::string> Codes(const std::vector<TArticle>& rows) {
  std::vector<std::string> codes;
  for (const TArticle& row : rows) codes.push_back(row.Cb);
  std::sort(codes.begin(), codes.end());
  return codes;
}

// Another copy of the program: a child process that opens the article table
// through the table component, with handles of its own, when asked, and
// closes it when asked. Made before the test's own process opens anything,
// so that it inherits no handle of the table.
class TableHolder {
 public:
  explicit TableHolder(const std::string& file) {
    pid_ = fork();
    if (pid_ != 0) return;
    int status = 0;
    try {
      std::unique_ptr<zl::dataset::TDbfTable> table;
      for (;;) {
        const char command = to_child_.Receive();
        if (command == 'o') {
          table = std::make_unique<zl::dataset::TDbfTable>();
          SetUpArticleTable(*table);
          table->SetDbfFileName(file);
          table->Open();
          to_parent_.Send('h');
        } else if (command == 'c') {
          table.reset();
          to_parent_.Send('r');
        } else if (command == 'q' || getppid() == 1) {
          break;
        }
      }
    } catch (...) {
      status = 1;
    }
    _exit(status);
  }
  ~TableHolder() {
    to_child_.Send('q');
    EXPECT_EQ(zl::test::WaitChild(pid_), 0);
  }
  TableHolder(const TableHolder&) = delete;
  TableHolder& operator=(const TableHolder&) = delete;

  void Hold() {
    to_child_.Send('o');
    ASSERT_EQ(to_parent_.Receive(), 'h');
  }
  void Release() {
    to_child_.Send('c');
    ASSERT_EQ(to_parent_.Receive(), 'r');
  }

 private:
  zl::test::Channel to_child_;
  zl::test::Channel to_parent_;
  pid_t pid_ = -1;
};

// The article table's header and record lengths: 32 bytes of prolog, six
// field descriptors of 32 bytes and the end byte; the delete flag and the
// six fields.
constexpr std::uintmax_t kArticleHeaderLength = 32 + 6 * 32 + 1;
constexpr std::uintmax_t kArticleRecordLength = 1 + 5 + 20 + 100 + 100 + 3 + 2;

// Another copy of the program at work: a child process that adds records
// through the table component, changes every fourth and deletes every
// seventh, until the file `stop` appears; it ends with 0 when every write
// went through (it waited for the others' holds instead of failing).
class TableWriter {
 public:
  TableWriter(const std::string& file, const std::string& stop) {
    pid_ = fork();
    if (pid_ != 0) return;
    int status = 0;
    try {
      zl::dataset::TDbfTable table;
      SetUpArticleTable(table);
      table.SetDbfFileName(file);
      table.Open();
      for (int i = 1; !fs::exists(stop) && getppid() != 1; ++i) {
        table.Append();
        table.FieldByName("num").SetAsInteger(10000 + i);
        table.FieldByName("cb").SetAsString("w" + std::to_string(i));
        table.Post();
        if (i % 4 == 0) {
          table.Edit();
          table.FieldByName("cb").SetAsString("e" + std::to_string(i));
          table.Post();
        }
        if (i % 7 == 0) table.Delete();
        usleep(2000);  // a busy user, not a flood: the table stays small
      }
      table.Close();
    } catch (...) {
      status = 1;
    }
    _exit(status);
  }
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;
  // Ends the child; its exit status.
  int Stop(const std::string& stop) {
    zl::test::WriteFile(stop, "");
    return zl::test::WaitChild(pid_);
  }

 private:
  pid_t pid_ = -1;
};

// The bar codes of the records that the table `file` holds, not deleted,
// as python3-dbfread reads them, sorted.
std::vector<std::string> DbfreadCodes(const std::string& file) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys, dbfread; "
      "print('\\n'.join(r['CB'].strip() for r in dbfread.DBF(sys.argv[1])))\" " +
      file + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return {};
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  EXPECT_EQ(pclose(pipe), 0) << output;
  std::vector<std::string> codes;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    codes.push_back(output.substr(start, end - start));
    start = end == std::string::npos ? output.size() : end + 1;
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The bar codes that the program lists from the table `file` through its CB
// tag, sorted; "!" and the error when the walk fails.
std::vector<std::string> ListedCodes(const std::string& file) {
  std::vector<std::string> codes;
  try {
    zl::dataset::TDbfTable table;
    SetUpArticleTable(table);
    table.SetDbfFileName(file);
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
      codes.push_back(Trimmed(table.FieldByName("cb").AsString()));
    }
  } catch (const std::exception& error) {
    codes.push_back(std::string("!") + error.what());
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

// Receives the URLs that the desktop is asked to open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  std::vector<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls.push_back(url); }
};

class BackupWindowTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    fs::create_directories(path("archives"));
    // The archives' folder is on a fixed disk unless a test says otherwise.
    fs::create_directories(path("sys"));
    zl::os::SetSysfsRoot(path("sys"));
  }

  // Clicks a button of the window and lets the events run.
  void Click(QAbstractButton* button) {
    button->click();
    Settle();
    EXPECT_EQ(answers_.Pending(), 0u);
  }
  // The data directory (the test's), with its trailing '/'.
  std::string DataDir() const { return dir().string() + "/"; }
  // The bar codes that the grid shows, sorted.
  std::vector<std::string> GridCodes() {
    QAbstractItemModel* model = Child<TDBGrid>(window(), "recordGrid")->model();
    while (model->canFetchMore({})) model->fetchMore({});
    std::vector<std::string> codes = Column(*Child<TDBGrid>(window(), "recordGrid"), 1);
    std::sort(codes.begin(), codes.end());
    return codes;
  }
  // Messages shown so far, text only.
  std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (const zl::os::ShownMessage& message : messages()) texts.push_back(message.text);
    return texts;
  }
  // A text in French, the language of these tests, in UTF-8.
  static std::string Utf8(const std::string& ansi) { return Q(ansi).toStdString(); }
  // An extra text with "%1" replaced by `value`.
  static std::string Format(TExtraText key, const std::string& value) {
    return FormatText(GetExtraText(key), {value});
  }
  // An extra text with "%s" replaced by `value`.
  static std::string Fill(TExtraText key, const std::string& value) {
    std::string text = GetExtraText(key);
    text.replace(text.find("%s"), 2, value);
    return text;
  }
  // The message of a finished backup of `count` files into `archives` (in
  // the test's directory).
  std::string Done(int count, std::initializer_list<const char*> archives) const {
    std::string names;
    for (const char* archive : archives) names += (names.empty() ? "" : "\n") + path(archive);
    std::string text = Fill(TExtraText::kBackupDone, names);
    text.replace(text.find("%d"), 2, std::to_string(count));
    return text;
  }
  // The data directory's entries other than the test's own folders.
  std::vector<std::string> DataEntries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir())) {
      const std::string name = entry.path().filename().string();
      if (name != "archives" && name != "sys" && name != "src") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  ModalAnswers answers_;
};

TEST_F(BackupWindowTest, BackupThenRestoreGivesTheBackedUpRecords) {
  WriteArticles(path("article.dbf"), Articles({"111", "222", "333"}));
  Start();
  // A record appended through the open table: its header gets the new count
  // only when the table is closed.
  zl::dataset::TDbfTable& table = window().ArticleTable();
  table.Append();
  table.FieldByName("num").SetAsInteger(4);
  table.FieldByName("cb").SetAsString("444");
  table.Post();

  answers_.Add(ChooseFile(path("archives/save")));
  Click(Child<QToolButton>(window(), "backupButton"));
  EXPECT_EQ(answers_.shown, std::vector<std::string>{Utf8(GetText(kTextBackupTitle))});
  ASSERT_TRUE(fs::exists(path("archives/save.zbq")));
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(fs::current_path().string() + "/", DataDir());
  // The table and its index, and where they went.
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, Done(2, {"archives/save.zbq"}));
  EXPECT_EQ(messages()[0].caption, "Zebrolith");
  messages().clear();
  // The archived table's header counts all four records.
  zl::backup::TBackupFile check;
  fs::create_directories(path("check"));
  // Its entries name the data directory's files, not the copies taken aside
  // while the other copies were held.
  const std::string archived = zl::test::ReadFile(path("archives/save.zbq"));
  EXPECT_NE(archived.find(zl::os::LowerCase(DataDir() + "article.dbf")), std::string::npos);
  EXPECT_EQ(archived.find(".zbq-backup-"), std::string::npos);
  ASSERT_TRUE(check.Restore(path("archives/save.zbq"), path("check")));
  EXPECT_EQ(DbfreadCount(path("check/article.dbf")), 4);

  // The data change, then the archive comes back.
  table.Append();
  table.FieldByName("num").SetAsInteger(5);
  table.FieldByName("cb").SetAsString("555");
  table.Post();
  table.First();
  table.Edit();
  table.FieldByName("cb").SetAsString("999");
  table.Post();
  answers_.Add(ChooseFile(path("archives/save.zbq")));
  Click(Child<QToolButton>(window(), "restoreButton"));
  EXPECT_EQ(answers_.shown.back(), Utf8(GetText(kTextRestoreTitle)));
  EXPECT_TRUE(messages().empty());
  const std::vector<std::string> backed_up = {"111", "222", "333", "444"};
  EXPECT_EQ(GridCodes(), backed_up);
  // No staging directory or replaced file stays behind.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".zbq-restore-"));
  }
  Quit();
  EXPECT_EQ(TableCodes(path("article.dbf")), backed_up);
}

// Records whose random texts compress little: 15,000 of them give more than
// two volumes of 1,300,000 bytes.
std::vector<TArticle> LargeRows() {
  std::mt19937 gen(7);
  auto random_text = [&gen](std::size_t length) {
    std::string text(length, ' ');
    for (char& c : text) c = static_cast<char>('!' + gen() % 94);
    return text;
  };
  std::vector<TArticle> rows;
  for (int i = 1; i <= 15000; ++i) {
    rows.push_back({i, std::to_string(1000000000000 + gen()), random_text(100), random_text(100)});
  }
  return rows;
}

// Backups taken while another copy adds, changes and deletes records: each
// archive holds one state of the table and its index, so the program lists
// exactly the records the restored table holds; the other copy only waits.
TEST_F(BackupWindowTest, BackupWhileAnotherCopyWritesIsOneStateOfTheData) {
  std::vector<TArticle> rows;
  for (int i = 1; i <= 3000; ++i) rows.push_back({i, std::to_string(100000 + i), "", ""});
  WriteArticles(path("article.dbf"), rows);
  TableWriter writer(path("article.dbf"), path("stop"));
  Start();
  constexpr int kBackups = 4;
  for (int b = 0; b < kBackups; ++b) {
    const std::string archive = path("archives/b" + std::to_string(b) + ".zbq");
    EXPECT_TRUE(window().BackupArchive(archive));
    QTest::qWait(50);
  }
  EXPECT_EQ(writer.Stop(path("stop")), 0);
  for (int b = 0; b < kBackups; ++b) {
    SCOPED_TRACE(b);
    const std::string check = path("check" + std::to_string(b));
    fs::create_directories(check);
    zl::backup::TBackupFile restore;
    restore.OnNeedDisk = [](zl::backup::TBackupFile&, std::uint16_t, bool& cont) { cont = true; };
    ASSERT_TRUE(restore.Restore(path("archives/b" + std::to_string(b) + ".zbq"), check));
    const std::vector<std::string> held = DbfreadCodes(check + "/article.dbf");
    EXPECT_GT(held.size(), rows.size() * 6 / 7);
    EXPECT_EQ(ListedCodes(check + "/article.dbf"), held);
    // Its header counts every record it holds, deleted ones included.
    const std::uintmax_t records =
        (fs::file_size(check + "/article.dbf") - kArticleHeaderLength) / kArticleRecordLength;
    EXPECT_EQ(DbfreadCount(check + "/article.dbf"), static_cast<int>(records));
  }
}

// A backup that does not finish removes what it wrote, an archive of that
// name included, and says so; its work folder goes too.
TEST_F(BackupWindowTest, BackupsThatDoNotFinishLeaveNoArchive) {
  WriteArticles(path("article.dbf"), Articles({"111", "222"}));
  Start();
  const std::string failed = GetExtraText(TExtraText::kBackupFailed);
  struct Case {
    const char* name;
    std::function<void()> before;
    std::string message;  // its beginning
    bool archive_begun;   // else an older archive of that name stays
  };
  const std::vector<Case> cases = {
      {"disk full in the archive's folder",
       [] { zl::os::SetWriteFault(zl::os::kDiskFull, 0, true, ".zbq"); },
       failed + "\n" + Format(TExtraText::kArchiveUnwritable, path("archives/old.zbq")) + "\n" +
           SystemReason(zl::os::kDiskFull),
       true},
      // While the data files are copied, before the archive is begun.
      {"disk full in the data directory",
       [] { zl::os::SetWriteFault(zl::os::kDiskFull, 0, true, ".mdx"); },
       failed + "\n" + SystemReason(zl::os::kDiskFull) + "\n" + path("article.mdx"), false},
      {"cancelled",
       [this] {
         window().BackupFile().OnProgress = [](zl::backup::TBackupFile&, const std::string& file,
                                               int, bool& cont) {
           if (!file.empty()) cont = false;
         };
       },
       failed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zl::test::WriteFile(path("archives/old.zbq"), "an older archive");
    const std::string table = Bytes("article.dbf");
    messages().clear();
    c.before();
    EXPECT_FALSE(window().BackupArchive(path("archives/old.zbq")));
    zl::os::ClearWriteFault();
    window().BackupFile().OnProgress = nullptr;
    Settle();
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0].substr(0, c.message.size()), c.message) << MessageTexts()[0];
    if (c.archive_begun) {
      EXPECT_TRUE(fs::is_empty(path("archives")));
    } else {
      EXPECT_EQ(Bytes("archives/old.zbq"), "an older archive");
    }
    EXPECT_TRUE(Bytes("article.dbf") == table);
    for (const std::string& name : DataEntries()) EXPECT_FALSE(name.starts_with(".zbq-")) << name;
    EXPECT_EQ(GridCodes(), (std::vector<std::string>{"111", "222"}));
  }
}

TEST_F(BackupWindowTest, LargeBackupPutsItsVolumesBesideTheArchiveWithoutAsking) {
  const std::vector<TArticle> rows = LargeRows();
  WriteArticles(path("article.dbf"), rows);
  Start();

  answers_.Add(ChooseFile(path("archives/big.zbq")));
  Click(Child<QToolButton>(window(), "backupButton"));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{Done(
                                2, {"archives/big.zbq", "archives/big.001", "archives/big.002"})});
  for (const char* volume : {"big.zbq", "big.001", "big.002"}) {
    const std::string name = path("archives/") + volume;
    ASSERT_TRUE(fs::exists(name)) << volume;
    EXPECT_LE(fs::file_size(name), 1300000u) << volume;
  }

  // Read back from beside the archive, without a question.
  messages().clear();
  window().ArticleTable().First();
  window().ArticleTable().Delete();
  answers_.Add(ChooseFile(path("archives/big.zbq")));
  Click(Child<QToolButton>(window(), "restoreButton"));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(window().ArticleTable().RecordCount(), 15000);

  // A volume that is not there is named, and nothing changes.
  fs::rename(path("archives/big.002"), path("archives/elsewhere"));
  const std::string table = Bytes("article.dbf");
  answers_.Add(ChooseFile(path("archives/big.zbq")));
  Click(Child<QToolButton>(window(), "restoreButton"));
  EXPECT_EQ(MessageTexts(),
            std::vector<std::string>{GetExtraText(TExtraText::kRestoreRefused) + "\n" +
                                     Fill(TExtraText::kVolumeMissing, path("archives/big.002"))});
  EXPECT_TRUE(Bytes("article.dbf") == table);
  Quit();
  EXPECT_EQ(TableCodes(path("article.dbf")), Codes(rows));
}

// A host that answers message boxes from a queue (then declines) and keeps
// them where the tests read them.
class QueuedAnswers : public zl::os::SilentHost {
 public:
  QueuedAnswers() { zl::os::SetHost(this); }
  ~QueuedAnswers() override { zl::os::SetHost(nullptr); }
  zl::os::MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                    zl::os::MessageButtons buttons,
                                    zl::os::MessageIcon icon) override {
    zl::os::DefaultSilentHost().messages.push_back({text, caption, buttons, icon});
    if (on_ask) on_ask();
    if (answers.empty()) return DecliningAnswer(buttons);
    const zl::os::MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<zl::os::MessageAnswer> answers;
  // Done as each box shows (the user changes the disk).
  std::function<void()> on_ask;
};

TEST_F(BackupWindowTest, OnRemovableMediaTheDiskOfEachVolumeIsAskedFor) {
  // The archives' folder is on a partition of a removable disk.
  struct stat st;
  ASSERT_EQ(stat(path("archives").c_str(), &st), 0);
  fs::create_directories(path("sys/devices/usb/sdz/sdz1"));
  zl::test::WriteFile(path("sys/devices/usb/sdz/removable"), "1\n");
  zl::test::WriteFile(path("sys/devices/usb/sdz/sdz1/partition"), "1\n");
  fs::create_directories(path("sys/dev/block"));
  fs::create_directory_symlink("../../devices/usb/sdz/sdz1",
                               path("sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                                    std::to_string(minor(st.st_dev))));
  const std::vector<TArticle> rows = LargeRows();
  WriteArticles(path("article.dbf"), rows);
  Start();
  QueuedAnswers host;
  auto asked = [this](const char* volume) {
    return zl::os::ShownMessage{Fill(TExtraText::kInsertVolumeDisk, path(volume)), "Zebrolith",
                                zl::os::MessageButtons::kOkCancel, zl::os::MessageIcon::kQuestion};
  };
  auto texts = [](const std::vector<zl::os::ShownMessage>& shown) {
    std::vector<std::string> lines;
    for (const zl::os::ShownMessage& m : shown) {
      lines.push_back(m.caption + " | " + m.text + " | " +
                      std::to_string(static_cast<int>(m.buttons)));
    }
    return lines;
  };

  // Cancelled at the second disk: what was written goes.
  host.answers = {zl::os::MessageAnswer::kOk, zl::os::MessageAnswer::kCancel};
  answers_.Add(ChooseFile(path("archives/cut.zbq")));
  Click(Child<QToolButton>(window(), "backupButton"));
  EXPECT_EQ(texts(messages()),
            texts({asked("archives/cut.001"),
                   asked("archives/cut.002"),
                   {GetExtraText(TExtraText::kBackupFailed), "Zebrolith",
                    zl::os::MessageButtons::kOk, zl::os::MessageIcon::kWarning}}));
  for (const char* volume : {"cut.zbq", "cut.001", "cut.002"}) {
    EXPECT_FALSE(fs::exists(path("archives/") + volume)) << volume;
  }

  messages().clear();
  host.answers = {zl::os::MessageAnswer::kOk, zl::os::MessageAnswer::kOk};
  answers_.Add(ChooseFile(path("archives/big.zbq")));
  Click(Child<QToolButton>(window(), "backupButton"));
  EXPECT_EQ(texts(messages()),
            texts({asked("archives/big.001"),
                   asked("archives/big.002"),
                   {Done(2, {"archives/big.zbq", "archives/big.001", "archives/big.002"}),
                    "Zebrolith", zl::os::MessageButtons::kOk, zl::os::MessageIcon::kInformation}}));

  // The restore asks only for a disk whose volume is not there, until the
  // user gives up, and then names it.
  fs::rename(path("archives/big.002"), path("archives/elsewhere"));
  messages().clear();
  host.answers = {zl::os::MessageAnswer::kOk, zl::os::MessageAnswer::kCancel};
  answers_.Add(ChooseFile(path("archives/big.zbq")));
  Click(Child<QToolButton>(window(), "restoreButton"));
  EXPECT_EQ(texts(messages()),
            texts({asked("archives/big.002"),
                   asked("archives/big.002"),
                   {GetExtraText(TExtraText::kRestoreRefused) + "\n" +
                        Fill(TExtraText::kVolumeMissing, path("archives/big.002")),
                    "Zebrolith", zl::os::MessageButtons::kOk, zl::os::MessageIcon::kWarning}}));

  // The disk with the volume is put in at the question.
  messages().clear();
  host.answers = {zl::os::MessageAnswer::kOk};
  host.on_ask = [this] { fs::rename(path("archives/elsewhere"), path("archives/big.002")); };
  window().ArticleTable().First();
  window().ArticleTable().Delete();
  answers_.Add(ChooseFile(path("archives/big.zbq")));
  Click(Child<QToolButton>(window(), "restoreButton"));
  EXPECT_EQ(texts(messages()), texts({asked("archives/big.002")}));
  EXPECT_EQ(window().ArticleTable().RecordCount(), 15000);
}

TEST_F(BackupWindowTest, FailingRestoresLeaveTheDataDirectoryAsItWas) {
  // The archive holds three records, the data directory four since.
  const std::vector<TArticle> rows = Articles({"111", "222", "333"});
  fs::create_directories(path("src"));
  WriteArticles(path("src/article.dbf"), rows);
  const std::string good = path("archives/good.zbq");
  MakeArchive({path("src/*.dbf"), path("src/*.mdx")}, good);
  const std::string bytes = Bytes("archives/good.zbq");
  WriteArticles(path("article.dbf"), Articles({"111", "222", "333", "444"}));
  const std::vector<std::string> now = {"111", "222", "333", "444"};
  TableHolder holder(path("article.dbf"));
  Start();

  // Damaged copies of the good archive.
  auto write_archive = [&](const std::string& name, const std::string& content) {
    zl::test::WriteFile(path("archives/" + name), content);
    return path("archives/" + name);
  };
  std::string bad_magic = bytes;
  bad_magic[bad_magic.find(std::string("EC2\0", 4))] = 'X';
  // An archive whose second volume is missing: the table, then 1.5 MB of
  // random bytes that do not fit in the first volume.
  fs::create_directories(path("spanned"));
  fs::copy_file(path("src/article.dbf"), path("spanned/article.dbf"));
  std::mt19937 gen(3);
  std::string filler(1500000, '\0');
  for (char& c : filler) c = static_cast<char>(gen());
  zl::test::WriteFile(path("spanned/filler.dbt"), filler);
  MakeArchive({path("spanned/*.dbf"), path("spanned/*.dbt")}, path("archives/spanned.zbq"),
              1300000);
  ASSERT_TRUE(fs::remove(path("archives/spanned.001")));
  // An archive of the index alone.
  fs::create_directories(path("noTable"));
  fs::copy_file(path("src/article.mdx"), path("noTable/article.mdx"));
  MakeArchive({path("noTable/*.mdx")}, path("archives/notable.zbq"));
  // Archives whose table the program could not list whole: one of fifty
  // records with the index of a table of three; random bytes; zeros; a
  // field renamed; and two tables of one name.
  std::vector<TArticle> fifty;
  for (int i = 1; i <= 50; ++i) fifty.push_back({i, std::to_string(5000 + i), "", ""});
  fs::create_directories(path("fifty"));
  WriteArticles(path("fifty/article.dbf"), fifty);
  MakeArchive({path("fifty/*.dbf"), path("src/*.mdx")}, path("archives/otherindex.zbq"));
  std::vector<TArticle> fifty_others = fifty;
  for (TArticle& row : fifty_others) row.Cb = "9" + row.Cb;
  fs::create_directories(path("others"));
  WriteArticles(path("others/article.dbf"), fifty_others);
  MakeArchive({path("fifty/*.dbf"), path("others/*.mdx")}, path("archives/samecount.zbq"));
  MakeArchive({path("src/*.dbf"), path("src/*.mdx"), path("fifty/*.dbf")},
              path("archives/twice.zbq"));
  fs::create_directories(path("random"));
  std::mt19937 noise(5);
  std::string random_bytes(20000, '\0');
  for (char& c : random_bytes) c = static_cast<char>(noise());
  zl::test::WriteFile(path("random/article.dbf"), random_bytes);
  MakeArchive({path("random/*.dbf")}, path("archives/random.zbq"));
  fs::create_directories(path("zeros"));
  zl::test::WriteFile(path("zeros/article.dbf"), std::string(4 << 20, '\0'));
  MakeArchive({path("zeros/*.dbf")}, path("archives/zeros.zbq"));
  fs::create_directories(path("renamed"));
  std::string renamed = Bytes("src/article.dbf");
  renamed.replace(renamed.find("LIB1"), 4, "LIBX");
  zl::test::WriteFile(path("renamed/article.dbf"), renamed);
  fs::copy_file(path("src/article.mdx"), path("renamed/article.mdx"));
  MakeArchive({path("renamed/*.dbf"), path("renamed/*.mdx")}, path("archives/renamed.zbq"));

  const std::string refused = GetExtraText(TExtraText::kRestoreRefused);
  const std::string in_use = GetExtraText(TExtraText::kTableInUse);
  // The start of an extra text, up to where its value goes.
  auto opening = [&refused](TExtraText key) {
    const std::string text = GetExtraText(key);
    return refused + "\n" + text.substr(0, text.find("%s"));
  };
  struct Case {
    const char* name;
    std::string archive;
    std::string message;  // what the last message begins with
    std::function<void()> before = {};
    std::function<void()> after = {};
  };
  auto fail_rename = [](int failing) {
    return [failing] {
      AppState().SwapRenameHook = [failing](int n) {
        return n == failing ? zl::os::kAccessDenied : zl::os::kOk;
      };
    };
  };
  auto clear_hook = [] { AppState().SwapRenameHook = nullptr; };
  const std::vector<Case> cases = {
      {"bad magic", write_archive("magic.zbq", bad_magic),
       refused + "\n" + Format(TExtraText::kArchiveInvalidType, path("archives/magic.zbq"))},
      {"empty", write_archive("empty.zbq", ""), refused},
      {"cut in the header", write_archive("cut8.zbq", bytes.substr(0, 8)),
       refused + "\n" + Format(TExtraText::kArchiveUnreadable, path("archives/cut8.zbq"))},
      {"cut at a third", write_archive("cut1.zbq", bytes.substr(0, bytes.size() / 3)), refused},
      {"cut at three quarters", write_archive("cut2.zbq", bytes.substr(0, bytes.size() * 3 / 4)),
       refused},
      {"no end entry", write_archive("cut3.zbq", bytes.substr(0, bytes.size() - 4)), refused},
      {"volume missing", path("archives/spanned.zbq"),
       refused + "\n" + Fill(TExtraText::kVolumeMissing, path("archives/spanned.001"))},
      {"another table's index", path("archives/otherindex.zbq"),
       opening(TExtraText::kRestoredIndexMismatch)},
      {"an index of as many other records", path("archives/samecount.zbq"),
       opening(TExtraText::kRestoredIndexMismatch) +
           Format(TExtraText::kRestoredRecordOtherKey, "1")},
      {"the table twice", path("archives/twice.zbq"),
       refused + "\n" + Fill(TExtraText::kArchiveFileTwice, "article.dbf")},
      {"random bytes", path("archives/random.zbq"), opening(TExtraText::kRestoredTableUnreadable)},
      {"zeros", path("archives/zeros.zbq"), opening(TExtraText::kRestoredTableUnreadable)},
      {"a field renamed", path("archives/renamed.zbq"), opening(TExtraText::kRestoredTableFields)},
      {"cancelled from the progress handler", good, refused,
       [this] {
         window().BackupFile().OnProgress = [](zl::backup::TBackupFile&, const std::string& file,
                                               int, bool& cont) {
           if (!file.empty()) cont = false;
         };
       },
       [this] { window().BackupFile().OnProgress = nullptr; }},
      // The disk fills once the table is restored: every write of the
      // index fails.
      {"disk full", good,
       refused + "\n" + Format(TExtraText::kFileUnwritable, path("article.mdx")) + "\n" +
           SystemReason(zl::os::kDiskFull),
       [] { zl::os::SetWriteFault(zl::os::kDiskFull, 0, true, "article.mdx"); },
       [] { zl::os::ClearWriteFault(); }},
      {"no table in the archive", path("archives/notable.zbq"),
       refused + "\n" + GetExtraText(TExtraText::kArchiveWithoutTable)},
      {"table put aside, its index refused", good,
       refused + "\n" + SystemReason(zl::os::kAccessDenied), fail_rename(2), clear_hook},
      {"index put aside, the new one refused", good,
       refused + "\n" + SystemReason(zl::os::kAccessDenied), fail_rename(3), clear_hook},
      {"table held by another process", good, in_use, [&holder] { holder.Hold(); },
       [&holder] { holder.Release(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    const auto before = Snapshot(dir().string());
    messages().clear();
    answers_.Add(ChooseFile(c.archive));
    Click(Child<QToolButton>(window(), "restoreButton"));
    EXPECT_EQ(Changed(before, Snapshot(dir().string())), std::vector<std::string>{});
    if (c.after) c.after();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages().back().text.substr(0, c.message.size()), c.message)
        << messages().back().text;
    EXPECT_TRUE(window().ArticleTable().Active());
    EXPECT_EQ(GridCodes(), now);
  }

  // The window still restores a sound archive.
  messages().clear();
  answers_.Add(ChooseFile(good));
  Click(Child<QToolButton>(window(), "restoreButton"));
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(GridCodes(), Codes(rows));
}

TEST_F(BackupWindowTest, TableWithoutItsIndexIsRestoredAndIndexedAfresh) {
  const std::vector<TArticle> archived = Articles({"500", "100", "400", "200", "300"});
  fs::create_directories(path("src"));
  WriteArticles(path("src/article.dbf"), archived);
  fs::remove(path("src/article.mdx"));
  MakeArchive({path("src/*.dbf"), path("src/*.mdx")}, path("archives/table.zbq"));
  WriteArticles(path("article.dbf"), Articles({"900", "800"}));
  // What interrupted restores left: staged files go, replaced ones stay.
  fs::create_directories(path(".zbq-restore-stale/files"));
  zl::test::WriteFile(path(".zbq-restore-stale/files/article.dbf"), "staged");
  fs::create_directories(path(".zbq-restore-kept/aside"));
  zl::test::WriteFile(path(".zbq-restore-kept/aside/article.dbf"), "replaced");
  Start();

  answers_.Add(ChooseFile(path("archives/table.zbq")));
  Click(Child<QToolButton>(window(), "restoreButton"));
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(GridCodes(), Codes(archived));
  EXPECT_FALSE(fs::exists(path(".zbq-restore-stale")));
  EXPECT_EQ(Bytes(".zbq-restore-kept/aside/article.dbf"), "replaced");
  Quit();
  // Sought through the CB tag: the old index would not find these.
  EXPECT_EQ(TableCodes(path("article.dbf")), Codes(archived));
}

TEST_F(BackupWindowTest, ReplacedFilesThatCannotGoBackStayInTheStagingFolder) {
  fs::create_directories(path("src"));
  WriteArticles(path("src/article.dbf"), Articles({"111"}));
  MakeArchive({path("src/*.dbf"), path("src/*.mdx")}, path("archives/one.zbq"));
  WriteArticles(path("article.dbf"), Articles({"222"}));
  const std::string table = Bytes("article.dbf");
  Start();
  // The new index is refused (rename 2), and so is taking the new table
  // back (rename 3): the old table cannot return to its place.
  AppState().SwapRenameHook = [](int n) { return n >= 2 ? zl::os::kAccessDenied : 0; };
  answers_.Add(ChooseFile(path("archives/one.zbq")));
  Click(Child<QToolButton>(window(), "restoreButton"));
  AppState().SwapRenameHook = nullptr;
  ASSERT_EQ(messages().size(), 1u);
  const std::string& text = messages()[0].text;
  // Part of the backup is in place: the message says so, never that the
  // data are unchanged.
  EXPECT_EQ(text.find(GetExtraText(TExtraText::kRestoreRefused)), std::string::npos) << text;
  std::vector<std::string> kept;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".zbq-restore-")) kept.push_back(name);
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(text.rfind(GetExtraText(TExtraText::kRestoreStuck).substr(0, 20), 0), 0u) << text;
  EXPECT_NE(text.find(kept[0]), std::string::npos) << text;
  EXPECT_EQ(Bytes(kept[0] + "/aside/article.dbf"), table);
  // The new table stayed in place: its index is built afresh, never the old
  // one kept beside it.
  EXPECT_EQ(GridCodes(), std::vector<std::string>{"111"});
  // The next start finishes the swap.
  messages().clear();
  Restart();
  EXPECT_EQ(MessageTexts(),
            std::vector<std::string>{GetExtraText(TExtraText::kInterruptedRestoreFinished)});
  EXPECT_FALSE(fs::exists(path(kept[0])));
  EXPECT_EQ(GridCodes(), std::vector<std::string>{"111"});
  Quit();
  EXPECT_EQ(TableCodes(path("article.dbf")), std::vector<std::string>{"111"});
}

// A restore killed before each rename of its swap (a child process, its own
// window, SIGKILL from the rename hook). The next start finishes the swap,
// or undoes it when it cannot be finished, or keeps the replaced files when
// neither can be done, and says which; a table made in place meanwhile is
// never overwritten.
TEST_F(BackupWindowTest, RestoreKilledDuringItsSwapIsSettledAtTheNextStart) {
  const std::vector<TArticle> archived = Articles({"111", "222", "333"});
  fs::create_directories(path("src"));
  WriteArticles(path("src/article.dbf"), archived);
  MakeArchive({path("src/*.dbf"), path("src/*.mdx")}, path("archives/good.zbq"));
  std::vector<TArticle> before;
  for (int i = 1; i <= 50; ++i) before.push_back({i, std::to_string(7000 + i), "", ""});
  const std::string finished = GetExtraText(TExtraText::kInterruptedRestoreFinished);
  const std::string undone = GetExtraText(TExtraText::kInterruptedRestoreUndone);
  const std::string kept = GetExtraText(TExtraText::kInterruptedRestoreKept);
  struct Case {
    const char* name;
    int kill_before;  // rename 0: table aside, 1: new table in, 2: index aside, 3: new index in
    std::function<int(int)> next_start_renames;  // the hook at the next start
    std::function<void()> meanwhile = {};        // done between the kill and the next start
    std::string message;                         // what the next start says (its beginning)
    std::vector<TArticle> listed;                // what it lists
  };
  // The next start's renames: the first refused, or all.
  auto refuse_first = [](int n) { return n == 0 ? zl::os::kAccessDenied : zl::os::kOk; };
  auto refuse_all = [](int) { return zl::os::kAccessDenied; };
  const std::vector<Case> cases = {
      {"before rename 0", 0, nullptr, {}, finished, archived},
      {"before rename 1", 1, nullptr, {}, finished, archived},
      {"before rename 2", 2, nullptr, {}, finished, archived},
      {"before rename 3", 3, nullptr, {}, finished, archived},
      {"finishing refused", 2, refuse_first, {}, undone, before},
      // The table was put aside, and another copy made an empty one.
      {"a table made meanwhile",
       1,
       nullptr,
       [this] { WriteArticles(path("article.dbf"), {}); },
       kept.substr(0, kept.find("%s")),
       {}},
      // The new table stays in place, with an index built for it.
      {"finishing and undoing refused",
       2,
       refuse_all,
       {},
       kept.substr(0, kept.find("%s")),
       archived},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : DataEntries()) fs::remove_all(path(name));
    WriteArticles(path("article.dbf"), before);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Create();
      AppState().DataDir = DataDir();
      const int kill_before = c.kill_before;
      AppState().SwapRenameHook = [kill_before](int n) {
        if (n == kill_before) kill(getpid(), SIGKILL);
        return zl::os::kOk;
      };
      window().RestoreArchive(path("archives/good.zbq"));
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    if (c.meanwhile) c.meanwhile();

    messages().clear();
    AppState().SwapRenameHook = c.next_start_renames;
    Start();
    AppState().SwapRenameHook = nullptr;
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0].substr(0, c.message.size()), c.message) << MessageTexts()[0];
    EXPECT_EQ(GridCodes(), Codes(c.listed));
    Quit();
    EXPECT_EQ(TableCodes(path("article.dbf")), Codes(c.listed));
    const std::vector<std::string> left = DataEntries();
    const bool folder_left = std::any_of(left.begin(), left.end(), [](const std::string& name) {
      return name.starts_with(".zbq-restore-");
    });
    EXPECT_EQ(folder_left, c.message != finished && c.message != undone);
  }
}

TEST_F(BackupWindowTest, ResetAsksTwiceAndOnlyTwoYesDelete) {
  const std::vector<TArticle> rows = Articles({"111", "222"});
  WriteArticles(path("article.dbf"), rows);
  Start();
  const std::string first =
      Utf8(GetText(kTextConfirmCaption)) + " | " + Utf8(GetText(kTextEraseQuestion));
  const std::string second =
      Utf8(GetText(kTextConfirmAgainCaption)) + " | " + Utf8(GetText(kTextSureQuestion));
  struct Case {
    const char* name;
    std::vector<ModalAnswers::Answer> answers;
    std::vector<std::string> asked;
  };
  const std::vector<Case> refusals = {
      {"No", {Press(QMessageBox::No)}, {first}},
      {"Enter: No is the default", {Key(Qt::Key_Return)}, {first}},
      {"Yes, then No", {Press(QMessageBox::Yes), Press(QMessageBox::No)}, {first, second}},
      {"Yes, then the default", {Press(QMessageBox::Yes), Key(Qt::Key_Return)}, {first, second}},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    const auto before = Snapshot(dir().string());
    answers_.shown.clear();
    for (const ModalAnswers::Answer& answer : c.answers) answers_.Add(answer);
    Click(Child<QPushButton>(window(), "eraseAllButton"));
    EXPECT_EQ(answers_.shown, c.asked);
    EXPECT_EQ(Changed(before, Snapshot(dir().string())), std::vector<std::string>{});
    EXPECT_EQ(GridCodes(), Codes(rows));
  }

  answers_.Add(Press(QMessageBox::Yes));
  answers_.Add(Press(QMessageBox::Yes));
  Click(Child<QPushButton>(window(), "eraseAllButton"));
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(Child<TDBGrid>(window(), "recordGrid")->model()->rowCount(), 0);
  Quit();
  EXPECT_EQ(DbfreadCount(path("article.dbf")), 0);
  EXPECT_TRUE(fs::exists(path("article.mdx")));
  EXPECT_EQ(TableCodes(path("article.dbf")), std::vector<std::string>{});
}

TEST_F(BackupWindowTest, ResetDeletesNothingWhileAnotherProcessHoldsTheTable) {
  const std::vector<TArticle> rows = Articles({"111", "222"});
  WriteArticles(path("article.dbf"), rows);
  TableHolder holder(path("article.dbf"));
  Start();
  holder.Hold();
  const auto before = Snapshot(dir().string());
  answers_.Add(Press(QMessageBox::Yes));
  answers_.Add(Press(QMessageBox::Yes));
  Click(Child<QPushButton>(window(), "eraseAllButton"));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{GetExtraText(TExtraText::kTableInUse)});
  EXPECT_EQ(Changed(before, Snapshot(dir().string())), std::vector<std::string>{});
  EXPECT_TRUE(window().ArticleTable().Active());
  EXPECT_EQ(GridCodes(), Codes(rows));
  holder.Release();
}

TEST_F(BackupWindowTest, HelpOpensTheHelpFileOrSaysItIsMissing) {
  Start();
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "Open");
  zl::test::WriteFile(path("zbq.chm"), "help");
  Click(Child<QToolButton>(window(), "helpButton"));
  EXPECT_EQ(catcher.urls,
            std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path("zbq.chm")))});
  EXPECT_TRUE(messages().empty());

  fs::remove(path("zbq.chm"));
  Click(Child<QToolButton>(window(), "helpButton"));
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_EQ(catcher.urls.size(), 1u);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].text.find(path("zbq.chm")), std::string::npos) << messages()[0].text;
  EXPECT_TRUE(window().isVisible());
}

TEST_F(BackupWindowTest, AboutBoxShowsTheVersionAndClosesOnOk) {
  Start();
  TAboutBox& about = *forms().AboutBox;
  QString version;
  QString product;
  answers_.Add([&](QWidget& modal) {
    EXPECT_EQ(&modal, &about);
    version = Child<QLabel>(about, "versionLabel")->text();
    product = Child<QLabel>(about, "productLabel")->text();
    Child<QPushButton>(about, "okButton")->click();
  });
  Click(Child<QToolButton>(window(), "aboutButton"));
  EXPECT_EQ(version, "1.26");
  EXPECT_EQ(product, "Zebrolith");
  EXPECT_FALSE(about.isVisible());
}

TEST_F(BackupWindowTest, CancelledDialogsChangeNothing) {
  const std::vector<TArticle> rows = Articles({"111", "222"});
  WriteArticles(path("article.dbf"), rows);
  Start();
  const auto before = Snapshot(dir().string());
  answers_.Add(Key(Qt::Key_Escape));
  Click(Child<QToolButton>(window(), "backupButton"));
  answers_.Add(Key(Qt::Key_Escape));
  Click(Child<QToolButton>(window(), "restoreButton"));
  EXPECT_EQ(answers_.shown, (std::vector<std::string>{Utf8(GetText(kTextBackupTitle)),
                                                      Utf8(GetText(kTextRestoreTitle))}));
  EXPECT_EQ(Changed(before, Snapshot(dir().string())), std::vector<std::string>{});
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(GridCodes(), Codes(rows));
}

}  // namespace
}  // namespace zl::app::test

#include "backup_window_test.moc"
