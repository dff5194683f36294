// Formatters of FORMAT, FORMATFLOAT and FORMATDATETIME, with the widest text
// each format can give.
#include "sql/formatters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/data/conversions.h"
#include "platform/data/exceptions.h"
#include "platform/data/format_settings.h"

namespace zl::sql {

namespace {

// Raises the formatters' error for a format text.
[[noreturn]] void InvalidFormat(const std::string& format) {
  throw data::EConvertError("Le format '" + format +
                            "' est incorrect ou incompatible avec l'argument");
}

// Raises the error of a format that asks for more arguments than given.
[[noreturn]] void ArgumentMissing(const std::string& format) {
  throw data::EConvertError("Aucun argument pour le format '" + format + "'");
}

// The widest general float text with 15 digits ("-1.23456789012345E-308").
constexpr int kWidestGeneral = 22;
// Values from this magnitude on are written in general form by the fixed
// and number formats (more integer digits than a double holds).
constexpr double kFixedLimit = 1e18;
// Most digits the float formats produce after the decimal point or in all.
constexpr int kMaxFloatDigits = 18;

char DecimalSep() { return data::FormatSettings().DecimalSeparator; }
char ThousandSep() { return data::FormatSettings().ThousandSeparator; }

// |value| as decimal digits: value = 0.digits * 10^exp, the first digit not
// zero (for 0: "0" and exp 1). 17 significant digits hold any double
// exactly enough to round it again in decimal. The C library only ever sees
// a fixed internal format here.
struct DecimalDigits {
  std::string digits;
  int exp = 1;

  // Makes the value zero.
  void SetZero() {
    digits.assign(1, '0');
    exp = 1;
  }
};

DecimalDigits ToDecimal(double value) {
  DecimalDigits d;
  if (value == 0.0) {
    d.SetZero();
    return d;
  }
  const std::string text = zl::data::FormatScientificC(std::fabs(value), 16);
  const char* p = text.c_str();
  for (; *p && *p != 'e'; ++p)
    if (std::isdigit(static_cast<unsigned char>(*p))) d.digits += *p;
  d.exp = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero as the class
// library does; a carry may add a digit in front. Fewer than one digit kept
// gives zero or, when the dropped part is at least half, one unit of the
// last kept place.
void RoundDigits(DecimalDigits& d, int keep) {
  if (keep >= int(d.digits.size())) return;
  if (keep < 0) {
    d.SetZero();
    return;
  }
  bool up = d.digits[size_t(keep)] >= '5';
  d.digits.resize(size_t(keep));
  if (up) {
    int k = keep - 1;
    while (k >= 0 && d.digits[size_t(k)] == '9') d.digits[size_t(k--)] = '0';
    if (k >= 0) {
      ++d.digits[size_t(k)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exp;
    }
  }
  if (d.digits.empty() || d.digits.find_first_not_of('0') == std::string::npos) d.SetZero();
}

// The decimal digits of |value| rounded to `sig` significant digits (exactly
// `sig` of them) and the decimal exponent of the first one (value = d.ddd *
// 10^exp).
void SignificantDigits(double value, int sig, std::string& digits, int& exp) {
  DecimalDigits d = ToDecimal(value);
  RoundDigits(d, sig);
  digits = d.digits;
  digits.resize(size_t(sig), '0');
  exp = value == 0.0 ? 0 : d.exp - 1;
  if (digits[0] == '0') exp = 0;
}

// |value| in fixed notation with `decimals` decimals, split at the point.
void FixedDigits(double value, int decimals, std::string& int_part, std::string& dec_part) {
  DecimalDigits d = ToDecimal(value);
  RoundDigits(d, d.exp + decimals);
  bool zero = d.digits == "0";
  // Place each digit: position 0 is the first digit before the point.
  int_part.clear();
  dec_part.assign(size_t(decimals), '0');
  for (int k = 0; k < int(d.digits.size()) && !zero; ++k) {
    int place = d.exp - 1 - k;  // power of ten of this digit
    if (place >= 0) {
      if (int_part.empty()) int_part.assign(size_t(place) + 1, '0');
      int_part[int_part.size() - 1 - size_t(place)] = d.digits[size_t(k)];
    } else if (-place <= decimals) {
      dec_part[size_t(-place - 1)] = d.digits[size_t(k)];
    }
  }
  if (int_part.empty()) int_part.assign(1, '0');
}

// Inserts the thousands separator into a run of integer digits.
std::string GroupThousands(const std::string& digits) {
  std::string out;
  for (size_t k = 0; k < digits.size(); ++k) {
    out += digits[k];
    size_t rest = digits.size() - k - 1;
    if (rest > 0 && rest % 3 == 0) out += ThousandSep();
  }
  return out;
}

// General float text with `precision` significant digits: fixed when the
// exponent lies in -5..precision-1, else "d.dddE[-]x" with at least
// `exp_digits` exponent digits.
std::string GeneralText(double value, int precision, int exp_digits) {
  if (value == 0.0) return "0";
  std::string digits;
  int exp = 0;
  SignificantDigits(value, precision, digits, exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  if (exp >= -5 && exp < precision) {
    if (exp >= 0) {
      std::string int_part = digits.substr(0, std::min(digits.size(), size_t(exp) + 1));
      int_part.append(size_t(exp) + 1 - int_part.size(), '0');
      out += int_part;
      if (digits.size() > size_t(exp) + 1) out += DecimalSep() + digits.substr(size_t(exp) + 1);
    } else {
      out += "0";
      out += DecimalSep();
      out.append(size_t(-exp - 1), '0');
      out += digits;
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) out += DecimalSep() + digits.substr(1);
  out += 'E';
  if (exp < 0) out += '-';
  std::string e = std::to_string(std::abs(exp));
  if (int(e.size()) < exp_digits) e.insert(0, size_t(exp_digits) - e.size(), '0');
  return out + e;
}

// Scientific text "-d.dddE+ddd" with `precision` significant digits.
std::string ScientificText(double value, int precision) {
  std::string digits;
  int exp = 0;
  SignificantDigits(value, precision, digits, exp);
  if (value == 0.0) exp = 0;
  std::string out = value < 0 ? "-" : "";
  out += digits[0];
  if (digits.size() > 1) out += DecimalSep() + digits.substr(1);
  out += 'E';
  out += exp < 0 ? '-' : '+';
  std::string e = std::to_string(std::abs(exp));
  if (e.size() < 3) e.insert(0, 3 - e.size(), '0');
  return out + e;
}

// Fixed text with `decimals` decimals, grouped when asked; general form for
// values too large for fixed notation.
std::string FixedText(double value, int decimals, bool thousands) {
  if (std::fabs(value) >= kFixedLimit) return GeneralText(value, 15, 0);
  std::string int_part, dec_part;
  FixedDigits(value, decimals, int_part, dec_part);
  bool zero = std::all_of(int_part.begin(), int_part.end(), [](char c) { return c == '0'; }) &&
              std::all_of(dec_part.begin(), dec_part.end(), [](char c) { return c == '0'; });
  std::string out = (value < 0 && !zero) ? "-" : "";
  out += thousands ? GroupThousands(int_part) : int_part;
  if (!dec_part.empty()) out += DecimalSep() + dec_part;
  return out;
}

// Pads a text with blanks to a width, on the left or (left_align) right.
std::string Pad(std::string text, int width, bool left_align) {
  if (int(text.size()) >= width) return text;
  std::string blanks(size_t(width) - text.size(), ' ');
  return left_align ? text + blanks : blanks + text;
}

// Parses and runs a printf-like format, producing either the text or the
// widest length (measure mode).
class PrintfFormatter {
 public:
  PrintfFormatter(const std::string& format, const std::vector<TFormatArg>& args, bool measure)
      : format_(format), args_(args), measure_(measure) {}

  void Run() {
    size_t n = format_.size();
    while (pos_ < n) {
      char c = format_[pos_];
      if (c != '%') {
        out_ += c;
        ++length_;
        ++pos_;
        continue;
      }
      ++pos_;
      if (pos_ >= n) InvalidFormat(format_);
      if (format_[pos_] == '%') {
        out_ += '%';
        ++length_;
        ++pos_;
        continue;
      }
      Conversion();
    }
  }

  const std::string& text() const { return out_; }
  int length() const { return length_; }

 private:
  // A number in a conversion: digits, or '*' for the next argument.
  // Returns false when there is none. In measure mode an argument that is
  // not constant gives the largest value allowed.
  bool Number(int& value) {
    size_t n = format_.size();
    if (pos_ < n && format_[pos_] == '*') {
      ++pos_;
      const TFormatArg& arg = NextArg();
      if (arg.kind != TFormatArg::kInteger) InvalidFormat(format_);
      value = (measure_ && !arg.constant) ? kMaxFormatWidth : arg.i;
      if (value < 0 || value > kMaxFormatWidth) InvalidFormat(format_);
      return true;
    }
    if (pos_ >= n || !std::isdigit(static_cast<unsigned char>(format_[pos_]))) return false;
    long v = 0;
    while (pos_ < n && std::isdigit(static_cast<unsigned char>(format_[pos_]))) {
      v = v * 10 + (format_[pos_] - '0');
      if (v > kMaxFormatWidth) InvalidFormat(format_);
      ++pos_;
    }
    value = int(v);
    return true;
  }

  const TFormatArg& NextArg() {
    if (arg_index_ >= args_.size()) ArgumentMissing(format_);
    return args_[arg_index_++];
  }

  // One conversion after its '%'.
  void Conversion() {
    size_t n = format_.size();
    int width = 0, precision = -1, number = 0;
    bool left = false;
    size_t save = pos_;
    // An index is a number followed by ':'; '*' there would consume an
    // argument, so only digits are looked at.
    if (Digits(number) && pos_ < n && format_[pos_] == ':') {
      arg_index_ = size_t(number);
      ++pos_;
    } else {
      pos_ = save;
    }
    if (pos_ < n && format_[pos_] == '-') {
      left = true;
      ++pos_;
    }
    Number(width);
    if (pos_ < n && format_[pos_] == '.') {
      ++pos_;
      if (!Number(precision)) precision = 0;
    }
    if (pos_ >= n) InvalidFormat(format_);
    char type = char(std::tolower(static_cast<unsigned char>(format_[pos_++])));
    const TFormatArg& arg = NextArg();
    std::string text;
    int widest = 0;
    switch (type) {
      case 'd':
      case 'u':
      case 'x':
        if (arg.kind != TFormatArg::kInteger) InvalidFormat(format_);
        if (measure_) {
          int digits = type == 'x' ? 8 : 10;
          widest = std::max(precision, digits) + (type == 'd' ? 1 : 0);
        } else {
          text = IntegerText(arg.i, type, precision);
        }
        break;
      case 'e':
      case 'f':
      case 'g':
      case 'n': {
        if (arg.kind != TFormatArg::kFloat) InvalidFormat(format_);
        bool fixed = type == 'f' || type == 'n';
        int prec = precision < 0 ? (fixed ? 2 : 15) : precision;
        prec = fixed ? std::min(prec, kMaxFloatDigits) : std::clamp(prec, 1, kMaxFloatDigits);
        if (measure_) {
          if (fixed) {
            int int_digits = 18 + (type == 'n' ? 5 : 0);
            widest = std::max(1 + int_digits + 1 + prec, kWidestGeneral);
          } else {
            widest = prec + 8;
          }
        } else if (type == 'e') {
          text = ScientificText(arg.f, prec);
        } else if (type == 'g') {
          text = GeneralText(arg.f, prec, 0);
        } else {
          text = FixedText(arg.f, prec, type == 'n');
        }
        break;
      }
      case 's': {
        if (arg.kind != TFormatArg::kString) InvalidFormat(format_);
        size_t len = std::min(arg.s.size(), size_t(kMaxFormatString));
        if (precision >= 0) len = std::min(len, size_t(precision));
        if (measure_)
          widest = int(len);
        else
          text = arg.s.substr(0, len);
        break;
      }
      default:
        InvalidFormat(format_);
    }
    if (measure_) {
      length_ += std::max(width, widest);
    } else {
      text = Pad(std::move(text), width, left);
      length_ += int(text.size());
      out_ += text;
    }
  }

  // Digits only (for the argument index).
  bool Digits(int& value) {
    size_t n = format_.size();
    if (pos_ >= n || !std::isdigit(static_cast<unsigned char>(format_[pos_]))) return false;
    long v = 0;
    while (pos_ < n && std::isdigit(static_cast<unsigned char>(format_[pos_]))) {
      v = std::min(v * 10 + (format_[pos_] - '0'), 1000000L);
      ++pos_;
    }
    value = int(v);
    return true;
  }

  static std::string IntegerText(std::int32_t value, char type, int precision) {
    std::string digits;
    bool negative = false;
    if (type == 'x') {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(value));
      digits = buf;
    } else if (type == 'u') {
      digits = std::to_string(static_cast<std::uint32_t>(value));
    } else {
      negative = value < 0;
      // Magnitude in 64 bits so that the smallest integer has one.
      digits = std::to_string(std::llabs(static_cast<long long>(value)));
    }
    if (precision > int(digits.size())) digits.insert(0, size_t(precision) - digits.size(), '0');
    return negative ? "-" + digits : digits;
  }

  const std::string& format_;
  const std::vector<TFormatArg>& args_;
  bool measure_;
  size_t pos_ = 0;
  size_t arg_index_ = 0;
  std::string out_;
  int length_ = 0;
};

// ---------------------------------------------------------------------------
// FORMATFLOAT

// What one section of a number format asks for.
struct FloatSection {
  std::string text;
  int int_placeholders = 0;  // '0' and '#' before the point
  int min_int = 0;           // integer digits always written
  int dec_placeholders = 0;  // '0' and '#' after the point
  int min_dec = 0;           // decimals always written
  bool thousands = false;
  bool scientific = false;
  int exp_digits = 0;
  int literals = 0;  // characters copied to the output
};

// Splits a format into its sections; checks quotes and the section count.
std::vector<std::string> SplitSections(const std::string& format) {
  std::vector<std::string> sections(1);
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  if (quote || sections.size() > 3) InvalidFormat(format);
  return sections;
}

// Reads what a section asks for.
FloatSection AnalyzeSection(const std::string& text) {
  FloatSection s;
  s.text = text;
  bool point = false;
  int first_zero = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      size_t end = text.find(c, i + 1);
      s.literals += int(end - i - 1);
      i = end;
    } else if ((c == '0' || c == '#') && !s.scientific) {  // after an exponent: literal
      if (point) {
        ++s.dec_placeholders;
        if (c == '0') s.min_dec = s.dec_placeholders;
      } else {
        if (c == '0' && first_zero < 0) first_zero = s.int_placeholders;
        ++s.int_placeholders;
      }
    } else if (c == '.' && !point && !s.scientific) {
      point = true;
    } else if (c == ',') {
      s.thousands = true;
    } else if ((c == 'E' || c == 'e') && !s.scientific && i + 1 < text.size() &&
               (text[i + 1] == '+' || text[i + 1] == '-')) {
      s.scientific = true;
      i += 2;
      while (i < text.size() && text[i] == '0') {
        ++s.exp_digits;
        ++i;
      }
      --i;
    } else {
      ++s.literals;
    }
  }
  if (first_zero >= 0) s.min_int = s.int_placeholders - first_zero;
  s.exp_digits = std::min(s.exp_digits, 4);
  return s;
}

// The widest text of one section.
int SectionMaxLength(const FloatSection& s) {
  int int_digits =
      s.scientific ? std::max(s.int_placeholders, 1) : std::max(s.int_placeholders, 18);
  if (s.thousands && !s.scientific) int_digits += (int_digits - 1) / 3;
  int len = 1 + s.literals + int_digits;
  if (s.dec_placeholders > 0) len += 1 + s.dec_placeholders;
  if (s.scientific) len += 2 + std::max(s.exp_digits, 3);
  return s.scientific ? len : std::max(len, kWidestGeneral);
}

// The integer and decimal digits a section writes for |value|, with the
// exponent of a scientific section.
void SectionDigits(const FloatSection& s, double value, std::string& int_digits,
                   std::string& dec_digits, int& exponent) {
  exponent = 0;
  if (s.scientific) {
    int ip = std::max(s.int_placeholders, 1);
    int sig = std::min(ip + s.dec_placeholders, kMaxFloatDigits);
    std::string digits;
    int e = 0;
    SignificantDigits(value, sig, digits, e);
    if (value == 0.0) e = ip - 1;
    exponent = e - (ip - 1);
    int_digits = digits.substr(0, size_t(ip));
    dec_digits = digits.substr(std::min(digits.size(), size_t(ip)));
  } else {
    FixedDigits(value, s.dec_placeholders, int_digits, dec_digits);
    if (int_digits == "0") int_digits.clear();
  }
  if (s.scientific)
    while (int(int_digits.size()) > std::max(s.min_int, 1) && int_digits[0] == '0')
      int_digits.erase(0, 1);
  if (int(int_digits.size()) < s.min_int)
    int_digits.insert(0, size_t(s.min_int) - int_digits.size(), '0');
  while (int(dec_digits.size()) > s.min_dec && dec_digits.back() == '0') dec_digits.pop_back();
}

// Writes |value| through one section; `sign` is put in front.
std::string RenderSection(const FloatSection& s, double value, bool sign) {
  std::string int_digits, dec_digits;
  int exponent = 0;
  SectionDigits(s, value, int_digits, dec_digits, exponent);
  std::string out = sign ? "-" : "";
  const std::string& t = s.text;
  size_t next_int = 0;  // next integer digit to write
  int int_seen = 0;     // integer placeholders passed
  size_t next_dec = 0;  // next decimal digit to write
  bool point = false, exp_done = false;
  auto put_int = [&](size_t count) {
    for (size_t k = 0; k < count && next_int < int_digits.size(); ++k, ++next_int) {
      out += int_digits[next_int];
      size_t rest = int_digits.size() - next_int - 1;
      if (s.thousands && !s.scientific && rest > 0 && rest % 3 == 0) out += ThousandSep();
    }
  };
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '"' || c == '\'') {
      size_t end = t.find(c, i + 1);
      out += t.substr(i + 1, end - i - 1);
      i = end;
    } else if ((c == '0' || c == '#') && !point && !exp_done) {
      ++int_seen;
      // Digits beyond the placeholders go at the first one; then each
      // placeholder takes the digit aligned with it from the right.
      size_t remaining_ph = size_t(s.int_placeholders - int_seen);
      if (int_digits.size() - next_int > remaining_ph)
        put_int(int_digits.size() - next_int - remaining_ph);
    } else if ((c == '0' || c == '#') && point && !exp_done) {
      if (next_dec < dec_digits.size()) out += dec_digits[next_dec];
      ++next_dec;
    } else if (c == '.' && !point && !exp_done) {
      point = true;
      put_int(int_digits.size());
      if (!dec_digits.empty()) out += DecimalSep();
    } else if (c == ',') {
      // a flag, not written
    } else if ((c == 'E' || c == 'e') && s.scientific && !exp_done && i + 1 < t.size() &&
               (t[i + 1] == '+' || t[i + 1] == '-')) {
      put_int(int_digits.size());
      exp_done = true;
      out += c;
      if (exponent < 0)
        out += '-';
      else if (t[i + 1] == '+')
        out += '+';
      std::string e = std::to_string(std::abs(exponent));
      if (int(e.size()) < s.exp_digits) e.insert(0, size_t(s.exp_digits) - e.size(), '0');
      out += e;
      i += 1 + size_t(s.exp_digits);
      while (i + 1 < t.size() && t[i + 1] == '0') ++i;
    } else {
      out += c;
    }
  }
  put_int(int_digits.size());
  return out;
}

// True when a section writes no digit other than zero for |value|.
bool RendersZero(const FloatSection& s, double value) {
  std::string int_digits, dec_digits;
  int exponent = 0;
  SectionDigits(s, value, int_digits, dec_digits, exponent);
  auto zero = [](const std::string& d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c == '0'; });
  };
  return zero(int_digits) && zero(dec_digits);
}

// ---------------------------------------------------------------------------
// FORMATDATETIME

constexpr TDateTimeNames kNames = {
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    "dddd, mmmm d, yyyy",
    "hh:nn",
    "hh:nn:ss",
    "AM",
    "PM",
};

// Day numbers of 1 January 1 and of 1 January 10000.
constexpr double kMinDate = -693593.0;
constexpr double kMaxDate = 2958466.0;

// The widest of a set of names.
int Widest(const char* const* names, int count) {
  size_t w = 0;
  for (int k = 0; k < count; ++k) w = std::max(w, std::strlen(names[k]));
  return int(w);
}

// Two-digit (or wider) decimal text.
std::string Num(int value, int digits) {
  std::string s = std::to_string(value);
  if (int(s.size()) < digits) s.insert(0, size_t(digits) - s.size(), '0');
  return s;
}

bool StartsWithNoCase(const std::string& text, size_t pos, const char* word) {
  size_t len = std::strlen(word);
  if (pos + len > text.size()) return false;
  for (size_t k = 0; k < len; ++k)
    if (std::tolower(static_cast<unsigned char>(text[pos + k])) != word[k]) return false;
  return true;
}

// Writes a date-time by a format, or measures the widest text (measure).
class DateTimeFormatter {
 public:
  DateTimeFormatter(double value, bool measure) : measure_(measure) {
    if (measure) return;
    if (!(value >= kMinDate && value < kMaxDate)) throw data::EConvertError("");
    data::DecodeDate(value, year_, month_, day_);
    data::DecodeTime(value, hour_, minute_, second_, msec_);
    long long days = static_cast<long long>(std::trunc(value));
    dow_ = int(((days % 7) + 7 + 6) % 7);
    has_time_ = hour_ || minute_ || second_ || msec_;
  }

  // Formats `format` (nested formats of the settings go through here too).
  void Run(const std::string& format, int depth) {
    if (depth > 2) return;
    bool twelve = Uses12Hour(format);
    bool after_hour = false;
    size_t n = format.size();
    size_t i = 0;
    while (i < n) {
      char c = format[i];
      char u = char(std::toupper(static_cast<unsigned char>(c)));
      size_t count = 1;
      while (i + count < n && std::toupper(static_cast<unsigned char>(format[i + count])) == u &&
             std::isalpha(static_cast<unsigned char>(c)))
        ++count;
      bool was_hour = false;
      switch (u) {
        case '"':
        case '\'': {
          size_t end = format.find(c, i + 1);
          if (end == std::string::npos) InvalidFormat(format);
          Text(format.substr(i + 1, end - i - 1));
          i = end + 1;
          continue;
        }
        case 'C':
          count = 1;
          Run(data::FormatSettings().ShortDateFormat, depth + 1);
          if (measure_ || has_time_) {
            Text(" ");
            Run(kNames.long_time_format, depth + 1);
          }
          break;
        case 'D':
          if (count <= 2)
            Field(day_, int(count), 2);
          else if (count == 3)
            Name(kNames.short_days, 7, dow_);
          else if (count == 4)
            Name(kNames.long_days, 7, dow_);
          else if (count == 5)
            Run(data::FormatSettings().ShortDateFormat, depth + 1);
          else
            Run(kNames.long_date_format, depth + 1);
          break;
        case 'M':
          if (after_hour)
            Field(minute_, count >= 2 ? 2 : 1, 2);
          else if (count <= 2)
            Field(month_, int(count), 2);
          else if (count == 3)
            Name(kNames.short_months, 12, month_ - 1);
          else
            Name(kNames.long_months, 12, month_ - 1);
          break;
        case 'Y':
          if (count <= 2)
            Field(year_ % 100, 2, 2);
          else
            Field(year_, 4, 4);
          break;
        case 'H': {
          int h = hour_;
          if (twelve) {
            h %= 12;
            if (h == 0) h = 12;
          }
          Field(h, count >= 2 ? 2 : 1, 2);
          was_hour = true;
          break;
        }
        case 'N':
          Field(minute_, count >= 2 ? 2 : 1, 2);
          break;
        case 'S':
          Field(second_, count >= 2 ? 2 : 1, 2);
          break;
        case 'Z':
          Field(msec_, count >= 3 ? 3 : 1, 3);
          break;
        case 'T':
          Run(count == 1 ? kNames.short_time_format : kNames.long_time_format, depth + 1);
          break;
        case 'A':
          count = AmPm(format, i);
          break;
        case '/':
          Text(std::string(1, data::FormatSettings().DateSeparator));
          break;
        case ':':
          Text(std::string(1, data::FormatSettings().TimeSeparator));
          break;
        default:
          Text(format.substr(i, count));
          break;
      }
      // An 'm' right after an hour (letters between aside) means minutes.
      if (was_hour)
        after_hour = true;
      else if (u != 'M' && std::isalpha(static_cast<unsigned char>(c)))
        after_hour = false;
      else if (u == 'M')
        after_hour = false;
      i += count;
    }
  }

  const std::string& text() const { return out_; }
  int length() const { return length_; }

 private:
  // True when the format holds an am/pm marker (the hour then counts 1-12).
  static bool Uses12Hour(const std::string& format) {
    char quote = 0;
    for (size_t i = 0; i < format.size(); ++i) {
      char c = format[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (StartsWithNoCase(format, i, "am/pm") || StartsWithNoCase(format, i, "a/p") ||
                 StartsWithNoCase(format, i, "ampm")) {
        return true;
      }
    }
    return false;
  }

  // Writes an am/pm marker at `i`; returns the characters it took.
  size_t AmPm(const std::string& format, size_t i) {
    bool pm = hour_ >= 12;
    if (StartsWithNoCase(format, i, "am/pm")) {
      bool upper = std::isupper(static_cast<unsigned char>(format[i]));
      Text(pm ? (upper ? "PM" : "pm") : (upper ? "AM" : "am"));
      return 5;
    }
    if (StartsWithNoCase(format, i, "a/p")) {
      bool upper = std::isupper(static_cast<unsigned char>(format[i]));
      Text(pm ? (upper ? "P" : "p") : (upper ? "A" : "a"));
      return 3;
    }
    if (StartsWithNoCase(format, i, "ampm")) {
      if (measure_)
        length_ += int(std::max(std::strlen(kNames.time_am), std::strlen(kNames.time_pm)));
      else
        out_ += pm ? kNames.time_pm : kNames.time_am;
      return 4;
    }
    Text(format.substr(i, 1));
    return 1;
  }

  void Text(const std::string& s) {
    length_ += int(s.size());
    if (!measure_) out_ += s;
  }
  void Field(int value, int digits, int widest) {
    if (measure_)
      length_ += widest;
    else
      Text(Num(value, digits));
  }
  void Name(const char* const* names, int count, int index) {
    if (measure_)
      length_ += Widest(names, count);
    else
      Text(names[index]);
  }

  bool measure_;
  int year_ = 0, month_ = 1, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
  int dow_ = 0;
  bool has_time_ = false;
  std::string out_;
  int length_ = 0;
};

}  // namespace

std::string FormatText(const std::string& format, const std::vector<TFormatArg>& args) {
  PrintfFormatter f(format, args, false);
  f.Run();
  return f.text();
}

int FormatMaxLength(const std::string& format, const std::vector<TFormatArg>& args) {
  PrintfFormatter f(format, args, true);
  f.Run();
  return f.length();
}

std::string FormatFloatText(const std::string& format, double value) {
  if (!std::isfinite(value)) InvalidFormat(format);
  std::vector<std::string> texts = SplitSections(format);
  if (format.empty()) return GeneralText(value, 15, 0);
  std::vector<FloatSection> sections;
  for (const std::string& t : texts) sections.push_back(AnalyzeSection(t));
  // Values too large for fixed notation are written in general form.
  bool negative = value < 0;
  size_t index = 0;
  if (negative && sections.size() >= 2 && !texts[1].empty()) index = 1;
  if (!sections[index].scientific && std::fabs(value) >= kFixedLimit)
    return GeneralText(value, 15, 0);
  if (sections.size() == 3 && !texts[2].empty() && RendersZero(sections[index], value))
    return RenderSection(sections[2], value, false);
  bool sign = negative && index == 0 && !RendersZero(sections[0], value);
  return RenderSection(sections[index], value, sign);
}

int FormatFloatMaxLength(const std::string& format) {
  std::vector<std::string> texts = SplitSections(format);
  if (format.empty()) return kWidestGeneral;
  int widest = 0;
  for (const std::string& t : texts) widest = std::max(widest, SectionMaxLength(AnalyzeSection(t)));
  return widest;
}

std::string FormatDateTimeText(const std::string& format, double value) {
  try {
    DateTimeFormatter f(value, false);
    f.Run(format.empty() ? "c" : format, 0);
    return f.text();
  } catch (const data::EConvertError&) {
    InvalidFormat(format);
  }
}

int FormatDateTimeMaxLength(const std::string& format) {
  DateTimeFormatter f(0.0, true);
  f.Run(format.empty() ? "c" : format, 0);
  return f.length();
}

}  // namespace zl::sql
