// Every sheet format printed through the report engine into a PDF and read
// back: each label cell is cropped from the page at 300 dpi and must scan as
// its own code (and nothing where no label was placed); pdftotext must find
// each label's texts, accents included, inside its cell.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <string>

#include "label_checks.h"
#include "platform/os/codepage.h"
#include "platform/report/printer_output.h"
#include "platform/report/report.h"
#include "platform/report/report_error.h"
#include "platform/report/report_project.h"
#include "test_support.h"

// Shows QString values in failure messages.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using zl::report::PrinterOutput;
using zl::report::Report;
using zl::report::ReportProject;
using zl::test::LabelSheet;
using zl::test::SheetOfFormat;

// A long first text: no label is wide enough for all of it.
const QString kLongText = QString("Crème brûlée ").repeated(30).trimmed();

QString Text1(int slot) { return slot == 1 ? kLongText : QString("Crème n°%1").arg(slot); }
QString Text2(int slot) { return QString("Été à Noël %1").arg(slot); }

std::string Ansi(const QString& text) { return zl::os::Utf8ToAnsi(text.toStdString()); }

class LabelSheetsTest : public zl::test::TempDirTest, public ::testing::WithParamInterface<int> {
 protected:
  int format() const { return GetParam(); }
  std::string report_name() const { return "etiquette" + std::to_string(format()); }

  // Prints one sheet of the format with `filled` labels into `pdf`, the spare
  // bar codes removed as a print run does on its last sheet.
  void PrintSheet(int filled, const std::string& pdf) {
    const LabelSheet& sheet = SheetOfFormat(format());
    ReportProject project;
    project.Open();
    auto* report = dynamic_cast<Report*>(project.FindComponent(report_name()));
    ASSERT_NE(report, nullptr);
    report->SetPrinterName(PrinterOutput::kPdfPrinterName);
    for (int slot = 1; slot <= sheet.Count(); ++slot) {
      const std::string n = std::to_string(slot);
      const bool used = slot <= filled;
      project.SetParam("cb" + n, used ? zl::test::LabelCode(format(), slot) : "");
      project.SetParam("cbliba" + n, used ? Ansi(Text1(slot)) : "");
      project.SetParam("cblibb" + n, used ? Ansi(Text2(slot)) : "");
      if (!used) {
        auto* bar_code = project.FindComponent(report_name() + ".page1.EANBarCode" + n);
        ASSERT_NE(bar_code, nullptr);
        project.DestroyComponent(bar_code);
      }
    }
    PrinterOutput output([&] { return QString::fromStdString(pdf); });
    ASSERT_TRUE(project.ExecuteReport(report_name(), output));
    output.EndJob();
    project.Close();
  }

  // Checks every cell of the one page of `pdf` against `filled` labels.
  void CheckSheet(int filled, const std::string& pdf) {
    const LabelSheet& sheet = SheetOfFormat(format());
    ASSERT_EQ(zl::test::PdfPageCount(pdf), 1);
    const auto codes = zl::test::DecodeCells(pdf, 1, sheet, dir().string());
    const auto words = zl::test::WordsInCells(pdf, 1, sheet);
    for (int slot = 1; slot <= sheet.Count(); ++slot) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      const auto& cell_words = words[static_cast<size_t>(slot - 1)];
      if (slot > filled) {
        EXPECT_EQ(codes[static_cast<size_t>(slot - 1)], "");
        EXPECT_TRUE(cell_words.empty());
        continue;
      }
      EXPECT_EQ(codes[static_cast<size_t>(slot - 1)],
                zl::test::ScanOf(zl::test::LabelCode(format(), slot)));
      CheckTexts(sheet, slot, cell_words);
    }
  }

  // Text 1 on top, text 2 on the bottom line (unless the layout shows text 1
  // only), and in between only the bar code's digits.
  void CheckTexts(const LabelSheet& sheet, int slot, const std::vector<zl::test::PdfWord>& words) {
    const zl::test::CellTexts texts = zl::test::SortCellWords(sheet, slot, words);
    EXPECT_TRUE(texts.stray.empty()) << "stray word " << texts.stray.front().toStdString();
    if (slot == 1) {
      // Cut to the box: a start of the long text, not all of it.
      EXPECT_TRUE(kLongText.startsWith(texts.text1)) << texts.text1.toStdString();
      EXPECT_LT(texts.text1.size(), kLongText.size());
      EXPECT_GE(texts.text1.size(), 5);
    } else {
      EXPECT_EQ(texts.text1, Text1(slot));
    }
    EXPECT_EQ(texts.text2, sheet.one_text ? QString() : Text2(slot));
  }
};

TEST_P(LabelSheetsTest, FullSheet) {
  const std::string pdf = path("full.pdf");
  const int count = SheetOfFormat(format()).Count();
  PrintSheet(count, pdf);
  CheckSheet(count, pdf);
}

TEST_P(LabelSheetsTest, PartialSheet) {
  const std::string pdf = path("partial.pdf");
  const int filled = SheetOfFormat(format()).Count() / 2 + 1;
  PrintSheet(filled, pdf);
  CheckSheet(filled, pdf);
}

INSTANTIATE_TEST_SUITE_P(Formats, LabelSheetsTest, ::testing::Range(1, 15),
                         [](const auto& info) { return "Format" + std::to_string(info.param); });

}  // namespace
