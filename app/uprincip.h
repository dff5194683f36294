// TFprincip, the main window: the record grid with its criteria, the
// printing page and the parameters page, its components (the table, the
// backup archive, the file dialogs), and its life: creation, first show,
// first activation and close.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "backup/backup.h"
#include "dataset/utzfds.h"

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

class TFprincip : public QMainWindow {
  Q_OBJECT

 public:
  explicit TFprincip(QWidget* parent = nullptr);
  ~TFprincip() override;

  // The other forms, for the fonts and the language dialog; set by the
  // forms' owner once they exist.
  void SetForms(TApplicationForms* forms) { forms_ = forms; }

  // ---- Handlers
  // Creation: error mode, language file, label formats, printers.
  void FormCreate();
  // First show: data directory, table, report project, record list.
  void FormShow();
  // First activation (once): fonts, parameter file, language dialog on the
  // very first start, texts, language, label format and printer.
  void FormActivate();
  // Close: parameter file, table, language object.
  void FormClose();
  void SquitterClick();
  // Language change from the language group.
  void btappliquerClick();

  // ---- Backup, restore, reset, help and about box (uprincip_backup.cpp)
  // The tool buttons and the reset button.
  void spSauveClick() { BackupData(); }
  void spChargeClick() { RestoreData(); }
  void spAideClick();
  void sbinfosClick();
  void sdetruiretoutedonneeClick();
  // Deactivates the table; an exception is swallowed.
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
  // restore's result tells whether the data directory took the archive.
  bool BackupArchive(const std::string& archive);
  bool RestoreArchive(const std::string& archive);

  // Fills the grid: for now the table itself in its record order, which is
  // the order of the record numbers; nothing when the table is closed.
  void RefreshList();
  // The interface texts of the current language on every control, then the
  // label formats rebuilt.
  void ApplyTexts();
  // The language file's font (else the menu font) on every form.
  void ApplyFonts();
  // The settings record from ZEBROLITH.PAR; false when there was no file.
  bool ReadParameters();
  // The settings and the selected format and printer into ZEBROLITH.PAR; a
  // message box tells when it cannot be written.
  void WriteParameters();

  // The report project's file name (the report engine comes later).
  const std::string& RvProjectFileName() const { return rv_project_file_name_; }

  // ---- Components
  zl::dataset::TTzDbf tarticle;
  zl::backup::TBackupFile BackupFile1;
  QFileDialog* OpenDialog1;
  QFileDialog* SaveDialog1;

  // ---- Controls
  QTabWidget* PagePrincipal;
  QWidget* Tabcompte;
  TDBGrid* s;
  QGroupBox* gbcritere;
  QLabel* TexCbLabel;
  QLineEdit* TexCb;
  QLabel* text1Label;
  QLineEdit* text1;
  QLabel* text2Label;
  QLineEdit* text2;
  QGroupBox* gbtop;
  QRadioButton* Ratop;
  QRadioButton* ranontop;
  QRadioButton* Ratoutes;
  QToolButton* SpeedButton1;
  QPushButton* sAjout;
  QPushButton* smodif;
  QPushButton* ssupprime;
  QPushButton* bimport;
  QWidget* Tabachatremb;
  QGroupBox* gpImp;
  QLabel* Labtypeeti;
  QComboBox* CombListeEtiquette;
  QCheckBox* topimpTexte1;
  QCheckBox* topimpTexte2;
  QGroupBox* gbcritsup;
  QRadioButton* Ratoutefiche;
  QRadioButton* Rafichem;
  QGroupBox* gbpcodbar;
  QPushButton* btimprime;
  QGroupBox* Gimprimante;
  QComboBox* CombImprimante;
  QWidget* tabpara;
  QTabWidget* PageParametres;
  QWidget* tabopdiv;
  QGroupBox* GLangue;
  QRadioButton* lfrancais;
  QRadioButton* langlais;
  QRadioButton* lportugais;
  QRadioButton* lespagnol;
  QPushButton* btappliquer;
  QGroupBox* gpopexe;
  QPushButton* sdetruiretoutedonnee;
  QToolButton* spCharge;
  QToolButton* spSauve;
  QToolButton* sbinfos;
  QToolButton* spAide;
  QToolButton* Squitter;
  QMenu* popupcompte;
  QAction* majoutcompte;
  QAction* mvisumodifcompte;
  QAction* msupprimecompte;
  QAction* Changerletop1;
  QAction* acajoutcompte;
  QAction* acvisumodifcompte;
  QAction* acsupprimecompte;
  QAction* acchangetop;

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
  // Sets the table component's settings.
  void SetUpTable();
  // Wires the backup, restore, reset, help and about commands.
  void ConnectDataCommands();
  // The data directory, the table (closed first when open) and the report
  // project as the first show sets them, then the record list. An exception
  // is shown, and the window stays up with what was reached.
  void OpenData();
  // Sets every caption, hint and title from `text` (text by number).
  void SetTexts(const std::function<std::string(int)>& text);

  TApplicationForms* forms_ = nullptr;
  std::string rv_project_file_name_;
  bool shown_ = false;
  // The activation work ran, so the settings record holds the file's.
  bool activated_ = false;
};

}  // namespace zl::app
