/*
 * Builds the about box from its designer form, closes it as accepted on OK, and writes the product
 * version into its label each time it is shown.
 */
#include "uapropos.h"

#include <QPushButton>

#include "ui_uapropos.h"

namespace zl::app {

Tfapropos::Tfapropos(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::Tfapropos>()) {
  ui_->setupUi(this);
  lproduit = ui_->lproduit;
  lversion = ui_->lversion;
  OKButton = ui_->OKButton;
  connect(OKButton, &QPushButton::clicked, this, &Tfapropos::OKButtonClick);
}

Tfapropos::~Tfapropos() = default;

void Tfapropos::OKButtonClick() { accept(); }

void Tfapropos::showEvent(QShowEvent* event) {
  lversion->setText(kProductVersion);
  QDialog::showEvent(event);
}

}  // namespace zl::app
