// The program block: sets the application title, creates the main window and
// enters the event loop.
#include <QApplication>

#include "uprincip.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Zebrolith");
  TFprincip principal;
  principal.show();
  return QApplication::exec();
}
