// TMainWindow, the main window: the record grid with its criteria, the
// printing page and the parameters page, its components (the table, the
// backup archive, the file dialogs), and its life: creation, first show,
// first activation and close.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/backup.h"
#include "dataset/table_component.h"
#include "ean_code.h"
#include "platform/report/report_output.h"
#include "platform/report/report_project.h"
#include "sql/sql_query.h"

class QAction;
class QComboBox;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace zl::app {

class TApplicationForms;
class TDBGrid;
struct TDBGridColumn;

class TMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainWindow(QWidget* parent = nullptr);
  ~TMainWindow() override;

  // The other forms, for the fonts and the language dialog; set by the
  // forms' owner once they exist.
  void SetForms(TApplicationForms* forms);

  // ---- Handlers
  // Creation: error mode, language file, label formats, printers.
  void FormCreate();
  // First show: data directory, table, report project, record list.
  void FormShow();
  // First activation (once): fonts, parameter file, language dialog on the
  // very first start, texts, language, label format and printer.
  void FormActivate();
  // Close: parameter file, queries, table, language object.
  void FormClose();
  void QuitButtonClicked();
  // Language change from the language group.
  void ApplyLanguageButtonClicked();

  // ---- Backup, restore, reset, help and about box (main_window_backup.cpp)
  // The tool buttons and the reset button.
  void BackupButtonClicked() { BackupData(); }
  void RestoreButtonClicked() { RestoreData(); }
  void HelpButtonClicked();
  void AboutButtonClicked();
  void EraseAllButtonClicked();
  // Closes the queries, then deactivates the table; an exception of the
  // table is swallowed.
  void CloseTable();
  // Closes the table and deletes its index, then the table itself, through
  // the file layer, which refuses a file that another handle holds. False,
  // after a message, when a file stayed.
  bool DeleteTableFiles();
  // Asks for an archive name and backs the data directory up into it.
  void BackupData();
  // Asks for an archive and restores it through a staging directory, then
  // opens the data directory afresh.
  void RestoreData();
  // The work of BackupData and RestoreData once the archive is named; the
  // result tells whether the archive was written, or whether the data
  // directory took it. Either says how it ended.
  bool BackupArchive(const std::string& archive);
  bool RestoreArchive(const std::string& archive);
  // Settles the work folders of `data_dir` that a stopped backup or
  // restore left: a restore stopped during its swap is finished or undone
  // (the user is told which), anything else of theirs is removed. Run by
  // OpenData before the table opens.
  void SettleAbandonedWork(const std::string& data_dir);

  // ---- Record list and record commands (main_window_records.cpp)
  // The criteria of the list as SQL conditions joined by " and " (no
  // " where "): barcode, text 1 and text 2 prefixes, then the top flag;
  // empty when nothing restricts the list. Typed texts are SQL literals.
  // Nothing, after a message that names the criterion, when a typed text
  // holds a character the table cannot hold (ToTableText).
  std::optional<std::string> BuildCriteria();
  // The sort column (0 record number, 1 cb, 2 lib1, 3 lib2, 4 quantite,
  // 5 topp) and direction of the list.
  int SortColumn() const;
  bool SortDescending() const;
  // The order clause of the list for the sort column and direction, as
  // RefreshList puts it after the criteria.
  std::string OrderClause() const;
  // Opens the list query on "select * from article " + where + order; the grid
  // shows it from its first row. Criteria that BuildCriteria refuses leave
  // the list as it was.
  void RefreshList();
  // RefreshList with the record of the current row kept current while the
  // new list holds it (the first row else): after a deletion, whose result
  // row is gone already, that is the row that followed the deleted one.
  void RefreshListKeepingCurrent();
  // RefreshListKeepingCurrent once a command found the record of the current
  // row gone: its row leaves the list first, so that the row that followed it
  // (the one before it when it was the last) is current, as after a deletion.
  void RefreshListAfterRecordGone();
  // Runs one statement (Windows-1252 bytes) on the command query. Shows
  // nothing: false, with the failure's message, when it did not run; when
  // it ran, `rows_affected` (when given) receives the rows it changed.
  bool ExecuteCommand(const std::string& statement, std::string* message = nullptr,
                      int* rows_affected = nullptr);
  // The highest record number + 1, 1 for an empty table. Callers that
  // insert with it hold TRecordNumberLock from here to the end of the
  // INSERT.
  int NextRecordNumber();
  // The highest record number that the open table's num field can hold
  // (from its field definition): a record never gets a larger one.
  int HighestRecordNumber();
  // What became of a change or deletion of one record.
  enum class TRecordChange {
    kDone,
    // The statement failed; its message was shown.
    kFailed,
    // No record was there to change (another copy deleted it); that was
    // said. The caller queries the list again.
    kGone,
  };
  // Runs an UPDATE or DELETE of one record through ExecuteCommand: a
  // statement that changed no row found the record gone.
  TRecordChange ChangeRecord(const std::string& statement);
  // Changes the table's record at `source` (the grid row's bookmark in the
  // table) through the table itself: `assign` puts the new values, and
  // without it the record is deleted. For a record whose number reads 0 (a
  // number the field could not hold), which no statement can single out.
  // Such a record that is deleted, or no longer reads 0, is gone.
  TRecordChange ChangeRecordAt(const zl::data::TBookmark& source,
                               const std::function<void(zl::data::TDataSet&)>& assign);
  // The table's bookmark of the grid's current row; empty without one.
  zl::data::TBookmark CurrentRowSource();
  // Deletes the record of that number, or for 0 the table's record at
  // `source` (a failure or a record already gone is shown), then refreshes
  // the list. A record that could not be deleted is current again (`row`:
  // its row in the list).
  void DeleteRecord(int num, const zl::data::TBookmark& source, int row);
  // Shows the failure of a statement (its message, captioned with text 52).
  void ShowCommandFailure(const std::string& message);
  // Says that the record a command was for is no longer in the table.
  void ShowRecordGone();

  // Handlers of the list: the refresh button, Enter in a criterion, a
  // click on a column title (its index in the grid).
  void RefreshButtonClicked();
  void BarcodeCriterionKeyPress(char& key);
  void Text1CriterionKeyPress(char& key);
  void Text2CriterionKeyPress(char& key);
  void ListTitleClicked(int column);
  // The text a cell shows: empty without a row; the top flag "O" as "X" and
  // "N" as a blank; else the field's text.
  std::string ListCellText(int data_col, const TDBGridColumn& column, const std::string& text);
  // The commands on the records.
  void AddRecordTriggered();
  void ViewRecordTriggered();
  void DeleteRecordTriggered();
  void ToggleTopFlagTriggered();

  // The interface texts of the current language on every control (Qt's own
  // texts included), then the label formats rebuilt.
  void ApplyTexts();
  // The language file's font (else the menu font) on every form.
  void ApplyFonts();
  // The settings record from ZEBROLITH.PAR; false when there was no file.
  bool ReadParameters();
  // The settings and the selected format and printer into ZEBROLITH.PAR; a
  // message box tells when it cannot be written.
  void WriteParameters();
  // The name of the printer selected in the printer list (UTF-8; "PDF file"
  // for the PDF printer, whatever the language shows); empty for none.
  std::string SelectedPrinter() const;
  // Selects the printer the parameter file names (Windows-1252): the last
  // item of that name, or none when it is not installed; when it names none,
  // the default printer, else the PDF printer.
  void SelectPrinter(const std::string& stored_name);

  // ---- CSV import (main_window_import.cpp)
  // Shows the import wizard modally, then the record list afresh.
  void ImportButtonClicked();

  // The report project's file name: the file that may replace the
  // built-in layouts.
  const std::string& ReportProjectFileName() const { return report_file_name_; }

  // ---- Print run (main_window_print.cpp)
  // What one print run prints with: the chosen format's report and labels
  // per sheet, the printer, the texts switched on, and the font put on the
  // report's components.
  struct TLabelRun {
    std::string ReportName;
    int PerPage = 0;
    std::string Printer;
    bool Text1 = true;
    bool Text2 = true;
    std::string FontName;
    int FontCharset = 1;
  };
  // A record whose bar code was not printed, and why.
  struct TSkippedLabel {
    int Num = 0;
    std::string Cb;
    EanFault Fault = EanFault::kNone;
  };
  // The print button.
  void PrintButtonClicked() { PrintLabels(); }
  // The print run: the records to print (all, or those matching the
  // criteria) on sheets of the chosen format, on the chosen printer. Job,
  // query and report project are closed on every path before a message
  // shows; the records whose bar code is not a valid EAN code are listed at
  // the end of a run that went through.
  void PrintLabels();
  // Places the labels of `rows` (fields num, cb, lib1, lib2, quantite) on
  // the open report project, one per unit of quantity, and prints each full
  // sheet and the last partial one on `output`. A record whose bar code
  // fails EanCode takes no slot and is added to `skipped`. False when the
  // output was cancelled (the run is over).
  bool PrintLabelRows(zl::data::TDataSet& rows, const TLabelRun& run,
                      zl::report::ReportOutput& output, std::vector<TSkippedLabel>& skipped);
  // Sets the printer of the report `report_name` of the report project, when
  // found.
  void SetReportPrinter(const std::string& report_name, const std::string& printer_name);
  // Puts the font on the bar codes "EANBarCode" first..last (with
  // `barcodes`) and the texts "DataText" first..2 * last (with `texts`) of
  // the report's page "page1", those that exist.
  void SetReportFonts(const std::string& report_name, int first, int last, bool texts,
                      bool barcodes, int charset, const std::string& font_name);
  // Destroys the bar codes "EANBarCode" first..last of the report's page
  // "page1" that exist, so that the empty slots of a partial sheet print
  // none; only the project opened for this run changes.
  void RemoveSpareBarcodes(const std::string& report_name, int first, int last);

  // The factory of a print run's output. Unset: the run's printer, or for
  // "PDF file" a PDF whose name is asked at the first sheet.
  using TReportOutputFactory = std::function<std::unique_ptr<zl::report::ReportOutput>()>;
  // Makes the outputs of the print runs with `factory` (tests put a
  // recording output in the printer's place).
  void SetReportOutputFactory(TReportOutputFactory factory) {
    report_output_factory_ = std::move(factory);
  }

  // ---- Components
  // The article table; the queries know it as "article".
  zl::dataset::TDbfTable& ArticleTable() { return article_table_; }
  // The query of the record list, which the grid shows.
  zl::sql::TSqlQuery& ListQuery() { return list_query_; }
  // The query of the commands, the counts and the print run's statement.
  zl::sql::TSqlQuery& CommandQuery() { return command_query_; }
  // The backup archive of the backup and restore commands.
  zl::backup::TBackupFile& BackupFile() { return backup_file_; }
  // The report project that lays out the sheets.
  zl::report::ReportProject& Reports() { return report_project_; }
  // The open dialog, which the import wizard shares for its CSV file.
  QFileDialog& OpenDialog() { return *open_dialog_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Builds the controls with their names and French captions.
  void BuildControls();
  QWidget* BuildRecordPage();
  QWidget* BuildPrintPage();
  QWidget* BuildParameterPage();
  QWidget* BuildToolBar();
  void BuildPopupMenu();
  // Sets the table component's settings and the queries' alias.
  void SetUpTable();
  // Wires the list's refresh, sort and cell drawing and the record
  // commands.
  void ConnectRecordCommands();
  // The key press handlers' work: Enter refreshes the list.
  void CriterionKeyPress(char key);
  // The grid query's current row number; 0 when the list is empty (or the
  // record's number reads 0).
  int CurrentRecordNumber();
  // The grid query has a current row.
  bool HasCurrentRecord();
  // RefreshList with the record at `source` (a bookmark in the table)
  // current when the new list holds it; `near` is its row in the old list,
  // where the search starts. An empty `source` puts the first row current.
  void RefreshListOn(const zl::data::TBookmark& source, int near);
  // Wires the backup, restore, reset, help and about commands.
  void ConnectDataCommands();
  // Enables and wires the import command.
  void ConnectImportCommand();
  // The data directory, the table (closed first when open) and the report
  // project as the first show sets them, then the record list. An exception
  // is shown, and the window stays up with what was reached.
  void OpenData();
  // Sets every caption, hint and title from `text` (text by number).
  void SetTexts(const std::function<std::string(int)>& text);

  TApplicationForms* forms_ = nullptr;
  std::string report_file_name_;
  // Print run: wires the print button.
  void ConnectPrintCommands();
  // Print run: opens the report project, first asking once whether a newer report
  // file replaces the built-in layouts.
  void OpenReportProject();
  // The printer output of a run, asking the PDF file's name when needed.
  std::unique_ptr<zl::report::ReportOutput> MakePrinterOutput();
  // The question on the report file was asked.
  bool report_file_asked_ = false;
  bool shown_ = false;
  // The activation work ran, so the settings record holds the file's.
  bool activated_ = false;

  // ---- Components
  zl::dataset::TDbfTable article_table_;
  zl::sql::TSqlQuery command_query_;
  zl::sql::TSqlQuery list_query_;
  zl::backup::TBackupFile backup_file_;
  zl::report::ReportProject report_project_;
  TReportOutputFactory report_output_factory_;

  // ---- Controls. Each one's object name is its member's name in camel
  // case (record_grid_: "recordGrid"); tests find them by it.
  QFileDialog* open_dialog_ = nullptr;
  QFileDialog* save_dialog_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QWidget* records_page_ = nullptr;
  TDBGrid* record_grid_ = nullptr;
  QGroupBox* criteria_group_ = nullptr;
  QLabel* barcode_criterion_label_ = nullptr;
  QLineEdit* barcode_criterion_ = nullptr;
  QLabel* text1_criterion_label_ = nullptr;
  QLineEdit* text1_criterion_ = nullptr;
  QLabel* text2_criterion_label_ = nullptr;
  QLineEdit* text2_criterion_ = nullptr;
  QGroupBox* flag_group_ = nullptr;
  QRadioButton* flagged_radio_ = nullptr;
  QRadioButton* unflagged_radio_ = nullptr;
  QRadioButton* any_flag_radio_ = nullptr;
  QToolButton* refresh_button_ = nullptr;
  QPushButton* add_button_ = nullptr;
  QPushButton* view_edit_button_ = nullptr;
  QPushButton* delete_button_ = nullptr;
  QPushButton* import_button_ = nullptr;
  QWidget* print_page_ = nullptr;
  QGroupBox* print_settings_group_ = nullptr;
  QLabel* label_format_label_ = nullptr;
  QComboBox* label_format_combo_ = nullptr;
  QCheckBox* print_text1_check_ = nullptr;
  QCheckBox* print_text2_check_ = nullptr;
  QGroupBox* printed_records_group_ = nullptr;
  QRadioButton* print_all_radio_ = nullptr;
  QRadioButton* print_listed_radio_ = nullptr;
  QGroupBox* print_run_group_ = nullptr;
  QPushButton* print_button_ = nullptr;
  QGroupBox* printer_group_ = nullptr;
  QComboBox* printer_combo_ = nullptr;
  QWidget* parameters_page_ = nullptr;
  QTabWidget* parameter_pages_ = nullptr;
  QWidget* operations_page_ = nullptr;
  QGroupBox* language_group_ = nullptr;
  QRadioButton* french_radio_ = nullptr;
  QRadioButton* english_radio_ = nullptr;
  QRadioButton* portuguese_radio_ = nullptr;
  QRadioButton* spanish_radio_ = nullptr;
  QPushButton* apply_language_button_ = nullptr;
  QGroupBox* exceptional_group_ = nullptr;
  QPushButton* erase_all_button_ = nullptr;
  QToolButton* restore_button_ = nullptr;
  QToolButton* backup_button_ = nullptr;
  QToolButton* about_button_ = nullptr;
  QToolButton* help_button_ = nullptr;
  QToolButton* quit_button_ = nullptr;
  QMenu* record_menu_ = nullptr;
  QAction* add_menu_item_ = nullptr;
  QAction* view_edit_menu_item_ = nullptr;
  QAction* delete_menu_item_ = nullptr;
  QAction* toggle_flag_menu_item_ = nullptr;
  QAction* add_record_action_ = nullptr;
  QAction* view_edit_record_action_ = nullptr;
  QAction* delete_record_action_ = nullptr;
  QAction* toggle_flag_action_ = nullptr;
};

}  // namespace zl::app
