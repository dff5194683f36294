/*
 * Sets up the about box's form and closes it on OK; each time it shows, the version word and
 * number are written into their labels before the dialog's own show handling.
 */
#include "about_box.h"

#include <QPushButton>

#include "app_state.h"
#include "qtext.h"
#include "ui_about_box.h"

namespace zl::app {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
  ui_->setupUi(this);
  connect(ui_->okButton, &QPushButton::clicked, this, &TAboutBox::OkButtonClicked);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::OkButtonClicked() { accept(); }

void TAboutBox::showEvent(QShowEvent* event) {
  // The word is fetched at every show, so a language changed after construction appears the next
  // time the box opens.
  ui_->versionWordLabel->setText(
      zl::dataset::AnsiToQString(GetExtraText(TExtraText::kAboutVersion)));
  ui_->versionLabel->setText(kProductVersion);
  QDialog::showEvent(event);
}

}  // namespace zl::app
