/*
 * Maps the engine's message, progress, event and cursor requests onto Qt. Answers map to Qt
 * standard buttons through a fixed table, button sets map to ordered answer lists, and icons map
 * to Qt icons. BuildMessageBox assembles a box from these maps, and AnswerForButton turns the
 * result of exec() back into an answer, falling back to the declining one. QtHost owns at most one
 * progress window at a time. It keeps a terminating flag, set by RequestEnd or by the
 * application's aboutToQuit signal, and tracks one override cursor in cursor_.
 */
#include "qthost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QMetaObject>
#include <array>
#include <utility>
#include <vector>

#include "qtext.h"

namespace zl::dataset {

using zl::os::MessageAnswer;
using zl::os::MessageButtons;
using zl::os::MessageIcon;

namespace {

// The Qt button of each answer.
constexpr std::array<std::pair<MessageAnswer, QMessageBox::StandardButton>, 7> kAnswerButtons = {{
    {MessageAnswer::kOk, QMessageBox::Ok},
    {MessageAnswer::kCancel, QMessageBox::Cancel},
    {MessageAnswer::kAbort, QMessageBox::Abort},
    {MessageAnswer::kRetry, QMessageBox::Retry},
    {MessageAnswer::kIgnore, QMessageBox::Ignore},
    {MessageAnswer::kYes, QMessageBox::Yes},
    {MessageAnswer::kNo, QMessageBox::No},
}};

// A linear search over the seven pairs. An answer without a pair gives NoButton, which adds no
// button when OR-ed into a set.
QMessageBox::StandardButton ButtonForAnswer(MessageAnswer answer) {
  for (const auto& [a, button] : kAnswerButtons) {
    if (a == answer) return button;
  }
  return QMessageBox::NoButton;
}

// The buttons of a box, in the order the user sees them; the first is the
// default.
std::vector<MessageAnswer> AnswersOf(MessageButtons buttons) {
  // Enumerators not listed here fall through to a lone Ok, so the list is never empty.
  switch (buttons) {
    case MessageButtons::kOk:
      return {MessageAnswer::kOk};
    case MessageButtons::kOkCancel:
      return {MessageAnswer::kOk, MessageAnswer::kCancel};
    case MessageButtons::kYesNo:
      return {MessageAnswer::kYes, MessageAnswer::kNo};
    case MessageButtons::kYesNoCancel:
      return {MessageAnswer::kYes, MessageAnswer::kNo, MessageAnswer::kCancel};
    case MessageButtons::kRetryCancel:
      return {MessageAnswer::kRetry, MessageAnswer::kCancel};
    case MessageButtons::kAbortRetryIgnore:
      return {MessageAnswer::kAbort, MessageAnswer::kRetry, MessageAnswer::kIgnore};
  }
  return {MessageAnswer::kOk};
}

// kNone, and any value not listed, give NoIcon.
QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kNone:
      break;
    case MessageIcon::kStop:
      return QMessageBox::Critical;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kInformation:
      return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> BuildMessageBox(const std::string& text, const std::string& caption,
                                             MessageButtons buttons, MessageIcon icon,
                                             QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  // Plain text, so markup characters in the engine's message show as they are.
  box->setTextFormat(Qt::PlainText);
  box->setText(AnsiToQString(text));
  box->setWindowTitle(AnsiToQString(caption));
  box->setIcon(QtIcon(icon));
  std::vector<MessageAnswer> answers = AnswersOf(buttons);
  QMessageBox::StandardButtons qt_buttons;
  for (MessageAnswer answer : answers) qt_buttons |= ButtonForAnswer(answer);
  box->setStandardButtons(qt_buttons);
  // front() is defined because AnswersOf never returns an empty list.
  box->setDefaultButton(ButtonForAnswer(answers.front()));
  box->setEscapeButton(ButtonForAnswer(zl::os::SilentHost::DecliningAnswer(buttons)));
  return box;
}

// `button` is the value of exec(). For example, with kYesNo and QMessageBox::No the loop returns
// kNo; a value matching none of the set's buttons falls through to the declining answer.
MessageAnswer AnswerForButton(int button, MessageButtons buttons) {
  for (MessageAnswer answer : AnswersOf(buttons)) {
    if (ButtonForAnswer(answer) == button) return answer;
  }
  return zl::os::SilentHost::DecliningAnswer(buttons);
}

// Requires the QCoreApplication to exist already. The connection is kept so the destructor can cut
// it, because the lambda holds `this`.
QtHost::QtHost() {
  quit_connection_ = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                      [this] { terminating_ = true; });
}

// Lifts any override cursor this host pushed, so no wait cursor outlives it.
QtHost::~QtHost() {
  SetScreenCursor(zl::os::crDefault);
  QObject::disconnect(quit_connection_);
}

MessageAnswer QtHost::ShowMessage(const std::string& text, const std::string& caption,
                                  MessageButtons buttons, MessageIcon icon) {
  std::unique_ptr<QMessageBox> box =
      BuildMessageBox(text, caption, buttons, icon, QApplication::activeWindow());
  // exec() runs a nested event loop until the box closes. The unique_ptr then destroys the box.
  return AnswerForButton(box->exec(), buttons);
}

void QtHost::ProcessEvents() { QCoreApplication::processEvents(); }

void QtHost::ProgressBegin(const std::string& caption) {
  // The old window is destroyed before the new one is built, so two are never open at once.
  progress_.reset();
  progress_ = std::make_unique<TProgressBarWindow>(nullptr, caption);
}

void QtHost::ProgressStep() {
  if (progress_ != nullptr) progress_->Step();
}

void QtHost::ProgressEnd() { progress_.reset(); }

void QtHost::RequestEnd(int exit_code) {
  terminating_ = true;
  // Queued, so that a request made before the event loop runs (or from
  // inside a nested wait) takes effect when the main loop handles it.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [exit_code] { QCoreApplication::exit(exit_code); },
      Qt::QueuedConnection);
}

bool QtHost::Terminating() const { return terminating_; }

// Qt keeps a stack of override cursors, and this host pushes at most one. For example, crDefault
// to a wait cursor pushes one; one non-default value to another pops and pushes again; a return to
// crDefault only pops. Every non-default value shows Qt::WaitCursor.
void QtHost::SetScreenCursor(int cursor) {
  if (cursor == cursor_) return;
  // One override cursor at most: the former one goes before the new one.
  if (cursor_ != zl::os::crDefault) QApplication::restoreOverrideCursor();
  if (cursor != zl::os::crDefault) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  cursor_ = cursor;
}

}  // namespace zl::dataset
