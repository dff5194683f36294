#include "uprincip.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QMetaObject>
#include <QRadioButton>
#include <algorithm>

#include "dataset/table_dataset.h"
#include "dbgrid.h"
#include "forms.h"
#include "handlers.h"
#include "platform/os/codepage.h"
#include "platform/report/printer_output.h"
#include "qtext.h"
#include "uetiquettes.h"
#include "ugerefonte.h"
#include "uprincip_state.h"

namespace zl::app {

using zl::dataset::AnsiToQString;

TFprincip::TFprincip(QWidget* parent) : QMainWindow(parent) {
  setObjectName("TFprincip");
  setWindowTitle(QString::fromUtf8(kApplicationTitle.data(), kApplicationTitle.size()));
  resize(800, 600);
  SetUpTable();
  BuildControls();
  RunHandler([this] { FormCreate(); });
}

TFprincip::~TFprincip() { s->SetDataSet(nullptr); }

void TFprincip::SetUpTable() {
  tarticle.SetName("tarticle");
  SetUpArticleTable(tarticle);
  xqueryfonction.SetName("xqueryfonction");
  xQuery1.SetName("xQuery1");
  for (zl::sql::ZuDoduv* query : {&xqueryfonction, &xQuery1}) {
    zl::sql::TxDataSetItem& item = query->DataSets().Add();
    item.SetAlias("article");
    item.SetDataSet(&tarticle);
  }
}

void TFprincip::SetForms(TApplicationForms* forms) {
  forms_ = forms;
  if (forms_ != nullptr) forms_->Fcremodcpte->Principal = this;
}

// ---- Life of the window -----------------------------------------------------------------------

void TFprincip::FormCreate() {
  TPrincipState& state = PrincipUnit();
  state.FirstActivation = true;
  zl::dataset::DisableEngineErrorHandling();
  try {
    state.Language = std::make_unique<Tgerelanguage>();
    state.Language->Load(DataFile(DataDirectory(), kLanguageFile));
    // The language is then the file's: there is nothing to choose.
    if (state.Language->Loaded()) GLangue->hide();
  } catch (...) {
    // The built-in texts serve.
  }
  BuildLabelFormats(*CombListeEtiquette);
  // Each item's data is the printer's name, which the print run and the
  // parameter file use; the text is what the user reads.
  CombImprimante->clear();
  for (const std::string& name : InstalledPrinters()) {
    const QString printer = QString::fromStdString(name);
    CombImprimante->addItem(printer, printer);
  }
  // The PDF printer follows the installed ones, named in the user's
  // language; the blank in its name keeps it apart from any printer queue,
  // whose names hold none.
  CombImprimante->addItem(AnsiToQString(GetExtraText(TExtraText::kPdfFileTitle)),
                          QString(zl::report::PrinterOutput::kPdfPrinterName));
  CombImprimante->setCurrentIndex(-1);
}

std::string TFprincip::SelectedPrinter() const {
  return CombImprimante->currentIndex() < 0
             ? std::string()
             : CombImprimante->currentData().toString().toStdString();
}

void TFprincip::SelectPrinter(const std::string& stored_name) {
  auto last_named = [this](const QString& name) {
    int found = -1;
    for (int i = 0; !name.isEmpty() && i < CombImprimante->count(); ++i) {
      if (CombImprimante->itemData(i).toString() == name) found = i;
    }
    return found;
  };
  if (!stored_name.empty()) {
    CombImprimante->setCurrentIndex(last_named(AnsiToQString(stored_name)));
    return;
  }
  // None stored (a first start): the default printer, else the PDF printer,
  // so that the first print run has somewhere to go.
  int printer = last_named(QString::fromStdString(DefaultPrinter()));
  if (printer < 0) printer = last_named(QString(zl::report::PrinterOutput::kPdfPrinterName));
  CombImprimante->setCurrentIndex(printer);
}

void TFprincip::FormShow() { OpenData(); }

void TFprincip::OpenData() {
  try {
    CloseTable();
    PrincipUnit().DataDir = DataDirectory();
    SettleAbandonedWork(PrincipUnit().DataDir);
    tarticle.SetDbfFileName(DataFile(kTableFile));
    tarticle.Open();
    rv_project_file_name_ = DataFile(kReportFile);
    RefreshList();
  } catch (...) {
    // The window stays up with what was reached; the message says why the
    // commands on the records will fail.
    ShowException(std::current_exception());
  }
}

void TFprincip::FormActivate() {
  TPrincipState& state = PrincipUnit();
  if (!state.FirstActivation) return;
  state.FirstActivation = false;
  ApplyFonts();
  const bool existed = ReadParameters();
  activated_ = true;
  const bool file_language = state.Language && state.Language->Loaded();
  if (!existed && !file_language && forms_ != nullptr) forms_->Fchoixlangue->exec();
  ApplyTexts();
  lfrancais->setChecked(true);
  switch (state.Settings.Language) {
    case kEnglish:
      langlais->setChecked(true);
      break;
    case kPortuguese:
      lportugais->setChecked(true);
      break;
    case kSpanish:
      lespagnol->setChecked(true);
      break;
    default:
      break;
  }
  const int position = state.Settings.FormatPosition;
  if (position >= 0 && position < CombListeEtiquette->count()) {
    CombListeEtiquette->setCurrentIndex(position);
  }
  SelectPrinter(state.Settings.PrinterName);
}

void TFprincip::FormClose() {
  // Before the activation work the settings record is not the file's.
  if (activated_) WriteParameters();
  xQuery1.Close();
  xqueryfonction.Close();
  try {
    tarticle.Close();
  } catch (...) {
    // Closing goes on.
  }
  PrincipUnit().Language.reset();
}

void TFprincip::SquitterClick() { close(); }

void TFprincip::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  RunHandler([this] { FormShow(); });
  // The activation work must not wait for a window manager that may never
  // activate the window.
  QMetaObject::invokeMethod(
      this, [this] { RunHandler([this] { FormActivate(); }); }, Qt::QueuedConnection);
}

void TFprincip::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && shown_ && isActiveWindow()) {
    RunHandler([this] { FormActivate(); });
  }
}

void TFprincip::closeEvent(QCloseEvent* event) {
  RunHandler([this] { FormClose(); });
  event->accept();
}

// ---- Parameters, texts and fonts --------------------------------------------------------------

bool TFprincip::ReadParameters() {
  return ReadParameterFile(DataFile(kParameterFile), PrincipUnit().Settings);
}

void TFprincip::WriteParameters() {
  TParameterRecord& settings = PrincipUnit().Settings;
  settings.FormatPosition = CombListeEtiquette->currentIndex();
  settings.PrinterName = zl::os::Utf8ToAnsi(SelectedPrinter());
  SaveParameters(DataFile(kParameterFile), settings);
}

void TFprincip::btappliquerClick() {
  int language = kFrench;
  if (langlais->isChecked()) language = kEnglish;
  if (lportugais->isChecked()) language = kPortuguese;
  if (lespagnol->isChecked()) language = kSpanish;
  PrincipUnit().Settings.Language = language;
  ApplyTexts();
}

void TFprincip::ApplyTexts() {
  InstallQtTranslation(TextLanguage());
  // The file dialogs name their places ("Computer") once; set again, they
  // take the names in the new language.
  for (QFileDialog* dialog : {OpenDialog1, SaveDialog1}) {
    dialog->setSidebarUrls(dialog->sidebarUrls());
  }
  SetTexts([](int n) { return GetText(n); });
  const int pdf = CombImprimante->findData(QString(zl::report::PrinterOutput::kPdfPrinterName));
  if (pdf >= 0) {
    CombImprimante->setItemText(pdf, AnsiToQString(GetExtraText(TExtraText::kPdfFileTitle)));
  }
  BuildLabelFormats(*CombListeEtiquette);
}

void TFprincip::ApplyFonts() {
  const TPrincipState& state = PrincipUnit();
  QString name = QApplication::font("QMenu").family();
  int charset = 1;
  if (state.Language && !state.Language->FontName.empty()) {
    name = AnsiToQString(state.Language->FontName);
    charset = std::max(state.Language->Charset, 1);
  }
  const Tgerefonte fonts;
  const std::vector<QWidget*> forms =
      forms_ != nullptr ? forms_->All() : std::vector<QWidget*>{this};
  for (QWidget* form : forms) fonts.ApplyFont(*form, name, charset, 0);
}

}  // namespace zl::app
