#include "csv_import_wizard.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_state.h"
#include "csv_reader.h"
#include "handlers.h"
#include "main_window.h"
#include "platform/os/hooks.h"
#include "platform/os/path.h"
#include "qtext.h"
#include "ui_csv_import_wizard.h"

namespace zl::app {

using zl::dataset::AnsiToQString;

namespace {

// The open dialog's settings.
constexpr char kOpenSuffix[] = "csv";

// Rows of the mapping combos: fields 1-10, then (for the optional ones) the
// no-field item.
constexpr int kMappedFields = 10;

// The file name that a control holds, as the file system takes it.
std::string FileNameOf(const QLineEdit& edit) {
  return QFile::encodeName(edit.text()).toStdString();
}

// The field number of a mapping combo's selection: item + 1, or 0 for the
// no-field item (and for no selection).
int MappedField(const QComboBox& combo) {
  const int item = combo.currentIndex();
  return item >= 0 && item < kMappedFields ? item + 1 : 0;
}

}  // namespace

// ---- The preview ------------------------------------------------------------------------------

void TCsvPreviewModel::Load(TCsvReader& reader, char separator) {
  std::string text;
  std::vector<std::size_t> starts;
  std::vector<std::int32_t> numbers;
  for (; !reader.Eof(); reader.Next()) {
    starts.push_back(text.size());
    text += reader.Text();
    numbers.push_back(reader.LineNumber());
  }
  starts.push_back(text.size());
  beginResetModel();
  text_ = std::move(text);
  starts_ = std::move(starts);
  numbers_ = std::move(numbers);
  separator_ = separator;
  cut_row_ = -1;
  endResetModel();
}

void TCsvPreviewModel::Clear() {
  beginResetModel();
  text_.clear();
  starts_.clear();
  numbers_.clear();
  cut_row_ = -1;
  endResetModel();
}

void TCsvPreviewModel::SetTitles(const std::vector<QString>& titles) {
  titles_ = titles;
  titles_.resize(kColumns);
  emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

int TCsvPreviewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(numbers_.size());
}

int TCsvPreviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

const std::vector<std::string>& TCsvPreviewModel::FieldsOf(int row) const {
  if (cut_row_ != row) {
    const std::size_t start = starts_[static_cast<std::size_t>(row)];
    const std::size_t end = starts_[static_cast<std::size_t>(row) + 1];
    SplitCsvLine(std::string_view(text_).substr(start, end - start), separator_, cut_fields_);
    cut_row_ = row;
  }
  return cut_fields_;
}

QVariant TCsvPreviewModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  const std::vector<std::string>& fields = FieldsOf(index.row());
  const std::size_t column = static_cast<std::size_t>(index.column());
  if (column >= fields.size()) return QString();
  return AnsiToQString(RemoveQuotes(fields[column]));
}

QVariant TCsvPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || section < 0) return {};
  if (orientation == Qt::Horizontal) {
    return section < kColumns ? titles_[static_cast<std::size_t>(section)] : QVariant();
  }
  return section < rowCount() ? QString::number(LineNumber(section)) : QVariant();
}

// ---- The report window ------------------------------------------------------------------------

TImportReportWindow::TImportReportWindow(const TImportReport& report, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TImportReportWindow");
  setWindowTitle(AnsiToQString(GetText(111)));
  resize(640, 400);
  auto* layout = new QVBoxLayout(this);
  Counts = new QLabel(this);
  Counts->setObjectName("Counts");
  std::string counts = FormatText(GetExtraText(TExtraText::kImportCounts),
                                  {std::to_string(report.Imported), std::to_string(report.Refused),
                                   std::to_string(report.Warned)});
  if (report.StoppedAtLine > 0) {
    counts += "\n\n" + FormatText(GetExtraText(TExtraText::kImportStopped),
                                  {std::to_string(report.StoppedAtLine), report.StopReason});
  }
  Counts->setWordWrap(true);
  Counts->setText(AnsiToQString(counts));
  layout->addWidget(Counts);
  Remarks = new QPlainTextEdit(this);
  Remarks->setObjectName("Remarks");
  Remarks->setReadOnly(true);
  Remarks->setLineWrapMode(QPlainTextEdit::NoWrap);
  std::string lines;
  if (const TEncodingCounts& counts = report.Encodings; counts.Mixed()) {
    lines = FormatText(
        GetExtraText(TExtraText::kImportMixedEncodings),
        {std::to_string(counts.Utf8Lines), std::to_string(counts.FirstUtf8Line),
         std::to_string(counts.Windows1252Lines), std::to_string(counts.FirstWindows1252Line)});
  }
  const std::string refused = GetExtraText(TExtraText::kImportRefusedLine);
  const std::string warned = GetExtraText(TExtraText::kImportWarnedLine);
  for (const TImportMessage& message : report.Messages) {
    if (!lines.empty()) lines += '\n';
    lines += FormatText(message.Refused ? refused : warned,
                        {std::to_string(message.Line), message.Reason, message.Start});
  }
  Remarks->setPlainText(AnsiToQString(lines));
  Remarks->setVisible(!lines.empty());
  layout->addWidget(Remarks, 1);
  auto* buttons = new QHBoxLayout;
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(OKButton);
  layout->addLayout(buttons);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- The wizard -------------------------------------------------------------------------------

TCsvImportWizard::TCsvImportWizard(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TCsvImportWizard>()) {
  ui_->setupUi(this);
  PageControl1 = ui_->PageControl1;
  gparametre = ui_->gparametre;
  Labseparateur = ui_->Labseparateur;
  combSepa = ui_->combSepa;
  labligne = ui_->labligne;
  CombnbLentete = ui_->CombnbLentete;
  labinfo = ui_->labinfo;
  LabchemFicLabel = ui_->LabchemFicLabel;
  LabchemFic = ui_->LabchemFic;
  Souvrir = ui_->Souvrir;
  gparchamp = ui_->gparchamp;
  labcodebarre = ui_->labcodebarre;
  combcb = ui_->combcb;
  labtext1 = ui_->labtext1;
  combt1 = ui_->combt1;
  Labtext2 = ui_->Labtext2;
  combt2 = ui_->combt2;
  labquantite = ui_->labquantite;
  combQuantite = ui_->combQuantite;
  sgrille1 = ui_->sgrille1;
  bprecedent = ui_->bprecedent;
  bsuivant = ui_->bsuivant;
  bimport = ui_->bimport;
  sretour = ui_->sretour;

  LabchemFicLabel->setBuddy(LabchemFic);
  sretour->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  sretour->setIconSize(QSize(24, 24));
  sretour->setAutoRaise(true);

  preview_ = new TCsvPreviewModel(this);
  sgrille1->setModel(preview_);
  sgrille1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Rows keep one height, so that a long file needs no measuring.
  sgrille1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  sgrille1->verticalHeader()->setDefaultSectionSize(sgrille1->fontMetrics().height() + 6);

  ConnectHandler(Souvrir, this, &TCsvImportWizard::BrowseButtonClicked);
  ConnectHandler(bsuivant, this, &TCsvImportWizard::NextButtonClicked);
  ConnectHandler(bprecedent, this, &TCsvImportWizard::PreviousButtonClicked);
  ConnectHandler(bimport, this, &TCsvImportWizard::ImportButtonClicked);
  ConnectHandler(sretour, this, &TCsvImportWizard::CancelButtonClicked);
  ShowPage(1);
}

TCsvImportWizard::~TCsvImportWizard() = default;

void TCsvImportWizard::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) RunHandler([this] { FormActivate(); });
}

void TCsvImportWizard::FormActivate() {
  auto t = [](int n) { return AnsiToQString(GetText(n)); };
  setWindowTitle(t(111));
  gparametre->setTitle(t(91));
  Labseparateur->setText(t(92));
  labligne->setText(t(93));
  labinfo->setText(t(94));
  LabchemFicLabel->setText(t(95));
  Souvrir->setText(t(96));
  bprecedent->setText(t(97));
  bsuivant->setText(t(98));
  bimport->setText(t(99));
  gparchamp->setTitle(t(100));
  labcodebarre->setText(t(12));
  labtext1->setText(t(46));
  Labtext2->setText(t(47));
  labquantite->setText(t(48));

  for (QComboBox* combo : {combcb, combt1, combt2, combQuantite}) {
    combo->clear();
    for (int i = 1; i <= kMappedFields; ++i) combo->addItem(t(113) + QString::number(i));
  }
  combt2->addItem(t(114));
  combQuantite->addItem(t(114));

  CombnbLentete->setCurrentIndex(0);
  combSepa->setCurrentIndex(0);
  combcb->setCurrentIndex(0);
  combt1->setCurrentIndex(1);
  combt2->setCurrentIndex(2);
  combQuantite->setCurrentIndex(kMappedFields);

  std::vector<QString> titles;
  for (int i = 1; i <= TCsvPreviewModel::kColumns; ++i) {
    titles.push_back(t(112) + QString::number(i));
  }
  preview_->Clear();
  preview_->SetTitles(titles);
  ShowPage(1);
}

int TCsvImportWizard::Page() const { return PageControl1->currentIndex() + 1; }

void TCsvImportWizard::ShowPage(int page) {
  PageControl1->setCurrentIndex(page - 1);
  bprecedent->setEnabled(page == 2);
  bsuivant->setEnabled(page == 1);
  bimport->setVisible(page == 2);
}

TImportSettings TCsvImportWizard::Settings() const {
  TImportSettings settings;
  settings.FileName = FileNameOf(*LabchemFic);
  const QString separator = combSepa->currentText();
  settings.Separator = separator.isEmpty() ? ',' : separator.front().toLatin1();
  settings.HeaderLines = std::max(CombnbLentete->currentIndex(), 0);
  settings.Fields.Barcode = MappedField(*combcb);
  settings.Fields.Text1 = MappedField(*combt1);
  settings.Fields.Text2 = MappedField(*combt2);
  settings.Fields.Quantity = MappedField(*combQuantite);
  return settings;
}

void TCsvImportWizard::BrowseButtonClicked() {
  if (principal_ == nullptr) return;
  QFileDialog& dialog = *principal_->OpenDialog1;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowTitle(AnsiToQString(GetExtraText(TExtraText::kCsvOpenTitle)));
  dialog.setDefaultSuffix(kOpenSuffix);
  dialog.setNameFilter(AnsiToQString(GetExtraText(TExtraText::kCsvFileFilter)));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The filter's pattern matches ".CSV" as well: the files come from
  // systems that ignore case.
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList files = dialog.selectedFiles();
  if (!files.isEmpty()) LabchemFic->setText(files.front());
}

void TCsvImportWizard::NextButtonClicked() {
  if (Page() != 1) return;
  if (LabchemFic->text().isEmpty()) {
    zl::os::Host().ShowMessage(GetText(101), GetText(41), zl::os::MessageButtons::kOk,
                               zl::os::MessageIcon::kWarning);
    return;
  }
  FillPreview();
  ShowPage(2);
}

void TCsvImportWizard::PreviousButtonClicked() {
  if (Page() == 2) ShowPage(1);
}

void TCsvImportWizard::FillPreview() {
  preview_->Clear();
  const TImportSettings settings = Settings();
  if (!zl::os::FileExists(settings.FileName)) return;
  WaitCursor wait;
  TCsvReader reader(settings.FileName, settings.Separator, settings.HeaderLines);
  preview_->Load(reader, settings.Separator);
}

void TCsvImportWizard::ImportButtonClicked() {
  if (Page() != 2 || principal_ == nullptr) return;
  report_ = TImportReport{};
  bool done = false;
  try {
    done = ImportCsvFile(*principal_, Settings(), report_);
  } catch (...) {
    // What was imported before a read error is reported before the error.
    if (report_.Started) ShowReport();
    throw;
  }
  if (!done) return;
  ShowReport();
  accept();
}

void TCsvImportWizard::CancelButtonClicked() { reject(); }

void TCsvImportWizard::ShowReport() {
  TImportReportWindow window(report_, this);
  window.exec();
}

}  // namespace zl::app
