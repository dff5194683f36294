// The host of the engines in the Qt program: messages in Qt message boxes,
// progress in the engine's progress window, the Qt event loop.
#pragma once

#include <QMessageBox>
#include <memory>
#include <string>

#include "message_window.h"
#include "platform/os/hooks.h"

namespace zl::dataset {

// Builds the message box that QtHost::ShowMessage runs: Windows-1252 texts,
// the buttons and icon asked for, the first button as default and the
// declining one for Escape. Split out so that it can be checked without
// running the modal box.
std::unique_ptr<QMessageBox> BuildMessageBox(const std::string& text, const std::string& caption,
                                             zl::os::MessageButtons buttons,
                                             zl::os::MessageIcon icon, QWidget* parent);

// The answer for the button a message box returned; the declining answer of
// `buttons` for anything else (the box closed without a button).
zl::os::MessageAnswer AnswerForButton(int button, zl::os::MessageButtons buttons);

// QtHost: HostHooks on Qt. The program installs one with zl::os::SetHost
// after creating its QApplication and removes it before the application
// ends.
class QtHost : public zl::os::HostHooks {
 public:
  QtHost();
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  // Runs a modal message box over the active window.
  zl::os::MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                    zl::os::MessageButtons buttons,
                                    zl::os::MessageIcon icon) override;
  // Handles the pending events once.
  void ProcessEvents() override;
  // Opens a progress window with `caption` (replacing one still open).
  void ProgressBegin(const std::string& caption) override;
  // Steps the open progress window, if any.
  void ProgressStep() override;
  // Closes and frees the progress window.
  void ProgressEnd() override;
  // Ends the application's event loop with `exit_code` once control returns
  // to it.
  void RequestEnd(int exit_code) override;
  // True after RequestEnd or once the application is quitting.
  bool Terminating() const override;
  // The cursor last set; any other than crDefault is shown as the
  // application's override cursor (the wait cursor for crSQLWait).
  int ScreenCursor() const override { return cursor_; }
  void SetScreenCursor(int cursor) override;

  // The open progress window, or null.
  TProgressBarWindow* Progress() const { return progress_.get(); }

 private:
  std::unique_ptr<TProgressBarWindow> progress_;
  bool terminating_ = false;
  int cursor_ = zl::os::crDefault;
  QMetaObject::Connection quit_connection_;
};

}  // namespace zl::dataset
