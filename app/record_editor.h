// TRecordEditor: the record editor. Creates one barcode record, or
// shows and changes the record on the grid's current row, by one
// INSERT or UPDATE statement that the main window runs.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "platform/data/dataset.h"

class QLineEdit;

namespace Ui {
class TRecordEditor;
}

namespace zl::app {

class TMainWindow;

// What the editor does with its record.
enum class TEditorMode {
  kCreate,  // a new record, numbered by the save
  kModify,  // the current row's record, changed by the save
  kView,    // the current row's record shown read-only until Modify
};

// The form (record_editor.ui). The caller sets Mode (and for kModify and
// kView DataSet; Num comes from its current row), shows it modally and, for
// kCreate, tests Result.
class TRecordEditor : public QDialog {
  Q_OBJECT

 public:
  // Longest barcode that typing makes (the texts: the table's width).
  static constexpr int kBarcodeLength = 13;

  explicit TRecordEditor(QWidget* parent = nullptr);
  ~TRecordEditor() override;

  TEditorMode Mode = TEditorMode::kCreate;
  // The record's number: read from DataSet in kModify and kView, given by
  // the save in kCreate.
  int Num = 0;
  // "OK" once saved, else empty.
  std::string Result;
  // The grid's query, whose current row is the record (kModify, kView).
  zl::data::TDataSet* DataSet = nullptr;
  // The record's bookmark in the table, for a record whose number reads 0:
  // a save in kModify changes that record rather than every record numbered 0.
  // Empty otherwise.
  zl::data::TBookmark Source;
  // The main window, which runs the statements; set by the forms' owner.
  void SetMainWindow(TMainWindow* window) { main_window_ = window; }

  // ---- Handlers
  // Texts, values and control states by mode.
  void FormShow();
  // From kView to kModify.
  void ModifyButtonClicked();
  // Refuses a blank barcode, else saves and closes.
  void OkButtonClicked();
  // Asks, then leaves without saving.
  void BackButtonClicked();

  // Escape and the close box come here: they go through BackButtonClicked.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The control states of a mode.
  void ApplyMode();
  // What became of a save.
  enum class TSaveOutcome {
    kSaved,
    // Refused or failed, after a message: the dialog stays open.
    kRefused,
    // The record is no longer in the table, which was said and the list
    // queried again: there is nothing left to edit.
    kRecordGone,
  };
  // Builds the statement and runs it.
  TSaveOutcome Save();
  // A message box captioned with text 52, OK only.
  void Refuse(const std::string& text);

  std::unique_ptr<Ui::TRecordEditor> ui_;
  TMainWindow* main_window_ = nullptr;
  // A save is running: waits inside it let events through, and a second
  // OK or a cancel must not start another save or close the dialog.
  bool saving_ = false;
};

// The message that refuses a typed text the table cannot hold: text 53
// naming the zone, whose label is text `label` (its blanks dropped).
std::string EntryRefusedText(int label);

// Sets a line edit's text whole: a text longer than the typing limit is
// kept, and typing may then shorten it but not make it longer.
void SetEditText(QLineEdit& edit, const QString& text);
// Limits what typing puts into a line edit to `length` characters without
// ever cutting a text set by SetEditText.
void LimitTyping(QLineEdit& edit, int length);
// Makes typing into a line edit upper case (Windows-1252 letters).
void UpperCaseTyping(QLineEdit& edit);

}  // namespace zl::app
