#include "handlers.h"

#include <string>

#include "platform/data/exceptions.h"
#include "platform/os/hooks.h"
#include "uprincip_state.h"

namespace zl::app {

void ShowException(const std::exception_ptr& error) {
  std::string text;
  try {
    std::rethrow_exception(error);
  } catch (const zl::data::EAbort&) {
    return;
  } catch (const zl::data::Exception& e) {
    text = e.Message();
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown exception";
  }
  zl::os::Host().ShowMessage(text, std::string(kApplicationTitle), zl::os::MessageButtons::kOk,
                             zl::os::MessageIcon::kStop);
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    ShowException(std::current_exception());
  }
}

}  // namespace zl::app
