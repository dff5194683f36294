// The backup, restore, reset and help commands and the about box, driven
// through the main window's buttons and Qt's own dialogs on a temporary data
// directory, with the real table and archive.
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
#include "platform/data/strings.h"
#include "platform/os/errors.h"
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
    if (modal == nullptr || !modal->isVisible() || modal->objectName() == "Tfchoixlangue") return;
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
  zl::dataset::TTzDbf table;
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
      std::unique_ptr<zl::dataset::TTzDbf> table;
      for (;;) {
        const char command = to_child_.Receive();
        if (command == 'o') {
          table = std::make_unique<zl::dataset::TTzDbf>();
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
    QAbstractItemModel* model = window().s->model();
    while (model->canFetchMore({})) model->fetchMore({});
    std::vector<std::string> codes = Column(*window().s, 1);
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

  ModalAnswers answers_;
};

TEST_F(BackupWindowTest, BackupThenRestoreGivesTheBackedUpRecords) {
  WriteArticles(path("article.dbf"), Articles({"111", "222", "333"}));
  Start();
  // A record appended through the open table: its header gets the new count
  // only when the table is closed.
  zl::dataset::TTzDbf& table = window().tarticle;
  table.Append();
  table.FieldByName("num").SetAsInteger(4);
  table.FieldByName("cb").SetAsString("444");
  table.Post();

  answers_.Add(ChooseFile(path("archives/save")));
  Click(window().spSauve);
  EXPECT_EQ(answers_.shown, std::vector<std::string>{Utf8(GetText(43))});
  ASSERT_TRUE(fs::exists(path("archives/save.zbq")));
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(fs::current_path().string() + "/", DataDir());
  EXPECT_TRUE(messages().empty());
  // The archived table's header counts all four records.
  zl::backup::TBackupFile check;
  fs::create_directories(path("check"));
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
  Click(window().spCharge);
  EXPECT_EQ(answers_.shown.back(), Utf8(GetText(42)));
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

TEST_F(BackupWindowTest, LargeBackupSpansVolumesAndTheRestoreAsksForEach) {
  // Random texts compress little: 15,000 records give more than two
  // volumes of 1,300,000 bytes.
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
  WriteArticles(path("article.dbf"), rows);
  Start();
  zl::os::SilentHost& host = zl::os::DefaultSilentHost();
  host.has_forced_answer = true;
  host.forced_answer = zl::os::MessageAnswer::kOk;
  const std::vector<std::string> prompts = {"Please insert disk 1 and click OK to continue.",
                                            "Please insert disk 2 and click OK to continue."};

  answers_.Add(ChooseFile(path("archives/big.zbq")));
  Click(window().spSauve);
  EXPECT_EQ(MessageTexts(), prompts);
  for (const char* volume : {"big.zbq", "big.001", "big.002"}) {
    const std::string name = path("archives/") + volume;
    ASSERT_TRUE(fs::exists(name)) << volume;
    EXPECT_LE(fs::file_size(name), 1300000u) << volume;
  }

  messages().clear();
  window().tarticle.First();
  window().tarticle.Delete();
  answers_.Add(ChooseFile(path("archives/big.zbq")));
  Click(window().spCharge);
  EXPECT_EQ(MessageTexts(), prompts);
  EXPECT_EQ(window().tarticle.RecordCount(), 15000);
  Quit();
  EXPECT_EQ(TableCodes(path("article.dbf")), Codes(rows));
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

  const std::string refused = GetExtraText(TExtraText::kRestoreRefused);
  const std::string in_use = GetExtraText(TExtraText::kTableInUse);
  struct Case {
    const char* name;
    std::string archive;
    std::string message;  // what the last message begins with
    std::function<void()> before = {};
    std::function<void()> after = {};
  };
  auto fail_rename = [](int failing) {
    return [failing] {
      PrincipUnit().SwapRenameHook = [failing](int n) {
        return n == failing ? zl::os::kAccessDenied : zl::os::kOk;
      };
    };
  };
  auto clear_hook = [] { PrincipUnit().SwapRenameHook = nullptr; };
  const std::vector<Case> cases = {
      {"bad magic", write_archive("magic.zbq", bad_magic), refused + "\nInvalid archive type"},
      {"empty", write_archive("empty.zbq", ""), refused},
      {"cut in the header", write_archive("cut8.zbq", bytes.substr(0, 8)), refused},
      {"cut at a third", write_archive("cut1.zbq", bytes.substr(0, bytes.size() / 3)), refused},
      {"cut at three quarters", write_archive("cut2.zbq", bytes.substr(0, bytes.size() * 3 / 4)),
       refused},
      {"no end entry", write_archive("cut3.zbq", bytes.substr(0, bytes.size() - 4)), refused},
      {"volume prompt cancelled", path("archives/spanned.zbq"), refused},
      {"cancelled from the progress handler", good, refused,
       [this] {
         window().BackupFile1.OnProgress = [](zl::backup::TBackupFile&, const std::string& file,
                                              int, bool& cont) {
           if (!file.empty()) cont = false;
         };
       },
       [this] { window().BackupFile1.OnProgress = nullptr; }},
      // The disk fills once the table is restored: every write of the
      // index fails.
      {"disk full", good, refused,
       [] { zl::os::SetWriteFault(zl::os::kDiskFull, 0, true, "article.mdx"); },
       [] { zl::os::ClearWriteFault(); }},
      {"no table in the archive", path("archives/notable.zbq"),
       refused + "\n" + GetExtraText(TExtraText::kArchiveWithoutTable)},
      {"table put aside, its index refused", good, refused + "\nError # 5", fail_rename(2),
       clear_hook},
      {"index put aside, the new one refused", good, refused + "\nError # 5", fail_rename(3),
       clear_hook},
      {"table held by another process", good, in_use, [&holder] { holder.Hold(); },
       [&holder] { holder.Release(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    const auto before = Snapshot(dir().string());
    messages().clear();
    answers_.Add(ChooseFile(c.archive));
    Click(window().spCharge);
    EXPECT_EQ(Changed(before, Snapshot(dir().string())), std::vector<std::string>{});
    if (c.after) c.after();
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back().text.substr(0, c.message.size()), c.message);
    EXPECT_TRUE(window().tarticle.Active());
    EXPECT_EQ(GridCodes(), now);
  }

  // The window still restores a sound archive.
  messages().clear();
  answers_.Add(ChooseFile(good));
  Click(window().spCharge);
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
  Click(window().spCharge);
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
  PrincipUnit().SwapRenameHook = [](int n) { return n >= 2 ? zl::os::kAccessDenied : 0; };
  answers_.Add(ChooseFile(path("archives/one.zbq")));
  Click(window().spCharge);
  PrincipUnit().SwapRenameHook = nullptr;
  ASSERT_EQ(messages().size(), 1u);
  const std::string& text = messages()[0].text;
  EXPECT_EQ(text.rfind(GetExtraText(TExtraText::kRestoreRefused), 0), 0u) << text;
  std::vector<std::string> kept;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".zbq-restore-")) kept.push_back(name);
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(text.find(kept[0]), std::string::npos) << text;
  EXPECT_EQ(Bytes(kept[0] + "/aside/article.dbf"), table);
  // The new table stayed in place: its index is built afresh, never the old
  // one kept beside it.
  EXPECT_EQ(GridCodes(), std::vector<std::string>{"111"});
  Quit();
  EXPECT_EQ(TableCodes(path("article.dbf")), std::vector<std::string>{"111"});
}

TEST_F(BackupWindowTest, ResetAsksTwiceAndOnlyTwoYesDelete) {
  const std::vector<TArticle> rows = Articles({"111", "222"});
  WriteArticles(path("article.dbf"), rows);
  Start();
  const std::string first = Utf8(GetText(38)) + " | " + Utf8(GetText(37));
  const std::string second = Utf8(GetText(40)) + " | " + Utf8(GetText(39));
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
    Click(window().sdetruiretoutedonnee);
    EXPECT_EQ(answers_.shown, c.asked);
    EXPECT_EQ(Changed(before, Snapshot(dir().string())), std::vector<std::string>{});
    EXPECT_EQ(GridCodes(), Codes(rows));
  }

  answers_.Add(Press(QMessageBox::Yes));
  answers_.Add(Press(QMessageBox::Yes));
  Click(window().sdetruiretoutedonnee);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(window().s->model()->rowCount(), 0);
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
  Click(window().sdetruiretoutedonnee);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{GetExtraText(TExtraText::kTableInUse)});
  EXPECT_EQ(Changed(before, Snapshot(dir().string())), std::vector<std::string>{});
  EXPECT_TRUE(window().tarticle.Active());
  EXPECT_EQ(GridCodes(), Codes(rows));
  holder.Release();
}

TEST_F(BackupWindowTest, HelpOpensTheHelpFileOrSaysItIsMissing) {
  Start();
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "Open");
  zl::test::WriteFile(path("zbq.chm"), "help");
  Click(window().spAide);
  EXPECT_EQ(catcher.urls,
            std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path("zbq.chm")))});
  EXPECT_TRUE(messages().empty());

  fs::remove(path("zbq.chm"));
  Click(window().spAide);
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_EQ(catcher.urls.size(), 1u);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].text.find(path("zbq.chm")), std::string::npos) << messages()[0].text;
  EXPECT_TRUE(window().isVisible());
}

TEST_F(BackupWindowTest, AboutBoxShowsTheVersionAndClosesOnOk) {
  Start();
  Tfapropos& about = *forms().Fapropos;
  QString version;
  QString product;
  answers_.Add([&](QWidget& modal) {
    EXPECT_EQ(&modal, &about);
    version = about.lversion->text();
    product = about.lproduit->text();
    about.OKButton->click();
  });
  Click(window().sbinfos);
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
  Click(window().spSauve);
  answers_.Add(Key(Qt::Key_Escape));
  Click(window().spCharge);
  EXPECT_EQ(answers_.shown, (std::vector<std::string>{Utf8(GetText(43)), Utf8(GetText(42))}));
  EXPECT_EQ(Changed(before, Snapshot(dir().string())), std::vector<std::string>{});
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(GridCodes(), Codes(rows));
}

}  // namespace
}  // namespace zl::app::test

#include "backup_window_test.moc"
