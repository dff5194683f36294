/*
 * Creates the five forms, links the main window to this form set and the import wizard to the main
 * window, and frees the main window last.
 */
#include "forms.h"

namespace zl::app {

TApplicationForms::TApplicationForms()
    : MainWindow(std::make_unique<TMainWindow>()),
      RecordEditor(std::make_unique<TRecordEditor>()),
      AboutBox(std::make_unique<TAboutBox>()),
      ImportWizard(std::make_unique<TCsvImportWizard>()),
      LanguageDialog(std::make_unique<TLanguageDialog>()) {
  MainWindow->SetForms(this);
  ImportWizard->SetMainWindow(MainWindow.get());
}

TApplicationForms::~TApplicationForms() {
  LanguageDialog.reset();
  ImportWizard.reset();
  AboutBox.reset();
  RecordEditor.reset();
  // The main window's link to the form set is cleared before the main window is freed.
  MainWindow->SetForms(nullptr);
  MainWindow.reset();
}

std::vector<QWidget*> TApplicationForms::All() const {
  return {MainWindow.get(), RecordEditor.get(), AboutBox.get(), ImportWizard.get(),
          LanguageDialog.get()};
}

}  // namespace zl::app
