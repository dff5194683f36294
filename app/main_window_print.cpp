// The print run of the main window: the records to print, placed one label
// per unit of quantity on the sheets of the chosen format, each full sheet
// and the last partial one printed by the format's report.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <exception>
#include <optional>

#include "app_state.h"
#include "handlers.h"
#include "label_formats.h"
#include "main_window.h"
#include "platform/os/codepage.h"
#include "platform/os/hooks.h"
#include "platform/report/box_component.h"
#include "platform/report/printer_output.h"
#include "platform/report/report.h"
#include "platform/report/report_error.h"
#include "platform/report/report_page.h"
#include "qtext.h"
#include "sql_text.h"

namespace zl::app {

namespace {

using zl::report::PrinterOutput;

// Lines of the list of skipped records shown at most; the rest are counted.
constexpr std::size_t kSkippedListLines = 20;

// `text` with its first `marker` ("%s", "%d") replaced by `value`.
std::string Substitute(std::string text, std::string_view marker, const std::string& value) {
  // Only the first occurrence of `marker` is replaced, and text without the marker comes back
  // unchanged. For example, a text with one "%d" and the value "5" gets "5" in its place.
  if (const std::size_t at = text.find(marker); at != std::string::npos) {
    text.replace(at, marker.size(), value);
  }
  return text;
}

void ShowNotice(const std::string& text, zl::os::MessageIcon icon) {
  zl::os::Host().ShowMessage(text, std::string(kApplicationTitle), zl::os::MessageButtons::kOk,
                             icon);
}

// kNone is not a fault, so it maps to an empty reason. A skipped label is never listed with kNone.
std::string FaultText(EanFault fault) {
  switch (fault) {
    case EanFault::kEmpty:
      return GetExtraText(TExtraText::kEanEmpty);
    case EanFault::kNotDigits:
      return GetExtraText(TExtraText::kEanNotDigits);
    case EanFault::kWrongLength:
      return GetExtraText(TExtraText::kEanWrongLength);
    case EanFault::kWrongCheckDigit:
      return GetExtraText(TExtraText::kEanWrongCheckDigit);
    case EanFault::kNone:
      break;
  }
  return {};
}

// The message that lists the records whose bar code was not printed: one
// line each with the record number, the code and why.
std::string SkippedList(const std::vector<TMainWindow::TSkippedLabel>& skipped) {
  std::string text = GetExtraText(TExtraText::kLabelsSkipped);
  // With 25 skipped records, the first 20 are listed one per line, and the kMoreSkipped text
  // follows with its "%d" replaced by "5".
  const std::size_t shown = std::min(skipped.size(), kSkippedListLines);
  for (std::size_t i = 0; i < shown; ++i) {
    const TMainWindow::TSkippedLabel& label = skipped[i];
    text.append("\n").append(std::to_string(label.Num)).append(" \"").append(label.Cb);
    text.append("\" : ").append(FaultText(label.Fault));
  }
  if (skipped.size() > shown) {
    text.append("\n").append(Substitute(GetExtraText(TExtraText::kMoreSkipped), "%d",
                                        std::to_string(skipped.size() - shown)));
  }
  return text;
}

// The printer the run prints on: the chosen one while it exists (the PDF
// printer always does), else the default printer; nothing when there is
// neither.
std::optional<std::string> RunPrinter(const std::string& chosen) {
  // The PDF printer is accepted without looking at the installed printers. Any other chosen name
  // must appear in InstalledPrinters().
  if (chosen == PrinterOutput::kPdfPrinterName) return chosen;
  const std::vector<std::string> installed = InstalledPrinters();
  if (!chosen.empty() && std::find(installed.begin(), installed.end(), chosen) != installed.end()) {
    return chosen;
  }
  // An empty choice, or a printer that is no longer installed, falls back to the default printer.
  // An empty default means there is no printer at all.
  std::string fallback = DefaultPrinter();
  if (fallback.empty()) return std::nullopt;
  return fallback;
}

// Runs `step`, keeping its exception in `failure` unless one is kept
// already: the closing steps of a run all run, and the first failure is the
// one shown.
template <typename Step>
void Keep(std::exception_ptr& failure, Step step) {
  try {
    step();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
}

// The three parameters of a slot.
void SetSlot(zl::report::ReportProject& project, int slot, const std::string& cb,
             const std::string& text1, const std::string& text2) {
  // Slot 3 sets the parameters "cb3", "cbliba3" and "cblibb3". The report layout reads its label
  // values from these names.
  const std::string n = std::to_string(slot);
  project.SetParam("cb" + n, cb);
  project.SetParam("cbliba" + n, text1);
  project.SetParam("cblibb" + n, text2);
}

void ClearSlots(zl::report::ReportProject& project, int per_page) {
  // Empties slots 1 through `per_page`, so values from an earlier sheet or run never reach the
  // next sheet.
  for (int slot = 1; slot <= per_page; ++slot) SetSlot(project, slot, {}, {}, {});
}

}  // namespace

// ---- The report's components ----------------------------------------------------------------

void TMainWindow::SetReportPrinter(const std::string& report_name,
                                   const std::string& printer_name) {
  // Does nothing when the name finds no component or the component is not a Report.
  if (auto* report =
          dynamic_cast<zl::report::Report*>(report_project_.FindComponent(report_name))) {
    report->SetPrinterName(printer_name);
  }
}

void TMainWindow::SetReportFonts(const std::string& report_name, int first, int last, bool texts,
                                 bool barcodes, int charset, const std::string& font_name) {
  // The components are looked up on the page named "<report>.page1". If that page is missing, no
  // font is changed.
  const auto* page =
      dynamic_cast<zl::report::ReportPage*>(report_project_.FindComponent(report_name + ".page1"));
  if (page == nullptr) return;
  auto set_font = [&](const std::string& name) {
    if (auto* component = dynamic_cast<zl::report::BoxComponent*>(page->Child(name))) {
      component->SetFontName(font_name);
      component->SetFontCharset(charset);
    }
  };
  if (barcodes) {
    for (int i = first; i <= last; ++i) set_font("EANBarCode" + std::to_string(i));
  }
  if (texts) {
    // Text components run to twice `last`, two per slot. With first 1 and last 8, the barcodes are
    // 1–8 and the texts are 1–16.
    for (int i = first; i <= 2 * last; ++i) set_font("DataText" + std::to_string(i));
  }
}

void TMainWindow::RemoveSpareBarcodes(const std::string& report_name, int first, int last) {
  const auto* page =
      dynamic_cast<zl::report::ReportPage*>(report_project_.FindComponent(report_name + ".page1"));
  if (page == nullptr) return;
  // Called with the first unused slot: with 8 per page and 3 labels placed, slot is 4, so bar
  // codes 4–8 are destroyed.
  for (int i = first; i <= last; ++i) {
    if (auto* bar_code = page->Child("EANBarCode" + std::to_string(i))) {
      report_project_.DestroyComponent(bar_code);
    }
  }
}

void TMainWindow::ConnectPrintCommands() {
  ConnectHandler(print_button_, this, &TMainWindow::PrintButtonClicked);
}

// ---- The run --------------------------------------------------------------------------------

bool TMainWindow::PrintLabelRows(zl::data::TDataSet& rows, const TLabelRun& run,
                                 zl::report::ReportOutput& output,
                                 std::vector<TSkippedLabel>& skipped) {
  // The printer and fonts are applied again before each sheet is executed, not once per run.
  auto prepare_sheet = [&] {
    SetReportPrinter(run.ReportName, run.Printer);
    SetReportFonts(run.ReportName, 1, run.PerPage, true, true, run.FontCharset, run.FontName);
  };
  ClearSlots(report_project_, run.PerPage);
  int slot = 1;
  // No label placed yet: a run whose every code is refused prints nothing.
  bool pending = false;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const std::string cb = rows.FieldByName("cb").AsString();
    const EanCheck code = EanCode(cb);
    // A refused code is recorded with its record number, its raw text and the fault, and the
    // record places no labels.
    if (!code.Valid()) {
      skipped.push_back({rows.FieldByName("num").AsInteger(), cb, code.fault});
      continue;
    }
    const std::string text1 = run.Text1 ? rows.FieldByName("lib1").AsString() : std::string();
    const std::string text2 = run.Text2 ? rows.FieldByName("lib2").AsString() : std::string();
    // Each unit of quantity places one label. A quantity of 0 or less places none.
    const int quantity = rows.FieldByName("quantite").AsInteger();
    for (int copy = 0; copy < quantity; ++copy) {
      pending = true;
      SetSlot(report_project_, slot, code.code, text1, text2);
      // Tracing 3 per page with a quantity of 4: slots 1, 2 and 3 fill, the sheet prints, and slot
      // goes to 0 and then 1. The fourth copy lands in slot 1 with `pending` set.
      if (slot == run.PerPage) {
        prepare_sheet();
        // A report that fails to execute ends the run at once. The caller still ends the output
        // job, so the sheets already printed go out.
        if (!report_project_.ExecuteReport(run.ReportName, output)) return false;
        ClearSlots(report_project_, run.PerPage);
        slot = 0;
        pending = false;
      }
      ++slot;
    }
  }
  // When the last label filled its sheet exactly, `pending` is false and no blank sheet is
  // printed.
  if (pending) {
    RemoveSpareBarcodes(run.ReportName, slot, run.PerPage);
    prepare_sheet();
    if (!report_project_.ExecuteReport(run.ReportName, output)) return false;
  }
  return true;
}

void TMainWindow::OpenReportProject() {
  // The flag is set only when a newer project file was found, so the question is asked at most
  // once per window.
  if (!report_file_asked_) {
    report_project_.SetProjectFile(ReportProjectFileName());
    if (report_project_.ProjectFileIsNewer()) {
      report_file_asked_ = true;
      const std::string question = Substitute(GetExtraText(TExtraText::kReportFileNewer), "%s",
                                              zl::os::Utf8ToAnsi(report_project_.ProjectFile()));
      const zl::os::MessageAnswer answer = zl::os::Host().ShowMessage(
          question, std::string(kApplicationTitle), zl::os::MessageButtons::kYesNo,
          zl::os::MessageIcon::kQuestion);
      if (answer == zl::os::MessageAnswer::kYes) {
        try {
          report_project_.LoadProjectFile();
        } catch (const zl::report::EReportError& e) {
          ShowNotice(zl::os::Utf8ToAnsi(e.Message()) + "\n" +
                         GetExtraText(TExtraText::kBuiltInLayoutsUsed),
                     zl::os::MessageIcon::kWarning);
        }
      }
    }
  }
  report_project_.Open();
}

std::unique_ptr<zl::report::ReportOutput> TMainWindow::MakePrinterOutput() {
  // The output calls this to ask for a PDF file name. A cancelled dialog or an empty selection
  // yields nothing.
  return std::make_unique<PrinterOutput>([this]() -> std::optional<QString> {
    QFileDialog dialog(this);
    dialog.setObjectName("pdfDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(zl::dataset::AnsiToQString(GetExtraText(TExtraText::kPdfFileTitle)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets ".pdf" added.
    dialog.setDefaultSuffix("pdf");
    dialog.setNameFilter("PDF (*.pdf)");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
      return std::nullopt;
    }
    return dialog.selectedFiles().front();
  });
}

void TMainWindow::PrintLabels() {
  TLabelRun run;
  const std::string chosen_printer = SelectedPrinter();
  // The format's entry number is the item's data.
  const int entry = SelectedLabelFormat(*label_format_combo_);
  // Entry 0 stands for no usable format, so the run stops without a message.
  if (entry == 0) return;
  run.Text1 = print_text1_check_->isChecked();
  run.Text2 = print_text2_check_->isChecked();
  run.ReportName = LabelFormats()[entry].ReportName;
  run.PerPage = LabelFormats()[entry].LabelsPerPage;
  run.FontName = QApplication::font("QMenu").family().toStdString();
  run.FontCharset = 1;

  std::string tail;
  // Both branches print only records with a positive quantity and a non-empty code. The print-all
  // tail has no order clause, unlike the filtered one.
  if (print_all_radio_->isChecked()) {
    tail = " where  quantite>0 and length(cb)>0 ";
  } else {
    const std::optional<std::string> criteria = BuildCriteria();
    // BuildCriteria has already shown why it refused a criterion, so the run just stops.
    if (!criteria) return;
    const std::string where = criteria->empty()
                                  ? " where quantite > 0 and length(cb)>0 "
                                  : " where " + *criteria + " and quantite>0 and length(cb)>0 ";
    tail = where + " " + OrderClause();
  }

  const std::optional<std::string> printer = RunPrinter(chosen_printer);
  // Without any printer, nothing is opened and the run ends with a warning.
  if (!printer) {
    ShowNotice(GetExtraText(TExtraText::kNoPrinter), zl::os::MessageIcon::kWarning);
    return;
  }
  run.Printer = *printer;

  OpenReportProject();
  std::exception_ptr failure;
  std::unique_ptr<zl::report::ReportOutput> output;
  std::vector<TSkippedLabel> skipped;
  bool completed = false;
  try {
    command_query_.Close();
    SetStatement(command_query_, "select * from article" + tail);
    command_query_.Open();
    // An empty result counts as completed: no output is made, no job starts and no notice follows.
    if (command_query_.RecordCount() > 0) {
      // A set output factory replaces the printer output, for example to send sheets somewhere
      // other than a printer.
      output = report_output_factory_ ? report_output_factory_() : MakePrinterOutput();
      completed = PrintLabelRows(command_query_, run, *output, skipped);
    } else {
      completed = true;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever happened, the sheets printed so far go out complete, and the
  // query and the project are closed.
  if (output) Keep(failure, [&] { output->EndJob(); });
  Keep(failure, [&] { command_query_.Close(); });
  try {
    report_project_.Close();
  } catch (...) {
    // As before: a failure on the final close is not shown.
  }
  // The skipped list is shown only for a run that neither threw nor had a report fail. A false
  // result without an exception shows nothing.
  if (failure) {
    ShowException(failure);
  } else if (completed && !skipped.empty()) {
    ShowNotice(SkippedList(skipped), zl::os::MessageIcon::kWarning);
  }
}

}  // namespace zl::app
