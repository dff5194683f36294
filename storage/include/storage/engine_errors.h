// Storage engine errors, messages and settings: the process-wide last-error
// word with its two switches, the fixed table of error texts, the engine's
// exception class and the settings every other engine unit reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/exceptions.h"

namespace zl::storage {

// The engine's exception, raised with the error text when RaiseErrors is on.
class EStorageError : public zl::data::Exception {
 public:
  using zl::data::Exception::Exception;
};

// Parameterless procedure installed by a user to replace HandleError's action.
using TErrorHandlerProc = void (*)();
// Asked whether a refused lock should be tried again.
using TLockRetryProc = bool (*)();
// Flushes and closes every open table before the process is halted; the
// work-area unit registers it.
using TShutdownProc = void (*)();
// Ends the process with the given status (replaced by tests).
using THaltProc = void (*)(int status);

// The engine's process-wide error state and settings. One instance, reached
// through Engine(); ResetEngine() restores the start-up values.
struct TEngineState {
  // Error state.
  uint16_t LastError = 0;
  uint16_t PendingError = 0;
  std::string ErrorContext;
  bool ErrorsOn = true;
  bool RaiseErrors = false;
  TErrorHandlerProc ErrorHandlerProc = nullptr;
  bool HaltGuard = false;

  // Settings.
  uint8_t DateFormat = 0;
  uint8_t DefaultDateFormat = 0;
  bool Century = false;
  uint16_t PivotYear = 1956;
  char DecimalSeparator = '.';
  char ThousandsSeparator = ',';
  uint8_t CurrentArea = 1;
  uint8_t OpenMode = 18;
  bool AnsiTables = false;
  uint8_t DbfVersionDefault = 0x8B;
  uint16_t MemoBlockSize = 512;
  uint8_t ExtraVersion1 = 0;
  uint8_t ExtraVersion2 = 0;
  bool FlushAfterWrite = false;
  bool RecountFromFileSize = false;
  bool LockingOn = true;
  uint32_t LockBase = 0x40000000;
  uint16_t MaxRecordLocks = 30;
  uint8_t LockRetries = 0;
  uint8_t LockWait = 0;
  TLockRetryProc LockRetryProc = nullptr;
  uint16_t SharedOpenMode = 66;
  bool ExclusiveReopen = false;
  std::string WindowsVersion;
  // Memory the engine may still take, in bytes; the index and expression
  // units compare their allocations against it.
  int64_t FreeMemory = 2147483647;

  // Short date format and date separator derived from DateFormat (the
  // engine's own copy of the run-time library's date settings).
  std::string ShortDateFormat;
  char DateSeparator = '/';

  // Halt path: routine that closes the open tables, and the process end.
  TShutdownProc ShutdownProc = nullptr;
  THaltProc HaltProc = nullptr;
};

// The one engine state object, made and set up with the user's locale at
// first use (reach it through Engine()).
TEngineState& EngineStateAtFirstUse();

// The one engine state object. Inline: the record commands ask for it many
// times each.
inline TEngineState& Engine() {
  static TEngineState& state = EngineStateAtFirstUse();
  return state;
}

// Restores every start-up value; the date format and separators come from
// the given Windows language identifier (0x0409 English US, 0x040C French...).
// Tests call it with a fixed language.
void ResetEngine(uint16_t langId);
// Restores every start-up value with the date format of the user's language.
void ResetEngine();

// The initial DateFormat for a language identifier (German 5, English US 0,
// other English 2, Spanish 6, French 4, French Canadian 7, Italian 3,
// Russian 8, any other 0).
uint8_t DateFormatForLanguage(uint16_t langId);

// The error codes the engine raises, with the values its callers, its
// messages and its tests know. Their texts are in the table of
// engine_errors.cpp (ErrorText); a code without an entry there reads
// "Undefined error". A plain enum on the error word's type, so that a code
// goes wherever LastError does. Codes of the operating system that the
// engine passes on unchanged (IoCode) keep their own names in
// platform/os/errors.h.
enum TEngineError : uint16_t {
  kErrInvalidFunction = 1,  // raised for an index whose keys no longer compare
  kErrFileNotFound = 2,
  kErrAccessDenied = 5,
  kErrInvalidHandle = 6,
  kErrInvalidBlock = 9,
  kErrWriteFault = 29,
  kErrReadFault = 30,
  kErrLockViolation = 33,
  kErrDiskRead = 100,
  kErrDiskWrite = 101,
  kErrUnlockFailed = 158,
  kErrNotDbaseFile = 210,
  kErrInvalidFieldType = 211,  // also a field reference whose table lost that field
  kErrOutOfRange = 212,
  kErrUnexpectedEof = 213,
  kErrFileInUse = 214,
  kErrAreaNotInUse = 215,
  kErrNoMemory = 217,
  kErrInvalidParameter = 220,
  kErrIndexNotOpen = 221,
  kErrCorruptIndex = 222,
  kErrIndexVersion = 223,
  kErrCyclicRelation = 224,
  kErrExclusiveRequired = 225,
  kErrNoDiskSpace = 227,
  kErrInternal = 254,
  kErrInvalidSize = 266,
  // The expression unit's codes (keys, FOR conditions, filters).
  kErrExpressionTooLong = 300,
  kErrExpression = 351,
  kErrPoolOverflow = 354,
  kErrUnknownType = 356,
  kErrDivideByZero = 358,
  kErrEmptyText = 359,
  kErrKeyTooLong = 360,
  kErrKeyType = 361,
  kErrConditionType = 362,
  // Memo files.
  kErrInvalidMemoAddress = 1003,
  kErrDiskFull = 1004,
  kErrMemoWrite = 1005,
  kErrMemoAlreadyOpen = 1007,
  kErrNoSpaceToPackMemo = 1012,
  kErrMemoLock = 1017,
  kErrMemoUnlock = 1018,
  kErrNoMemoField = 1019,
  // Records and locks shared between processes.
  kErrUnitNotLinked = 1101,
  kErrInvalidOperation = 1103,
  // Replace and DeleteRec when another process deleted the record after
  // this area read it: nothing is written, so that a change never brings a
  // deleted record back or counts as made.
  kErrRecordDeletedElsewhere = 1104,
  kErrRecordNotLocked = 1200,
  kErrFileNotLocked = 1201,
  kErrSemaphore = 1202,
  kErrFormatNotSupported = 1300,
};

// Records an error: LastError, PendingError and ErrorContext; calls
// HandleError when ErrorsOn.
void SetError(uint16_t code, std::string_view context);
// Reports LastError as configured: nothing under the halt guard, the user's
// handler when installed, EStorageError when RaiseErrors, else the
// "Program halted." box and the end of the process.
void HandleError();
// "Error # <code> (<text>)", empty for 0.
std::string ErrorText(uint16_t code);
// The pending error's text and context (CR LF between), then clears it.
std::string GetErrorText();
// Returns ErrorContext, empties it and clears PendingError.
std::string TakeErrorContext();
// Store a switch and return its previous value.
bool SetErrorsOn(bool on);
bool SetRaiseErrors(bool on);
// Raises EStorageError with the message.
[[noreturn]] void RaiseEngineError(const std::string& message);
// Selects a date format (0 when n >= 9) with its short date format and
// separator.
void SetDateFormat(uint8_t n);

// The run-time short date format of a date format value ("MM/dd/yy"...).
std::string ShortDateFormatOf(uint8_t format, bool century);
// The date separator of a date format value.
char DateSeparatorOf(uint8_t format);
// The blank date text of a date format value ("  /  /  "...).
std::string BlankDateText(uint8_t format, bool century);
// The blank date text of the current settings.
std::string BlankDate();

// The first two digits of the century of a 2-digit year in the PivotYear
// window ("19", "20").
std::string CenturyDigits(int yy);
// A 2-digit year expanded to four digits by the PivotYear window.
int ExpandYear(int yy);

// The process status for an engine error code: its low byte, or 1 when that
// is 0, so that an error never ends the process as a success.
int HaltStatus(uint16_t code);

}  // namespace zl::storage
