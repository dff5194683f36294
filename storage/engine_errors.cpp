// Storage engine errors, messages and settings.
#include "storage/engine_errors.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/os/errors.h"
#include "platform/os/hooks.h"
#include "platform/os/system.h"

namespace zl::storage {

namespace {

// Declared ahead because State() below runs it on first use, before its definition further down
// the file.
void InitState(TEngineState& s, uint16_t langId);

// The one state object, set up at first use with the user's locale.
TEngineState& State() {
  static TEngineState state;
  // The comma expression runs InitState and then yields true, so the user-locale set-up happens
  // only when this static is first initialised; later calls skip it and return the same object.
  static const bool initialised = (InitState(state, zl::os::UserDefaultLangId()), true);
  (void)initialised;
  return state;
}

// One entry of the error-text table.
struct TErrorEntry {
  // Entries must stay in ascending code order, because TableText finds them with a binary search.
  uint16_t code;
  const char* text;
};

// Texts of the engine, memo, lock and operating-system codes, sorted by code.
// A code given by name is one the engine raises itself (TEngineError); the
// others are operating-system codes passed on, and codes kept for callers
// that show them.
constexpr TErrorEntry kErrorTexts[] = {
    {kErrInvalidFunction, "Invalid DOS function code"},
    {kErrFileNotFound, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {kErrAccessDenied, "File access denied"},
    {kErrInvalidHandle, "Invalid file handle"},
    {8, "Not enough memory"},
    {kErrInvalidBlock, "Memory block address invalid"},
    {10, "Environment invalid"},
    {11, "Format invalid"},
    {12, "Invalid file access code"},
    {13, "Data invalid"},
    {14, "Unknown unit"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "Too many open files"},
    {19, "Disk write-protected"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "CRC error in data"},
    {24, "Bad drive request structure length"},
    {25, "Disk seek error"},
    {26, "Unknown media type"},
    {27, "Disk sector not found"},
    {28, "Printer out of paper"},
    {kErrWriteFault, "Device write fault"},
    {kErrReadFault, "Device read fault"},
    {31, "General failure"},
    {32, "File sharing violation"},
    {kErrLockViolation, "File lock violation"},
    {34, "Disk change invalid"},
    {35, "File Control Block unavailable"},
    {36, "File sharing buffer overflow"},
    {50, "Unsupported network request"},
    {51, "Remote machine not listening"},
    {52, "Duplicate name on network"},
    {53, "Network name not found"},
    {54, "Network busy"},
    {55, "Device no longer exists on network"},
    {56, "Net-Bios command limit exceeded"},
    {57, "Error in network adapter hardware"},
    {58, "Incorrect response from network"},
    {59, "Unexpected network error"},
    {60, "Remote adapter incompatible"},
    {kErrDiskRead, "Disk read error"},
    {kErrDiskWrite, "Disk write error (probable cause: Disk Full)."},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {kErrUnlockFailed, "Disk sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "File sharing violation"},
    {200, "Division by zero error"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay-manager not installed"},
    {209, "Overlay file read error"},
    {kErrNotDbaseFile, "Not a dBASE data file"},
    {kErrInvalidFieldType, "Invalid database field type encountered"},
    {kErrOutOfRange, "Request beyond range"},
    {kErrUnexpectedEof, "End of file found unexpectedly"},
    {kErrFileInUse, "File already in use"},
    {kErrAreaNotInUse, "No database in use"},
    {216, "GP Fault"},
    {kErrNoMemory, "Insufficient memory"},
    {218, "Invalid pointer specified"},
    {219, "Cannot duplicate file handle"},
    {kErrInvalidParameter, "Invalid parameter"},
    {kErrIndexNotOpen, "Index file not open"},
    {kErrCorruptIndex, "Corrupted index file"},
    {kErrIndexVersion, "Index version mismatch"},
    {kErrCyclicRelation, "Cyclical relationship detected"},
    {kErrExclusiveRequired, "Exclusive Use() required"},
    {226, "BROWSE not active"},
    {kErrNoDiskSpace, "Insufficient disk space "},
    {228, "Unbalanced Push/Pop operation "},
    {229, "dBASE IV memo files not supported"},
    {230, "No dBASE memory variables loaded"},
    {231, "Screen library not open"},
    {239, "Missing colon in time"},
    {240, "Non-numeric character in time"},
    {241, "Invalid time specified"},
    {242, "Negative time specified"},
    {243, "TimeDiff result negative"},
    {kErrInternal, "Voziv internal error"},
    {kErrInvalidSize, "Invalid size"},
    {kErrInvalidMemoAddress, "Invalid memo address"},
    {kErrDiskFull, "Disk full"},
    {kErrMemoWrite, "Memo file write error"},
    {kErrMemoAlreadyOpen, "Memo file is already open"},
    {kErrNoSpaceToPackMemo, "Insufficient disk space to pack memo file"},
    {kErrMemoLock, "Cannot lock memo file"},
    {kErrMemoUnlock, "Cannot unlock memo file"},
    {kErrNoMemoField, "Invalid memo operation: database not open or no memo field in database"},
    {1100, "Not a valid operation on Linked List"},
    {kErrUnitNotLinked, "Virtual File Manager Unit not Linked in"},
    {1102, "Virtual File Memory Management Error"},
    {kErrInvalidOperation, "Invalid Operation "},
    {kErrRecordDeletedElsewhere, "Record deleted by another user"},
    {kErrRecordNotLocked, "Record not locked"},
    {kErrFileNotLocked, "File not locked"},
    {kErrSemaphore,
     "Semaphore file error. Possible solutions: log into network or load SHARE.EXE before "
     "running Windows"},
    {kErrFormatNotSupported, "File format not supported"},
};

// The table text of a code, "Undefined error" when it has none.
const char* TableText(uint16_t code) {
  // Every code from 1203 to 1299 gets the same text before the table is searched; for example,
  // 1250 gives "Network Error" even without an entry.
  if (code >= 1203 && code <= 1299) return "Network Error";
  // lower_bound returns the first entry whose code is not below the one asked for; for 37 that is
  // the entry for 50, and since the codes differ the result is "Undefined error".
  auto it = std::lower_bound(std::begin(kErrorTexts), std::end(kErrorTexts), code,
                             [](const TErrorEntry& e, uint16_t c) { return e.code < c; });
  if (it != std::end(kErrorTexts) && it->code == code) return it->text;
  return "Undefined error";
}

// Default end of the process: the host learns of it, then the process ends
// at once, since the engine's state cannot be trusted any further.
void ExitProcess(int status) {
  zl::os::Host().RequestEnd(status);
  // std::_Exit ends the process without running atexit handlers or static destructors.
  std::_Exit(status);
}

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills tm from the local time zone; tm_year counts years since 1900, hence the
  // addition.
  localtime_r(&now, &tm);
  return tm.tm_year + 1900;
}

// The Linux stand-in for the running Windows version: the kernel's major
// and minor release numbers, "7.0" when they cannot be had.
std::string SystemVersion() {
  utsname u{};
  if (uname(&u) != 0) return "7.0";
  int major = 0, minor = 0;
  // Takes only the leading two numbers of the release string; "6.5.0-generic" gives major 6 and
  // minor 5, so the result is "6.5".
  if (std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return "7.0";
  std::string v = std::to_string(major) + "." + std::to_string(minor);
  // Caps the text at seven characters.
  return v.substr(0, 7);
}

}  // namespace

TEngineState& EngineStateAtFirstUse() { return State(); }

// Picks a format number from the primary language and, for English and French, the sub-language;
// every result lies in 0..8, so ApplyDateFormat keeps it unchanged.
uint8_t DateFormatForLanguage(uint16_t langId) {
  const uint16_t primary = zl::os::PrimaryLangId(langId);
  const uint16_t sub = zl::os::SubLangId(langId);
  switch (primary) {
    case 0x07:  // German
      return 5;
    case 0x09:  // English: United States 0, every other country 2
      return sub == 1 ? 0 : 2;
    case 0x0A:  // Spanish
      return 6;
    case 0x0C:  // French: Canadian 7
      return sub == 3 ? 7 : 4;
    case 0x10:  // Italian
      return 3;
    case 0x19:  // Russian
      return 8;
    default:
      return 0;
  }
}

namespace {

void ApplyDateFormat(TEngineState& s, uint8_t n) {
  // Any number from 9 up falls back to 0.
  s.DateFormat = n >= 9 ? 0 : n;
  // The short format is derived after DateFormat is stored and uses the current Century flag, so
  // Century must already hold its wanted value; for example, format 3 without century gives
  // "dd-MM-yy" and separator '-'.
  s.ShortDateFormat = ShortDateFormatOf(s.DateFormat, s.Century);
  s.DateSeparator = DateSeparatorOf(s.DateFormat);
}

// Engine start-up: every setting takes its start value.
void InitState(TEngineState& s, uint16_t langId) {
  // Every field first returns to its default, so earlier handlers, flags and errors are dropped
  // before the settings below are applied.
  s = TEngineState{};
  s.DefaultDateFormat = DateFormatForLanguage(langId);
  ApplyDateFormat(s, s.DefaultDateFormat);
  uint8_t f = s.DefaultDateFormat;
  // Formats 3 to 6 use a comma as the decimal mark; format 8 groups thousands with a space; 0, 2
  // and 7 fall to the last branch.
  if (f >= 3 && f <= 6) {
    s.DecimalSeparator = ',';
    s.ThousandsSeparator = '.';
  } else if (f == 8) {
    s.DecimalSeparator = '.';
    s.ThousandsSeparator = ' ';
  } else {
    s.DecimalSeparator = '.';
    s.ThousandsSeparator = ',';
  }
  s.WindowsVersion = SystemVersion();
  s.CurrentArea = 1;
  // ExpandYear reads this pivot; two-digit years below its last two digits move to the next
  // century.
  s.PivotYear = static_cast<uint16_t>(CurrentYear() - 70);
  s.OpenMode = 18;
  // HandleError ends the process through this pointer after a fatal error.
  s.HaltProc = ExitProcess;
}

}  // namespace

// State() first runs its own locale set-up on first use; this call then sets every value again for
// langId.
void ResetEngine(uint16_t langId) { InitState(State(), langId); }

void ResetEngine() { ResetEngine(zl::os::UserDefaultLangId()); }

// Stores the code as both the last and the pending error. With ErrorsOn clear, nothing else
// happens, and the caller must read the error through GetErrorText.
void SetError(uint16_t code, std::string_view context) {
  // A full disk is the engine's disk write error, whose text names the cause;
  // the platform layer reports it with its own code.
  if (code == zl::os::kDiskFull) code = kErrDiskWrite;
  TEngineState& s = State();
  s.LastError = code;
  s.PendingError = code;
  s.ErrorContext = std::string(context);
  if (s.ErrorsOn) HandleError();
}

int HaltStatus(uint16_t code) {
  // Only the low byte can serve as an exit status; 300 gives 44, and 256 gives 0, which becomes 1
  // so that a failure never ends with a zero status.
  int status = code & 0xFF;
  return status == 0 ? 1 : status;
}

void HandleError() {
  TEngineState& s = State();
  // Once a halt has begun, a later error only stays recorded and goes no further.
  if (s.HaltGuard) return;
  // Sets the pending error again from the last one, so that a handler can still read it through
  // GetErrorText.
  s.PendingError = s.LastError;
  // A handler, when set, takes over completely: no message, exception or halt follows.
  if (s.ErrorHandlerProc != nullptr) {
    s.ErrorHandlerProc();
    return;
  }
  // Without a handler, a zero code is not an error and is ignored.
  if (s.LastError == 0) return;
  // TakeErrorContext empties the context and clears the pending error, so the message uses that
  // error up.
  std::string text = ErrorText(s.LastError) + "\r\n" + TakeErrorContext();
  // In exception mode no halt takes place and HaltGuard stays clear, so later errors are handled
  // again.
  if (s.RaiseErrors) throw EStorageError(text);
  // The code is copied before ShutdownProc runs, since a failure while closing tables calls
  // SetError and replaces LastError.
  const uint16_t code = s.LastError;
  // The message text is cut to at most 255 characters.
  zl::os::Host().ShowMessage(text.substr(0, 255), "Program halted.", zl::os::MessageButtons::kOk,
                             zl::os::MessageIcon::kStop);
  s.HaltGuard = true;
  // Tables are flushed and closed under the guard, so that a failure while
  // closing them is recorded but cannot come back here.
  if (s.ShutdownProc != nullptr) s.ShutdownProc();
  // Falls back to the default exit when HaltProc has been cleared.
  THaltProc halt = s.HaltProc != nullptr ? s.HaltProc : ExitProcess;
  halt(HaltStatus(code));
}

std::string ErrorText(uint16_t code) {
  if (code == 0) return {};
  // For code 3 this gives "Error # 3 (Path not found)".
  return "Error # " + std::to_string(code) + " (" + TableText(code) + ")";
}

// Reads the pending error and clears it along with its context, so a second call returns an empty
// string; LastError stays as it was.
std::string GetErrorText() {
  TEngineState& s = State();
  if (s.PendingError == 0) return {};
  std::string text = ErrorText(s.PendingError) + "\r\n" + s.ErrorContext;
  s.PendingError = 0;
  s.ErrorContext.clear();
  return text;
}

std::string TakeErrorContext() {
  TEngineState& s = State();
  std::string context = std::move(s.ErrorContext);
  // A moved-from string is left in a valid but unspecified state, so it is cleared explicitly.
  s.ErrorContext.clear();
  s.PendingError = 0;
  return context;
}

// Returns the previous setting so that a caller can restore it afterwards.
bool SetErrorsOn(bool on) { return std::exchange(State().ErrorsOn, on); }

bool SetRaiseErrors(bool on) { return std::exchange(State().RaiseErrors, on); }

void RaiseEngineError(const std::string& message) { throw EStorageError(message); }

std::string ShortDateFormatOf(uint8_t format, bool century) {
  const char* year = century ? "yyyy" : "yy";
  if (format >= 9) format = 0;
  // Formats 4 to 8 all fall into the default branch; format 1 with century gives "yyyy.MM.dd".
  switch (format) {
    case 0:
      return std::string("MM/dd/") + year;
    case 1:
      return std::string(year) + ".MM.dd";
    case 2:
      return std::string("dd/MM/") + year;
    case 3:
      return std::string("dd-MM-") + year;
    default:
      return std::string("dd.MM.") + year;
  }
}

char DateSeparatorOf(uint8_t format) {
  if (format >= 9) format = 0;
  // Formats 1 and 4 to 8 use a dot.
  switch (format) {
    case 0:
    case 2:
      return '/';
    case 3:
      return '-';
    default:
      return '.';
  }
}

// Gives a blank date as wide as the short format; format 0 without century gives eight characters
// with the slashes in place, and format 1 puts the year blanks first.
std::string BlankDateText(uint8_t format, bool century) {
  std::string yearBlanks(century ? 4 : 2, ' ');
  if (format >= 9) format = 0;
  if (format == 1) return yearBlanks + ".  .  ";
  char sep = DateSeparatorOf(format);
  return std::string("  ") + sep + "  " + sep + yearBlanks;
}

// Follows the current DateFormat and Century settings.
std::string BlankDate() { return BlankDateText(State().DateFormat, State().Century); }

void SetDateFormat(uint8_t n) { ApplyDateFormat(State(), n); }

int ExpandYear(int yy) {
  const int pivot = State().PivotYear;
  const int base = pivot / 100 * 100;
  // yy is a two-digit year; with PivotYear 1955 the base is 1900, so 54 becomes 2054 and 55
  // becomes 1955.
  return (yy < pivot % 100 ? base + 100 : base) + yy;
}

// Gives the century part of the expanded year, so 54 with the pivot above yields "20".
std::string CenturyDigits(int yy) { return std::to_string(ExpandYear(yy) / 100); }

}  // namespace zl::storage
