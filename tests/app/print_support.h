// Support of the print run's tests: an output that records the sheets it is
// given, the records of a run, and the answer to the PDF file dialog.
#pragma once

#include <QString>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "platform/report/report_output.h"

namespace zl::app::test {

// A sheet as the recording output got it.
struct TRecordedSheet {
  std::string Report;
  std::string Printer;
  // The page's components in page order, each with its font name.
  std::vector<std::string> Components;
  std::map<std::string, std::string> Fonts;
  // Slots 1..Slots of TRecording: "cb", "cbliba" and "cblibb" (UTF-8).
  std::vector<std::vector<std::string>> Values;

  // Whether the page holds the component `name`.
  bool Has(const std::string& name) const;
  // The bar code of slot 1..n ("" when empty).
  const std::string& Cb(int slot) const { return Values.at(static_cast<size_t>(slot - 1))[0]; }
};

// What the recording outputs of a test received; it outlives them.
struct TRecording {
  // Slots whose values each sheet records.
  int Slots = 0;
  // The sheet (from 1) whose printing throws an EReportError; 0 for none.
  int FailAt = 0;
  // The sheet (from 1) at which the output reports a cancelled job; 0 for none.
  int CancelAt = 0;
  std::vector<TRecordedSheet> Sheets;
  // Outputs made, and ends of a started job.
  int Outputs = 0;
  int JobsEnded = 0;
  // A job was started and not ended.
  bool JobOpen = false;
};

// Makes outputs that record into `recording` (for
// TMainWindow::SetReportOutputFactory).
std::unique_ptr<zl::report::ReportOutput> RecordingOutput(TRecording& recording);

// Answers the PDF file dialog of a run each time it shows: with the next
// file name given, or by cancelling it when none is left.
class PdfDialogAnswers {
 public:
  PdfDialogAnswers();
  // The file name for the next dialog; nullopt cancels it.
  void Add(std::optional<std::string> file_name) { answers_.push_back(std::move(file_name)); }
  // Dialogs shown so far, and their titles.
  std::vector<std::string> Titles;

 private:
  void Tick();
  QTimer timer_;
  std::vector<std::optional<std::string>> answers_;
  std::size_t next_ = 0;
};

// The main window's print run on a temporary data directory: records, the
// format and printer chosen, the button pressed.
class PrintTest : public AppTest {
 protected:
  void SetUp() override;

  // A new program directory for the next start; returns it with its '/'.
  std::string FreshDir(const std::string& name);
  // The article table holds `rows` when the program starts.
  void Records(const std::vector<TArticle>& rows);
  // Starts the program with the printers `printers` installed (the PDF
  // printer follows them) and `default_printer` as the default. The runs
  // print on recording outputs into `recording_`, unless `real_output`.
  void StartPrinting(std::vector<std::string> printers = {"Office"},
                     std::string default_printer = "Office", bool real_output = false);
  // Selects the combo box item of format `entry`.
  void SelectFormat(int entry);
  void SelectPrinter(const std::string& name);
  // Presses the print button.
  void Print();
  std::vector<std::string> MessageTexts();
  // Nothing of a run stays open.
  void ExpectClosed();

  std::string data_;
  TRecording recording_;
};

}  // namespace zl::app::test
