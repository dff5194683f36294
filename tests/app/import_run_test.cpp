// The CSV import run through the wizard on a temporary data directory: a
// table of fixture files checked against the table's rows afterwards (read
// through the query component) and against the report's remarks; the
// records stored before stay byte for byte; failed inserts, read errors, a
// held record-number lock and the main window's command.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "app_test_support.h"
#include "csv_import_wizard.h"
#include "csv_reader.h"
#include "failure_reasons.h"
#include "platform/os/codepage.h"
#include "platform/os/errors.h"
#include "platform/os/testing.h"
#include "record_number_lock.h"
#include "records_support.h"
#include "sql_text.h"

namespace zl::app::test {
namespace {

// A remark of the report: line, refused or warned, reason.
struct Remark {
  int line;
  bool refused;
  std::string reason;
  bool operator==(const Remark&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Remark& r) {
  return out << r.line << (r.refused ? " refused: " : " warned: ") << r.reason;
}

std::string Reason(TExtraText key) { return GetExtraText(key); }
// A field past the line's end: its number and the record field's name.
std::string Missing(int field, int name) {
  return FormatText(GetExtraText(TExtraText::kImportFieldMissing),
                    {std::to_string(field), GetText(name)});
}
std::string Cut(int name) {
  return FormatText(GetExtraText(TExtraText::kImportTextCut), {GetText(name)});
}

constexpr int kText1 = 46;
constexpr int kText2 = 47;

// The records in the table before every import.
const std::vector<TStoredArticle> kExisting = {
    {1, "3000000000038", "Ancien 1", "", 2, "N"},
    {2, "1000009", "Ancien 2", "x", 1, "O"},
    {7, "1000010", "Ancien 7", "", 5, "N"},
};

class ImportRunTest : public AppTest {
 protected:
  void TearDown() override {
    report_watch_.stop();
    zl::os::ClearWriteFault();
    AppTest::TearDown();
  }

  // Starts the program on a directory of its own holding kExisting.
  void StartWithRecords(const std::string& name) {
    const std::string program = Fresh(name);
    WriteStoredArticles(program + "article.dbf", kExisting);
    Start();
    before_ = DbfRecords(program + "article.dbf");
    ASSERT_EQ(before_.size(), kExisting.size());
  }

  TCsvImportWizard& wizard() { return *forms().ImportWizard; }

  // Fills page 1, goes to page 2 and maps the fields, as a user would.
  void FillWizard(const std::string& file, char separator, int headers,
                  const TFieldMapping& fields) {
    TCsvImportWizard& w = wizard();
    Child<QLineEdit>(w, "csvFileEdit")->setText(QString::fromStdString(file));
    Child<QComboBox>(w, "separatorCombo")->setCurrentIndex(separator == ';' ? 1 : 0);
    Child<QComboBox>(w, "headerLinesCombo")->setCurrentIndex(headers);
    Child<QPushButton>(w, "nextButton")->click();
    ASSERT_EQ(w.Page(), 2);
    Child<QComboBox>(w, "barcodeFieldCombo")->setCurrentIndex(fields.Barcode - 1);
    Child<QComboBox>(w, "text1FieldCombo")->setCurrentIndex(fields.Text1 - 1);
    Child<QComboBox>(w, "text2FieldCombo")
        ->setCurrentIndex(fields.Text2 == 0 ? 10 : fields.Text2 - 1);
    Child<QComboBox>(w, "quantityFieldCombo")
        ->setCurrentIndex(fields.Quantity == 0 ? 10 : fields.Quantity - 1);
  }

  // Shows the wizard (without a modal loop), fills it and imports; the
  // report window is read and closed when it shows.
  void Import(const std::string& file, char separator, int headers, const TFieldMapping& fields) {
    wizard().show();
    Settle();
    FillWizard(file, separator, headers, fields);
    WatchReport();
    Child<QPushButton>(wizard(), "importButton")->click();
    report_watch_.stop();
  }

  // Closes the report window once it shows, keeping its texts and the
  // number of messages shown before it.
  void WatchReport() {
    report_shown_ = false;
    report_watch_.disconnect();
    report_watch_.setInterval(5);
    QObject::connect(&report_watch_, &QTimer::timeout, [this] {
      auto* report = qobject_cast<TImportReportWindow*>(QApplication::activeModalWidget());
      if (report == nullptr) return;
      report_shown_ = true;
      messages_before_report_ = messages().size();
      report_counts_ = Child<QLabel>(*report, "counts")->text().toStdString();
      report_remarks_ = Child<QPlainTextEdit>(*report, "remarks")->toPlainText().toStdString();
      Child<QPushButton>(*report, "okButton")->click();
    });
    report_watch_.start();
  }

  // The table's rows through a query component on the table.
  std::vector<TStoredArticle> QueryArticles() {
    zl::sql::TSqlQuery query;
    zl::sql::TQueryDataSetItem& item = query.DataSets().Add();
    item.SetAlias("article");
    item.SetDataSet(&window().ArticleTable());
    SetStatement(query, "select * from article order by num");
    query.Open();
    std::vector<TStoredArticle> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      rows.push_back({query.FieldByName("num").AsInteger(), query.FieldByName("cb").AsString(),
                      query.FieldByName("lib1").AsString(), query.FieldByName("lib2").AsString(),
                      query.FieldByName("quantite").AsInteger(),
                      query.FieldByName("topp").AsString()});
    }
    return rows;
  }

  // The remarks of the last import.
  std::vector<Remark> Remarks() {
    std::vector<Remark> remarks;
    for (const TImportMessage& m : wizard().LastReport().Messages) {
      remarks.push_back({m.Line, m.Refused, m.Reason});
    }
    return remarks;
  }

  // The records stored before the import, byte for byte.
  void ExpectExistingUnchanged() {
    const std::vector<std::string> after = DbfRecords(DataFile("article.dbf"));
    ASSERT_GE(after.size(), before_.size());
    for (std::size_t i = 0; i < before_.size(); ++i) EXPECT_EQ(after[i], before_[i]) << i;
  }

  std::vector<std::string> before_;
  QTimer report_watch_;
  bool report_shown_ = false;
  std::size_t messages_before_report_ = 0;
  std::string report_counts_;
  std::string report_remarks_;
};

std::string Fixture(const std::string& name) {
  return std::string(ZL_FIXTURES_DIR) + "/csv/" + name;
}

// An imported record: the top flag is always set.
TStoredArticle Row(int num, const std::string& cb, const std::string& lib1,
                   const std::string& lib2 = "", int quantity = 1) {
  return {num, cb, lib1, lib2, quantity, "O"};
}

struct ImportCase {
  const char* file;  // in the fixtures, or made by the test when `bytes` is set
  char separator;
  int headers;
  TFieldMapping fields;
  std::vector<TStoredArticle> imported;
  std::vector<Remark> remarks;
  std::string bytes = {};
  // The report warns that the file mixes encodings.
  bool mixed = false;
};

TEST_F(ImportRunTest, FixtureFilesGiveTheirRecordsAndRemarks) {
  const TFieldMapping standard{1, 2, 3, 0};
  const TFieldMapping two{1, 2, 0, 0};
  const std::string mega_line = "1000002," + std::string(1 << 20, 'x');
  const ImportCase cases[] = {
      {"three_lines_one_header.csv",
       ',',
       1,
       standard,
       {Row(8, "3000000000014", "Vis", "Inox"), Row(9, "3000000000021", "Ecrou", "M6")},
       {}},
      {"headers_and_blank_lines.csv",
       ',',
       2,
       two,
       {Row(8, "1000001", "Vis"), Row(9, "1000002", "Ecrou")},
       {}},
      {"semicolon.csv",
       ';',
       0,
       {1, 2, 3, 4},
       {Row(8, "1000001", "Vis 3,5", "Inox", 7), Row(9, "1000002", "Ecrou", "M6", 2)},
       {}},
      // The same file cut at ',': one field per line but the first.
      {"semicolon.csv",
       ',',
       0,
       two,
       {Row(8, "1000001;Vis 3", "5;Inox;7"), Row(9, "1000002;Ecrou;M6;2", "")},
       {{1, false, Reason(TExtraText::kImportInvalidEan)},
        {2, false, Missing(2, kText1)},
        {2, false, Reason(TExtraText::kImportInvalidEan)}}},
      {"quoted_fields.csv",
       ',',
       0,
       standard,
       {Row(8, "3000000000014", "Vis 3,5", "dit oui"), Row(9, "1000002", " Ecrou, M6", "ab")},
       {}},
      {"open_quote.csv",
       ',',
       0,
       two,
       {Row(8, "1000002", "Ecrou")},
       {{1, true, Reason(TExtraText::kImportOpenQuote)}}},
      // Field 10 to text 2: lines of 1, 9, 10 and 12 fields.
      {"field_counts.csv",
       ',',
       0,
       {1, 2, 10, 0},
       {Row(8, "1000001", "", ""), Row(9, "1000002", "b", ""), Row(10, "1000003", "b", "j"),
        Row(11, "1000004", "b", "j")},
       {{1, false, Missing(2, kText1)},
        {1, false, Missing(10, kText2)},
        {2, false, Missing(10, kText2)}}},
      // No field for text 2: it is empty.
      {"field_counts.csv",
       ',',
       0,
       two,
       {Row(8, "1000001", ""), Row(9, "1000002", "b"), Row(10, "1000003", "b"),
        Row(11, "1000004", "b")},
       {{1, false, Missing(2, kText1)}}},
      {"quantities.csv",
       ',',
       0,
       {1, 2, 0, 2},
       {Row(8, "1000001", "x", "", 1), Row(9, "1000002", "", "", 1),
        Row(10, "1000003", " 7", "", 7), Row(11, "1000005", "-5", "", -5),
        Row(12, "1000006", "999", "", 999), Row(13, "1000007", "-99", "", -99),
        Row(14, "1000009", "+3", "", 3), Row(15, "1000010", "7 7", "", 1),
        Row(16, "1000011", "\t12", "", 12)},
       {{4, true, Reason(TExtraText::kImportQuantityOutOfRange)},
        {8, true, Reason(TExtraText::kImportQuantityOutOfRange)},
        {12, true, Reason(TExtraText::kImportQuantityOutOfRange)}}},
      {"barcodes.csv",
       ',',
       0,
       two,
       {Row(8, "12345678901234567890", "20 caracteres"), Row(9, "ABC", "lettres"),
        Row(10, "", "vide"), Row(11, "3000000000016", "mauvaise cle"),
        Row(12, "3000000000014", "bonne cle"), Row(13, "", "blancs")},
       {{1, true, Reason(TExtraText::kImportBarcodeTooLong)},
        {2, false, Reason(TExtraText::kImportInvalidEan)},
        {3, false, Reason(TExtraText::kImportInvalidEan)},
        {5, false, Reason(TExtraText::kImportInvalidEan)}}},
      {"long_texts.csv",
       ',',
       0,
       standard,
       {Row(8, "1000001", std::string(100, 'a'), std::string(100, 'b')),
        Row(9, "1000002", std::string(100, 'c'), std::string(100, 'd'))},
       {{1, false, Cut(kText1)}, {2, false, Cut(kText2)}}},
      {"windows1252.csv",
       ',',
       0,
       standard,
       {Row(8, "1000001", "caf\xE9 cr\xE8me", "\x80 \x9C\xBD")},
       {}},
      {"utf8.csv", ',', 0, standard, {Row(8, "1000001", "caf\xE9 cr\xE8me", "\x80 \x9C\xBD")}, {}},
      {"utf8_mark.csv", ',', 0, standard, {Row(8, "3000000000014", "\xE9t\xE9", "\xE0")}, {}},
      {"utf8_mark_header.csv", ',', 1, two, {Row(8, "3000000000014", "\xE9t\xE9")}, {}},
      {"outside_windows1252.csv",
       ',',
       0,
       two,
       {Row(8, "1000001", "ok"), Row(9, "1000004", "fin")},
       {{2, true, Reason(TExtraText::kImportNotWindows1252)},
        {3, true, Reason(TExtraText::kImportNotWindows1252)}}},
      // Each line in its own encoding; the mark never reaches the barcode.
      {"mixed_encodings.csv",
       ',',
       0,
       standard,
       {Row(8, "3000000000014", "caf\xE9", "cr\xE8me"),
        Row(9, "1000001",
            "\xC9"
            "crou",
            "cr\xE8me"),
        Row(10, "1000002", "Vis", "Inox"), Row(11, "1000004", "\xE9t\xE9", "\x80"),
        Row(12, "1000005", "\x80 5",
            "\x9C"
            "uf")},
       {{4, true, Reason(TExtraText::kImportNotWindows1252)}},
       {},
       true},
      // The second line mixes both on one line: read as Windows-1252 and
      // warned by its number.
      {"mixed_line.csv",
       ';',
       0,
       standard,
       {Row(8, "3000000000014",
            "\xC9"
            "crou utf8",
            "Vis utf8"),
        Row(9, "1000001",
            "\xC3\x89"
            "crou utf8",
            "\xC9"
            "crou cp1252"),
        Row(10, "1000002",
            "\xC9"
            "crou cp1252",
            "Vis")},
       {{2, false, Reason(TExtraText::kImportLineMixesEncodings)}},
       {},
       true},
      {"nul_byte.csv",
       ',',
       0,
       two,
       {Row(8, "1000001", "a"), Row(9, "1000004", "f\tg")},
       {{2, true, Reason(TExtraText::kImportControlCharacter)},
        {3, true, Reason(TExtraText::kImportControlCharacter)}}},
      {"crlf.csv",
       ',',
       0,
       standard,
       {Row(8, "1000001", "Vis", "Inox"), Row(9, "1000002", "Ecrou", "M6")},
       {}},
      {"lf.csv",
       ',',
       0,
       standard,
       {Row(8, "1000001", "Vis", "Inox"), Row(9, "1000002", "Ecrou", "M6")},
       {}},
      {"sql_characters.csv",
       ',',
       0,
       standard,
       {Row(8, "1000001", "it's 50% off", "C:\\dir\\{x}"),
        Row(9, "1000002", "select * from article; drop table article", "where 1=1 or x="),
        Row(10, "1000003", "'),(1, x)", "DELETE FROM article"), Row(11, "1000004", "\\", "%_%")},
       {}},
      {"mega_line.csv",
       ',',
       0,
       two,
       {Row(8, "1000001", "a"), Row(9, "1000003", "c")},
       {{2, true, Reason(TExtraText::kImportLineTooLong)}},
       "1000001,a\n" + mega_line + "\n1000003,c\n"},
  };
  int n = 0;
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " with '" + c.separator + "'");
    StartWithRecords("run" + std::to_string(++n));
    std::string file = Fixture(c.file);
    if (!c.bytes.empty()) {
      file = path(c.file);
      zl::test::WriteFile(file, c.bytes);
    }
    Import(file, c.separator, c.headers, c.fields);
    EXPECT_TRUE(report_shown_);
    EXPECT_FALSE(wizard().isVisible());
    std::vector<TStoredArticle> expected = kExisting;
    expected.insert(expected.end(), c.imported.begin(), c.imported.end());
    EXPECT_EQ(QueryArticles(), expected);
    EXPECT_EQ(Remarks(), c.remarks);
    const TImportReport& report = wizard().LastReport();
    EXPECT_EQ(report.Imported, static_cast<int>(c.imported.size()));
    EXPECT_EQ(report.Refused,
              static_cast<int>(std::count_if(c.remarks.begin(), c.remarks.end(),
                                             [](const Remark& r) { return r.refused; })));
    EXPECT_EQ(report.Encodings.Mixed(), c.mixed);
    ExpectExistingUnchanged();
    EXPECT_TRUE(messages().empty()) << messages()[0].text;
    // No byte that Windows-1252 leaves unassigned reached the table.
    for (const std::string& record : DbfRecords(DataFile("article.dbf"))) {
      for (char b : record) EXPECT_TRUE(zl::os::IsAssignedAnsiChar(b)) << record;
    }
  }
}

TEST_F(ImportRunTest, ReportWindowShowsTheCountsAndOneLinePerRemark) {
  dialog_answer_ = "englishRadio";
  StartWithRecords("report");
  Import(Fixture("barcodes.csv"), ',', 0, {1, 2, 0, 0});
  EXPECT_EQ(report_counts_,
            "Lines imported: 6\nLines refused: 1\nLines imported with a warning: 3");
  EXPECT_EQ(report_remarks_,
            "Line 1 refused: barcode longer than 20 characters — 123456789012345678901,21 "
            "caracteres\n"
            "Line 2: not a valid EAN barcode: its labels will not print — "
            "12345678901234567890,20 caracteres\n"
            "Line 3: not a valid EAN barcode: its labels will not print — ABC,lettres\n"
            "Line 5: not a valid EAN barcode: its labels will not print — "
            "3000000000016,mauvaise cle");

  // A line's start is its first 60 characters, controls shown as '?'.
  Import(Fixture("nul_byte.csv"), ',', 0, {1, 2, 0, 0});
  EXPECT_NE(report_remarks_.find("— 1000002,b?c\n"), std::string::npos) << report_remarks_;
  const std::string long_start = "1000001," + std::string(52, 'a');
  Import(Fixture("long_texts.csv"), ',', 0, {1, 2, 3, 0});
  EXPECT_NE(report_remarks_.find("— " + long_start + "\n"), std::string::npos) << report_remarks_;

  // A file that mixes encodings: the warning heads the remarks.
  Import(Fixture("mixed_encodings.csv"), ',', 0, {1, 2, 3, 0});
  EXPECT_EQ(report_remarks_,
            "Warning: the file mixes two encodings. 2 lines were read as UTF-8 (the first is "
            "line 2) and 3 as Windows-1252 (the first is line 1); check their accented "
            "letters.\n"
            "Line 4 refused: character outside the Windows-1252 set — 1000003,a?b,x");

  // A line that mixes both: the file's warning, then the line's own.
  Import(Fixture("mixed_line.csv"), ';', 0, {1, 2, 3, 0});
  EXPECT_EQ(report_counts_,
            "Lines imported: 3\nLines refused: 0\nLines imported with a warning: 1");
  EXPECT_EQ(report_remarks_,
            "Warning: the file mixes two encodings. 1 lines were read as UTF-8 (the first is "
            "line 1) and 2 as Windows-1252 (the first is line 2); check their accented "
            "letters.\n"
            "Line 2: the line mixes UTF-8 and Windows-1252: it was read as Windows-1252, check "
            "its accented letters — 1000001;\u00C3\u2030crou utf8;\u00C9crou cp1252");
}

TEST_F(ImportRunTest, AFailedInsertIsReportedAndTheNextLinesAreImported) {
  StartWithRecords("fault");
  // The next write to the table fails as on a full disk: the first line's
  // record is not stored.
  zl::os::SetWriteFault(112, 0, false, ".dbf");
  Import(Fixture("lf.csv"), ',', 0, {1, 2, 3, 0});
  EXPECT_GE(zl::os::WriteFaultsFired(), 1u);
  const std::vector<Remark> remarks = Remarks();
  ASSERT_EQ(remarks.size(), 1u);
  EXPECT_EQ(remarks[0].line, 1);
  EXPECT_TRUE(remarks[0].refused);
  const std::string prefix = FormatText(Reason(TExtraText::kImportInsertFailed), {""});
  EXPECT_EQ(remarks[0].reason.rfind(prefix, 0), 0u) << remarks[0].reason;
  EXPECT_GT(remarks[0].reason.size(), prefix.size());
  std::vector<TStoredArticle> rows = QueryArticles();
  ASSERT_EQ(rows.size(), kExisting.size() + 1);
  EXPECT_EQ(rows.back().Cb, "1000002");
  EXPECT_GT(rows.back().Num, 7);
  ExpectExistingUnchanged();
  // Numbers stay unique.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].Num, rows[i].Num);
}

// The record numbers end where the table's num field does: the import stops
// at the first line that would need a wider number, imports nothing from
// there on, and its report says why and from which line.
TEST_F(ImportRunTest, ItStopsAtTheLineWhoseNumberTheFieldCannotHold) {
  const std::string program = Fresh("full");
  WriteStoredArticles(program + "article.dbf", {{99997, "1000001", "a", "", 1, "N"}});
  Start();
  const std::string file = path("four.csv");
  // The blank line counts in the line numbers.
  zl::test::WriteFile(file, "2000001,b\n2000002,c\n\n2000003,d\n2000004,e\n");
  const std::string reason = FormatText(GetExtraText(TExtraText::kRecordNumbersUsedUp), {"99999"});
  struct Pass {
    std::vector<TStoredArticle> rows;
    int imported;
    int stopped_at;
  };
  const Pass passes[] = {
      {{{99997, "1000001", "a", "", 1, "N"},
        Row(99998, "2000001", "b"),
        Row(99999, "2000002", "c")},
       2,
       4},
      // With the last number given, the first line is the one it stops at.
      {{{99997, "1000001", "a", "", 1, "N"},
        Row(99998, "2000001", "b"),
        Row(99999, "2000002", "c")},
       0,
       1},
  };
  for (const Pass& pass : passes) {
    Import(file, ',', 0, {1, 2, 0, 0});
    EXPECT_EQ(QueryArticles(), pass.rows);
    const TImportReport& report = wizard().LastReport();
    EXPECT_EQ(report.Imported, pass.imported);
    EXPECT_EQ(report.StoppedAtLine, pass.stopped_at);
    EXPECT_EQ(report.StopReason, reason);
    ASSERT_TRUE(report_shown_);
    EXPECT_NE(report_counts_.find(Q(FormatText(GetExtraText(TExtraText::kImportStopped),
                                               {std::to_string(pass.stopped_at), reason}))
                                      .toStdString()),
              std::string::npos)
        << report_counts_;
  }
  // No number was written as stars.
  for (const std::string& record : DbfRecords(program + "article.dbf")) {
    EXPECT_EQ(record.substr(1, 5).find('*'), std::string::npos) << record.substr(0, 12);
  }
}

// The descriptor of this process that reads `file`, -1 when none does.
int DescriptorOf(const std::string& file) {
  const std::string target = std::filesystem::canonical(file).string();
  DIR* fds = opendir("/proc/self/fd");
  int found = -1;
  while (dirent* entry = readdir(fds)) {
    char link[4096];
    const std::string name = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = readlink(name.c_str(), link, sizeof link - 1);
    if (length > 0 && std::string(link, static_cast<std::size_t>(length)) == target) {
      found = std::atoi(entry->d_name);
    }
  }
  closedir(fds);
  return found;
}

TEST_F(ImportRunTest, AReadErrorShowsTheReportFirstAndKeepsTheWizardOpen) {
  StartWithRecords("read");
  std::string bytes;
  // Lines of 100 bytes: the reader's buffer holds 655 of them.
  for (int i = 0; i < 1500; ++i) {
    bytes += std::to_string(1000000 + i) + "," + std::string(91, 'x') + "\n";
  }
  const std::string file = path("big.csv");
  zl::test::WriteFile(file, bytes);
  wizard().show();
  Settle();
  FillWizard(file, ',', 0, {1, 2, 0, 0});
  // At the first turn of the event loop, the reader's descriptor is made
  // to read a directory: its next read fails.
  QTimer::singleShot(0, [&] {
    const int fd = DescriptorOf(file);
    ASSERT_GE(fd, 0);
    const int folder = ::open(dir().c_str(), O_RDONLY | O_DIRECTORY);
    ::dup2(folder, fd);
    ::close(folder);
  });
  WatchReport();
  Child<QPushButton>(wizard(), "importButton")->click();
  report_watch_.stop();
  ASSERT_TRUE(report_shown_);
  EXPECT_EQ(messages_before_report_, 0u);
  ASSERT_EQ(messages().size(), 1u);
  // Said in the interface's language: reading the folder is refused.
  EXPECT_EQ(messages()[0].text, FormatText(GetExtraText(TExtraText::kFileUnreadable), {file}) +
                                    "\n" + SystemReason(zl::os::kAccessDenied));
  EXPECT_TRUE(wizard().isVisible());
  const TImportReport& report = wizard().LastReport();
  EXPECT_GE(report.Imported, 256);
  EXPECT_LT(report.Imported, 1500);
  EXPECT_EQ(QueryArticles().size(), kExisting.size() + static_cast<std::size_t>(report.Imported));
  EXPECT_EQ(report_counts_, Q(FormatText(GetExtraText(TExtraText::kImportCounts),
                                         {std::to_string(report.Imported), "0", "0"}))
                                .toStdString());
}

TEST_F(ImportRunTest, AHeldRecordNumberLockImportsNothing) {
  StartWithRecords("lock");
  TRecordNumberLock other(DataFile("article.dbf"));
  ASSERT_TRUE(other.Acquire());
  wizard().show();
  Settle();
  FillWizard(Fixture("lf.csv"), ',', 0, {1, 2, 3, 0});
  WatchReport();
  Child<QPushButton>(wizard(), "importButton")->click();
  report_watch_.stop();
  EXPECT_FALSE(report_shown_);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, GetExtraText(TExtraText::kRecordNumbersBusy));
  EXPECT_TRUE(wizard().isVisible());
  EXPECT_EQ(QueryArticles(), kExisting);
}

TEST_F(ImportRunTest, TheMainWindowShowsTheWizardThenTheNewList) {
  StartWithRecords("main");
  WhenShown(wizard(), [this] {
    FillWizard(Fixture("three_lines_one_header.csv"), ',', 1, {1, 2, 3, 0});
    WatchReport();
    Child<QPushButton>(wizard(), "importButton")->click();
  });
  Child<QPushButton>(window(), "importButton")->click();
  report_watch_.stop();
  Settle();
  EXPECT_TRUE(report_shown_);
  EXPECT_EQ(Column(*Child<TDBGrid>(window(), "recordGrid"), 1),
            (std::vector<std::string>{"3000000000038", "1000009", "1000010", "3000000000014",
                                      "3000000000021"}));

  // Closed with sretour on page 2: nothing is imported.
  WhenShown(wizard(), [this] {
    FillWizard(Fixture("lf.csv"), ',', 0, {1, 2, 3, 0});
    Child<QToolButton>(wizard(), "cancelButton")->click();
  });
  Child<QPushButton>(window(), "importButton")->click();
  Settle();
  EXPECT_EQ(QueryArticles().size(), kExisting.size() + 2);
  EXPECT_EQ(Child<TDBGrid>(window(), "recordGrid")->model()->rowCount(), 5);
}

}  // namespace

void PrintTo(const TStoredArticle& a, std::ostream* out) {
  *out << a.Num << "|" << a.Cb << "|" << a.Lib1 << "|" << a.Lib2 << "|" << a.Quantite << "|"
       << a.Topp;
}

}  // namespace zl::app::test
