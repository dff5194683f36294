/*
 * Prints each run as one QPrinter job: the first PrintSheet starts the job on the report's
 * printer, each later sheet asks for a new page, and EndJob or the destructor ends the painter so
 * that the job goes out or the PDF file is written. A cancelled start is kept in cancelled_, and
 * after it every PrintSheet returns false. The renderer prepares each sheet before any job or page
 * begins, so a bar code that cannot be encoded throws without leaving a blank page.
 */
#include "platform/report/printer_output.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/report/report.h"
#include "platform/report/report_error.h"
#include "platform/report/report_page.h"

namespace zl::report {

PrinterOutput::PrinterOutput(FileNameAsker ask_pdf_file_name)
    : ask_pdf_file_name_(std::move(ask_pdf_file_name)) {}

PrinterOutput::~PrinterOutput() {
  // A job left running by an exception still goes out complete.
  if (painter_ && painter_->isActive()) painter_->end();
}

bool PrinterOutput::StartJob(const std::string& printer_name) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (printer_name == kPdfPrinterName) {
    const std::optional<QString> file_name =
        ask_pdf_file_name_ ? ask_pdf_file_name_() : std::nullopt;
    // No asker, a cancelled dialog and an empty file name all count as the user cancelling.
    if (!file_name || file_name->isEmpty()) return false;
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(*file_name);
  } else {
    const QString name = QString::fromStdString(printer_name);
    // An empty name selects the system's default printer; a null info means no such printer.
    const QPrinterInfo info =
        name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
      throw EReportError(name.isEmpty() ? std::string("There is no default printer")
                                        : "The printer \"" + printer_name + "\" does not exist");
    }
    printer->setPrinterName(info.printerName());
  }
  // Full page with zero margins puts the painter's origin at the sheet's top left corner, where
  // the components' millimetre boxes are measured from.
  printer->setFullPage(true);
  printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(printer.get())) {
    throw EReportError("The print job on \"" + printer_name + "\" cannot start");
  }
  // Read once the painter is active; e.g. 1200 dpi gives about 47.24 dots per mm.
  dots_per_mm_ = printer->resolution() / 25.4;
  // The members change only after begin succeeded, so a failed start throws without touching them.
  printer_ = std::move(printer);
  painter_ = std::move(painter);
  sheets_ = 0;
  return true;
}

bool PrinterOutput::PrintSheet(const Report& report, const ReportPage& page,
                               const ReportParams& values) {
  if (cancelled_) return false;
  // A sheet that cannot be printed starts no job and no page.
  renderer_.Prepare(page, values);
  if (!painter_ || !painter_->isActive()) {
    if (!StartJob(report.PrinterName())) {
      cancelled_ = true;
      return false;
    }
  } else if (!printer_->newPage()) {
    throw EReportError("The print job cannot take another sheet");
  }
  renderer_.Render(*painter_, page, values, dots_per_mm_);
  ++sheets_;
  return true;
}

void PrinterOutput::EndJob() {
  if (!painter_ || !painter_->isActive()) return;
  // end() sends the job; the Error state also catches a PDF file that could not be written.
  const bool ended = painter_->end();
  if (!ended || printer_->printerState() == QPrinter::Error) {
    throw EReportError("The print job could not be finished");
  }
}

}  // namespace zl::report
