/*
 * Turns an exception that leaves an event handler into a message box, so the program goes on.
 * EAbort is the exception: it stays silent.
 */
#include "handlers.h"

#include <string>

#include "app_state.h"
#include "platform/data/exceptions.h"
#include "platform/os/hooks.h"

namespace zl::app {

std::string ExceptionText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const zl::data::EAbort&) {
    return {};
  } catch (const zl::data::Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}

void ShowException(const std::exception_ptr& error) {
  // This rethrow only filters out EAbort; the message text comes from ExceptionText.
  try {
    std::rethrow_exception(error);
  } catch (const zl::data::EAbort&) {
    return;
  } catch (...) {
  }
  zl::os::Host().ShowMessage(ExceptionText(error), std::string(kApplicationTitle),
                             zl::os::MessageButtons::kOk, zl::os::MessageIcon::kStop);
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    ShowException(std::current_exception());
  }
}

}  // namespace zl::app
