// Tfapropos: the about box.
#pragma once

#include <QDialog>

namespace zl::app {

// The form. It holds no controls yet.
class Tfapropos : public QDialog {
  Q_OBJECT

 public:
  explicit Tfapropos(QWidget* parent = nullptr);
};

}  // namespace zl::app
