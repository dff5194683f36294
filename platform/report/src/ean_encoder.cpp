/*
 * Checks EAN digit strings, computes their check digit and has the zint library turn a code into
 * an EanSymbol of bars and digit groups in zint's vector units. Each encoder creates one
 * zint_symbol and clears it before each Encode, so it is reused from code to code; the Deleter
 * frees it with ZBarcode_Delete. Encode throws EReportError for bad input before zint is called,
 * and otherwise clears and refills the caller's symbol.
 */
#include "platform/report/ean_encoder.h"

#include <zint.h>

#include <algorithm>
#include <cstring>

#include "platform/report/report_error.h"

namespace zl::report {

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

[[noreturn]] void Refuse(std::string_view code, const std::string& why) {
  throw EReportError("The bar code \"" + std::string(code) + "\" cannot be printed: " + why);
}

}  // namespace

// Example: for "1234567" the weights from the right give 7*3+6+5*3+4+3*3+2+1*3 = 60, so the check
// digit is '0' (EAN-8 12345670).
char EanCheckDigit(std::string_view digits) {
  // Weights 3 and 1 alternate from the rightmost digit leftwards.
  int sum = 0;
  int weight = 3;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += (*it - '0') * weight;
    // Toggles the weight between 3 and 1.
    weight = 4 - weight;
  }
  // The outer % 10 turns a sum already divisible by 10 into '0' rather than 10.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

void EanEncoder::Deleter::operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }

EanEncoder::EanEncoder() : zint_(ZBarcode_Create()) {
  if (!zint_) throw EReportError("The bar code encoder cannot start: out of memory");
}

EanEncoder::~EanEncoder() = default;

void EanEncoder::Encode(std::string_view code, EanSymbol& symbol) {
  if (!AllDigits(code)) Refuse(code, "an EAN code holds digits only");
  const size_t length = code.size();
  // Only 8 and 13 digit codes carry a check digit to verify; for 7 and 12 digits zint computes it.
  if (length != 7 && length != 8 && length != 12 && length != 13) {
    Refuse(code, "an EAN code has 8 or 13 digits, or 7 or 12 without the check digit");
  }
  if ((length == 8 || length == 13) && code.back() != EanCheckDigit(code.substr(0, length - 1))) {
    Refuse(code, "wrong check digit");
  }
  // The encoder reads 8 digits as an EAN-13 code padded with zeros: an EAN-8
  // code goes in without its check digit, which the encoder adds again.
  const std::string_view input = length == 8 ? code.substr(0, 7) : code;

  zint_symbol* z = zint_.get();
  // Resets the output of the previous code so that its vector is not mixed into this one.
  ZBarcode_Clear(z);
  z->symbology = BARCODE_EANX;
  z->output_options = BARCODE_QUIET_ZONES;
  z->show_hrt = 1;
  const int result = ZBarcode_Encode_and_Buffer_Vector(
      z, reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size()), 0);
  // Results below ZINT_ERROR are warnings and pass; errtxt holds zint's own message for the
  // refusal.
  if (result >= ZINT_ERROR || z->vector == nullptr) Refuse(code, z->errtxt);

  symbol.code = reinterpret_cast<const char*>(z->text);
  symbol.width = z->vector->width;
  symbol.height = z->vector->height;
  symbol.bars.clear();
  symbol.digits.clear();
  // Guard bars are the rectangles taller than the shortest one; when every rectangle has the same
  // height none is marked as a guard.
  float shortest = 0;
  for (const zint_vector_rect* r = z->vector->rectangles; r != nullptr; r = r->next) {
    if (shortest == 0 || r->height < shortest) shortest = r->height;
  }
  for (const zint_vector_rect* r = z->vector->rectangles; r != nullptr; r = r->next) {
    symbol.bars.push_back({r->x, r->width, r->height > shortest});
  }
  for (const zint_vector_string* s = z->vector->strings; s != nullptr; s = s->next) {
    // Maps zint's halign (1 left, 2 right, else centred) to the renderer's convention: 1 puts the
    // text's left edge at x, -1 its right edge, 0 its centre.
    const int align = s->halign == 1 ? 1 : (s->halign == 2 ? -1 : 0);
    symbol.digits.push_back(
        {std::string(reinterpret_cast<const char*>(s->text), static_cast<size_t>(s->length)), s->x,
         s->y, s->fsize, s->width, align});
  }
}

}  // namespace zl::report
