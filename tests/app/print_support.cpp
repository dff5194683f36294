/*
 * Stands in for the report output and the PDF file dialog during print runs, and drives the main
 * window's print controls. Each recording output copies every sheet it gets (components, box
 * fonts, slot parameters) into a TRecording the test owns, and can cancel or throw at a chosen
 * sheet. PdfDialogAnswers polls for the modal file dialog and answers it from a queue. PrintTest
 * writes records, starts the window, picks a format and printer, and presses print. SelectFormat
 * sets the slot count that PrintSheet reads, so it must come before Print.
 */
#include "print_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "app_test_support.h"
#include "label_formats.h"
#include "main_window.h"
#include "platform/report/box_component.h"
#include "platform/report/report.h"
#include "platform/report/report_error.h"
#include "platform/report/report_page.h"
#include "platform/report/report_params.h"

namespace zl::app::test {

namespace {

// Records each sheet; fails or cancels where the recording says.
class TRecordingOutput : public zl::report::ReportOutput {
 public:
  // The factory builds one output per run, so Outputs counts the outputs the runs created.
  explicit TRecordingOutput(TRecording& recording) : recording_(recording) { ++recording_.Outputs; }

  bool PrintSheet(const zl::report::Report& report, const zl::report::ReportPage& page,
                  const zl::report::ReportParams& values) override {
    // The number is 1-based and counts the sheets already recorded. Cancel is checked before
    // failure, so when CancelAt and FailAt are equal the sheet is cancelled. With CancelAt = 2,
    // sheet 1 is recorded and the second call returns false without recording anything.
    const int number = static_cast<int>(recording_.Sheets.size()) + 1;
    if (number == recording_.CancelAt) return false;
    if (number == recording_.FailAt) throw zl::report::EReportError("The output failed");
    // The job counts as open only once a sheet has been accepted, so a run cancelled or failed at
    // sheet 1 ends no job.
    recording_.JobOpen = true;
    TRecordedSheet sheet;
    sheet.Report = report.Name();
    sheet.Printer = report.PrinterName();
    for (const auto& child : page.Children()) {
      sheet.Components.push_back(child->Name());
      // Only box components have a font; other children are recorded by name alone.
      if (const auto* box = dynamic_cast<const zl::report::BoxComponent*>(child.get())) {
        sheet.Fonts[child->Name()] = box->FontName();
      }
    }
    for (int slot = 1; slot <= recording_.Slots; ++slot) {
      std::vector<std::string> slot_values;
      for (const char* param : {"cb", "cbliba", "cblibb"}) {
        // The parameter names carry the slot number, as in "cb3", "cbliba3" and "cblibb3". With
        // Slots at 0, Values stays empty.
        slot_values.push_back(values.Value(param + std::to_string(slot)).toStdString());
      }
      sheet.Values.push_back(std::move(slot_values));
    }
    recording_.Sheets.push_back(std::move(sheet));
    return true;
  }

  void EndJob() override {
    // A second EndJob, or one called before any sheet, does not raise JobsEnded.
    if (!recording_.JobOpen) return;
    recording_.JobOpen = false;
    ++recording_.JobsEnded;
  }

 private:
  TRecording& recording_;
};

}  // namespace

bool TRecordedSheet::Has(const std::string& name) const {
  return std::find(Components.begin(), Components.end(), name) != Components.end();
}

std::unique_ptr<zl::report::ReportOutput> RecordingOutput(TRecording& recording) {
  return std::make_unique<TRecordingOutput>(recording);
}

PdfDialogAnswers::PdfDialogAnswers() {
  // Polling every 5 ms also runs inside the modal dialog's own event loop, so the dialog is
  // answered while it blocks.
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  timer_.start();
}

void PdfDialogAnswers::Tick() {
  auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  if (dialog == nullptr || !dialog->isVisible() || dialog->objectName() != "pdfDialog") return;
  Titles.push_back(dialog->windowTitle().toStdString());
  const std::optional<std::string> answer =
      next_ < answers_.size() ? answers_[next_++] : std::nullopt;
  if (!answer) {
    dialog->reject();
    return;
  }
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->setText(QString::fromStdString(*answer));
  // Return accepts the typed file name, just as pressing Enter in the dialog would.
  QTest::keyClick(edit, Qt::Key_Return);
}

void PrintTest::SetUp() {
  AppTest::SetUp();
  // data_ keeps its trailing '/', so file names such as "article.dbf" can be appended directly.
  data_ = dir().string() + "/";
}

std::string PrintTest::FreshDir(const std::string& name) {
  data_ = Fresh(name);
  // A new directory starts with an empty recording, with no slots and no fail or cancel sheet.
  recording_ = TRecording{};
  return data_;
}

void PrintTest::Records(const std::vector<TArticle>& rows) {
  WriteArticles(data_ + "article.dbf", rows);
}

void PrintTest::StartPrinting(std::vector<std::string> printers, std::string default_printer,
                              bool real_output) {
  SetPrinters(std::move(printers));
  AppState().DefaultPrinter = std::move(default_printer);
  Start();
  // The factory is installed after Start; with real_output the window keeps its own output.
  if (!real_output) window().SetReportOutputFactory([this] { return RecordingOutput(recording_); });
}

void PrintTest::SelectFormat(int entry) {
  QComboBox& combo = *Child<QComboBox>(window(), "labelFormatCombo");
  for (int i = 0; i < combo.count(); ++i) {
    // Items are matched by their data, not their position, and no match leaves the selection as it
    // was. Slots comes from LabelFormats() indexed by the same entry.
    if (combo.itemData(i).toInt() == entry) combo.setCurrentIndex(i);
  }
  recording_.Slots = LabelFormats()[entry].LabelsPerPage;
}

void PrintTest::SelectPrinter(const std::string& name) {
  // findData returns -1 for a printer that is not listed, which clears the combo box's selection.
  Child<QComboBox>(window(), "printerCombo")
      ->setCurrentIndex(
          Child<QComboBox>(window(), "printerCombo")->findData(QString::fromStdString(name)));
}

void PrintTest::Print() {
  Child<QPushButton>(window(), "printButton")->click();
  Settle();
}

std::vector<std::string> PrintTest::MessageTexts() {
  std::vector<std::string> texts;
  for (const auto& m : messages()) texts.push_back(m.text);
  return texts;
}

void PrintTest::ExpectClosed() {
  EXPECT_FALSE(window().CommandQuery().Active());
  EXPECT_FALSE(window().Reports().Active());
  EXPECT_FALSE(recording_.JobOpen);
}

}  // namespace zl::app::test
