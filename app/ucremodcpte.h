// Tfcremodcpte: the record editor: creates, shows and changes one barcode record.
#pragma once

#include <QDialog>

namespace zl::app {

// The form. It holds no controls yet.
class Tfcremodcpte : public QDialog {
  Q_OBJECT

 public:
  explicit Tfcremodcpte(QWidget* parent = nullptr);
};

}  // namespace zl::app
