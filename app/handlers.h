// Event handlers: exceptions that leave one are shown in a message box with
// their text, as the class library's default handler did, so that a failing
// command tells the user and the program goes on; buttons wired to their
// handlers that way; the hourglass while a handler works.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <exception>
#include <functional>
#include <string>

namespace zl::app {

// The text of the exception `error`; empty for the silent exception
// (EAbort).
std::string ExceptionText(const std::exception_ptr& error);

// Shows the text of the exception `error` in a message box captioned with
// the application title; the silent exception (EAbort) shows nothing.
void ShowException(const std::exception_ptr& error);

// Runs an event handler, showing any exception that leaves it.
void RunHandler(const std::function<void()>& handler);

// Runs `handler` of `form` through RunHandler each time `button` is clicked.
template <typename Form>
void ConnectHandler(QAbstractButton* button, Form* form, void (Form::*handler)()) {
  QObject::connect(button, &QAbstractButton::clicked, form,
                   [form, handler] { RunHandler([form, handler] { (form->*handler)(); }); });
}

// The hourglass while a command works.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace zl::app
