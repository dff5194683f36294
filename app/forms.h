// The application's forms, created in the program's order, the first being
// the main window, and freed together.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "about_box.h"
#include "csv_import_wizard.h"
#include "language_dialog.h"
#include "main_window.h"
#include "record_editor.h"

namespace zl::app {

class TApplicationForms {
 public:
  // Creates TMainWindow, TRecordEditor, TAboutBox, TCsvImportWizard, TLanguageDialog.
  TApplicationForms();
  // Frees them in the reverse order.
  ~TApplicationForms();
  TApplicationForms(const TApplicationForms&) = delete;
  TApplicationForms& operator=(const TApplicationForms&) = delete;

  // The forms in their order, for the fonts.
  std::vector<QWidget*> All() const;

  std::unique_ptr<TMainWindow> MainWindow;
  std::unique_ptr<TRecordEditor> RecordEditor;
  std::unique_ptr<TAboutBox> AboutBox;
  std::unique_ptr<TCsvImportWizard> ImportWizard;
  std::unique_ptr<TLanguageDialog> LanguageDialog;
};

}  // namespace zl::app
