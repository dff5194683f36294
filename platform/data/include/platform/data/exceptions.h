// Exception classes of the class library: the base class that every
// subsystem's own exception derives from, and the ones raised by name.
#pragma once

#include <exception>
#include <string>

namespace zl::data {

// Base of every exception the engines and the application raise; it carries
// only its message (Windows-1252 text).
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  // The message text.
  const std::string& Message() const { return message_; }
  // Replaces the message text (handlers that add context use it).
  void SetMessage(std::string message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A failure reported by a dataset or its fields.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A change of a row that another user deleted after the dataset read it:
// nothing was written.
class ERecordGone : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// The silent exception: it ends an operation without a message to the user.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};

// A text that cannot be converted to a number, a date or a time.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A Variant that cannot be converted to the type asked for.
class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a list, or an operation a list does not allow.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// A stream that cannot read or write what was asked. A file stream gives
// the file layer's code of the failure (platform/os/errors.h), so that a
// caller can say why in its own words; 0 when the stream met no failure of
// the system (a short read, a position before the start).
class EStreamError : public Exception {
 public:
  explicit EStreamError(std::string message, int system_code = 0)
      : Exception(std::move(message)), system_code_(system_code) {}

  int SystemCode() const { return system_code_; }

 private:
  int system_code_;
};

// A file stream whose file cannot be opened.
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A file stream whose file cannot be created.
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Base of the floating-point errors.
class EMathError : public Exception {
 public:
  using Exception::Exception;
};

// An invalid floating-point operation (logarithm or square root of a negative
// number, 0/0, ...).
class EInvalidOp : public EMathError {
 public:
  using EMathError::EMathError;
};

// A float divided by zero.
class EZeroDivide : public EMathError {
 public:
  using EMathError::EMathError;
};

// A floating-point result too large to represent.
class EOverflow : public EMathError {
 public:
  using EMathError::EMathError;
};

// Base of the integer arithmetic errors.
class EIntError : public Exception {
 public:
  using Exception::Exception;
};

// An integer divided by zero.
class EDivByZero : public EIntError {
 public:
  using EIntError::EIntError;
};

// Raises EAbort with the standard text; used to end an operation silently.
[[noreturn]] void Abort();

// Raise the errors above with the class library's standard texts.
[[noreturn]] void RaiseListIndexError(int index);  // EListError naming the index
[[noreturn]] void RaiseInvalidOp();                // EInvalidOp
[[noreturn]] void RaiseZeroDivide();               // EZeroDivide
[[noreturn]] void RaiseOverflow();                 // EOverflow
[[noreturn]] void RaiseDivByZero();                // EDivByZero

}  // namespace zl::data
