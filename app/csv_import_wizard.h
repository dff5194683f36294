// TCsvImportWizard: the CSV import wizard. Page 1 names the file, its separator
// and its header lines; page 2 previews the file and maps its fields to the
// barcode, the two texts and the quantity; the import then adds one record
// per line, with the top flag set, and reports what it did.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TCsvImportWizard;
}

namespace zl::app {

class TCsvReader;
class TMainWindow;
enum class TCsvLineEncoding;

// The mapped fields' numbers (1-10); 0 for "no field".
struct TFieldMapping {
  int Barcode = 1;
  int Text1 = 2;
  int Text2 = 3;
  int Quantity = 0;
};

// What an import reads.
struct TImportSettings {
  std::string FileName;
  char Separator = ',';
  // Non-blank lines skipped before the first record.
  int HeaderLines = 0;
  TFieldMapping Fields;
};

// One remark on a line: why it was refused, or what was changed or may be
// wrong in the record it gave.
struct TImportMessage {
  std::int32_t Line = 0;
  bool Refused = false;
  // Windows-1252.
  std::string Reason;
  // The line's first 60 characters (Windows-1252, controls shown as '?').
  std::string Start;
};

// The lines of a file that hold bytes above 127, by how they were read,
// with the number of the first of each kind (0: none).
struct TEncodingCounts {
  int Utf8Lines = 0;
  std::int32_t FirstUtf8Line = 0;
  int Windows1252Lines = 0;
  std::int32_t FirstWindows1252Line = 0;

  // Counts a line read as `encoding` (a line of both encodings was read as
  // Windows-1252).
  void Count(TCsvLineEncoding encoding, std::int32_t line);
  // True when some lines were read as UTF-8 and others as Windows-1252: the
  // file was put together from files of both kinds, and the user is warned.
  bool Mixed() const { return Utf8Lines > 0 && Windows1252Lines > 0; }
};

// What an import did: lines imported (warned ones included), refused, and
// imported with at least one warning, with every remark in line order.
struct TImportReport {
  // The file was opened and its lines read.
  bool Started = false;
  int Imported = 0;
  int Refused = 0;
  int Warned = 0;
  std::vector<TImportMessage> Messages;
  // The line the import stopped at, before the end of the file (0 when it
  // read every line), and why (Windows-1252): nothing from that line on was
  // imported.
  std::int32_t StoppedAtLine = 0;
  std::string StopReason;
  // How the lines read were decoded.
  TEncodingCounts Encodings;
};

// Imports the file into the main window's table: holds the record-number
// lock for the whole run (a refused lock is a message, and nothing is
// read), takes the highest number once and counts up, runs one INSERT per
// line through ExecuteCommand, and lets the event loop draw every few
// hundred lines. It stops at the first line whose number the table's num
// field cannot hold, and the report says so. `report` grows line by line, so that it holds what was
// done when a read error (ETextFileError) ends the run. False when the lock was refused.
bool ImportCsvFile(TMainWindow& window, const TImportSettings& settings, TImportReport& report);

// The preview's lines: each line's Windows-1252 text and its number in the
// file, kept in one buffer; the fields are cut when a cell is asked for, so
// that a file of 100,000 lines loads fast and scrolls freely. Columns 0-9
// are the fields 1-10, quotes removed, as the import takes them; the
// vertical header shows the line numbers.
class TCsvPreviewModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumns = 10;

  explicit TCsvPreviewModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // Replaces the lines by those the reader has left.
  void Load(TCsvReader& reader, char separator);
  // No line.
  void Clear();
  // The titles of the columns 0-9.
  void SetTitles(const std::vector<QString>& titles);
  // The file's line number of a row.
  std::int32_t LineNumber(int row) const { return numbers_[static_cast<std::size_t>(row)]; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  // The fields of a row, cut once for the cells of that row.
  const std::vector<std::string>& FieldsOf(int row) const;

  std::string text_;
  std::vector<std::size_t> starts_;  // one per line, then the end
  std::vector<std::int32_t> numbers_;
  char separator_ = ',';
  std::vector<QString> titles_ = std::vector<QString>(kColumns);
  mutable int cut_row_ = -1;
  mutable std::vector<std::string> cut_fields_;
};

// The window that shows an import's report: the three counts, then one line
// per remark in a scrollable text.
class TImportReportWindow : public QDialog {
  Q_OBJECT

 public:
  TImportReportWindow(const TImportReport& report, QWidget* parent = nullptr);
};

// The wizard (csv_import_wizard.ui).
class TCsvImportWizard : public QDialog {
  Q_OBJECT

 public:
  explicit TCsvImportWizard(QWidget* parent = nullptr);
  ~TCsvImportWizard() override;

  // The main window whose open dialog, commands and table serve the wizard.
  void SetMainWindow(TMainWindow* window) { main_window_ = window; }

  // ---- Handlers
  // Each time the wizard shows: texts, combos, selections, an empty preview
  // and page 1.
  void FormActivate();
  // The main window's open dialog for a CSV file; the name chosen goes into
  // the file name's zone.
  void BrowseButtonClicked();
  // Page 1: refuses an empty file name; else the preview, then page 2.
  void NextButtonClicked();
  // Page 2: back to page 1, the settings kept.
  void PreviousButtonClicked();
  // Imports, shows the report, then closes the wizard.
  void ImportButtonClicked();
  // Closes the wizard; nothing is imported.
  void CancelButtonClicked();

  // The page shown: 1 or 2.
  int Page() const;
  // The settings that the controls hold.
  TImportSettings Settings() const;
  TCsvPreviewModel& Preview() { return *preview_; }
  // The report of the last import.
  const TImportReport& LastReport() const { return report_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Shows page 1 or 2 with its buttons.
  void ShowPage(int page);
  // Fills the preview from the file, when it exists.
  void FillPreview();
  // Shows the report window modally.
  void ShowReport();

  std::unique_ptr<Ui::TCsvImportWizard> ui_;
  TCsvPreviewModel* preview_;
  TMainWindow* main_window_ = nullptr;
  TImportReport report_;
};

}  // namespace zl::app
