// The print run on a recording output: the labels of each sheet, the spare
// bar codes of the last one, printer and fonts per sheet, refused codes, the
// report project opened afresh for every run, the report file that may
// replace the built-in layouts, and the closing of job, query and project on
// every path.
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <filesystem>

#include "app_test_support.h"
#include "label_formats.h"
#include "platform/data/memdataset.h"
#include "platform/report/ean_encoder.h"
#include "platform/report/printer_output.h"
#include "print_support.h"
#include "project_json.h"
#include "record_editor.h"

namespace zl::app::test {
namespace {

namespace fs = std::filesystem;
using zl::os::MessageAnswer;

// A valid EAN-13 code, its check digit included, for label i.
std::string Code(int i) {
  const std::string twelve = std::to_string(400000000000LL + i * 7919LL);
  return twelve + zl::report::EanCheckDigit(twelve);
}

// Records 1..count with codes Code(i), texts "Crème i" and "Été i".
std::vector<TArticle> Numbered(int count, int first = 1) {
  std::vector<TArticle> rows;
  for (int i = first; i < first + count; ++i) {
    rows.push_back(
        {i, Code(i), Ansi("Crème ") + std::to_string(i), Ansi("Été ") + std::to_string(i)});
  }
  return rows;
}

// Rows of the print query in memory.
class FakeRows {
 public:
  explicit FakeRows(const std::vector<TArticle>& rows) {
    using zl::data::TFieldType;
    rows_.FieldDefs().Add("num", TFieldType::ftInteger);
    rows_.FieldDefs().Add("cb", TFieldType::ftString, 20);
    rows_.FieldDefs().Add("lib1", TFieldType::ftString, 100);
    rows_.FieldDefs().Add("lib2", TFieldType::ftString, 100);
    rows_.FieldDefs().Add("quantite", TFieldType::ftInteger);
    for (const TArticle& r : rows) rows_.AppendRow({r.Num, r.Cb, r.Lib1, r.Lib2, r.Quantite});
    rows_.Open();
  }
  zl::data::TDataSet& get() { return rows_; }

 private:
  zl::data::TMemoryDataSet rows_;
};

// What PrintLabelRows did with rows of a fake row source.
struct TRowsRun {
  TRecording recording;
  std::vector<TMainWindow::TSkippedLabel> skipped;
  bool completed = false;
};

class PrintFlowTest : public PrintTest {
 protected:
  // Places `rows` on the sheets of format `format` with PrintLabelRows, on
  // the printer "Office" with the font kFont, into a recording output.
  TRowsRun RunRows(int format, const std::vector<TArticle>& rows, bool text2 = true) {
    const TLabelFormat& entry = LabelFormats()[format];
    const TMainWindow::TLabelRun run{
        entry.ReportName, entry.LabelsPerPage, "Office", true, text2, kFont, 1};
    TRowsRun result;
    result.recording.Slots = entry.LabelsPerPage;
    auto output = RecordingOutput(result.recording);
    FakeRows fake(rows);
    window().Reports().Open();
    result.completed = window().PrintLabelRows(fake.get(), run, *output, result.skipped);
    window().Reports().Close();
    return result;
  }

  static constexpr const char* kFont = "Menu Font For Test";
};

// ---- The labels of each sheet, on a fake row source -----------------------------------------

struct SheetCase {
  const char* name;
  int format;
  std::vector<TArticle> rows;
  bool text2;
  // Per sheet, the record number of each slot in order (0: empty).
  std::vector<std::vector<int>> sheets;
};

// Slot i of a sheet holds record first + i for `count` slots, then nothing
// up to `per_page`.
std::vector<int> Filled(int first, int count, int per_page) {
  std::vector<int> numbers(static_cast<size_t>(per_page), 0);
  for (int i = 0; i < count; ++i) numbers[static_cast<size_t>(i)] = first + i;
  return numbers;
}

std::vector<TArticle> WithQuantity(std::vector<TArticle> rows, int num, int quantity) {
  for (TArticle& r : rows) {
    if (r.Num == num) r.Quantite = quantity;
  }
  return rows;
}

TEST_F(PrintFlowTest, SheetsHoldTheLabelsInOrderAndTheLastOneLosesItsSpareBarCodes) {
  std::vector<int> boundary = Filled(1, 12, 12);  // 11 singles, then record 12 three times
  std::vector<int> after_boundary = Filled(0, 0, 12);
  after_boundary[0] = after_boundary[1] = 12;
  after_boundary[2] = 13;
  const SheetCase cases[] = {
      {"13 labels on 12 per sheet", 1, Numbered(13), true, {Filled(1, 12, 12), Filled(13, 1, 12)}},
      {"exactly 24 on 24 per sheet", 2, Numbered(24), true, {Filled(1, 24, 24)}},
      {"quantity 3 across a sheet boundary",
       1,
       WithQuantity(Numbered(13), 12, 3),
       true,
       {boundary, after_boundary}},
      {"text 2 off", 3, Numbered(5), false, {Filled(1, 5, 21)}},
      {"65 per sheet, one label", 12, Numbered(1), true, {Filled(1, 1, 65)}},
  };
  Start();
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TLabelFormat& format = LabelFormats()[c.format];
    const TRowsRun result = RunRows(c.format, c.rows, c.text2);
    ASSERT_TRUE(result.completed);
    EXPECT_TRUE(result.skipped.empty());
    const TRecording& recording = result.recording;
    ASSERT_EQ(recording.Sheets.size(), c.sheets.size());
    for (size_t s = 0; s < c.sheets.size(); ++s) {
      SCOPED_TRACE("sheet " + std::to_string(s + 1));
      const TRecordedSheet& sheet = recording.Sheets[s];
      EXPECT_EQ(sheet.Report, format.ReportName);
      EXPECT_EQ(sheet.Printer, "Office");
      const bool last = s + 1 == c.sheets.size();
      for (int slot = 1; slot <= format.LabelsPerPage; ++slot) {
        const int num = c.sheets[s][static_cast<size_t>(slot - 1)];
        const std::vector<std::string> want =
            num == 0 ? std::vector<std::string>{"", "", ""}
                     : std::vector<std::string>{Code(num), "Crème " + std::to_string(num),
                                                c.text2 ? "Été " + std::to_string(num) : ""};
        EXPECT_EQ(sheet.Values[static_cast<size_t>(slot - 1)], want) << "slot " << slot;
        // Only the last sheet loses the bar codes of its empty slots.
        EXPECT_EQ(sheet.Has("EANBarCode" + std::to_string(slot)), num != 0 || !last)
            << "slot " << slot;
      }
      // Every component present carries the font of the run.
      for (const auto& [name, font_name] : sheet.Fonts) EXPECT_EQ(font_name, kFont) << name;
    }
  }
}

TEST_F(PrintFlowTest, RefusedCodesTakeNoSlotAndAreListed) {
  Start();
  std::vector<TArticle> rows = {
      {1, "59012341234A", "bad", ""},    {2, "590123412345", "twelve", ""},
      {3, "5901234123458", "wrong", ""}, {4, "96385074    ", "eight", ""},
      {5, "1234567890", "short", ""},    {6, "   ", "blank", ""},
  };
  const TRowsRun mixed = RunRows(1, rows);
  ASSERT_TRUE(mixed.completed);
  ASSERT_EQ(mixed.recording.Sheets.size(), 1u);
  const TRecordedSheet& sheet = mixed.recording.Sheets[0];
  // The 12 digits get their check digit; the trailing blanks go.
  EXPECT_EQ(sheet.Cb(1), "5901234123457");
  EXPECT_EQ(sheet.Cb(2), "96385074");
  EXPECT_EQ(sheet.Cb(3), "");
  EXPECT_TRUE(sheet.Has("EANBarCode2"));
  EXPECT_FALSE(sheet.Has("EANBarCode3"));
  const std::vector<TMainWindow::TSkippedLabel>& skipped = mixed.skipped;
  ASSERT_EQ(skipped.size(), 4u);
  const std::pair<int, EanFault> want[] = {{1, EanFault::kNotDigits},
                                           {3, EanFault::kWrongCheckDigit},
                                           {5, EanFault::kWrongLength},
                                           {6, EanFault::kEmpty}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(skipped[i].Num, want[i].first);
    EXPECT_EQ(skipped[i].Fault, want[i].second);
  }
  EXPECT_EQ(skipped[0].Cb, "59012341234A");

  // Only refused codes: no sheet at all.
  const TRowsRun refused = RunRows(1, {rows[0], rows[2]});
  EXPECT_TRUE(refused.completed);
  EXPECT_TRUE(refused.recording.Sheets.empty());
  EXPECT_EQ(refused.skipped.size(), 2u);
}

// ---- The run from the button -------------------------------------------------------------------

TEST_F(PrintFlowTest, RunPrintsOnTheChosenPrinterAndListsRefusedCodesAtTheEnd) {
  std::vector<TArticle> rows = Numbered(3);
  rows.push_back({4, "12345", Ansi("trop court"), ""});
  rows.push_back({5, "4000000079191", "wrong", ""});
  Records(rows);
  StartPrinting({"Office", "Atelier"});
  SelectFormat(1);
  SelectPrinter("Atelier");
  Print();
  ASSERT_EQ(recording_.Sheets.size(), 1u);
  EXPECT_EQ(recording_.Sheets[0].Printer, "Atelier");
  EXPECT_EQ(recording_.Sheets[0].Cb(3), Code(3));
  EXPECT_EQ(recording_.JobsEnded, 1);
  ExpectClosed();
  EXPECT_EQ(MessageTexts(),
            std::vector<std::string>{
                GetExtraText(TExtraText::kLabelsSkipped) +
                "\n4 \"12345\" : " + GetExtraText(TExtraText::kEanWrongLength) +
                "\n5 \"4000000079191\" : " + GetExtraText(TExtraText::kEanWrongCheckDigit)});
}

TEST_F(PrintFlowTest, LongListOfRefusedCodesIsCut) {
  std::vector<TArticle> rows;
  for (int i = 1; i <= 25; ++i) rows.push_back({i, "X" + std::to_string(i), "", ""});
  Records(rows);
  StartPrinting();
  SelectFormat(1);
  Print();
  EXPECT_TRUE(recording_.Sheets.empty());
  ASSERT_EQ(messages().size(), 1u);
  // The heading, 20 records, and the count of the others.
  const QStringList lines = Q(messages()[0].text).split('\n');
  ASSERT_EQ(lines.size(), 22) << messages()[0].text;
  EXPECT_EQ(lines[0], Q(GetExtraText(TExtraText::kLabelsSkipped)));
  EXPECT_TRUE(lines[20].contains(" \"X")) << lines[20].toStdString();
  std::string more = GetExtraText(TExtraText::kMoreSkipped);
  more.replace(more.find("%d"), 2, "5");
  EXPECT_EQ(lines[21], Q(more));
}

// The records printed: a positive quantity and a bar code, all of them (in
// the table's order), or those matching the criteria in the list's order.
TEST_F(PrintFlowTest, QueryChoosesTheRecordsAndTheirOrder) {
  const std::string c31a = "310000000001", c31b = "319999999991", c32 = "320000000001";
  Records({{1, c31a, "a", "", 1, "O"},
           {2, c32, "b", "", 2, "O"},
           {3, "330000000001", "zero", "", 0, "O"},
           {4, "", "no code", "", 1, "O"},
           {5, c31b, "c", "", 1, "N"}});
  StartPrinting();
  SelectFormat(1);
  Print();
  ASSERT_EQ(recording_.Sheets.size(), 1u);
  const auto with_check = [](const std::string& twelve) {
    return twelve + zl::report::EanCheckDigit(twelve);
  };
  std::vector<std::string> all;
  for (int slot = 1; slot <= 4; ++slot) all.push_back(recording_.Sheets[0].Cb(slot));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{with_check(c31a), with_check(c31b), with_check(c32),
                                           with_check(c32)}));
  EXPECT_EQ(recording_.Sheets[0].Cb(5), "");
  EXPECT_TRUE(messages().empty());

  // Criteria: bar codes from "31", by bar code descending.
  Child<QRadioButton>(window(), "printListedRadio")->setChecked(true);
  Child<QLineEdit>(window(), "barcodeCriterion")->setText("31");
  AppState().SortColumn = 1;
  AppState().SortDescending = true;
  Print();
  ASSERT_EQ(recording_.Sheets.size(), 2u);
  EXPECT_EQ(recording_.Sheets[1].Cb(1), with_check(c31b));
  EXPECT_EQ(recording_.Sheets[1].Cb(2), with_check(c31a));
  EXPECT_EQ(recording_.Sheets[1].Cb(3), "");

  // No criteria, the list's order: by text 1.
  Child<QLineEdit>(window(), "barcodeCriterion")->clear();
  AppState().SortColumn = 2;
  AppState().SortDescending = false;
  Print();
  ASSERT_EQ(recording_.Sheets.size(), 3u);
  EXPECT_EQ(recording_.Sheets[2].Cb(1), with_check(c31a));
  EXPECT_EQ(recording_.Sheets[2].Cb(4), with_check(c31b));
  EXPECT_TRUE(messages().empty());
  ExpectClosed();
}

// A listed run whose criterion holds a character the table cannot hold
// prints nothing; the message names the criterion.
TEST_F(PrintFlowTest, ACriterionTheTableCannotHoldPrintsNothing) {
  Records(Numbered(2));
  StartPrinting();
  SelectFormat(1);
  Child<QRadioButton>(window(), "printListedRadio")->setChecked(true);
  Child<QLineEdit>(window(), "text1Criterion")->setText(QString("a") + QChar(0) + "\" or \"");
  Print();
  EXPECT_EQ(recording_.Outputs, 0);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, EntryRefusedText(kTextText1Criterion));
  ExpectClosed();
}

TEST_F(PrintFlowTest, PrinterOfTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> at_start;  // installed when the window is made
    std::vector<std::string> at_print;  // installed when the run starts
    std::string default_printer;
    std::string chosen;
    std::string printed_on;  // "" when nothing prints
  };
  const Case cases[] = {
      {"chosen", {"Office", "Atelier"}, {"Office", "Atelier"}, "Office", "Atelier", "Atelier"},
      {"none chosen: the default", {"Office"}, {"Office"}, "Office", "", "Office"},
      {"vanished: the default", {"Office", "Atelier"}, {"Office"}, "Office", "Atelier", "Office"},
      {"the PDF printer", {}, {}, "", "PDF file", "PDF file"},
      {"none chosen and no default", {"Office"}, {"Office"}, "", "", ""},
      {"vanished and no default", {"Atelier"}, {}, "", "Atelier", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDir(c.name);
    Records(Numbered(1));
    StartPrinting(c.at_start, c.default_printer);
    SelectFormat(1);
    SelectPrinter(c.chosen);
    SetPrinters(c.at_print);
    Print();
    if (c.printed_on.empty()) {
      EXPECT_EQ(recording_.Outputs, 0);
      EXPECT_EQ(MessageTexts(), std::vector<std::string>{GetExtraText(TExtraText::kNoPrinter)});
    } else {
      ASSERT_EQ(recording_.Sheets.size(), 1u);
      EXPECT_EQ(recording_.Sheets[0].Printer, c.printed_on);
      EXPECT_TRUE(messages().empty());
    }
    ExpectClosed();
  }
}

TEST_F(PrintFlowTest, FirstRunWithoutPrintQueuesGoesToThePdfPrinter) {
  // No parameter file, no printer installed, no default: the PDF printer is
  // the one listed, and the first run prints on it.
  Records(Numbered(1));
  StartPrinting({}, "");
  SelectFormat(1);
  Print();
  ASSERT_EQ(recording_.Sheets.size(), 1u);
  EXPECT_EQ(recording_.Sheets[0].Printer, "PDF file");
  EXPECT_TRUE(messages().empty());
}

TEST_F(PrintFlowTest, EachRunGetsAFreshProject) {
  Records(Numbered(13));
  StartPrinting();
  SelectFormat(1);
  Print();
  Print();
  ASSERT_EQ(recording_.Sheets.size(), 4u);
  // The second run's first sheet has every bar code that the first run's
  // last sheet lost.
  EXPECT_FALSE(recording_.Sheets[1].Has("EANBarCode2"));
  EXPECT_TRUE(recording_.Sheets[2].Has("EANBarCode2"));
  EXPECT_EQ(recording_.Sheets[2].Cb(12), Code(12));
  EXPECT_EQ(recording_.Outputs, 2);
  EXPECT_EQ(recording_.JobsEnded, 2);
}

TEST_F(PrintFlowTest, OutputFailureClosesEverythingThenShowsTheMessage) {
  Records(Numbered(30));
  StartPrinting();
  SelectFormat(1);
  recording_.FailAt = 2;
  Print();
  EXPECT_EQ(recording_.Sheets.size(), 1u);
  // The sheet already printed goes out: its job was ended.
  EXPECT_EQ(recording_.JobsEnded, 1);
  ExpectClosed();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The output failed"});

  // The next run starts from an unchanged project.
  recording_ = TRecording{};
  recording_.Slots = 12;
  Print();
  ASSERT_EQ(recording_.Sheets.size(), 3u);
  EXPECT_TRUE(recording_.Sheets[0].Has("EANBarCode12"));
  EXPECT_EQ(recording_.Sheets[0].Cb(1), Code(1));
  EXPECT_EQ(messages().size(), 1u);
}

TEST_F(PrintFlowTest, CancelledOutputEndsTheRunQuietly) {
  Records(Numbered(30));
  StartPrinting();
  SelectFormat(1);
  recording_.CancelAt = 1;
  Print();
  EXPECT_TRUE(recording_.Sheets.empty());
  EXPECT_EQ(recording_.JobsEnded, 0);
  ExpectClosed();
  EXPECT_TRUE(messages().empty());
}

TEST_F(PrintFlowTest, NothingPrintsWithoutRecordsOrFormat) {
  StartPrinting();
  SelectFormat(1);
  Print();
  EXPECT_EQ(recording_.Outputs, 0);
  ExpectClosed();

  // An item whose last three characters are not a number.
  FreshDir("with records");
  Records(Numbered(2));
  StartPrinting();
  Child<QComboBox>(window(), "labelFormatCombo")->addItem("no number here");
  Child<QComboBox>(window(), "labelFormatCombo")
      ->setCurrentIndex(Child<QComboBox>(window(), "labelFormatCombo")->count() - 1);
  Print();
  Child<QComboBox>(window(), "labelFormatCombo")->setCurrentIndex(-1);
  Print();
  EXPECT_EQ(recording_.Outputs, 0);
  EXPECT_TRUE(messages().empty());
}

// ---- The report file ---------------------------------------------------------------------------

// The built-in project with a component "Marker" added to etiquette1's
// page, and `change` applied to its JSON.
std::string ReportFile(const std::function<void(QJsonObject&)>& change = nullptr) {
  QJsonObject project = QJsonDocument::fromJson(zl::report::ReportProject::BuiltInText()).object();
  zl::test::EditComponents(project, 0, [](QJsonArray& components) {
    components.append(QJsonObject{{"kind", "DataText"},
                                  {"name", "Marker"},
                                  {"param", "cb1"},
                                  {"box", QJsonArray{100, 280, 50, 5}}});
  });
  if (change) change(project);
  return QJsonDocument(project).toJson().toStdString();
}

// Removes component `name` from the page of report `index`.
std::function<void(QJsonObject&)> WithoutComponent(int index, const QString& name) {
  return [index, name](QJsonObject& project) {
    zl::test::EditComponents(project, index, [&](QJsonArray& components) {
      for (qsizetype i = 0; i < components.size(); ++i) {
        if (components[i].toObject()["name"].toString() == name) components.removeAt(i--);
      }
    });
  };
}

TEST_F(PrintFlowTest, NewerReportFileIsUsedAfterYesAndAskedOnce) {
  struct Case {
    const char* name;
    bool newer;
    MessageAnswer answer;
    bool used;
  };
  const Case cases[] = {
      {"newer, yes", true, MessageAnswer::kYes, true},
      {"newer, no", true, MessageAnswer::kNo, false},
      {"older", false, MessageAnswer::kYes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = FreshDir(c.name);
    Records(Numbered(1));
    zl::test::WriteFile(dir + "docimp.rav", ReportFile());
    if (!c.newer) {
      fs::last_write_time(dir + "docimp.rav",
                          fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
    }
    AnswerEveryBox(c.answer);
    StartPrinting();
    SelectFormat(1);
    Print();
    Print();
    ASSERT_EQ(recording_.Sheets.size(), 2u);
    for (const TRecordedSheet& sheet : recording_.Sheets) EXPECT_EQ(sheet.Has("Marker"), c.used);
    if (c.newer) {
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_EQ(messages()[0].buttons, zl::os::MessageButtons::kYesNo);
      EXPECT_NE(messages()[0].text.find(dir + "docimp.rav"), std::string::npos)
          << messages()[0].text;
    } else {
      EXPECT_TRUE(messages().empty());
    }
  }
}

TEST_F(PrintFlowTest, BrokenReportFileIsNamedAndTheBuiltInLayoutsPrint) {
  struct Case {
    const char* name;
    std::string text;
    std::string gap;
  };
  const Case cases[] = {
      {"bad json", "{\"reports\": [", "it is not valid JSON"},
      {"component missing", ReportFile(WithoutComponent(2, "EANBarCode5")),
       "the component \"etiquette3.page1.EANBarCode5\" is missing"},
      {"report missing", ReportFile([](QJsonObject& p) {
         QJsonArray reports = p["reports"].toArray();
         reports.removeAt(13);
         p["reports"] = reports;
       }),
       "the report \"etiquette14\" is missing"},
      {"text taller than the sheet", ReportFile([](QJsonObject& p) {
         zl::test::EditComponents(p, 0, [](QJsonArray& components) {
           for (qsizetype i = 0; i < components.size(); ++i) {
             QJsonObject component = components[i].toObject();
             if (component["name"].toString() == "DataText1") component["size"] = 1e9;
             components[i] = component;
           }
         });
       }),
       "the component \"etiquette1.page1.DataText1\" has a \"size\" too large for a sheet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = FreshDir(c.name);
    Records(Numbered(1));
    zl::test::WriteFile(dir + "docimp.rav", c.text);
    AnswerEveryBox(MessageAnswer::kYes);
    StartPrinting();
    SelectFormat(1);
    Print();
    ASSERT_EQ(recording_.Sheets.size(), 1u);
    EXPECT_FALSE(recording_.Sheets[0].Has("Marker"));
    EXPECT_TRUE(recording_.Sheets[0].Has("EANBarCode1"));
    ASSERT_EQ(messages().size(), 2u);
    const std::string& text = messages()[1].text;
    EXPECT_NE(text.find(dir + "docimp.rav"), std::string::npos) << text;
    EXPECT_NE(text.find(c.gap), std::string::npos) << text;
    EXPECT_NE(text.find(GetExtraText(TExtraText::kBuiltInLayoutsUsed)), std::string::npos);
  }
}

}  // namespace
}  // namespace zl::app::test
