// Exceptions that leave an event handler: shown in a message box with their
// text, as the class library's default handler did, so that a failing
// command tells the user and the program goes on.
#pragma once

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

}  // namespace zl::app
