/*
 * Runs EanCode over a table of inputs, each paired with the completed code and fault it must
 * yield, and requires Valid to hold exactly when no fault is reported.
 */
#include "ean_code.h"

#include <gtest/gtest.h>

namespace {

TEST(EanCodeTest, ChecksAndCompletesCodes) {
  struct Case {
    const char* text;
    const char* code;
    EanFault fault;
  };
  // Full 13- and 8-digit codes are checked, 12 and 7 digits get their check digit appended,
  // trailing spaces are dropped but leading ones count as non-digits, and blank text is empty
  // rather than too short.
  const Case cases[] = {
      {"5901234123457", "5901234123457", EanFault::kNone},
      {"96385074", "96385074", EanFault::kNone},
      {"590123412345", "5901234123457", EanFault::kNone},
      {"9638507", "96385074", EanFault::kNone},
      {"5901234123457       ", "5901234123457", EanFault::kNone},
      {"5901234123458", "", EanFault::kWrongCheckDigit},
      {"96385075", "", EanFault::kWrongCheckDigit},
      {"59012341234A", "", EanFault::kNotDigits},
      {"5901234 23457", "", EanFault::kNotDigits},
      {" 5901234123457", "", EanFault::kNotDigits},
      {"-590123412345", "", EanFault::kNotDigits},
      {"59012341234", "", EanFault::kWrongLength},
      {"59012341234570", "", EanFault::kWrongLength},
      {"123456", "", EanFault::kWrongLength},
      {"", "", EanFault::kEmpty},
      {"    ", "", EanFault::kEmpty},
  };
  for (const Case& c : cases) {
    const EanCheck check = EanCode(c.text);
    EXPECT_EQ(check.fault, c.fault) << '"' << c.text << '"';
    EXPECT_EQ(check.code, c.code) << '"' << c.text << '"';
    EXPECT_EQ(check.Valid(), c.fault == EanFault::kNone);
  }
}

}  // namespace
