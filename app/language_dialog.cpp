/*
 * Builds the first-start language dialog: four radio buttons with flag icons painted in code,
 * French checked by default, and an OK button wired to accept. SelectedLanguage tests English,
 * Portuguese and Spanish in turn and falls back to French. done writes that choice into the
 * settings record before the dialog closes.
 */
#include "language_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app_state.h"

namespace zl::app {

namespace {

// Pixel size of each flag, also used as the radio buttons' icon size so the pixmap shows unscaled.
constexpr int kFlagWidth = 30;
constexpr int kFlagHeight = 20;

// The flags, drawn rather than loaded: French, British, Portuguese, Spanish.
QPixmap Flag(int language) {
  // A new QPixmap's content is undefined, so every branch below first covers the whole area.
  QPixmap flag(kFlagWidth, kFlagHeight);
  QPainter p(&flag);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = kFlagWidth;
  const int h = kFlagHeight;
  switch (language) {
    case kFrench:
      p.fillRect(0, 0, w / 3, h, QColor(0, 85, 164));
      p.fillRect(w / 3, 0, w / 3, h, Qt::white);
      // The last band takes the remainder, so integer division leaves no gap: w = 30 gives 10, 10,
      // 10; w = 31 would give 10, 10, 11.
      p.fillRect(2 * w / 3, 0, w - 2 * w / 3, h, QColor(239, 65, 53));
      break;
    case kEnglish: {
      p.fillRect(0, 0, w, h, QColor(1, 33, 105));
      p.setPen(QPen(Qt::white, 4));
      p.drawLine(0, 0, w, h);
      p.drawLine(0, h, w, 0);
      p.setPen(QPen(QColor(200, 16, 46), 1.5));
      p.drawLine(0, 0, w, h);
      p.drawLine(0, h, w, 0);
      p.fillRect(w / 2 - 3, 0, 6, h, Qt::white);
      p.fillRect(0, h / 2 - 3, w, 6, Qt::white);
      p.fillRect(w / 2 - 2, 0, 4, h, QColor(200, 16, 46));
      p.fillRect(0, h / 2 - 2, w, 4, QColor(200, 16, 46));
      break;
    }
    case kPortuguese:
      // Green takes 2/5 of the width (12 of 30 px), red the other 18; the ring is centred on their
      // boundary at (12, 10) with radius 5.
      p.fillRect(0, 0, 2 * w / 5, h, QColor(0, 102, 0));
      p.fillRect(2 * w / 5, 0, w - 2 * w / 5, h, QColor(255, 0, 0));
      p.setPen(QPen(QColor(255, 204, 0), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(2.0 * w / 5, h / 2.0), h / 4.0, h / 4.0);
      break;
    // Covers kSpanish and any other value.
    default:
      p.fillRect(0, 0, w, h, QColor(170, 21, 27));
      p.fillRect(0, h / 4, w, h / 2, QColor(241, 191, 0));
      break;
  }
  return flag;
}

}  // namespace

TLanguageDialog::TLanguageDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("TLanguageDialog");
  setWindowTitle("Langue / Language selection");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  // The button pointer is written into the member by reference, so SelectedLanguage can read it
  // later.
  auto make = [&](QRadioButton*& button, const char* name, const char* caption, int language) {
    button = new QRadioButton(QString::fromUtf8(caption), this);
    button->setObjectName(name);
    button->setIcon(QIcon(Flag(language)));
    button->setIconSize(QSize(kFlagWidth, kFlagHeight));
    layout->addWidget(button);
  };
  make(french_radio_, "frenchRadio", "Français", kFrench);
  make(english_radio_, "englishRadio", "English", kEnglish);
  make(portuguese_radio_, "portugueseRadio", "Português", kPortuguese);
  make(spanish_radio_, "spanishRadio", "Español", kSpanish);
  french_radio_->setChecked(true);
  auto* ok_button = new QPushButton("OK", this);
  ok_button->setObjectName("okButton");
  ok_button->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_button);
  layout->addLayout(buttons);
  connect(ok_button, &QPushButton::clicked, this, &QDialog::accept);
}

int TLanguageDialog::SelectedLanguage() const {
  if (english_radio_->isChecked()) return kEnglish;
  if (portuguese_radio_->isChecked()) return kPortuguese;
  if (spanish_radio_->isChecked()) return kSpanish;
  return kFrench;
}

void TLanguageDialog::done(int result) {
  // Stored before QDialog::done, so the setting is already in place when exec returns to the
  // caller.
  AppState().Settings.Language = SelectedLanguage();
  QDialog::done(result);
}

}  // namespace zl::app
