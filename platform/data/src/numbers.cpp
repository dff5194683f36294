// Number texts: FloatToStr, StrToFloat, StrToInt. Written with to_chars and
// from_chars, which never consult the C library's locale.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/data/conversions.h"
#include "platform/data/exceptions.h"
#include "platform/data/messages.h"
#include "text.h"

namespace zl::data {
namespace {

// Checks ASCII digits only, not the locale's digits.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatFixedC(double value, int decimals, int width) {
  // Room for 309 integer digits, the point and 300 decimals.
  char buf[720];
  std::to_chars_result res{};
  if (std::isfinite(value)) {
    // decimals is clamped to 0 to 300, matching the buffer's room.
    res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                        std::clamp(decimals, 0, 300));
  }
  std::string text;
  if (!std::isfinite(value) || res.ec != std::errc()) {
    // Non-finite values, or a failed conversion, give "nan", "inf" or "-inf".
    text = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  } else {
    text.assign(buf, res.ptr);
  }
  // Pads on the left with blanks up to width, and never truncates.
  if (width > static_cast<int>(text.size()))
    text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

std::string FormatScientificC(double value, int digits) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  char buf[160];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                                 std::clamp(digits, 0, 100));
  return std::string(buf, res.ptr);
}

double ParseFloatC(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The number's extent: digits, one '.', digits, then an exponent only when
  // it has digits.
  const size_t start = i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  // No digits, as in "abc" or ".", gives 0.0. Text after the number is ignored, so "12abc" gives
  // 12.
  if (digits == 0) return 0.0;
  bool negative_exponent = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative_exponent = text[j++] == '-';
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    } else {
      // "1e" or "1e-" leaves i before the 'e', so the exponent is dropped and "1e-" reads as 1.
      negative_exponent = false;
    }
  }
  // The sign is applied here: from_chars reads the unsigned part.
  const std::string_view span = text.substr(start, i - start);
  double magnitude = 0.0;
  const auto res = std::from_chars(span.data(), span.data() + span.size(), magnitude);
  if (res.ec == std::errc::result_out_of_range) {
    // Out of range: "1e-400" gives 0 and "1e400" gives infinity, which the sign then turns into
    // -inf for "-1e400".
    magnitude = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -magnitude : magnitude;
}

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

std::string FloatToStr(double value, const TFormatSettings& settings) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";

  // 15 significant digits: "-d.ddddddddddddddde+XX".
  char buf[64];
  // Precision 14 after the point means 15 significant digits, rounded by to_chars.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const bool negative = sci[0] == '-';
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (IsDigit(c)) digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  if (exp_text[0] == '+') exp_text.remove_prefix(1);
  // Trace for 1234.5: "1.23450000000000e+03" gives digits "123450000000000" and exponent 3, which
  // trimming turns into "12345".
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // Exponents -4 to 14 print without 'E'; 1e15 prints "1E15" and 0.00001 prints "1E-5".
  if (exponent >= -4 && exponent <= 14) {
    if (exponent < 0) {
      out += '0';
      out += settings.DecimalSeparator;
      // For 0.012 (exponent -2) one zero follows "0.", giving "0.012".
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      const auto int_len = static_cast<std::size_t>(exponent) + 1;
      // For 1200 the digits "12" are padded to int_len 4, giving "1200"; 1234.5 splits at int_len
      // 4 into "1234.5".
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
      } else {
        out += digits.substr(0, int_len);
        out += settings.DecimalSeparator;
        out += digits.substr(int_len);
      }
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += settings.DecimalSeparator;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
  }
  return out;
}

bool TryStrToFloat(std::string_view text, double& value) {
  return TryStrToFloat(text, value, FormatSettings());
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings) {
  const std::string_view t = TrimBlanks(text);
  // Rewritten with '.' so that from_chars reads it; the scan checks the form.
  std::string norm;
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int mantissa_digits = 0;
  int magnitude = 0;  // decimal exponent of the leading digit, roughly
  bool seen_nonzero = false;
  bool in_fraction = false;
  // Only one decimal separator is allowed. A thousand separator ends the scan and then fails the
  // end check.
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (IsDigit(c)) {
      ++mantissa_digits;
      if (c != '0') seen_nonzero = true;
      // magnitude counts integer digits from the first nonzero one, and falls by one for each
      // leading fractional zero: "123.4" gives 3 and "0.001" gives -2.
      if (!in_fraction && seen_nonzero) ++magnitude;
      if (in_fraction && !seen_nonzero) --magnitude;
      norm += c;
    } else if (c == settings.DecimalSeparator && !in_fraction) {
      in_fraction = true;
      norm += '.';
    } else {
      break;
    }
  }
  // "", "-" and "." have no digits and fail.
  if (mantissa_digits == 0) return false;
  int exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    norm += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) norm += t[i++];
    const std::size_t exp_start = i;
    while (i < t.size() && IsDigit(t[i])) norm += t[i++];
    // An 'e' without exponent digits fails here, unlike in ParseFloatC.
    if (i == exp_start) return false;
    // Clamped: only its sign and rough size matter below.
    const std::string_view exp_digits =
        t.substr(exp_start, std::min<std::size_t>(i - exp_start, 6));
    std::from_chars(exp_digits.data(), exp_digits.data() + exp_digits.size(), exponent);
    // The character in norm just before the exponent digits is the sign, if one was given.
    if (norm[norm.size() - (i - exp_start) - 1] == '-') exponent = -exponent;
  }
  if (i != t.size()) return false;

  double result = 0;
  const auto res = std::from_chars(norm.data(), norm.data() + norm.size(), result);
  // A failure to consume the whole rewritten text rejects the input.
  if (res.ptr != norm.data() + norm.size()) return false;
  if (res.ec == std::errc::result_out_of_range) {
    // For "1e-400", magnitude 1 plus exponent -400 is at most 0, so it reads as 0. For "1e400" the
    // sum is 401, so it fails as overflow.
    if (!seen_nonzero || magnitude + exponent <= 0) {
      result = 0;  // underflow: too small to represent
    } else {
      return false;  // overflow
    }
  } else if (res.ec != std::errc()) {
    return false;
  }
  // The sign is applied after reading, so "-0" gives -0.0.
  value = negative ? -result : result;
  return true;
}

double StrToFloat(std::string_view text) { return StrToFloat(text, FormatSettings()); }

double StrToFloat(std::string_view text, const TFormatSettings& settings) {
  double value = 0;
  if (!TryStrToFloat(text, value, settings))
    throw EConvertError(msg::Fill(msg::kInvalidFloat, {text}));
  return value;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
  std::string_view t = TrimBlanks(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // One sign at most: "+-5" and "- 5" fail because no digit follows the sign.
  if (t.empty() || !IsDigit(t[0])) return false;
  // Read as unsigned so that the most negative value fits.
  std::uint64_t magnitude = 0;
  const auto res = std::from_chars(t.data(), t.data() + t.size(), magnitude);
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    // 9223372036854775808 is accepted only when negative and maps straight to the minimum, since
    // negating it as int64 would overflow.
    if (magnitude > kMax + 1) return false;
    value = magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
  } else {
    if (magnitude > kMax) return false;
    value = static_cast<std::int64_t>(magnitude);
  }
  return true;
}

bool TryStrToInt(std::string_view text, std::int32_t& value) {
  std::int64_t wide = 0;
  // A value valid as int64 but outside int32, such as "3000000000", fails.
  if (!TryStrToInt64(text, wide) || wide < std::numeric_limits<std::int32_t>::min() ||
      wide > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  value = static_cast<std::int32_t>(wide);
  return true;
}

std::int64_t StrToInt64(std::string_view text) {
  std::int64_t value = 0;
  if (!TryStrToInt64(text, value)) throw EConvertError(msg::Fill(msg::kInvalidInteger, {text}));
  return value;
}

std::int32_t StrToInt(std::string_view text) {
  std::int32_t value = 0;
  if (!TryStrToInt(text, value)) throw EConvertError(msg::Fill(msg::kInvalidInteger, {text}));
  return value;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t default_value) {
  std::int32_t value = 0;
  // Any failure, overflow included, gives default_value.
  return TryStrToInt(text, value) ? value : default_value;
}

}  // namespace zl::data
