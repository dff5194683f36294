// Engine errors, messages and settings.
#include "storage/engine_errors.h"

#include "platform/os/hooks.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

using test::EngineTest;
using ErrorsTest = EngineTest;

TEST_F(ErrorsTest, ErrorTextTable) {
  const struct {
    uint16_t code;
    const char* text;
  } cases[] = {
      {0, ""},
      {7, "Error # 7 (Undefined error)"},
      {2, "Error # 2 (File not found)"},
      {101, "Error # 101 (Disk write error (probable cause: Disk Full).)"},
      {210, "Error # 210 (Not a dBASE data file)"},
      {227, "Error # 227 (Insufficient disk space )"},
      {266, "Error # 266 (Invalid size)"},
      {1019,
       "Error # 1019 (Invalid memo operation: database not open or no memo field in database)"},
      {1202,
       "Error # 1202 (Semaphore file error. Possible solutions: log into network or load "
       "SHARE.EXE before running Windows)"},
      {1203, "Error # 1203 (Network Error)"},
      {1250, "Error # 1250 (Network Error)"},
      {1299, "Error # 1299 (Network Error)"},
      {1300, "Error # 1300 (File format not supported)"},
      {1301, "Error # 1301 (Undefined error)"},
      {350, "Error # 350 (Undefined error)"},
      {65535, "Error # 65535 (Undefined error)"},
  };
  // Code 0 gives an empty text; codes with no entry of their own, such as 7, 350, 1301 and 65535,
  // read Undefined error; 1203, 1250 and 1299 share Network Error.
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
}

// Codes without a text whose low byte is 0: the process ends with status 1.
constexpr uint16_t kCodeWithoutText = 256;
constexpr uint16_t kOtherCodeWithoutText = 512;

TEST_F(ErrorsTest, SetErrorWithErrorsOffOnlyRecords) {
  // ErrorsOn is still off here, so SetError only stores the code in LastError and PendingError and
  // shows no message.
  SetError(kErrNotDbaseFile, "ctx [X]");
  EXPECT_EQ(Engine().LastError, 210);
  EXPECT_EQ(Engine().PendingError, 210);
  EXPECT_TRUE(zl::os::DefaultSilentHost().messages.empty());
  // The code's text and the context are joined with CR LF, and LastError keeps 210 after the text
  // has been taken.
  EXPECT_EQ(GetErrorText(), "Error # 210 (Not a dBASE data file)\r\nctx [X]");
  EXPECT_EQ(GetErrorText(), "");  // taken once
  EXPECT_EQ(Engine().LastError, 210);
}

TEST_F(ErrorsTest, SwitchesReturnPreviousValue) {
  // Each switch returns the value it replaces, and both are false in a fresh engine.
  EXPECT_FALSE(SetErrorsOn(true));
  EXPECT_TRUE(SetErrorsOn(false));
  EXPECT_FALSE(SetRaiseErrors(true));
  EXPECT_TRUE(SetRaiseErrors(false));
}

TEST_F(ErrorsTest, RaiseErrorsThrowsWithTextAndContext) {
  // With both switches on, SetError throws an EStorageError whose message is the text GetErrorText
  // would give.
  Engine().ErrorsOn = true;
  Engine().RaiseErrors = true;
  try {
    SetError(kErrOutOfRange, "Invalid record number = 9 (T.DBF)  [GetDbfRecord]");
    FAIL() << "no exception";
  } catch (const EStorageError& e) {
    EXPECT_EQ(e.Message(),
              "Error # 212 (Request beyond range)\r\nInvalid record number = 9 (T.DBF)  "
              "[GetDbfRecord]");
  }
  // The context was taken by the exception.
  EXPECT_EQ(Engine().PendingError, 0);
  EXPECT_EQ(Engine().LastError, 212);
}

int handlerCalls = 0;
void CountingHandler() { ++handlerCalls; }

TEST_F(ErrorsTest, UserHandlerReplacesEverything) {
  handlerCalls = 0;
  Engine().ErrorsOn = true;
  Engine().RaiseErrors = true;
  // A handler takes the place of both the exception and the halt path, but the code still becomes
  // pending: 5 is kErrAccessDenied.
  Engine().ErrorHandlerProc = CountingHandler;
  EXPECT_NO_THROW(SetError(kErrAccessDenied, "x"));
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_EQ(Engine().PendingError, 5);
}

TEST_F(ErrorsTest, HaltGuardSilencesErrors) {
  Engine().ErrorsOn = true;
  Engine().RaiseErrors = true;
  // HaltGuard stops SetError from throwing, while LastError still takes the code.
  Engine().HaltGuard = true;
  EXPECT_NO_THROW(SetError(kErrAccessDenied, "x"));
  EXPECT_EQ(Engine().LastError, 5);
}

TEST(HaltStatusTest, NeverZero) {
  EXPECT_EQ(HaltStatus(210), 210);
  // HaltStatus keeps the low byte of the code, and uses 1 when that byte is 0: 1200 & 0xFF is 176,
  // and 256 and 1024 both give 1.
  EXPECT_EQ(HaltStatus(1200), 1200 & 0xFF);
  EXPECT_EQ(HaltStatus(256), 1);
  EXPECT_EQ(HaltStatus(1024), 1);
}

int shutdownCalls = 0;
bool guardDuringShutdown = false;
void RecordingShutdown() {
  ++shutdownCalls;
  // This records the guard at the moment of the call, so the test can check that the halt path
  // sets it before the tables are closed.
  guardDuringShutdown = Engine().HaltGuard;
  SetError(kErrDiskWrite, "closing failed");  // recorded, not reported again
}
int haltStatus = -1;
// This takes the place of ending the process, so the test can read the status.
void RecordingHalt(int status) { haltStatus = status; }

TEST_F(ErrorsTest, HaltPathShowsBoxClosesTablesAndEnds) {
  shutdownCalls = 0;
  haltStatus = -1;
  Engine().ErrorsOn = true;
  Engine().ShutdownProc = RecordingShutdown;
  Engine().HaltProc = RecordingHalt;
  // A 300-character context makes the message longer than the box text, which is cut to 255
  // characters.
  SetError(kCodeWithoutText, std::string(300, 'c'));
  const auto& shown = zl::os::DefaultSilentHost().messages;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Program halted.");
  EXPECT_EQ(shown[0].icon, zl::os::MessageIcon::kStop);
  EXPECT_EQ(shown[0].text.size(), 255u);
  EXPECT_EQ(shown[0].text.rfind("Error # 256 (Undefined error)\r\nccc", 0), 0u);
  EXPECT_EQ(shutdownCalls, 1);
  EXPECT_TRUE(guardDuringShutdown);
  // 256 has a low byte of 0, so the status falls back to 1.
  EXPECT_EQ(haltStatus, 1);
}

TEST_F(ErrorsTest, HaltEndsTheProcessWithNonZeroStatus) {
  // The threadsafe style runs the test binary again for the child, so each statement below starts
  // from a fresh fixture and sets ErrorsOn itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No recording HaltProc is set here, so the halt ends the process for real: 512 has a low byte
  // of 0 and exits with 1, while 210 exits with its own value.
  EXPECT_EXIT(
      {
        Engine().ErrorsOn = true;
        SetError(kOtherCodeWithoutText, "x");
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        Engine().ErrorsOn = true;
        SetError(kErrNotDbaseFile, "x");
      },
      ::testing::ExitedWithCode(210), "");
}

TEST(DateFormatLanguageTest, FormatAndSeparatorsFollowLanguage) {
  const struct {
    uint16_t lang;
    uint8_t format;
    char decimal, thousands;
  } cases[] = {
      {0x0409, 0, '.', ','}, {0x0809, 2, '.', ','}, {0x0407, 5, ',', '.'}, {0x040A, 6, ',', '.'},
      {0x0C0A, 6, ',', '.'}, {0x040C, 4, ',', '.'}, {0x0C0C, 7, '.', ','}, {0x0410, 3, ',', '.'},
      {0x0419, 8, '.', ' '}, {0x0411, 0, '.', ','},
  };
  for (const auto& c : cases) {
    // ResetEngine sets DateFormat, DefaultDateFormat and both separators from the language value,
    // and one case takes a space as its thousands separator.
    ResetEngine(c.lang);
    EXPECT_EQ(Engine().DateFormat, c.format) << std::hex << c.lang;
    EXPECT_EQ(Engine().DefaultDateFormat, c.format);
    EXPECT_EQ(Engine().DecimalSeparator, c.decimal) << std::hex << c.lang;
    EXPECT_EQ(Engine().ThousandsSeparator, c.thousands) << std::hex << c.lang;
  }
  // This is a plain TEST without the fixture, so it puts the global engine back to the first
  // language for the tests that follow.
  ResetEngine(0x0409);
}

TEST_F(ErrorsTest, StartValues) {
  const TEngineState& s = Engine();
  EXPECT_EQ(s.OpenMode, 18);
  EXPECT_EQ(s.SharedOpenMode, 66);
  EXPECT_EQ(s.DbfVersionDefault, 0x8B);
  EXPECT_EQ(s.MemoBlockSize, 512);
  EXPECT_EQ(s.LockBase, 0x40000000u);
  EXPECT_EQ(s.MaxRecordLocks, 30);
  EXPECT_EQ(s.CurrentArea, 1);
  // 2147483647 is the largest 32-bit signed value.
  EXPECT_EQ(s.FreeMemory, 2147483647);
  EXPECT_FALSE(s.Century);
  EXPECT_FALSE(s.RaiseErrors);
  EXPECT_FALSE(s.WindowsVersion.empty());
  EXPECT_LE(s.WindowsVersion.size(), 7u);
}

TEST_F(ErrorsTest, DateFormatTable) {
  // 12 has no format of its own and falls back to format 0, with the / separator.
  SetDateFormat(12);
  EXPECT_EQ(Engine().DateFormat, 0);
  EXPECT_EQ(Engine().ShortDateFormat, "MM/dd/yy");
  EXPECT_EQ(Engine().DateSeparator, '/');
  const struct {
    uint8_t format;
    bool century;
    const char* shortFormat;
    const char* blank;
  } cases[] = {
      {0, false, "MM/dd/yy", "  /  /  "},    {1, true, "yyyy.MM.dd", "    .  .  "},
      {1, false, "yy.MM.dd", "  .  .  "},    {2, false, "dd/MM/yy", "  /  /  "},
      {3, true, "dd-MM-yyyy", "  -  -    "}, {5, false, "dd.MM.yy", "  .  .  "},
      {8, true, "dd.MM.yyyy", "  .  .    "},
  };
  for (const auto& c : cases) {
    // Century is set before SetDateFormat, which builds ShortDateFormat from it: format 1 gives
    // yyyy.MM.dd with century and yy.MM.dd without, and BlankDate puts spaces in place of the
    // digits.
    Engine().Century = c.century;
    SetDateFormat(c.format);
    EXPECT_EQ(Engine().ShortDateFormat, c.shortFormat);
    EXPECT_EQ(BlankDate(), c.blank);
  }
}

TEST_F(ErrorsTest, CenturyWindow) {
  Engine().PivotYear = 1956;
  // With pivot 1956, 55 expands to 2055 and 56 to 1956, and CenturyDigits gives the leading digits
  // on the same split.
  EXPECT_EQ(ExpandYear(55), 2055);
  EXPECT_EQ(ExpandYear(56), 1956);
  EXPECT_EQ(CenturyDigits(0), "20");
  EXPECT_EQ(CenturyDigits(99), "19");
}

}  // namespace
}  // namespace zl::storage
