// Host hooks: how the engines reach the user and the event loop.
//
// The engines are plain C++ and never include a user-interface library; they
// call the current host. The silent host (the default) shows nothing and is
// used by tests and engines run without a user interface; the application
// installs its own host at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zl::os {

// Buttons of a message box.
enum class MessageButtons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel, kAbortRetryIgnore };

// Icon of a message box.
enum class MessageIcon { kNone, kStop, kQuestion, kWarning, kInformation };

// The screen cursor's shape, by the class library's numbers: the default
// arrow, and the SQL engine's wait cursor shown while a statement runs.
inline constexpr int crDefault = 0;
inline constexpr int crSQLWait = -17;

// The button the user chose (the numbers of the Windows message box).
enum class MessageAnswer {
  kOk = 1,
  kCancel = 2,
  kAbort = 3,
  kRetry = 4,
  kIgnore = 5,
  kYes = 6,
  kNo = 7
};

// What a host provides. Every call happens on the one thread that runs the
// user interface.
class HostHooks {
 public:
  virtual ~HostHooks() = default;
  // Shows a modal message with the given buttons and returns the answer.
  virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                    MessageButtons buttons, MessageIcon icon) = 0;
  // Lets the event loop handle what is pending, once, and returns.
  virtual void ProcessEvents() = 0;
  // Shows a progress display with a caption (for example "Indexing x.mdx...").
  virtual void ProgressBegin(const std::string& caption) = 0;
  // Advances the progress display by one step.
  virtual void ProgressStep() = 0;
  // Removes the progress display.
  virtual void ProgressEnd() = 0;
  // Asks the host to end the program with `exit_code` once control returns to
  // its event loop.
  virtual void RequestEnd(int exit_code) = 0;
  // True once the program is ending (after RequestEnd or the host's own
  // quit); long waits stop early then.
  virtual bool Terminating() const = 0;
  // The screen cursor shown over the whole program (crDefault, crSQLWait);
  // a long statement sets the wait cursor and puts the former one back.
  virtual int ScreenCursor() const = 0;
  virtual void SetScreenCursor(int cursor) = 0;
};

// A message the silent host was asked to show.
struct ShownMessage {
  std::string text;
  std::string caption;
  MessageButtons buttons;
  MessageIcon icon;
};

// The host without a user interface. It records what it was asked to show
// and answers every message with the choice that declines (OK for an OK box,
// else Cancel, No or Abort), so nothing waits for a user and nothing
// destructive is confirmed. Tests may change the answer.
class SilentHost : public HostHooks {
 public:
  MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                            MessageButtons buttons, MessageIcon icon) override;
  void ProcessEvents() override { ++events_processed; }
  void ProgressBegin(const std::string& caption) override;
  void ProgressStep() override { ++progress_steps; }
  void ProgressEnd() override { progress_active = false; }
  void RequestEnd(int exit_code) override;
  bool Terminating() const override { return end_requested; }
  int ScreenCursor() const override { return screen_cursor; }
  void SetScreenCursor(int cursor) override;

  // The declining answer for a set of buttons.
  static MessageAnswer DecliningAnswer(MessageButtons buttons);

  // What happened so far (tests read and reset these).
  std::vector<ShownMessage> messages;
  bool has_forced_answer = false;  // when set, every message gets `forced_answer`
  MessageAnswer forced_answer = MessageAnswer::kOk;
  uint64_t events_processed = 0;
  std::string progress_caption;
  bool progress_active = false;
  uint64_t progress_steps = 0;
  bool end_requested = false;
  int end_code = 0;
  int screen_cursor = crDefault;
  std::vector<int> cursor_changes;  // every cursor set, in order
};

// The current host: the installed one, else the process's silent host.
HostHooks& Host();
// Installs a host (not owned; it must outlive its installation). nullptr
// reinstalls the silent host.
void SetHost(HostHooks* host);
// The process's silent host (reset by ResetOsState).
SilentHost& DefaultSilentHost();

// Waits `ms` milliseconds on the monotonic clock in short sleeps, letting the
// host process events between them; returns early when the host is
// terminating. For lock retries and similar waits.
void WaitProcessingEvents(uint32_t ms);

}  // namespace zl::os
