#include "message_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "qtext.h"

namespace zl::dataset {

namespace {

// Room around the text: added to its width and to its height.
constexpr int kTextMargin = 30;

// Window flags of both border styles: no border icons, always on top.
constexpr Qt::WindowFlags kBorderlessFlags =
    Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;

}  // namespace

TMessageWindow::TMessageWindow(QWidget* owner)
    : QWidget(owner, kBorderlessFlags),
      outer_panel_(new QFrame(this)),
      text_panel_(new QLabel(this)),
      center_form_(QApplication::activeWindow()) {
  // The message window must not take the focus from the form it reports on.
  setAttribute(Qt::WA_ShowWithoutActivating);
  QPalette yellow = palette();
  yellow.setColor(QPalette::Window, Qt::yellow);
  setPalette(yellow);
  setAutoFillBackground(true);

  outer_panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  outer_panel_->setLineWidth(2);

  // The text panel inherits the window's font and colour.
  text_panel_->setFrameStyle(QFrame::Box | QFrame::Plain);
  text_panel_->setLineWidth(1);
  text_panel_->setAlignment(Qt::AlignCenter);
  text_panel_->setTextFormat(Qt::PlainText);
  resize(0, 0);
}

TMessageWindow::~TMessageWindow() = default;

void TMessageWindow::SetCaption(const std::string& caption) {
  setWindowTitle(AnsiToQString(caption));
}

void TMessageWindow::ShowMessage(const std::string& text) {
  message_ = text;
  ShowMessage();
}

void TMessageWindow::ShowMessage() {
  QString text = AnsiToQString(message_);
  QSize text_size = QFontMetrics(font()).size(0, text);
  QSize needed(text_size.width() + kTextMargin, text_size.height() + kTextMargin);

  bool dialog_border = !windowTitle().isEmpty();
  int caption_height = 0;
  if (dialog_border) {
    caption_height = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    needed.rheight() += caption_height;
    QFontMetrics caption_metrics(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    needed.setWidth(std::max(needed.width(), caption_metrics.horizontalAdvance(windowTitle())));
  }
  outer_panel_->setVisible(!dialog_border);

  bool border_changed = dialog_border != dialog_border_;
  if (border_changed) {
    // Changing the flags of a shown window hides it; it is shown again below.
    setWindowFlags(dialog_border ? kDialogFlags : kBorderlessFlags);
    dialog_border_ = dialog_border;
  }
  if (needed.width() > outer_size_.width() || needed.height() > outer_size_.height() ||
      border_changed) {
    outer_size_ = needed;
    // The caption bar is the window frame's; the client area holds the rest.
    resize(needed.width(), needed.height() - caption_height);
    CenterWindow();
    show();
  }

  text_panel_->setText(text);
  text_panel_->repaint();
  QCoreApplication::processEvents();
}

void TMessageWindow::CenterWindow() {
  QRect over;
  if (center_form_ != nullptr) {
    over = center_form_->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    over = screen->geometry();
  }
  // Integer division rounds the halves toward zero.
  move(over.x() + (over.width() - outer_size_.width()) / 2,
       over.y() + (over.height() - outer_size_.height()) / 2);
}

void TMessageWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Both panels fill the client area.
  outer_panel_->setGeometry(rect());
  text_panel_->setGeometry(rect());
}

TProgressBarWindow::TProgressBarWindow(QWidget* owner, const std::string& caption)
    : TMessageWindow(owner), bar_(kBarLength, '|') {
  SetCaption(caption);
  ShowMessage(bar_);
}

TProgressBarWindow::TProgressBarWindow(QWidget* owner) : TProgressBarWindow(owner, "Progress") {}

void TProgressBarWindow::Step() {
  if (bar_.empty()) {
    bar_.assign(kBarLength, '|');
  } else {
    bar_.erase(0, 1);
  }
  ShowMessage(bar_);
}

}  // namespace zl::dataset
