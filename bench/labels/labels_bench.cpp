// 10,000 labels of sheet format 2 (24 labels, two texts) printed into a PDF
// through the report engine, as a print run drives it (parameters per slot,
// printer and fonts set per sheet, the spare bar codes of the last sheet
// removed), beside a bare loop that encodes with libzint and draws the same
// labels with QPainter into a PDF. Then 10,000 and 100,000 labels through
// the engine in a child process each, for the time and the peak memory of a
// run. Last, the application's whole print run (PrintLabels: the print
// query, then the labels through the engine) on 10,000 records. Run a
// Release build:
//   build/bench/bench/labels/bench_labels --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zint.h>

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPrinter>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "app_state.h"
#include "dataset/table_dataset.h"
#include "forms.h"
#include "label_formats.h"
#include "platform/report/box_component.h"
#include "platform/report/printer_output.h"
#include "platform/report/report.h"
#include "platform/report/report_page.h"
#include "platform/report/report_project.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zl::report::BoxComponent;
using zl::report::PrinterOutput;
using zl::report::Report;
using zl::report::ReportProject;

constexpr int kPerSheet = 24;
const char* const kReport = "etiquette2";

std::string Code(int label) { return std::to_string(400000000000LL + label * 7919LL); }
// Windows-1252 texts, as the records hold them.
std::string Text1(int label) {
  return "Cr\xE8me br\xFBl\xE9"
         "e n\xB0" +
         std::to_string(label);
}
std::string Text2(int label) { return "Lot " + std::to_string(label % 977) + " \xE9t\xE9"; }

fs::path WorkDir() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "zl-labels-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return fs::path(tmpl);
  }();
  return dir;
}

void ClearSlots(ReportProject& project) {
  for (int slot = 1; slot <= kPerSheet; ++slot) {
    const std::string n = std::to_string(slot);
    project.SetParam("cb" + n, "");
    project.SetParam("cbliba" + n, "");
    project.SetParam("cblibb" + n, "");
  }
}

// What a print run does to the report before each sheet: printer and fonts.
void PrepareSheet(ReportProject& project) {
  dynamic_cast<Report*>(project.FindComponent(kReport))
      ->SetPrinterName(PrinterOutput::kPdfPrinterName);
  auto* page = project.FindComponent(std::string(kReport) + ".page1");
  for (int i = 1; i <= kPerSheet; ++i) {
    if (auto* c = dynamic_cast<BoxComponent*>(page->Child("EANBarCode" + std::to_string(i)))) {
      c->SetFontName("DejaVu Sans");
    }
  }
  for (int i = 1; i <= 2 * kPerSheet; ++i) {
    if (auto* c = dynamic_cast<BoxComponent*>(page->Child("DataText" + std::to_string(i)))) {
      c->SetFontName("DejaVu Sans");
    }
  }
}

// `labels` labels through the report engine into `pdf`.
void PrintThroughEngine(int labels, const QString& pdf) {
  ReportProject project;
  project.Open();
  PrinterOutput output([&] { return pdf; });
  ClearSlots(project);
  int slot = 1;
  bool pending = false;
  for (int label = 0; label < labels; ++label) {
    pending = true;
    const std::string n = std::to_string(slot);
    project.SetParam("cb" + n, Code(label));
    project.SetParam("cbliba" + n, Text1(label));
    project.SetParam("cblibb" + n, Text2(label));
    if (slot == kPerSheet) {
      PrepareSheet(project);
      project.ExecuteReport(kReport, output);
      ClearSlots(project);
      slot = 0;
      pending = false;
    }
    ++slot;
  }
  if (pending) {
    PrepareSheet(project);
    for (int i = slot; i <= kPerSheet; ++i) {
      auto* spare =
          project.FindComponent(std::string(kReport) + ".page1.EANBarCode" + std::to_string(i));
      if (spare != nullptr) project.DestroyComponent(spare);
    }
    project.ExecuteReport(kReport, output);
  }
  output.EndJob();
  project.Close();
}

// The same labels drawn by hand: sheet format 2's grid, text 1 on top, the
// bars with their digits, text 2 below.
void PrintBare(int labels, const QString& pdf) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setFullPage(true);
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  QPainter painter(&printer);
  const double dpmm = printer.resolution() / 25.4;
  QFont text_font("DejaVu Sans");
  text_font.setPixelSize(qRound(3.4 * dpmm));
  QFont digit_font("DejaVu Sans");
  zint_symbol* symbol = ZBarcode_Create();
  for (int label = 0; label < labels; ++label) {
    const int slot = label % kPerSheet;
    if (slot == 0 && label > 0) printer.newPage();
    const double x = (7.2 + (slot % 3) * 66.0 + 2.0) * dpmm;
    const double y = (12.9 + (slot / 3) * 33.9 + 1.5) * dpmm;
    const double w = 59.5 * dpmm;
    const double text_h = 4.5 * dpmm;
    const double bars_h = 30.9 * dpmm - 2 * text_h;
    painter.setFont(text_font);
    painter.drawText(QPointF(x, y + text_h * 0.8), QString::fromLatin1(Text1(label).c_str()));
    painter.drawText(QPointF(x, y + text_h + bars_h + text_h * 0.8),
                     QString::fromLatin1(Text2(label).c_str()));
    ZBarcode_Clear(symbol);
    symbol->symbology = BARCODE_EANX;
    symbol->output_options = BARCODE_QUIET_ZONES;
    const std::string code = Code(label);
    ZBarcode_Encode_and_Buffer_Vector(symbol, reinterpret_cast<const unsigned char*>(code.data()),
                                      static_cast<int>(code.size()), 0);
    const zint_vector* v = symbol->vector;
    const double sx = w / v->width;
    const double sy = bars_h / v->height;
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next) {
      painter.fillRect(QRectF(x + r->x * sx, y + text_h + r->y * sy, r->width * sx, r->height * sy),
                       Qt::black);
    }
    digit_font.setPixelSize(static_cast<int>(v->strings->fsize * sx));
    painter.setFont(digit_font);
    for (const zint_vector_string* s = v->strings; s; s = s->next) {
      painter.drawText(QPointF(x + (s->x - s->width / 2) * sx, y + text_h + s->y * sy),
                       QString::fromLatin1(reinterpret_cast<const char*>(s->text)));
    }
  }
  ZBarcode_Delete(symbol);
  painter.end();
}

void BM_ReportEngine(benchmark::State& state) {
  const QString pdf = QString::fromStdString((WorkDir() / "engine.pdf").string());
  for (auto _ : state) PrintThroughEngine(static_cast<int>(state.range(0)), pdf);
  state.counters["labels"] = static_cast<double>(state.range(0));
  state.counters["pdf_MB"] = fs::file_size(pdf.toStdString()) / 1e6;
}
BENCHMARK(BM_ReportEngine)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareLoop(benchmark::State& state) {
  const QString pdf = QString::fromStdString((WorkDir() / "bare.pdf").string());
  for (auto _ : state) PrintBare(static_cast<int>(state.range(0)), pdf);
  state.counters["labels"] = static_cast<double>(state.range(0));
  state.counters["pdf_MB"] = fs::file_size(pdf.toStdString()) / 1e6;
}
BENCHMARK(BM_BareLoop)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One run of `state.range(0)` labels through the engine in a child process:
// its time, and its peak resident memory from the system's accounting.
void BM_EngineRunInChild(benchmark::State& state) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string labels = std::to_string(state.range(0));
  const std::string pdf = (WorkDir() / ("child" + labels + ".pdf")).string();
  double peak_mb = 0;
  for (auto _ : state) {
    const char* argv[] = {self.c_str(), "--print-labels", labels.c_str(), pdf.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("cannot start the child");
      return;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child failed");
      return;
    }
    peak_mb = usage.ru_maxrss / 1024.0;
  }
  state.counters["labels"] = static_cast<double>(state.range(0));
  state.counters["peak_MB"] = peak_mb;
  state.counters["pdf_MB"] = fs::file_size(pdf) / 1e6;
}
BENCHMARK(BM_EngineRunInChild)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The application's print run: `state.range(0)` records (quantity 1, two
// texts) in the article table of a data directory of their own, printed on
// format 2 into a PDF by PrintLabels from the main window.
void BM_PrintLabels(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const fs::path dir = WorkDir() / ("app" + std::to_string(records));
  fs::create_directories(dir);
  zl::app::AppState().ProgramDirectory = dir.string();
  zl::app::AppState().UserDataDirectory = dir.string();
  {
    zl::dataset::TDbfTable table;
    zl::app::SetUpArticleTable(table);
    table.SetDbfFileName((dir / "article.dbf").string());
    table.Open();
    for (int label = 0; label < records; ++label) {
      table.Append();
      table.FieldByName("num").SetAsInteger(label + 1);
      table.FieldByName("cb").SetAsString(Code(label));
      table.FieldByName("lib1").SetAsString(Text1(label));
      table.FieldByName("lib2").SetAsString(Text2(label));
      table.FieldByName("quantite").SetAsInteger(1);
      table.FieldByName("topp").SetAsString("N");
      table.Post();
    }
    table.Close();
  }
  const QString pdf = QString::fromStdString((dir / "labels.pdf").string());
  zl::app::TApplicationForms forms;
  zl::app::TMainWindow& window = *forms.MainWindow;
  window.FormShow();
  window.SetReportOutputFactory(
      [&] { return std::make_unique<PrinterOutput>([&] { return pdf; }); });
  QComboBox& formats = *window.findChild<QComboBox*>("labelFormatCombo");
  for (int i = 0; i < formats.count(); ++i) {
    if (formats.itemData(i).toInt() == 2) formats.setCurrentIndex(i);
  }
  QComboBox& printers = *window.findChild<QComboBox*>("printerCombo");
  printers.setCurrentIndex(printers.findData(QString(PrinterOutput::kPdfPrinterName)));
  for (auto _ : state) window.PrintLabels();
  state.counters["records"] = static_cast<double>(records);
  state.counters["pdf_MB"] = fs::file_size(pdf.toStdString()) / 1e6;
  window.FormClose();
}
BENCHMARK(BM_PrintLabels)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--print-labels") == 0) {
    PrintThroughEngine(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    return 0;
  }
  zl::dataset::StartStorageEngine();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(WorkDir(), ignored);
  return 0;
}
