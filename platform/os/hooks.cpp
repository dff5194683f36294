// Host hooks: the installed host and the silent one.
#include "platform/os/hooks.h"

#include <algorithm>

#include "os_state.h"
#include "platform/os/clock.h"

namespace zl::os {

// Implements the silent host's message answers and records, the choice of the current host from
// the shared OS state, and a wait that alternates event processing with short sleeps. Host() gives
// the installed host when one is set, else the state's own silent host, so SetHost(nullptr) falls
// back to it. WaitProcessingEvents calls Host() on every slice, so a host installed or ending
// during the wait takes effect at once.
MessageAnswer SilentHost::DecliningAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOk:
      return MessageAnswer::kOk;
    case MessageButtons::kYesNo:
      return MessageAnswer::kNo;
    case MessageButtons::kAbortRetryIgnore:
      return MessageAnswer::kAbort;
    case MessageButtons::kOkCancel:
    case MessageButtons::kYesNoCancel:
    case MessageButtons::kRetryCancel:
      break;
  }
  // The three boxes that have a Cancel button fall through to this answer.
  return MessageAnswer::kCancel;
}

MessageAnswer SilentHost::ShowMessage(const std::string& text, const std::string& caption,
                                      MessageButtons buttons, MessageIcon icon) {
  messages.push_back({text, caption, buttons, icon});
  // A forced answer replaces the declining one for every button set, but the message is still
  // recorded.
  return has_forced_answer ? forced_answer : DecliningAnswer(buttons);
}

void SilentHost::ProgressBegin(const std::string& caption) {
  progress_caption = caption;
  progress_active = true;
  // The step count starts again from zero with each new progress display.
  progress_steps = 0;
}

void SilentHost::RequestEnd(int exit_code) {
  end_requested = true;
  end_code = exit_code;
}

void SilentHost::SetScreenCursor(int cursor) {
  screen_cursor = cursor;
  cursor_changes.push_back(cursor);
}

HostHooks& Host() {
  internal::OsState& s = internal::State();
  return s.host != nullptr ? *s.host : s.silent;
}

void SetHost(HostHooks* host) { internal::State().host = host; }

SilentHost& DefaultSilentHost() { return internal::State().silent; }

void WaitProcessingEvents(uint32_t ms) {
  // Slices short enough for a responsive interface, long enough not to spin.
  constexpr uint64_t kSliceMs = 10;
  uint64_t start = TickCount64();
  while (true) {
    // Events are processed once before the first time check, so even a wait of 0 ms handles
    // pending events.
    Host().ProcessEvents();
    if (Host().Terminating()) return;
    uint64_t elapsed = TickCount64() - start;
    if (elapsed >= ms) return;
    // The last slice is cut to the time that remains: with ms = 25 and 20 ms elapsed, the sleep is
    // 5 ms.
    SleepMs(static_cast<uint32_t>(std::min<uint64_t>(kSliceMs, ms - elapsed)));
  }
}

}  // namespace zl::os
