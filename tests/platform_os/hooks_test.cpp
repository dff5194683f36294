// Host hooks, the clock and the process-wide reset.
#include "platform/os/hooks.h"

#include "platform/os/clock.h"
#include "platform/os/system.h"
#include "platform/os/testing.h"
#include "test_support.h"

namespace zl::os {
namespace {

// A host that ends the program after a number of event rounds.
class CountingHost : public SilentHost {
 public:
  // Counts each event round and, on the third one, asks the host to end with code 7, which is what
  // stops the wait in the test below.
  void ProcessEvents() override {
    if (++events_processed == 3) RequestEnd(7);
  }
};

// Resetting the process-wide state after each test keeps a set host, recorded messages and the
// ending flag from leaking into the next test.
class HooksTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetOsState(); }
};

TEST_F(HooksTest, SilentHostRecordsAndDeclines) {
  // With no forced answer the silent host declines: Cancel, No or Abort where the buttons offer
  // one, and OK when OK is the only button.
  const std::pair<MessageButtons, MessageAnswer> cases[] = {
      {MessageButtons::kOk, MessageAnswer::kOk},
      {MessageButtons::kOkCancel, MessageAnswer::kCancel},
      {MessageButtons::kYesNo, MessageAnswer::kNo},
      {MessageButtons::kYesNoCancel, MessageAnswer::kCancel},
      {MessageButtons::kRetryCancel, MessageAnswer::kCancel},
      {MessageButtons::kAbortRetryIgnore, MessageAnswer::kAbort},
  };
  for (auto [buttons, answer] : cases)
    EXPECT_EQ(Host().ShowMessage("t", "c", buttons, MessageIcon::kStop), answer);
  // No host was set, so Host() here is this default silent host, which records each message it was
  // shown.
  SilentHost& silent = DefaultSilentHost();
  ASSERT_EQ(silent.messages.size(), 6u);
  EXPECT_EQ(silent.messages[0].caption, "c");
  // A forced answer replaces the declining one for later messages.
  silent.has_forced_answer = true;
  silent.forced_answer = MessageAnswer::kYes;
  EXPECT_EQ(Host().ShowMessage("t", "c", MessageButtons::kYesNo, MessageIcon::kQuestion),
            MessageAnswer::kYes);

  // After ProgressEnd the caption and the count of two steps remain readable, while the active
  // flag is cleared.
  Host().ProgressBegin("Indexing a.mdx...");
  Host().ProgressStep();
  Host().ProgressStep();
  EXPECT_TRUE(silent.progress_active);
  Host().ProgressEnd();
  EXPECT_EQ(silent.progress_caption, "Indexing a.mdx...");
  EXPECT_EQ(silent.progress_steps, 2u);
  EXPECT_FALSE(silent.progress_active);

  // RequestEnd both marks the host as terminating and records the code; ResetOsState clears the
  // recorded messages and the flag.
  Host().RequestEnd(210);
  EXPECT_TRUE(Host().Terminating());
  EXPECT_EQ(silent.end_code, 210);
  ResetOsState();
  EXPECT_TRUE(DefaultSilentHost().messages.empty());
  EXPECT_FALSE(Host().Terminating());
}

TEST_F(HooksTest, WaitLetsTheHostRunAndStopsWhenItEnds) {
  CountingHost host;
  SetHost(&host);
  EXPECT_EQ(&Host(), &host);
  // The 60000 ms wait returns once the host ends at its third round, so it should take well under
  // 10 s.
  uint64_t start = TickCount64();
  WaitProcessingEvents(60000);  // ends after three rounds, not a minute
  EXPECT_LT(TickCount64() - start, 10000u);
  EXPECT_EQ(host.events_processed, 3u);
  EXPECT_EQ(host.end_code, 7);
  // Passing null restores the default silent host; a wait of 0 still runs one event round.
  SetHost(nullptr);
  EXPECT_EQ(&Host(), &DefaultSilentHost());
  WaitProcessingEvents(0);
  EXPECT_EQ(DefaultSilentHost().events_processed, 1u);
}

TEST_F(HooksTest, ClockAndMachine) {
  uint64_t a = TickCount64();
  SleepMs(2);
  EXPECT_GE(TickCount64(), a + 2);
  // The test expects TickCount to equal the low 32 bits of TickCount64.
  EXPECT_EQ(static_cast<uint32_t>(TickCount64()) - TickCount(), 0u);
  EXPECT_GT(TotalMemoryBytes(), 0u);
}

TEST_F(HooksTest, LanguageFromTheLocale) {
  // "C" and an unknown locale both give the same id as en_US.
  const std::pair<const char*, uint16_t> cases[] = {
      {"de_DE.UTF-8", 0x0407}, {"en_US.UTF-8", 0x0409}, {"en_GB", 0x0809},
      {"fr_CA.UTF-8", 0x0C0C}, {"fr_FR@euro", 0x040C},  {"it_IT", 0x0410},
      {"es_ES.UTF-8", 0x0C0A}, {"ru_RU.UTF-8", 0x0419}, {"C", 0x0409},
      {"xx_YY", 0x0409},
  };
  // Null and empty are kept apart, so an LC_ALL that was unset is unset again rather than set to
  // "".
  const char* saved_all = getenv("LC_ALL");
  std::string saved = saved_all != nullptr ? saved_all : "";
  for (auto [locale, id] : cases) {
    setenv("LC_ALL", locale, 1);
    EXPECT_EQ(UserDefaultLangId(), id) << locale;
  }
  if (saved_all != nullptr) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  // Taking the low 10 bits as the primary id and the high 6 bits as the sub id, 0x0C0C gives 0x0C
  // and 0x0C0C >> 10 = 3.
  EXPECT_EQ(PrimaryLangId(0x0C0C), 0x0C);
  EXPECT_EQ(SubLangId(0x0C0C), 3);
}

}  // namespace
}  // namespace zl::os
