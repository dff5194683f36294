// The program block: starts the storage engine, installs the Qt host of the
// engines, sets the application title, creates the forms (the main window
// first) and runs the event loop until the main window closes.
#include <QApplication>

#include "app_state.h"
#include "dataset/table_dataset.h"
#include "forms.h"
#include "handlers.h"
#include "platform/os/hooks.h"
#include "qthost.h"

namespace {

// The application object: an exception that leaves an event handler is
// shown in a message box, and the program goes on.
class TZebrolithApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      zl::app::ShowException(std::current_exception());
      return false;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  zl::dataset::StartStorageEngine();
  TZebrolithApplication app(argc, argv);
  zl::dataset::QtHost host;
  zl::os::SetHost(&host);
  QApplication::setApplicationName(
      QString::fromUtf8(zl::app::kApplicationTitle.data(), zl::app::kApplicationTitle.size()));
  int exit_code = 0;
  {
    zl::app::TApplicationForms forms;
    forms.MainWindow->show();
    exit_code = QApplication::exec();
  }
  // The engines fall back to the silent host before this one goes.
  zl::os::SetHost(nullptr);
  return exit_code;
}
