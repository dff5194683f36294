#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QMetaObject>
#include <QRadioButton>
#include <algorithm>

#include "app_state.h"
#include "data_grid.h"
#include "dataset/table_dataset.h"
#include "form_fonts.h"
#include "forms.h"
#include "handlers.h"
#include "label_formats.h"
#include "platform/os/codepage.h"
#include "platform/report/printer_output.h"
#include "qtext.h"

namespace zl::app {

using zl::dataset::AnsiToQString;

TMainWindow::TMainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("TMainWindow");
  setWindowTitle(QString::fromUtf8(kApplicationTitle.data(), kApplicationTitle.size()));
  resize(800, 600);
  SetUpTable();
  BuildControls();
  RunHandler([this] { FormCreate(); });
}

TMainWindow::~TMainWindow() { record_grid_->SetDataSet(nullptr); }

void TMainWindow::SetUpTable() {
  article_table_.SetName("tarticle");
  SetUpArticleTable(article_table_);
  command_query_.SetName("xqueryfonction");
  list_query_.SetName("xQuery1");
  for (zl::sql::TSqlQuery* query : {&command_query_, &list_query_}) {
    zl::sql::TQueryDataSetItem& item = query->DataSets().Add();
    item.SetAlias("article");
    item.SetDataSet(&article_table_);
  }
}

void TMainWindow::SetForms(TApplicationForms* forms) {
  forms_ = forms;
  if (forms_ != nullptr) forms_->RecordEditor->SetMainWindow(this);
}

// ---- Life of the window -----------------------------------------------------------------------

void TMainWindow::FormCreate() {
  TAppState& state = AppState();
  state.FirstActivation = true;
  zl::dataset::DisableEngineErrorHandling();
  try {
    state.Language = std::make_unique<TLanguageFile>();
    state.Language->Load(DataFile(DataDirectory(), kLanguageFile));
    // The language is then the file's: there is nothing to choose.
    if (state.Language->Loaded()) language_group_->hide();
  } catch (...) {
    // The built-in texts serve.
  }
  BuildLabelFormats(*label_format_combo_);
  // Each item's data is the printer's name, which the print run and the
  // parameter file use; the text is what the user reads.
  printer_combo_->clear();
  for (const std::string& name : InstalledPrinters()) {
    const QString printer = QString::fromStdString(name);
    printer_combo_->addItem(printer, printer);
  }
  // The PDF printer follows the installed ones, named in the user's
  // language; the blank in its name keeps it apart from any printer queue,
  // whose names hold none.
  printer_combo_->addItem(AnsiToQString(GetExtraText(TExtraText::kPdfFileTitle)),
                          QString(zl::report::PrinterOutput::kPdfPrinterName));
  printer_combo_->setCurrentIndex(-1);
}

std::string TMainWindow::SelectedPrinter() const {
  return printer_combo_->currentIndex() < 0
             ? std::string()
             : printer_combo_->currentData().toString().toStdString();
}

void TMainWindow::SelectPrinter(const std::string& stored_name) {
  auto last_named = [this](const QString& name) {
    int found = -1;
    for (int i = 0; !name.isEmpty() && i < printer_combo_->count(); ++i) {
      if (printer_combo_->itemData(i).toString() == name) found = i;
    }
    return found;
  };
  if (!stored_name.empty()) {
    printer_combo_->setCurrentIndex(last_named(AnsiToQString(stored_name)));
    return;
  }
  // None stored (a first start): the default printer, else the PDF printer,
  // so that the first print run has somewhere to go.
  int printer = last_named(QString::fromStdString(DefaultPrinter()));
  if (printer < 0) printer = last_named(QString(zl::report::PrinterOutput::kPdfPrinterName));
  printer_combo_->setCurrentIndex(printer);
}

void TMainWindow::FormShow() { OpenData(); }

void TMainWindow::OpenData() {
  try {
    CloseTable();
    AppState().DataDir = DataDirectory();
    SettleAbandonedWork(AppState().DataDir);
    article_table_.SetDbfFileName(DataFile(kTableFile));
    article_table_.Open();
    report_file_name_ = DataFile(kReportFile);
    RefreshList();
  } catch (...) {
    // The window stays up with what was reached; the message says why the
    // commands on the records will fail.
    ShowException(std::current_exception());
  }
}

void TMainWindow::FormActivate() {
  TAppState& state = AppState();
  if (!state.FirstActivation) return;
  state.FirstActivation = false;
  ApplyFonts();
  const bool existed = ReadParameters();
  activated_ = true;
  const bool file_language = state.Language && state.Language->Loaded();
  if (!existed && !file_language && forms_ != nullptr) forms_->LanguageDialog->exec();
  ApplyTexts();
  french_radio_->setChecked(true);
  switch (state.Settings.Language) {
    case kEnglish:
      english_radio_->setChecked(true);
      break;
    case kPortuguese:
      portuguese_radio_->setChecked(true);
      break;
    case kSpanish:
      spanish_radio_->setChecked(true);
      break;
    default:
      break;
  }
  const int position = state.Settings.FormatPosition;
  if (position >= 0 && position < label_format_combo_->count()) {
    label_format_combo_->setCurrentIndex(position);
  }
  SelectPrinter(state.Settings.PrinterName);
}

void TMainWindow::FormClose() {
  // Before the activation work the settings record is not the file's.
  if (activated_) WriteParameters();
  list_query_.Close();
  command_query_.Close();
  try {
    article_table_.Close();
  } catch (...) {
    // Closing goes on.
  }
  AppState().Language.reset();
}

void TMainWindow::QuitButtonClicked() { close(); }

void TMainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  RunHandler([this] { FormShow(); });
  // The activation work must not wait for a window manager that may never
  // activate the window.
  QMetaObject::invokeMethod(
      this, [this] { RunHandler([this] { FormActivate(); }); }, Qt::QueuedConnection);
}

void TMainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && shown_ && isActiveWindow()) {
    RunHandler([this] { FormActivate(); });
  }
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  RunHandler([this] { FormClose(); });
  event->accept();
}

// ---- Parameters, texts and fonts --------------------------------------------------------------

bool TMainWindow::ReadParameters() {
  return ReadParameterFile(DataFile(kParameterFile), AppState().Settings);
}

void TMainWindow::WriteParameters() {
  TParameterRecord& settings = AppState().Settings;
  settings.FormatPosition = label_format_combo_->currentIndex();
  settings.PrinterName = zl::os::Utf8ToAnsi(SelectedPrinter());
  SaveParameters(DataFile(kParameterFile), settings);
}

void TMainWindow::ApplyLanguageButtonClicked() {
  int language = kFrench;
  if (english_radio_->isChecked()) language = kEnglish;
  if (portuguese_radio_->isChecked()) language = kPortuguese;
  if (spanish_radio_->isChecked()) language = kSpanish;
  AppState().Settings.Language = language;
  ApplyTexts();
}

void TMainWindow::ApplyTexts() {
  InstallQtTranslation(TextLanguage());
  // The file dialogs name their places ("Computer") once; set again, they
  // take the names in the new language.
  for (QFileDialog* dialog : {open_dialog_, save_dialog_}) {
    dialog->setSidebarUrls(dialog->sidebarUrls());
  }
  SetTexts([](int n) { return GetText(n); });
  const int pdf = printer_combo_->findData(QString(zl::report::PrinterOutput::kPdfPrinterName));
  if (pdf >= 0) {
    printer_combo_->setItemText(pdf, AnsiToQString(GetExtraText(TExtraText::kPdfFileTitle)));
  }
  BuildLabelFormats(*label_format_combo_);
}

void TMainWindow::ApplyFonts() {
  const TAppState& state = AppState();
  QString name = QApplication::font("QMenu").family();
  int charset = 1;
  if (state.Language && !state.Language->FontName.empty()) {
    name = AnsiToQString(state.Language->FontName);
    charset = std::max(state.Language->Charset, 1);
  }
  const TFormFonts fonts;
  const std::vector<QWidget*> forms =
      forms_ != nullptr ? forms_->All() : std::vector<QWidget*>{this};
  for (QWidget* form : forms) fonts.ApplyFont(*form, name, charset, 0);
}

}  // namespace zl::app
