// The main window's import command.
#include <QPushButton>

#include "forms.h"
#include "handlers.h"
#include "uimportcsv.h"
#include "uprincip.h"

namespace zl::app {

void TMainWindow::ConnectImportCommand() {
  ConnectHandler(bimport, this, &TMainWindow::bimportClick);
}

void TMainWindow::bimportClick() {
  // Without the other forms nothing happens; after the import dialog closes, the grid is refilled
  // so that imported records show.
  if (forms_ == nullptr) return;
  forms_->Fimportcsv->exec();
  RefreshList();
}

}  // namespace zl::app
