// The main window's import command.
#include <QPushButton>

#include "csv_import_wizard.h"
#include "forms.h"
#include "handlers.h"
#include "main_window.h"

namespace zl::app {

void TMainWindow::ConnectImportCommand() {
  ConnectHandler(import_button_, this, &TMainWindow::ImportButtonClicked);
}

void TMainWindow::ImportButtonClicked() {
  // Without the forms there is no wizard, so the click does nothing.
  if (forms_ == nullptr) return;
  forms_->ImportWizard->exec();
  // The list is read again however the wizard ended, so any records it imported show at once.
  RefreshList();
}

}  // namespace zl::app
