// The check of a bar code before it is printed or imported.
#pragma once

#include <string>
#include <string_view>

// Why a bar code cannot be printed as an EAN code.
enum class EanFault {
  kNone,            // valid
  kEmpty,           // nothing but blanks
  kNotDigits,       // a character other than a digit (an inner or leading blank too)
  kWrongLength,     // not 7, 8, 12 or 13 digits
  kWrongCheckDigit  // 13 or 8 digits whose last is not their check digit
};

// The outcome of EanCode: the code to print (13 or 8 digits, check digit
// included) when valid, else why not.
struct EanCheck {
  std::string code;
  EanFault fault = EanFault::kNone;

  bool Valid() const { return fault == EanFault::kNone; }
};

// Checks a bar code as the record holds it: trailing blanks are dropped; it
// must hold digits only; 12 or 7 digits get their check digit (EAN-13,
// EAN-8); 13 or 8 digits must end with the right one; anything else is
// invalid. Only a valid code is ever encoded, so that no label carries bars
// that scan as another value.
EanCheck EanCode(std::string_view text);
