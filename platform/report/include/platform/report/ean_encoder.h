// The EAN bar code encoder.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zint_symbol;

namespace zl::report {

// The check digit ('0'..'9') that completes `digits`, an EAN-13 code without
// its check digit (12 digits) or an EAN-8 one (7 digits).
// REQUIRES: `digits` holds only decimal digits.
char EanCheckDigit(std::string_view digits);

// One bar of a symbol, in the symbol's units from its left edge (the left
// quiet zone included).
struct EanBar {
  float x;
  float width;
  bool guard;  // a guard bar, drawn longer than the others
};

// One group of human-readable digits under the bars, in the symbol's units.
struct EanDigits {
  std::string text;
  float x;         // anchor of the text; see `align`
  float baseline;  // from the symbol's top
  float size;      // font height
  float width;     // the width the text should take
  int align;       // -1: the text ends at x; 0: centred on x; 1: starts at x
};

// An encoded EAN symbol: the bars and digits over a width that holds the
// quiet zones on both sides (11 and 7 modules for EAN-13, 7 and 7 for EAN-8).
struct EanSymbol {
  std::string code;  // the full code, check digit included
  float width = 0;
  float height = 0;
  std::vector<EanBar> bars;
  std::vector<EanDigits> digits;
};

// EanEncoder: turns a code into bars and digits with the EAN-13/EAN-8
// encoder of libzint (vector output). Only codes that scan as themselves are
// encoded: 13 or 8 digits with their right check digit, or 12 or 7 digits,
// which get theirs. Not copyable; keeps one encoder state for its life.
class EanEncoder {
 public:
  EanEncoder();
  ~EanEncoder();
  EanEncoder(const EanEncoder&) = delete;
  EanEncoder& operator=(const EanEncoder&) = delete;

  // Encodes `code` into `symbol` (its previous contents are replaced).
  // Throws EReportError for any other text, naming the code.
  void Encode(std::string_view code, EanSymbol& symbol);

 private:
  struct Deleter {
    void operator()(zint_symbol* symbol) const;
  };
  std::unique_ptr<zint_symbol, Deleter> zint_;
};

}  // namespace zl::report
