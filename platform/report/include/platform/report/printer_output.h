// The output of print runs on a printer or into a PDF file.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/report/page_renderer.h"
#include "platform/report/report_output.h"

class QPainter;
class QPrinter;

namespace zl::report {

// PrinterOutput: prints the sheets of a run with QPrinter as one job, one A4
// portrait page per sheet drawn over the full page. The printer is the first
// sheet's report's printer: a printer of the system by its name, the
// system's default printer for an empty name, or a PDF file for the name
// kPdfPrinterName, whose file name is asked when the job starts.
class PrinterOutput : public ReportOutput {
 public:
  // The name that stands for printing into a PDF file.
  static constexpr const char* kPdfPrinterName = "PDF file";
  // Asks for the PDF file's name; no value when the user cancels.
  using FileNameAsker = std::function<std::optional<QString>()>;

  explicit PrinterOutput(FileNameAsker ask_pdf_file_name);
  // Ends a job still running, so that its sheets are not lost.
  ~PrinterOutput() override;
  PrinterOutput(const PrinterOutput&) = delete;
  PrinterOutput& operator=(const PrinterOutput&) = delete;

  // Throws EReportError when the printer does not exist or the job cannot
  // start, or a sheet cannot be added.
  bool PrintSheet(const Report& report, const ReportPage& page,
                  const ReportParams& values) override;
  // Throws EReportError when the job cannot be finished (a PDF file that
  // cannot be written).
  void EndJob() override;

  // The sheets printed in the current or last job.
  int SheetCount() const { return sheets_; }

 private:
  // Starts the job on `printer_name`; false when the user cancelled.
  bool StartJob(const std::string& printer_name);

  FileNameAsker ask_pdf_file_name_;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;  // active while the job runs
  PageRenderer renderer_;
  double dots_per_mm_ = 0;
  int sheets_ = 0;
  bool cancelled_ = false;
};

}  // namespace zl::report
