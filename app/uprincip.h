// The program's main window.
#pragma once

#include <QMainWindow>

// TFprincip: the main window; it holds the record grid, the criteria, the
// printing and the parameters pages.
class TFprincip : public QMainWindow {
  Q_OBJECT

 public:
  explicit TFprincip(QWidget* parent = nullptr);
};
