#include "about_box.h"

#include <QPushButton>

#include "app_state.h"
#include "qtext.h"
#include "ui_about_box.h"

namespace zl::app {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
  ui_->setupUi(this);
  lproduit = ui_->lproduit;
  lversion = ui_->lversion;
  OKButton = ui_->OKButton;
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OkButtonClicked);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::OkButtonClicked() { accept(); }

void TAboutBox::showEvent(QShowEvent* event) {
  ui_->lversionLabel->setText(zl::dataset::AnsiToQString(GetExtraText(TExtraText::kAboutVersion)));
  lversion->setText(kProductVersion);
  QDialog::showEvent(event);
}

}  // namespace zl::app
