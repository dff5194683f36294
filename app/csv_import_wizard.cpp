/*
 * Runs the CSV import wizard's dialog, its preview grid and the window that shows an import's
 * report. The constructor builds the form and connects its buttons, and each shown-by-the-program
 * event reruns FormActivate, which resets texts, combos and the preview to page 1. Settings reads
 * every choice back from the controls; Next passes them to a TCsvReader whose lines fill
 * TCsvPreviewModel, and Import hands them with report_ to ImportCsvFile before showing
 * TImportReportWindow. Browse and Import do nothing until SetMainWindow has been called.
 */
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
#include "failure_reasons.h"
#include "handlers.h"
#include "main_window.h"
#include "platform/os/codepage.h"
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
  // encodeName turns the edit's Unicode text into the local 8-bit file name encoding, so the name
  // reaches the file system as the system spells it.
  return QFile::encodeName(edit.text()).toStdString();
}

// The field number of a mapping combo's selection: item + 1, or 0 for the
// no-field item (and for no selection).
int MappedField(const QComboBox& combo) {
  const int item = combo.currentIndex();
  // Item 0 gives field 1 and item 9 gives field 10; item 10 (the no-field item) and -1 (no
  // selection) both give 0.
  return item >= 0 && item < kMappedFields ? item + 1 : 0;
}

}  // namespace

// ---- The preview ------------------------------------------------------------------------------

void TCsvPreviewModel::Load(TCsvReader& reader, char separator) {
  // The lines are gathered in locals first, so a read error thrown by Next leaves the model
  // untouched and no reset is left half done.
  std::string text;
  std::vector<std::size_t> starts;
  std::vector<std::int32_t> numbers;
  for (; !reader.Eof(); reader.Next()) {
    // Each line's offset in the joined text: lines "a,b" and "c" give text "a,bc" and starts {0,
    // 3}, then the end 4 is added below, so row 1 spans bytes 3 to 4.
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
  // The cached fields belong to the old text and must be cut again.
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
  // Padding with empty titles or dropping extras keeps exactly kColumns entries, so headerData can
  // index any column 0-9.
  titles_.resize(kColumns);
  emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

int TCsvPreviewModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows.
  return parent.isValid() ? 0 : static_cast<int>(numbers_.size());
}

int TCsvPreviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

const std::vector<std::string>& TCsvPreviewModel::FieldsOf(int row) const {
  // A one-row cache: a view asks for a row's cells one after another, so the row is split once for
  // its ten cells rather than ten times.
  if (cut_row_ != row) {
    const std::size_t start = starts_[static_cast<std::size_t>(row)];
    const std::size_t end = starts_[static_cast<std::size_t>(row) + 1];
    // An open quote is not reported here; its field runs to the end of the line and is shown as
    // such.
    SplitCsvLine(std::string_view(text_).substr(start, end - start), separator_, cut_fields_);
    cut_row_ = row;
  }
  return cut_fields_;
}

QVariant TCsvPreviewModel::data(const QModelIndex& index, int role) const {
  // Rows past the end give nothing, which also keeps FieldsOf inside starts_.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  const std::vector<std::string>& fields = FieldsOf(index.row());
  const std::size_t column = static_cast<std::size_t>(index.column());
  // A line with fewer fields than columns shows empty cells.
  if (column >= fields.size()) return QString();
  // Every quote left after splitting is dropped: the field "a""b" splits to a"b and shows ab.
  return AnsiToQString(RemoveQuotes(fields[column]));
}

QVariant TCsvPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || section < 0) return {};
  if (orientation == Qt::Horizontal) {
    return section < kColumns ? titles_[static_cast<std::size_t>(section)] : QVariant();
  }
  // The vertical header shows file line numbers, which count blank and skipped lines, so they may
  // jump, e.g. from 3 to 5.
  return section < rowCount() ? QString::number(LineNumber(section)) : QVariant();
}

// ---- The reader's failures ---------------------------------------------------------------------

namespace {

// A file that the reader could not open or read, said in the interface's
// language (the reader's own message is a fixed text): the file, and why
// below it when the system said.
void ShowReadFailure(const ETextFileError& error) {
  // The message shows the file name in the same code page as the rest of its text.
  std::string text =
      FormatText(GetExtraText(TExtraText::kFileUnreadable), {zl::os::Utf8ToAnsi(error.FileName())});
  // A system code of 0 means the system gave no reason, so only the first line is shown.
  if (error.SystemCode() != 0) text += "\n" + SystemReason(error.SystemCode());
  zl::os::Host().ShowMessage(text, std::string(kApplicationTitle), zl::os::MessageButtons::kOk,
                             zl::os::MessageIcon::kStop);
}

}  // namespace

// ---- The report window ------------------------------------------------------------------------

TImportReportWindow::TImportReportWindow(const TImportReport& report, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TImportReportWindow");
  setWindowTitle(AnsiToQString(GetText(kTextImportTitle)));
  resize(640, 400);
  auto* layout = new QVBoxLayout(this);
  auto* counts_label = new QLabel(this);
  counts_label->setObjectName("counts");
  std::string counts = FormatText(GetExtraText(TExtraText::kImportCounts),
                                  {std::to_string(report.Imported), std::to_string(report.Refused),
                                   std::to_string(report.Warned)});
  // StoppedAtLine stays 0 when every line was read, so the stop sentence appears only for an early
  // stop.
  if (report.StoppedAtLine > 0) {
    counts += "\n\n" + FormatText(GetExtraText(TExtraText::kImportStopped),
                                  {std::to_string(report.StoppedAtLine), report.StopReason});
  }
  counts_label->setWordWrap(true);
  counts_label->setText(AnsiToQString(counts));
  layout->addWidget(counts_label);
  auto* remarks = new QPlainTextEdit(this);
  remarks->setObjectName("remarks");
  remarks->setReadOnly(true);
  remarks->setLineWrapMode(QPlainTextEdit::NoWrap);
  std::string lines;
  // The mixed-encoding warning comes first, above the per-line remarks.
  if (const TEncodingCounts& counts = report.Encodings; counts.Mixed()) {
    lines = FormatText(
        GetExtraText(TExtraText::kImportMixedEncodings),
        {std::to_string(counts.Utf8Lines), std::to_string(counts.FirstUtf8Line),
         std::to_string(counts.Windows1252Lines), std::to_string(counts.FirstWindows1252Line)});
  }
  const std::string refused = GetExtraText(TExtraText::kImportRefusedLine);
  const std::string warned = GetExtraText(TExtraText::kImportWarnedLine);
  for (const TImportMessage& message : report.Messages) {
    // The newline goes between entries, so the text neither starts nor ends with an empty line.
    if (!lines.empty()) lines += '\n';
    lines += FormatText(message.Refused ? refused : warned,
                        {std::to_string(message.Line), message.Reason, message.Start});
  }
  remarks->setPlainText(AnsiToQString(lines));
  // With no warning and no remark, the text box is hidden and the counts fill the window.
  remarks->setVisible(!lines.empty());
  layout->addWidget(remarks, 1);
  auto* buttons = new QHBoxLayout;
  auto* ok_button = new QPushButton("OK", this);
  ok_button->setObjectName("okButton");
  ok_button->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok_button);
  layout->addLayout(buttons);
  connect(ok_button, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- The wizard -------------------------------------------------------------------------------

TCsvImportWizard::TCsvImportWizard(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TCsvImportWizard>()) {
  ui_->setupUi(this);

  ui_->csvFileLabel->setBuddy(ui_->csvFileEdit);
  ui_->cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  ui_->cancelButton->setIconSize(QSize(24, 24));
  ui_->cancelButton->setAutoRaise(true);

  // The wizard is the model's parent and deletes it with itself.
  preview_ = new TCsvPreviewModel(this);
  ui_->previewGrid->setModel(preview_);
  ui_->previewGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Rows keep one height, so that a long file needs no measuring.
  ui_->previewGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  ui_->previewGrid->verticalHeader()->setDefaultSectionSize(
      ui_->previewGrid->fontMetrics().height() + 6);

  ConnectHandler(ui_->browseButton, this, &TCsvImportWizard::BrowseButtonClicked);
  ConnectHandler(ui_->nextButton, this, &TCsvImportWizard::NextButtonClicked);
  ConnectHandler(ui_->previousButton, this, &TCsvImportWizard::PreviousButtonClicked);
  ConnectHandler(ui_->importButton, this, &TCsvImportWizard::ImportButtonClicked);
  ConnectHandler(ui_->cancelButton, this, &TCsvImportWizard::CancelButtonClicked);
  // Sets the buttons for page 1 before the first show, since FormActivate runs only once the
  // dialog is shown.
  ShowPage(1);
}

TCsvImportWizard::~TCsvImportWizard() = default;

void TCsvImportWizard::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as a restore from minimized; only a
  // show the program asks for resets the user's choices.
  if (!event->spontaneous()) RunHandler([this] { FormActivate(); });
}

void TCsvImportWizard::FormActivate() {
  auto t = [](int n) { return AnsiToQString(GetText(n)); };
  setWindowTitle(t(kTextImportTitle));
  ui_->fileGroup->setTitle(t(kTextImportFileGroup));
  ui_->separatorLabel->setText(t(kTextSeparator));
  ui_->headerLinesLabel->setText(t(kTextHeaderLines));
  ui_->fieldsNote->setText(t(kTextFieldsNote));
  ui_->csvFileLabel->setText(t(kTextCsvFile));
  ui_->browseButton->setText(t(kTextBrowseButton));
  ui_->previousButton->setText(t(kTextPreviousButton));
  ui_->nextButton->setText(t(kTextNextButton));
  ui_->importButton->setText(t(kTextImportButton));
  ui_->fieldsGroup->setTitle(t(kTextImportFieldsGroup));
  ui_->barcodeFieldLabel->setText(t(kTextBarcode));
  ui_->text1FieldLabel->setText(t(kTextText1));
  ui_->text2FieldLabel->setText(t(kTextText2));
  ui_->quantityFieldLabel->setText(t(kTextQuantity));

  // The combos are cleared first because this runs on every show; otherwise each show would add
  // ten more items.
  for (QComboBox* combo : {ui_->barcodeFieldCombo, ui_->text1FieldCombo, ui_->text2FieldCombo,
                           ui_->quantityFieldCombo}) {
    combo->clear();
    for (int i = 1; i <= kMappedFields; ++i) combo->addItem(t(kTextFileField) + QString::number(i));
  }
  // Only these two optional fields get the no-field item, at index kMappedFields, which
  // MappedField turns into 0.
  ui_->text2FieldCombo->addItem(t(kTextNoField));
  ui_->quantityFieldCombo->addItem(t(kTextNoField));

  ui_->headerLinesCombo->setCurrentIndex(0);
  ui_->separatorCombo->setCurrentIndex(0);
  ui_->barcodeFieldCombo->setCurrentIndex(0);
  // Barcode field 1, text 1 field 2, text 2 field 3 and no quantity, as TFieldMapping's defaults
  // give.
  ui_->text1FieldCombo->setCurrentIndex(1);
  ui_->text2FieldCombo->setCurrentIndex(2);
  ui_->quantityFieldCombo->setCurrentIndex(kMappedFields);

  std::vector<QString> titles;
  for (int i = 1; i <= TCsvPreviewModel::kColumns; ++i) {
    titles.push_back(t(kTextPreviewColumn) + QString::number(i));
  }
  preview_->Clear();
  preview_->SetTitles(titles);
  ShowPage(1);
}

// The stacked widget counts pages from 0, the wizard from 1.
int TCsvImportWizard::Page() const { return ui_->pages->currentIndex() + 1; }

void TCsvImportWizard::ShowPage(int page) {
  ui_->pages->setCurrentIndex(page - 1);
  // Previous is enabled only on page 2, Next only on page 1, and Import is shown only on page 2.
  ui_->previousButton->setEnabled(page == 2);
  ui_->nextButton->setEnabled(page == 1);
  ui_->importButton->setVisible(page == 2);
}

TImportSettings TCsvImportWizard::Settings() const {
  TImportSettings settings;
  settings.FileName = FileNameOf(*ui_->csvFileEdit);
  const QString separator = ui_->separatorCombo->currentText();
  // Only the first character of the combo's text is taken, as Latin-1; an empty text falls back to
  // a comma.
  settings.Separator = separator.isEmpty() ? ',' : separator.front().toLatin1();
  // The item index is taken as the count of header lines, with no selection (-1) clamped to 0.
  settings.HeaderLines = std::max(ui_->headerLinesCombo->currentIndex(), 0);
  settings.Fields.Barcode = MappedField(*ui_->barcodeFieldCombo);
  settings.Fields.Text1 = MappedField(*ui_->text1FieldCombo);
  settings.Fields.Text2 = MappedField(*ui_->text2FieldCombo);
  settings.Fields.Quantity = MappedField(*ui_->quantityFieldCombo);
  return settings;
}

void TCsvImportWizard::BrowseButtonClicked() {
  if (main_window_ == nullptr) return;
  QFileDialog& dialog = main_window_->OpenDialog();
  // The dialog belongs to the main window and may serve other files, so each of its settings is
  // set again here.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowTitle(AnsiToQString(GetExtraText(TExtraText::kCsvOpenTitle)));
  dialog.setDefaultSuffix(kOpenSuffix);
  dialog.setNameFilter(AnsiToQString(GetExtraText(TExtraText::kCsvFileFilter)));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The filter's pattern matches ".CSV" as well: the files come from
  // systems that ignore case.
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  // A cancelled dialog leaves the file name as it was.
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList files = dialog.selectedFiles();
  if (!files.isEmpty()) ui_->csvFileEdit->setText(files.front());
}

void TCsvImportWizard::NextButtonClicked() {
  if (Page() != 1) return;
  // Only an empty name is refused here; a name of no existing file passes, and page 2 then shows
  // an empty preview.
  if (ui_->csvFileEdit->text().isEmpty()) {
    zl::os::Host().ShowMessage(GetText(kTextNoFileSelected), GetText(kTextOperationCancelled),
                               zl::os::MessageButtons::kOk, zl::os::MessageIcon::kWarning);
    return;
  }
  FillPreview();
  ShowPage(2);
}

void TCsvImportWizard::PreviousButtonClicked() {
  if (Page() == 2) ShowPage(1);
}

void TCsvImportWizard::FillPreview() {
  // Cleared first, so a missing or unreadable file leaves an empty preview rather than the last
  // file's lines.
  preview_->Clear();
  const TImportSettings settings = Settings();
  if (!zl::os::FileExists(settings.FileName)) return;
  WaitCursor wait;
  try {
    // The reader skips the header lines, so the preview starts at the first line the import would
    // take.
    TCsvReader reader(settings.FileName, settings.Separator, settings.HeaderLines);
    preview_->Load(reader, settings.Separator);
  } catch (const ETextFileError& e) {
    ShowReadFailure(e);
  }
}

void TCsvImportWizard::ImportButtonClicked() {
  if (Page() != 2 || main_window_ == nullptr) return;
  // A fresh report, so LastReport and the window describe this run only.
  report_ = TImportReport{};
  bool done = false;
  try {
    // ImportCsvFile fills report_ line by line, so it holds the lines done even when an exception
    // ends the run.
    done = ImportCsvFile(*main_window_, Settings(), report_);
  } catch (const ETextFileError& e) {
    // What was imported before a read error is reported before the error;
    // the wizard stays open.
    if (report_.Started) ShowReport();
    ShowReadFailure(e);
    return;
  } catch (...) {
    if (report_.Started) ShowReport();
    // Any other exception goes on to the caller once the partial report has been shown.
    throw;
  }
  // False means the record-number lock was refused: ImportCsvFile has already told the user, and
  // the wizard stays open.
  if (!done) return;
  ShowReport();
  // The wizard closes only after the modal report window has been dismissed.
  accept();
}

void TCsvImportWizard::CancelButtonClicked() { reject(); }

void TCsvImportWizard::ShowReport() {
  // The window lives on the stack; exec blocks until it closes, and it is destroyed on return.
  TImportReportWindow window(report_, this);
  window.exec();
}

}  // namespace zl::app
