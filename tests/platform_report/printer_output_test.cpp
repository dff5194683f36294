// The printer output: one job per run with one page per sheet, the PDF file
// asked for when the job starts, and the job's end on every path.
#include "platform/report/printer_output.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "label_checks.h"
#include "platform/report/report.h"
#include "platform/report/report_error.h"
#include "platform/report/report_project.h"
#include "test_support.h"

namespace {

using zl::report::EReportError;
using zl::report::PrinterOutput;
using zl::report::Report;
using zl::report::ReportProject;

class PrinterOutputTest : public zl::test::TempDirTest {
 protected:
  // SetUp opens the project before PrintTo runs, because PrintTo looks up "etiquette1" in it.
  // Every test therefore starts out printing to the PDF printer unless it calls PrintTo again.
  void SetUp() override {
    TempDirTest::SetUp();
    project_.Open();
    PrintTo(PrinterOutput::kPdfPrinterName);
  }
  void PrintTo(const std::string& printer) {
    // The cast result is used without a check, so "etiquette1" must exist as a Report, which holds
    // only after Open.
    dynamic_cast<Report*>(project_.FindComponent("etiquette1"))->SetPrinterName(printer);
  }
  // Fills the 12 slots of format 1 with codes from `first` on.
  void Fill(long long first) {
    for (int slot = 1; slot <= 12; ++slot) {
      // Slot n gets the code first + n, so Fill(400000000000) puts 400000000001 in cb1 and
      // 400000000012 in cb12, twelve digits each.
      project_.SetParam("cb" + std::to_string(slot), std::to_string(first + slot));
    }
  }
  static std::string Scan(long long twelve) {
    const std::string code = std::to_string(twelve);
    // Builds the text the decoder is expected to read back for a twelve-digit code: the "EAN-13:"
    // prefix, the code, then the digit EanCheckDigit gives for it.
    return "EAN-13:" + code + zl::report::EanCheckDigit(code);
  }

  ReportProject project_;
  // Counts the calls of the file-name callback, so a test can check that one job asks for its file
  // only once.
  int asked_ = 0;
};

TEST_F(PrinterOutputTest, OneJobPerRunWithAPagePerSheet) {
  const std::string pdf = path("run.pdf");
  {
    // The callback runs when the job starts and supplies the PDF path; it bumps asked_ so the
    // count can be checked after the job ends.
    PrinterOutput output([&] {
      ++asked_;
      return QString::fromStdString(pdf);
    });
    Fill(400000000000);
    ASSERT_TRUE(project_.ExecuteReport("etiquette1", output));
    Fill(500000000000);
    ASSERT_TRUE(project_.ExecuteReport("etiquette1", output));
    // Both runs went into the same output, so one job holds both sheets.
    EXPECT_EQ(output.SheetCount(), 2);
    output.EndJob();
    output.EndJob();  // ended already: nothing more
  }
  // The output has left scope here, so the file is complete; a count of 1 shows that the second
  // run reused the job already started.
  EXPECT_EQ(asked_, 1);
  ASSERT_EQ(zl::test::PdfPageCount(pdf), 2);
  const auto& sheet = zl::test::SheetOfFormat(1);
  // Page 1 holds the first run and page 2 the second; index 0 is slot 1 and index 11 is slot 12,
  // so 500000000000 + 12 is expected last.
  const auto first = zl::test::DecodeCells(pdf, 1, sheet, dir().string());
  const auto second = zl::test::DecodeCells(pdf, 2, sheet, dir().string());
  EXPECT_EQ(first[0], Scan(400000000001));
  EXPECT_EQ(second[11], Scan(500000000012));
  // A4 portrait.
  const std::string info = zl::test::RunCommand("pdfinfo " + pdf);
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
}

TEST_F(PrinterOutputTest, CancelledFileDialogEndsTheRunWithNothingPrinted) {
  PrinterOutput output([&]() -> std::optional<QString> {
    ++asked_;
    return std::nullopt;
  });
  Fill(400000000000);
  EXPECT_FALSE(project_.ExecuteReport("etiquette1", output));
  // After a cancelled dialog the second run also fails, and asked_ stays 1, so a cancelled job is
  // not asked for again.
  EXPECT_FALSE(project_.ExecuteReport("etiquette1", output));
  output.EndJob();
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(output.SheetCount(), 0);
  // Nothing was written into the test directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir()));
}

TEST_F(PrinterOutputTest, UnknownPrinterIsRefusedBeforeAnythingPrints) {
  PrintTo("No such printer here");
  // With no callback at all, the test expects the printer check to throw before any file name is
  // needed.
  PrinterOutput output(nullptr);
  Fill(400000000000);
  try {
    project_.ExecuteReport("etiquette1", output);
    FAIL() << "printed on a printer that does not exist";
  } catch (const EReportError& e) {
    EXPECT_STREQ(e.what(), "The printer \"No such printer here\" does not exist");
  }
  EXPECT_EQ(output.SheetCount(), 0);
}

// A sheet that cannot be printed starts no page; the sheets before it stay
// in a complete file once the job ends, as it does when the output goes.
TEST_F(PrinterOutputTest, FailingSheetLeavesTheSheetsBeforeItComplete) {
  const std::string pdf = path("failed.pdf");
  {
    PrinterOutput output([&] { return QString::fromStdString(pdf); });
    Fill(400000000000);
    ASSERT_TRUE(project_.ExecuteReport("etiquette1", output));
    // Only cb5 changes for the second run, and that run is expected to throw; page 1 from the
    // first run must survive.
    project_.SetParam("cb5", "12345");
    EXPECT_THROW(project_.ExecuteReport("etiquette1", output), EReportError);
  }
  ASSERT_EQ(zl::test::PdfPageCount(pdf), 1);
  // Index 4 is slot 5 of the first sheet: 400000000000 + 5.
  EXPECT_EQ(zl::test::DecodeCells(pdf, 1, zl::test::SheetOfFormat(1), dir().string())[4],
            Scan(400000000005));
}

TEST_F(PrinterOutputTest, UnwritablePdfFileIsAnError) {
  // The directories on this path do not exist, so the file cannot be created; no sheet may be
  // counted.
  PrinterOutput output([&] { return QString::fromStdString(path("no/such/dir/x.pdf")); });
  Fill(400000000000);
  EXPECT_THROW(project_.ExecuteReport("etiquette1", output), EReportError);
  EXPECT_EQ(output.SheetCount(), 0);
}

}  // namespace
