// Every window in each of the four languages: the texts a user reads, Qt's
// own dialogs and message boxes included, are in the chosen language.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "app_test_support.h"
#include "backup/backup.h"
#include "backup/backup_format.h"
#include "csv_import_wizard.h"
#include "platform/data/strings.h"
#include "platform/os/errors.h"
#include "platform/os/testing.h"
#include "qthost.h"
#include "records_support.h"
#include "storage/bytes.h"

namespace zl::app::test {
namespace {

// The texts a user reads in one window, by a key naming the widget and
// what of it: captions, titles, hints, tabs, list items, menu items and
// column titles.
using TTexts = std::map<std::string, QString>;

// The path of `object` below `root`: object names, or the class and the
// position among the siblings of that class for unnamed ones.
std::string KeyOf(const QObject& object, const QObject& root) {
  // The key is built from the object up to `root`, each part put in front, so it reads from the
  // outside in: for example an unnamed second QLabel inside a widget named "pages" gives
  // "pages/QLabel#1". `root` itself is never part of the key.
  std::string key;
  for (const QObject* o = &object; o != nullptr && o != &root; o = o->parent()) {
    std::string part = o->objectName().toStdString();
    if (part.empty()) {
      int index = 0;
      // Only earlier siblings of the same class are counted, so the index depends on the order the
      // children were made in. The same widget therefore gets the same key in every language,
      // which is what lets texts of one language be compared with another's.
      for (const QObject* sibling : o->parent()->children()) {
        if (sibling == o) break;
        if (std::strcmp(sibling->metaObject()->className(), o->metaObject()->className()) == 0) {
          ++index;
        }
      }
      part = std::string(o->metaObject()->className()) + "#" + std::to_string(index);
    }
    // Prepends the outer part, giving "outer/inner".
    key = key.empty() ? part : part + "/" + key;
  }
  return key;
}

// Adds the window's texts to `texts` under `name`.
void ReadWindow(const std::string& name, QWidget& window, TTexts& texts) {
  auto add = [&](const std::string& key, const QString& text) {
    // Empty and blank texts are never stored, so they are never compared. A later text under the
    // same key replaces an earlier one.
    if (!text.trimmed().isEmpty()) texts[name + ":" + key] = text;
  };
  add("title", window.windowTitle());
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // Skips widgets whose nearest window is another one, such as dialogs parented to this window,
    // since those are read as windows of their own.
    if (w->window() != &window) continue;
    const std::string key = KeyOf(*w, window);
    add(key + ":hint", w->toolTip());
    if (auto* label = qobject_cast<QLabel*>(w)) add(key + ":text", label->text());
    // QAbstractButton covers push buttons, tool buttons, check boxes and radio buttons alike.
    if (auto* button = qobject_cast<QAbstractButton*>(w)) add(key + ":text", button->text());
    if (auto* group = qobject_cast<QGroupBox*>(w)) add(key + ":title", group->title());
    if (auto* edit = qobject_cast<QLineEdit*>(w))
      add(key + ":placeholder", edit->placeholderText());
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
      // A multi-line text is compared line by line, under one key for each line.
      const QStringList lines = edit->toPlainText().split('\n');
      for (int i = 0; i < lines.size(); ++i) add(key + ":line" + std::to_string(i), lines[i]);
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < tabs->count(); ++i)
        add(key + ":tab" + std::to_string(i), tabs->tabText(i));
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < combo->count(); ++i) {
        add(key + ":item" + std::to_string(i), combo->itemText(i));
      }
    }
    auto* header = qobject_cast<QHeaderView*>(w);
    // Only horizontal headers with a model give column titles. Row headers and hidden columns are
    // left out.
    if (header != nullptr && header->orientation() == Qt::Horizontal && header->model()) {
      for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        add(key + ":column" + std::to_string(i),
            header->model()->headerData(i, Qt::Horizontal).toString());
      }
    }
  }
  // The places of a file dialog; the home folder's name is no language's.
  auto* places = window.findChild<QAbstractItemView*>("sidebar");
  // findChild searches every descendant, so the sidebar is checked to belong to this very window,
  // as the widgets above are.
  if (places != nullptr && places->window() == &window) {
    for (int row = 0; row < places->model()->rowCount(); ++row) {
      const QString place = places->model()->index(row, 0).data().toString();
      // A place that shows the home folder's name is skipped; every other place is kept under its
      // row.
      if (place != QDir::home().dirName()) add("sidebar:place" + std::to_string(row), place);
    }
  }
  for (QMenu* menu : window.findChildren<QMenu*>()) {
    // Menu items are keyed by the action's own path below the window, so they are compared like
    // widgets.
    for (QAction* action : menu->actions()) add(KeyOf(*action, window) + ":text", action->text());
  }
}

// Runs `trigger`, which opens a modal file dialog, reads the dialog's texts
// under `name`, with the kind of each file of `folder` it lists, and cancels
// it.
void ReadFileDialog(const std::string& name, const std::string& folder,
                    const std::function<void()>& trigger, TTexts& texts) {
  // Set only by the timer's callback, once it has read and closed a dialog.
  bool read = false;
  QTimer watch;
  // trigger() blocks in the modal dialog's own event loop, so this timer is what reaches the
  // dialog. It fires within that loop every 5 ms until a visible file dialog is the active modal
  // widget.
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Stopped before anything else, so the dialog is read only once even while processEvents below
    // runs the loop again.
    watch.stop();
    ReadWindow(name, *dialog, texts);
    // The kinds of the files listed (the folder is read in the background).
    dialog->setDirectory(QString::fromStdString(folder));
    auto* files = dialog->findChild<QFileSystemModel*>();
    const QModelIndex listed = files->index(QString::fromStdString(folder));
    QElapsedTimer waited;
    waited.start();
    // Waits up to 5 seconds, handling events for up to 20 ms a round, until the model lists at
    // least one entry of the folder.
    while (files->rowCount(listed) == 0 && waited.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_GT(files->rowCount(listed), 0) << name;
    for (int row = 0; row < files->rowCount(listed); ++row) {
      const QModelIndex file = files->index(row, 0, listed);
      // QFileSystemModel::type gives the kind of file as a text the user reads, so it is checked
      // for the language as well.
      texts[name + ":kind of " + files->fileName(file).toStdString()] = files->type(file);
    }
    read = true;
    // Closing the dialog ends its loop, so trigger() returns.
    dialog->reject();
  });
  watch.start();
  trigger();
  // Handles pending events a few times after the dialog has closed, before checking whether it was
  // read.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(read) << name << " did not show";
}

// A parameter record of `language`, no printer named.
std::string ParameterRecord(int language) {
  // The record is 116 zero bytes. The first four get the marker and the next four the language as
  // a little-endian 32-bit number; the rest stays zero.
  std::string bytes(116, '\0');
  bytes.replace(0, 4, "\x03ZLT");
  zl::storage::PutLE32(reinterpret_cast<std::uint8_t*>(&bytes[4]),
                       static_cast<std::uint32_t>(language));
  return bytes;
}

class WindowLanguagesTest : public AppTest {
 protected:
  // Every window's texts with the program started in `language`.
  TTexts ReadEveryWindow(int language) {
    // The folder's name differs for each language, so the four runs do not share files.
    const std::string program = Fresh("language" + std::to_string(language));
    // Written before Start, so the program starts in `language`.
    zl::test::WriteFile(program + "ZEBROLITH.PAR", ParameterRecord(language));
    // One article, so the editor has a record to show.
    WriteArticles(program + "article.dbf", {{1, "4006381333931", "", ""}});
    // Something of every kind for the file dialogs to list.
    std::filesystem::create_directory(program + "folder");
    // Empty files of each extension and one folder, so every file dialog has entries whose kinds
    // it can read.
    for (const char* file : {"a.zbq", "a.csv", "a.pdf"}) zl::test::WriteFile(program + file, "");
    Start();
    TTexts texts;
    TMainWindow& w = window();
    ReadWindow("main", w, texts);

    TRecordEditor& editor = *forms().RecordEditor;
    editor.Mode = TEditorMode::kView;
    editor.DataSet = &w.ListQuery();
    WhenShown(editor, [&] {
      ReadWindow("editor", editor, texts);
      // The qualified call runs QDialog's own done, not any override in TRecordEditor, and so ends
      // exec() below.
      editor.QDialog::done(QDialog::Rejected);
    });
    editor.exec();

    // The callback is set before the click because the about box opens modally from it.
    WhenShown(*forms().AboutBox, [&] {
      ReadWindow("about", *forms().AboutBox, texts);
      Child<QPushButton>(*forms().AboutBox, "okButton")->click();
    });
    Child<QToolButton>(w, "aboutButton")->click();

    TCsvImportWizard& wizard = *forms().ImportWizard;
    wizard.show();
    // Lets the shown wizard settle before its texts are read.
    Settle();
    ReadWindow("import", wizard, texts);
    ReadFileDialog(
        "import file dialog", program, [&] { Child<QPushButton>(wizard, "browseButton")->click(); },
        texts);
    wizard.close();
    {
      // An empty report, read and destroyed at the end of the block.
      TImportReportWindow report(TImportReport{});
      ReadWindow("import report", report, texts);
    }
    {
      // A report with a remark of every kind, the file-level warning first.
      TImportReport remarks;
      remarks.Imported = 3;
      remarks.Refused = 2;
      remarks.Warned = 1;
      remarks.Encodings = {2, 1, 3, 4};
      remarks.StoppedAtLine = 9;
      // The stop reason is filled in with a sample number.
      remarks.StopReason = FormatText(GetExtraText(TExtraText::kRecordNumbersUsedUp), {"99999"});
      // Walks every key from kImportLineTooLong to kImportLineMixesEncodings, one message for
      // each. The second field alternates between true and false with the key's parity.
      for (int key = static_cast<int>(TExtraText::kImportLineTooLong);
           key <= static_cast<int>(TExtraText::kImportLineMixesEncodings); ++key) {
        const std::string reason =
            FormatText(GetExtraText(static_cast<TExtraText>(key)), {"7", GetText(kTextText1)});
        remarks.Messages.push_back({key, key % 2 == 0, reason, "1000001,Vis"});
      }
      TImportReportWindow report(remarks);
      ReadWindow("import report with remarks", report, texts);
    }

    ReadFileDialog(
        "restore dialog", program, [&] { Child<QToolButton>(w, "restoreButton")->click(); }, texts);
    ReadFileDialog(
        "backup dialog", program, [&] { Child<QToolButton>(w, "backupButton")->click(); }, texts);
    // The first print run on this machine without print queues goes to the
    // PDF printer, which asks for the file's name.
    Child<QTabWidget>(w, "pages")->setCurrentWidget(Child<QWidget>(w, "printPage"));
    // The print page is made current first, so the print button can be clicked.
    ReadFileDialog(
        "PDF dialog", program, [&] { Child<QPushButton>(w, "printButton")->click(); }, texts);

    // Each of the four button sets is built as a box of its own and read under its enum value.
    for (const auto buttons :
         {zl::os::MessageButtons::kYesNoCancel, zl::os::MessageButtons::kOkCancel,
          zl::os::MessageButtons::kRetryCancel, zl::os::MessageButtons::kAbortRetryIgnore}) {
      std::unique_ptr<QMessageBox> box = zl::dataset::BuildMessageBox(
          "?", "Zebrolith", buttons, zl::os::MessageIcon::kQuestion, &w);
      ReadWindow("message box " + std::to_string(static_cast<int>(buttons)), *box, texts);
    }
    // Nothing above may have put up a program message; the messages read next are only those the
    // archive commands show.
    EXPECT_TRUE(messages().empty());
    ReadArchiveMessages(program, texts);
    Quit();
    return texts;
  }

  // Makes a failed backup and a refused restore show each message they can,
  // and adds each line of them to `texts`, the paths taken out (they differ
  // between the languages' folders and are no language's).
  void ReadArchiveMessages(const std::string& program, TTexts& texts) {
    const std::string archives = program + "archives/";
    std::filesystem::create_directory(archives);
    // A volume size of 0 is the default. OnNeedDisk does nothing, so no disk is asked for, and
    // every archive is expected to be written.
    auto pack = [&](const std::string& name, std::initializer_list<std::string> patterns,
                    std::uint32_t volume_size = 0) {
      zl::backup::TBackupFile backup;
      backup.SetMaxSize(volume_size);
      backup.OnNeedDisk = [](zl::backup::TBackupFile&, std::uint16_t, bool&) {};
      zl::data::TStringList list;
      for (const std::string& pattern : patterns) list.Add(program + pattern);
      EXPECT_TRUE(backup.Backup(list, archives + name)) << name;
      return archives + name;
    };
    auto folder = [&](const std::string& name) {
      std::filesystem::create_directory(program + name);
      return program + name + "/";
    };
    auto write = [&](const std::string& name, const std::string& bytes) {
      zl::test::WriteFile(archives + name, bytes);
      return archives + name;
    };
    WriteArticles(folder("src") + "article.dbf",
                  {{1, "4006381333931", "", ""}, {2, "3000000000014", "", ""}});
    const std::string good = pack("good.zbq", {"src/*.dbf", "src/*.mdx"});
    const std::string bytes = zl::test::ReadFile(good);
    // `body` is the offset of the first occurrence of the four-byte marker. The broken copies
    // below change bytes relative to it.
    const std::size_t body = bytes.find(std::string("EC2\0", 4));
    std::string bad_magic = bytes;
    // Changes the marker's first byte, so the archive no longer starts its body as expected.
    bad_magic[body] = 'X';
    // The first block's zlib header spoilt: it no longer inflates.
    std::string spoilt = bytes;
    spoilt[body + 8] = 0;
    // A fixed seed gives the same bytes in every run and in every language.
    std::mt19937 noise(5);
    std::string random_bytes(40000, '\0');
    for (char& c : random_bytes) c = static_cast<char>(noise());
    zl::test::WriteFile(folder("spanned") + "filler.dbt", random_bytes);
    // Random bytes barely compress, so with the smallest volume size the archive runs over into
    // volumes. Removing spanned.001 leaves the "volume missing" restore without one.
    const std::string spanned =
        pack("spanned.zbq", {"src/*.dbf", "spanned/*.dbt"}, zl::backup::format::kMinVolumeSize);
    std::filesystem::remove(archives + "spanned.001");
    // A table file of random bytes, for "table unreadable".
    zl::test::WriteFile(folder("random") + "article.dbf", random_bytes);
    std::string renamed = zl::test::ReadFile(program + "src/article.dbf");
    // Renames the field LIB1 to LIBX in the table's bytes, for "fields renamed". The index beside
    // it is src's, unchanged.
    renamed.replace(renamed.find("LIB1"), 4, "LIBX");
    zl::test::WriteFile(folder("renamed") + "article.dbf", renamed);
    std::filesystem::copy_file(program + "src/article.mdx", program + "renamed/article.mdx");
    // Three records, packed with src's two-record index for "index of fewer records" and beside
    // src's table for "the table twice".
    WriteArticles(folder("three") + "article.dbf",
                  {{1, "1", "", ""}, {2, "2", "", ""}, {3, "3", "", ""}});
    // Two records like src's, the second with another bar code, so src's index holds keys the
    // table does not.
    WriteArticles(folder("others") + "article.dbf",
                  {{1, "4006381333931", "", ""}, {2, "4", "", ""}});

    // Every message the command showed, line by line.
    auto read = [&](const std::string& name) {
      // Every case must show at least one message. Each line gets a key from the case, the
      // message's position and the line's number.
      EXPECT_FALSE(messages().empty()) << name;
      for (std::size_t m = 0; m < messages().size(); ++m) {
        const QStringList lines = Q(messages()[m].text).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
          QString line = lines[i];
          // Any run of non-blanks that starts with "/" becomes "...". For example "/tmp/x/a.zbq
          // missing" gives "... missing".
          line.replace(QRegularExpression("/\\S*"), "...");
          texts[name + ":" + std::to_string(m) + ":line" + std::to_string(i)] = line;
        }
      }
      // Cleared, so the next case reads only its own messages.
      messages().clear();
    };
    // The window's backup component, whose OnProgress the cases below set. It is reset after each
    // case.
    zl::backup::TBackupFile& component = window().BackupFile();
    struct Backup {
      const char* name;
      std::string archive;
      std::function<void()> before = {};
    };
    const Backup backups[] = {
        {"archive's folder missing", program + "nowhere/a.zbq"},
        {"archive on a full disk", archives + "full.zbq",
         [] { zl::os::SetWriteFault(zl::os::kDiskFull, 0, true, ".zbq"); }},
        {"copies on a full disk", archives + "copies.zbq",
         [] { zl::os::SetWriteFault(zl::os::kDiskFull, 0, true, ".mdx"); }},
        // The copy of the index is gone by the time it is packed.
        {"a file unreadable", archives + "gone.zbq",
         [&] {
           // On every progress call, removes article.mdx from any folder in the program folder
           // whose name starts with ".zbq-backup-".
           component.OnProgress = [program](zl::backup::TBackupFile&, const std::string&, int,
                                            bool&) {
             for (const auto& entry : std::filesystem::directory_iterator(program)) {
               if (entry.path().filename().string().starts_with(".zbq-backup-")) {
                 std::filesystem::remove(entry.path() / "article.mdx");
               }
             }
           };
         }},
        {"cancelled", archives + "cancelled.zbq",
         [&] {
           component.OnProgress = [](zl::backup::TBackupFile&, const std::string& file, int,
                                     bool& cont) {
             // Cancels at the first progress call that names a file.
             if (!file.empty()) cont = false;
           };
         }},
    };
    for (const Backup& b : backups) {
      if (b.before) b.before();
      EXPECT_FALSE(window().BackupArchive(b.archive)) << b.name;
      // The write fault and the progress hook are cleared after each case, so neither reaches the
      // next one.
      zl::os::ClearWriteFault();
      component.OnProgress = nullptr;
      read(std::string("backup failed, ") + b.name);
    }
    // The swap's renames from `first` to `last` refused with `code`.
    auto rename_refused = [](int first, int last, int code) {
      // Returns a hook that gives `code` for rename numbers from `first` to `last` and kOk for the
      // others. For example rename_refused(2, INT_MAX, …) refuses rename 2 and every one after it.
      return [first, last, code](int n) { return n >= first && n <= last ? code : zl::os::kOk; };
    };
    struct Restore {
      const char* name;
      std::string archive;
      std::function<void()> before = {};
    };
    const Restore restores[] = {
        {"bad magic", write("magic.zbq", bad_magic)},
        {"cut short", write("cut.zbq", bytes.substr(0, bytes.size() / 2))},
        {"spoilt block", write("spoilt.zbq", spoilt)},
        {"volume missing", spanned},
        {"the table twice", pack("twice.zbq", {"src/*.dbf", "src/*.mdx", "three/*.dbf"})},
        {"no table", pack("notable.zbq", {"src/*.mdx"})},
        {"table unreadable", pack("random.zbq", {"random/*.dbf"})},
        {"fields renamed", pack("renamed.zbq", {"renamed/*.dbf", "renamed/*.mdx"})},
        {"index of fewer records", pack("fewer.zbq", {"three/*.dbf", "src/*.mdx"})},
        {"index of other keys", pack("otherkeys.zbq", {"others/*.dbf", "src/*.mdx"})},
        {"disk full", good,
         [] { zl::os::SetWriteFault(zl::os::kDiskFull, 0, true, "article.mdx"); }},
        {"table held", good,
         [&] { AppState().SwapRenameHook = rename_refused(0, 0, zl::os::kSharingViolation); }},
        {"new index refused", good,
         [&] { AppState().SwapRenameHook = rename_refused(3, 3, zl::os::kAccessDenied); }},
        // Last: the new table stays in place.
        {"old table cannot go back", good,
         [&] { AppState().SwapRenameHook = rename_refused(2, INT_MAX, zl::os::kAccessDenied); }},
    };
    for (const Restore& r : restores) {
      if (r.before) r.before();
      // Each restore is expected to fail. The write fault and the rename hook are cleared after
      // it, before its messages are read.
      EXPECT_FALSE(window().RestoreArchive(r.archive)) << r.name;
      zl::os::ClearWriteFault();
      AppState().SwapRenameHook = nullptr;
      read(std::string("restore refused, ") + r.name);
    }
  }
};

TEST_F(WindowLanguagesTest, NoWindowKeepsAnotherLanguagesWords) {
  std::map<int, TTexts> seen;
  // Walks the language constants from kFrench to kSpanish as a range of numbers.
  for (int language = kFrench; language <= kSpanish; ++language) {
    SCOPED_TRACE(language);
    seen[language] = ReadEveryWindow(language);
    // A floor on the count, so a run that read too few windows fails here.
    ASSERT_GT(seen[language].size(), 150u);
  }
  // Texts that are the same in two languages: the program's name, the mark
  // of a set flag, filters, the language choice (each language named in
  // itself), row 4 ("Infos" in all four) and words two languages share.
  const std::set<QString> same_everywhere = {
      "OK",    "X",        "Zebrolith", "PDF (*.pdf)", "Zebrolith (*.zbq)",
      "Infos", "Français", "English",   "Português",   "Español"};
  // Pairs of languages that share a word. allowed() looks each pair up in both orders, so the
  // order written here does not matter.
  const std::map<std::pair<int, int>, std::set<QString>> shared_words = {
      {{kFrench, kEnglish}, {"Version", "Type"}},
      {{kSpanish, kEnglish}, {"&No"}},
      {{kPortuguese, kFrench}, {"Top"}},
      {{kSpanish, kFrench}, {"Top"}},
  };
  auto allowed = [&](int language, int other, const QString& text) {
    if (same_everywhere.count(text) > 0) return true;
    for (const auto& pair : {std::pair{language, other}, std::pair{other, language}}) {
      const auto found = shared_words.find(pair);
      if (found != shared_words.end() && found->second.count(text) > 0) return true;
    }
    return false;
  };
  for (int language = kFrench; language <= kSpanish; ++language) {
    for (const auto& [key, text] : seen[language]) {
      // Paths, file names, numbers and signs are no language's.
      if (key.find("lookInCombo") != std::string::npos ||
          key.find("fileNameEdit") != std::string::npos ||
          std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); })) {
        continue;
      }
      // Each language's texts are compared with the English and French texts under the same key.
      // An equal text that allowed() does not accept is reported.
      for (const int other : {kEnglish, kFrench}) {
        if (other == language) continue;
        const auto found = seen[other].find(key);
        if (found != seen[other].end() && found->second == text &&
            !allowed(language, other, text)) {
          ADD_FAILURE() << "language " << language << ", " << key << ": \"" << text.toStdString()
                        << "\" is the text of language " << other;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zl::app::test
