// The program block: installs the Qt host of the engines, sets the
// application title, creates the main window and enters the event loop.
#include <QApplication>

#include "platform/os/hooks.h"
#include "qthost.h"
#include "uprincip.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zl::dataset::QtHost host;
  zl::os::SetHost(&host);
  QApplication::setApplicationName("Zebrolith");
  int exit_code = 0;
  {
    TFprincip principal;
    principal.show();
    exit_code = QApplication::exec();
  }
  // The engines fall back to the silent host before this one goes.
  zl::os::SetHost(nullptr);
  return exit_code;
}
