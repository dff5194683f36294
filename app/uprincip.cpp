#include "uprincip.h"

#include <QApplication>

TFprincip::TFprincip(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QApplication::applicationName());
  resize(800, 600);
}
