// The print run end to end: records printed to the "PDF file" printer, the
// file named in Qt's own dialog, then each label cell of the PDF cropped at
// 300 dpi and read with zbarimg (every cell holds its record's code in
// query order, empty cells read nothing) and the texts read with pdftotext,
// accents included.
#include <QCheckBox>
#include <QRadioButton>
#include <algorithm>
#include <filesystem>

#include "label_checks.h"
#include "label_formats.h"
#include "platform/os/codepage.h"
#include "platform/report/ean_encoder.h"
#include "print_support.h"

namespace zl::app::test {
namespace {

namespace fs = std::filesystem;
using zl::test::LabelCode;
using zl::test::LabelSheet;
using zl::test::ScanOf;
using zl::test::SheetOfFormat;

QString Text1(int i) { return QString("Crème n°%1").arg(i); }
QString Text2(int i) { return QString("Été à Noël %1").arg(i); }
std::string AnsiOf(const QString& text) { return zl::os::Utf8ToAnsi(text.toStdString()); }

class PrintSheetsTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    dialogs_ = std::make_unique<PdfDialogAnswers>();
  }
  void TearDown() override {
    dialogs_.reset();
    PrintTest::TearDown();
  }

  // Prints the records on format `format` into `pdf` from a fresh start.
  void PrintToPdf(int format, const std::vector<TArticle>& rows, const std::string& pdf,
                  bool text2 = true) {
    Records(rows);
    StartPrinting({}, "", true);
    SelectFormat(format);
    SelectPrinter("PDF file");
    Child<QCheckBox>(window(), "printText2Check")->setChecked(text2);
    // The records with a criterion, in the list's order: by number.
    Child<QRadioButton>(window(), "printListedRadio")->setChecked(true);
    AppState().SortColumn = 0;
    dialogs_->Add(pdf);
    Print();
    ExpectClosed();
  }

  // Checks page `page` of `pdf`: slot s holds label labels[s - 1] (a code
  // and its two texts) or nothing where the list is shorter.
  struct Label {
    std::string code;
    QString text1;
    QString text2;
  };
  void CheckPage(int format, const std::string& pdf, int page, const std::vector<Label>& labels) {
    const LabelSheet& sheet = SheetOfFormat(format);
    const auto codes = zl::test::DecodeCells(pdf, page, sheet, dir().string());
    const auto words = zl::test::WordsInCells(pdf, page, sheet);
    for (int slot = 1; slot <= sheet.Count(); ++slot) {
      SCOPED_TRACE("format " + std::to_string(format) + " page " + std::to_string(page) + " slot " +
                   std::to_string(slot));
      const size_t at = static_cast<size_t>(slot - 1);
      if (at >= labels.size()) {
        EXPECT_EQ(codes[at], "");
        EXPECT_TRUE(words[at].empty());
        continue;
      }
      EXPECT_EQ(codes[at], ScanOf(labels[at].code));
      const zl::test::CellTexts texts = zl::test::SortCellWords(sheet, slot, words[at]);
      EXPECT_TRUE(texts.stray.empty()) << texts.stray.front().toStdString();
      EXPECT_EQ(texts.text1.toStdString(), labels[at].text1.toStdString());
      if (sheet.one_text || labels[at].text2.isEmpty()) {
        // Without text 2 the bottom line holds the bar code's digits only.
        EXPECT_TRUE(std::all_of(texts.text2.begin(), texts.text2.end(), [](QChar c) {
          return c.isDigit() || c == ' ';
        })) << texts.text2.toStdString();
      } else {
        EXPECT_EQ(texts.text2.toStdString(), labels[at].text2.toStdString());
      }
    }
  }

  std::unique_ptr<PdfDialogAnswers> dialogs_;
};

// Every format: a full sheet, then a partial one with the bar codes of its
// empty slots removed; codes of 13, 12, 8 and 7 digits.
TEST_F(PrintSheetsTest, EveryFormatFullAndPartialSheet) {
  for (int format = 1; format <= kLabelFormatCount; ++format) {
    FreshDir("format" + std::to_string(format));
    const int per_page = SheetOfFormat(format).Count();
    const int count = per_page + per_page / 2 + 1;
    std::vector<TArticle> rows;
    std::vector<Label> labels;
    for (int i = 1; i <= count; ++i) {
      rows.push_back({i, LabelCode(format, i), AnsiOf(Text1(i)), AnsiOf(Text2(i))});
      labels.push_back({LabelCode(format, i), Text1(i), Text2(i)});
    }
    const std::string pdf = data_ + "labels.pdf";
    PrintToPdf(format, rows, pdf);
    ASSERT_EQ(zl::test::PdfPageCount(pdf), 2) << "format " << format;
    CheckPage(format, pdf, 1, {labels.begin(), labels.begin() + per_page});
    CheckPage(format, pdf, 2, {labels.begin() + per_page, labels.end()});
    EXPECT_TRUE(messages().empty());
  }
  EXPECT_EQ(dialogs_->Titles.size(), static_cast<size_t>(kLabelFormatCount));
}

// 13 labels on the 12-label format, one record three times across the
// sheet boundary, text 2 switched off, and a refused code listed.
TEST_F(PrintSheetsTest, ThirteenLabelsWithAQuantityAcrossTheBoundary) {
  std::vector<TArticle> rows;
  std::vector<Label> labels;
  for (int i = 1; i <= 11; ++i) {
    rows.push_back({i, LabelCode(1, i), AnsiOf(Text1(i)), AnsiOf(Text2(i)), i == 11 ? 3 : 1});
    for (int copy = 0; copy < rows.back().Quantite; ++copy) {
      labels.push_back({LabelCode(1, i), Text1(i), QString()});
    }
  }
  rows.push_back({12, "12345678901X", "refused", "", 1});
  const std::string pdf = path("run.pdf");
  PrintToPdf(1, rows, pdf, false);
  ASSERT_EQ(zl::test::PdfPageCount(pdf), 2);
  CheckPage(1, pdf, 1, {labels.begin(), labels.begin() + 12});
  CheckPage(1, pdf, 2, {labels.begin() + 12, labels.end()});
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{GetExtraText(TExtraText::kLabelsSkipped) +
                                                     "\n12 \"12345678901X\" : " +
                                                     GetExtraText(TExtraText::kEanNotDigits)});
}

TEST_F(PrintSheetsTest, ExactlyOneFullSheetPrintsOnePage) {
  std::vector<TArticle> rows;
  std::vector<Label> labels;
  for (int i = 1; i <= 24; ++i) {
    rows.push_back({i, LabelCode(2, i), AnsiOf(Text1(i)), AnsiOf(Text2(i))});
    labels.push_back({LabelCode(2, i), Text1(i), Text2(i)});
  }
  const std::string pdf = path("run.pdf");
  PrintToPdf(2, rows, pdf);
  ASSERT_EQ(zl::test::PdfPageCount(pdf), 1);
  CheckPage(2, pdf, 1, labels);
}

TEST_F(PrintSheetsTest, CancelledFileDialogEndsTheRun) {
  Records({{1, LabelCode(1, 1), "a", "b"}});
  StartPrinting({}, "", true);
  SelectFormat(1);
  SelectPrinter("PDF file");
  dialogs_->Add(std::nullopt);
  Print();
  EXPECT_EQ(dialogs_->Titles, std::vector<std::string>{GetExtraText(TExtraText::kPdfFileTitle)});
  ExpectClosed();
  EXPECT_TRUE(messages().empty());
  for (const auto& entry : fs::directory_iterator(data_)) {
    EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
  }
}

}  // namespace
}  // namespace zl::app::test
