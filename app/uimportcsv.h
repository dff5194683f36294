// Tfimportcsv: the CSV import wizard.
#pragma once

#include <QDialog>

namespace zl::app {

// The form. It holds no controls yet.
class Tfimportcsv : public QDialog {
  Q_OBJECT

 public:
  explicit Tfimportcsv(QWidget* parent = nullptr);
};

}  // namespace zl::app
