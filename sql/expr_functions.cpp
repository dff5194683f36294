// The built-in functions of the expression language.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/data/conversions.h"
#include "platform/os/codepage.h"
#include "sql/expr_tree.h"
#include "sql/formatters.h"

namespace zl::sql {

namespace {

// Day numbers of 1 January 1 and of 1 January 10000: the dates the date
// parts can decode.
constexpr double kMinDate = -693593.0;
constexpr double kMaxDate = 2958466.0;

// `count` characters of `text` from the 1-based position `index`; a
// position below 1 counts as 1, one past the end gives the empty text.
std::string Copy(const std::string& text, std::int64_t index, std::int64_t count) {
  // Clamping the start to 1 keeps the substr offset non-negative without shortening the count:
  // Copy("abcdef", 0, 3) reads from position 1 and gives "abc".
  if (index < 1) index = 1;
  auto len = static_cast<std::int64_t>(text.size());
  // A non-positive count or a start past the last character gives empty text, so substr is never
  // handed an offset beyond the string.
  if (count <= 0 || index > len) return {};
  // The count is capped at the characters left from the start: Copy("abcdef", 5, 10) takes min(10,
  // 6 - 5 + 1) = 2 characters and returns "ef".
  return text.substr(static_cast<size_t>(index - 1),
                     static_cast<size_t>(std::min(count, len - index + 1)));
}

// The last `count` characters of `text`.
std::string RightOf(const std::string& text, std::int64_t count) {
  auto len = static_cast<std::int64_t>(text.size());
  // The start is len - count + 1, clamped to 1: RightOf("abcdef", 2) copies from 5 and gives "ef",
  // while RightOf("ab", 5) starts at 1 and Copy caps it at "ab". A count of zero or less reaches
  // Copy's empty-text case.
  return Copy(text, std::max<std::int64_t>(1, len - count + 1), count);
}

// True for the characters trimmed by LTRIM, RTRIM and TRIM (codes 0-32).
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Narrows the half-open range [begin, end) from the chosen ends. The trailing loop stops at begin,
// so an all-blank text yields empty text instead of the two ends crossing.
std::string TrimText(const std::string& text, bool leading, bool trailing) {
  size_t begin = 0, end = text.size();
  if (leading)
    while (begin < end && IsTrimmed(text[begin])) ++begin;
  if (trailing)
    while (end > begin && IsTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The longer of two texts (the first on equal length).
const std::string& Longer(const std::string& a, const std::string& b) {
  // The result refers to one of the arguments, so both must outlive any use of it.
  return b.size() > a.size() ? b : a;
}

// A value read once in one type, compared with others for equality as IN
// and DECODE do.
struct TypedValue {
  // The one type every comparison is made in, fixed at construction.
  TExprType type;
  // Only the member that matches `type` is filled; the others keep their defaults and are never
  // read.
  std::string s;
  double f = 0;
  std::int32_t i = 0;
  bool b = false;

  // The tested expression is read once here, so IN and DECODE evaluate it a single time however
  // many candidates they compare it with.
  TypedValue(TExpression& expr, TExprType as) : type(as) {
    switch (type) {
      case ttString:
        s = expr.AsString();
        break;
      case ttFloat:
        f = expr.AsFloat();
        break;
      case ttInteger:
        i = expr.AsInteger();
        break;
      case ttBoolean:
        b = expr.AsBoolean();
        break;
    }
  }

  // True when `other` read in this value's type equals it.
  bool Equals(TExpression& other) const {
    // Each candidate is read through the As method of this value's type, not its own, so a
    // candidate of another type is converted before the comparison.
    switch (type) {
      case ttString:
        return other.AsString() == s;
      case ttFloat:
        return other.AsFloat() == f;
      case ttInteger:
        return other.AsInteger() == i;
      case ttBoolean:
        return other.AsBoolean() == b;
    }
    // Reached only for a type outside the four handled cases.
    return false;
  }
};

// An argument of FORMAT in the kind of its node. For sizing (`widest`), a
// string gives its widest text and a constant integer its value.
TFormatArg FormatArgOf(TExpression& expr, bool widest) {
  TFormatArg arg;
  switch (expr.ExprType()) {
    case ttString:
      // For sizing, a string contributes the widest text it can produce, so the estimate covers
      // every row.
      arg = TFormatArg::String(widest ? MaxTextOf(expr) : expr.AsString());
      // The cap applies both when sizing and when evaluating.
      if (arg.s.size() > size_t(kMaxFormatString)) arg.s.resize(size_t(kMaxFormatString));
      break;
    case ttFloat:
      // When sizing, a float is given as 0.0 and a boolean as false; no row value is read for
      // them.
      arg = TFormatArg::Float(widest ? 0.0 : expr.AsFloat());
      break;
    case ttInteger:
      // A constant integer is read even when sizing because its value is fixed; a non-constant one
      // is sized as 0.
      arg = TFormatArg::Integer(widest && !expr.IsConstant() ? 0 : expr.AsInteger());
      break;
    case ttBoolean:
      arg = TFormatArg::Boolean(widest ? false : expr.AsBoolean());
      break;
  }
  arg.constant = expr.IsConstant();
  return arg;
}

}  // namespace

// --- TStringExpression ------------------------------------------------------

void TStringExpression::Check() {
  // Indexed by code_ in the error message, so the names must stay in the order of the string
  // codes.
  static constexpr const char* kNames[] = {"UPPER",  "LOWER", "COPY",  "POS",
                                           "LENGTH", "LTRIM", "RTRIM", "TRIM"};
  // COPY takes text, start and count; POS takes needle and text; every other code takes exactly
  // one argument.
  int wanted = code_ == kCopy ? 3 : (code_ == kPos ? 2 : 1);
  bool ok = ParameterCount() == wanted;
  // COPY's start and count must be readable as integers; the text argument is not type-checked
  // here.
  if (ok && code_ == kCopy) ok = Param(1).CanReadAs(ttInteger) && Param(2).CanReadAs(ttInteger);
  if (!ok) ExprError("Invalid parameter to %s", kNames[code_]);
}

TExprType TStringExpression::ExprType() {
  // POS and LENGTH give integers; every other string function gives text.
  return (code_ == kPos || code_ == kLength) ? ttInteger : ttString;
}

std::string TStringExpression::GetMaxString() {
  // Each entry point runs Check first, so a wrong argument count or type raises on first use
  // rather than at construction.
  Check();
  switch (code_) {
    case kPos:
    case kLength:
      // Integer results are sized by the base class.
      return TExpression::GetMaxString();
    case kCopy:
      // Known positions cut the widest text; otherwise any part of it may
      // be taken.
      if (Param(1).IsConstant() && Param(2).IsConstant())
        return Copy(MaxTextOf(Param(0)), Param(1).AsInteger(), Param(2).AsInteger());
      return MaxTextOf(Param(0));
    default:
      // UPPER, LOWER and the three trims are sized by the widest text of their argument.
      return MaxTextOf(Param(0));
  }
}

std::string TStringExpression::AsString() {
  Check();
  switch (code_) {
    case kUpper:
      return os::UpperCase(Param(0).AsString());
    case kLower:
      return os::LowerCase(Param(0).AsString());
    case kCopy: {
      std::string text = Param(0).AsString();
      // The start is read as a 32-bit integer and widened to 64 bits by Copy.
      std::int32_t index = Param(1).AsInteger();
      return Copy(text, index, Param(2).AsInteger());
    }
    case kLTrim:
      return TrimText(Param(0).AsString(), true, false);
    case kRTrim:
      return TrimText(Param(0).AsString(), false, true);
    case kTrim:
      return TrimText(Param(0).AsString(), true, true);
    default:
      // POS and LENGTH are turned into text by the base conversion.
      return TExpression::AsString();
  }
}

double TStringExpression::AsFloat() {
  Check();
  return TExpression::AsFloat();
}

std::int32_t TStringExpression::AsInteger() {
  Check();
  switch (code_) {
    case kPos: {
      // POS takes the needle first and the searched text second.
      std::string needle = Param(0).AsString();
      std::string text = Param(1).AsString();
      // An empty needle is reported as not found instead of the match at position 1 that find
      // would give.
      size_t at = needle.empty() ? std::string::npos : text.find(needle);
      // The result is 1-based, with 0 for no match: POS('c', 'abc') finds offset 2 and returns 3.
      return at == std::string::npos ? 0 : static_cast<std::int32_t>(at + 1);
    }
    case kLength:
      // Counts the chars of the std::string, not characters of a multibyte code page.
      return static_cast<std::int32_t>(Param(0).AsString().size());
    default:
      return TExpression::AsInteger();
  }
}

// --- TMathExpression --------------------------------------------------------

void TMathExpression::Check() {
  // Indexed by code_ in the error message, so the names must stay in the order of the math codes.
  static constexpr const char* kNames[] = {"TRUNC", "ROUND", "ABS",  "ARCTAN", "COS",
                                           "EXP",   "FRAC",  "INT",  "LN",     "PI",
                                           "SIN",   "SQR",   "SQRT", "POWER"};
  // PI takes no argument and returns before any count check, so arguments given to it are not
  // checked.
  if (code_ == kPi) return;
  // POWER needs two arguments and every other function one.
  bool ok = ParameterCount() == (code_ == kPower ? 2 : 1);
  // Any non-string argument passes; booleans are accepted by this check.
  for (int k = 0; ok && k < ParameterCount(); ++k) ok = Param(k).ExprType() != ttString;
  if (!ok) ExprError("Invalid parameter to %s", kNames[code_]);
}

TExprType TMathExpression::ExprType() {
  // TRUNC and ROUND give integers; every other math function gives a float.
  return (code_ == kTrunc || code_ == kRound) ? ttInteger : ttFloat;
}

std::string TMathExpression::GetMaxString() {
  Check();
  return TExpression::GetMaxString();
}

std::string TMathExpression::AsString() {
  Check();
  return TExpression::AsString();
}

double TMathExpression::AsFloat() {
  Check();
  if (code_ == kPi) return 3.141592653589793;
  // TRUNC and ROUND are computed by AsInteger and widened, so ROUND(2.5) as a float is 2.0.
  if (code_ == kTrunc || code_ == kRound) return AsInteger();
  // The only argument, or POWER's base.
  double x = Param(0).AsFloat();
  switch (code_) {
    case kAbs:
      return std::fabs(x);
    case kArcTan:
      return std::atan(x);
    case kCos:
      return CheckFloat(std::cos(x));
    case kExp:
      return CheckFloat(std::exp(x));
    case kFrac:
      // The sign is kept: FRAC(-2.75) is -2.75 - (-2.0) = -0.75.
      return x - std::trunc(x);
    case kInt:
      // Truncates toward zero: INT(-2.75) is -2.0.
      return std::trunc(x);
    case kLn:
      // Zero and negatives are rejected before std::log sees them.
      if (x <= 0) ExprError("Logarithm of a non-positive number");
      return std::log(x);
    case kSin:
      return CheckFloat(std::sin(x));
    case kSqr:
      return CheckFloat(x * x);
    case kSqrt:
      if (x < 0) ExprError("Square root of a negative number");
      return std::sqrt(x);
    case kPower: {
      // The exponent is read before the base is checked.
      double e = Param(1).AsFloat();
      // The power is taken as exp(e * ln x), which needs a positive base, so POWER(-2, 2) and
      // POWER(0, 2) raise this error.
      if (x <= 0) ExprError("Power of a non-positive base");
      // POWER(2, 3) is exp(3 * ln 2), which is 8 up to floating-point rounding.
      return CheckFloat(std::exp(e * std::log(x)));
    }
    default:
      // Reached only for a code without a case above.
      return 0;
  }
}

std::int32_t TMathExpression::AsInteger() {
  Check();
  switch (code_) {
    case kTrunc:
      // Truncates toward zero: TRUNC(-2.7) is -2.
      return FloatToInt32(std::trunc(Param(0).AsFloat()));
    case kRound:
      // Halves to the even neighbour (the default rounding mode).
      return FloatToInt32(std::nearbyint(Param(0).AsFloat()));
    case kAbs: {
      std::int32_t value = Param(0).AsInteger();
      // The smallest int32 has no positive counterpart, so negating it would overflow; it is
      // rejected.
      if (value == std::numeric_limits<std::int32_t>::min()) ExprError("Integer overflow");
      return value < 0 ? -value : value;
    }
    default:
      // Every other code uses the base integer conversion.
      return TExpression::AsInteger();
  }
}

// --- TDecodeDateTimeExpr ----------------------------------------------------

std::int32_t TDecodeDateTimeExpr::AsInteger() {
  double value = Param(0).AsFloat();
  // Written as a negated range test so that a NaN also fails and raises; the lower bound is
  // inclusive and the upper one exclusive.
  if (!(value >= kMinDate && value < kMaxDate))
    ExprError("Date value %s out of range", FloatText(value).c_str());
  // Codes up to kDay are taken as date parts, which relies on kYear and kMonth being ordered at or
  // below kDay and the time codes above it.
  if (code_ <= kDay) {
    int year, month, day;
    data::DecodeDate(value, year, month, day);
    return code_ == kYear ? year : (code_ == kMonth ? month : day);
  }
  int hour, minute, second, msec;
  data::DecodeTime(value, hour, minute, second, msec);
  switch (code_) {
    case kHour:
      return hour;
    case kMin:
      return minute;
    case kSec:
      return second;
    default:
      // MSEC, and any code past SEC, gives the milliseconds.
      return msec;
  }
}

// --- TTypeCast --------------------------------------------------------------

std::string TTypeCast::GetMaxString() { return MaxTextOf(Param(0)); }

// Text passes through unchanged; only the numeric and boolean casts convert.
std::string TTypeCast::AsString() { return Param(0).AsString(); }

double TTypeCast::AsFloat() {
  TExpression& x = Param(0);
  // A string source is parsed as a number; any other type is read directly as a float.
  if (x.ExprType() == ttString) return CheckFloat(data::StrToFloat(x.AsString()));
  return x.AsFloat();
}

std::int32_t TTypeCast::AsInteger() {
  TExpression& x = Param(0);
  switch (x.ExprType()) {
    case ttString:
      // Text is parsed as an integer, a float goes through FloatToInt32, and integers and booleans
      // are read as integers.
      return data::StrToInt(x.AsString());
    case ttFloat:
      return FloatToInt32(x.AsFloat());
    default:
      return x.AsInteger();
  }
}

bool TTypeCast::AsBoolean() { return Param(0).AsBoolean(); }

// --- TConditional -----------------------------------------------------------

void TConditional::Check() {
  // IF needs exactly three parameters, the first of them boolean.
  if (ParameterCount() != 3 || Param(0).ExprType() != ttBoolean)
    ExprError("IF: Invalid parameters");
}

TExpression& TConditional::Chosen() {
  Check();
  // Only the chosen branch is evaluated in a row.
  return Param(0).AsBoolean() ? Param(1) : Param(2);
}

std::string TConditional::GetMaxString() {
  Check();
  // Either branch may be chosen in some row: the wider one sizes the column.
  std::string a = MaxTextOf(Param(1));
  std::string b = MaxTextOf(Param(2));
  // On equal widths the THEN branch is kept.
  return a.size() > b.size() ? a : b;
}

// --- TCaseWhenElseExpr ------------------------------------------------------

TCaseWhenElseExpr::TCaseWhenElseExpr(TParameterListPtr whens, TParameterListPtr thens,
                                     TExpressionPtr else_expr)
    : TFunction(std::move(whens)), else_(std::move(else_expr)), thens_(std::move(thens)) {
  // Each WHEN needs its THEN, and at least one pair must be given; a CASE without any WHEN arrives
  // with null lists and is rejected here.
  if (!thens_ || thens_->Count() == 0 || thens_->Count() != ParameterCount())
    ExprError("CASE: Incorrect number of arguments");
}

void TCaseWhenElseExpr::Check() {
  // Every WHEN condition must be boolean.
  for (int k = 0; k < ParameterCount(); ++k)
    if (Param(k).ExprType() != ttBoolean) ExprError("Expression in Case must be boolean");
  // The first THEN fixes the type that every other THEN, and the ELSE if present, must be readable
  // as.
  TExprType first = thens_->ExprType(0);
  bool same = true;
  for (int k = 1; same && k < thens_->Count(); ++k) same = thens_->Items(k).CanReadAs(first);
  if (same && else_) same = else_->CanReadAs(first);
  if (!same) ExprError("Expressions in THEN section must be all of same type");
}

TExpression* TCaseWhenElseExpr::Chosen() {
  Check();
  for (int k = 0; k < ParameterCount(); ++k)
    if (Param(k).AsBoolean()) return &thens_->Items(k);
  // Null when no WHEN holds and there is no ELSE; the As methods below then give empty text, 0 or
  // false.
  return else_.get();
}

std::string TCaseWhenElseExpr::GetMaxString() {
  Check();
  // A CASE that is not text has no text width and is sized as empty.
  if (ExprType() != ttString) return {};
  // Every branch may be taken in some row: the widest sizes the column.
  std::string widest;
  for (int k = 0; k < thens_->Count(); ++k) {
    std::string text = MaxTextOf(thens_->Items(k));
    // Only a strictly wider text replaces the current one, so the earlier branch wins ties.
    if (text.size() > widest.size()) widest = std::move(text);
  }
  if (else_) {
    std::string text = MaxTextOf(*else_);
    if (text.size() > widest.size()) widest = std::move(text);
  }
  return widest;
}

std::string TCaseWhenElseExpr::AsString() {
  TExpression* chosen = Chosen();
  // No chosen branch gives empty text.
  return chosen ? chosen->AsString() : std::string();
}

double TCaseWhenElseExpr::AsFloat() {
  TExpression* chosen = Chosen();
  return chosen ? chosen->AsFloat() : 0.0;
}

std::int32_t TCaseWhenElseExpr::AsInteger() {
  TExpression* chosen = Chosen();
  return chosen ? chosen->AsInteger() : 0;
}

bool TCaseWhenElseExpr::AsBoolean() {
  TExpression* chosen = Chosen();
  return chosen ? chosen->AsBoolean() : false;
}

// --- TBetweenExpr and TSQLInPredicateExpr -----------------------------------

bool TBetweenExpr::AsBoolean() {
  // BETWEEN compares in the tested value's type, reading both bounds in that type.
  TExpression& x = Param(0);
  bool inside = false;
  switch (x.ExprType()) {
    case ttString: {
      std::string v = x.AsString();
      std::string a = Param(1).AsString();
      std::string b = Param(2).AsString();
      // Both bounds are inclusive and text compares by char value, case-sensitively: 'b' BETWEEN
      // 'a' AND 'c' holds.
      inside = v >= a && v <= b;
      break;
    }
    case ttFloat: {
      double v = x.AsFloat();
      double a = Param(1).AsFloat();
      double b = Param(2).AsFloat();
      // Both bounds are inclusive; when the lower bound exceeds the upper, no value is inside.
      inside = a <= v && v <= b;
      break;
    }
    case ttInteger: {
      std::int32_t v = x.AsInteger();
      std::int32_t a = Param(1).AsInteger();
      std::int32_t b = Param(2).AsInteger();
      inside = a <= v && v <= b;
      break;
    }
    case ttBoolean: {
      bool v = x.AsBoolean();
      bool a = Param(1).AsBoolean();
      bool b = Param(2).AsBoolean();
      // Booleans order false before true.
      inside = a <= v && v <= b;
      break;
    }
  }
  // Comparing with negated_ inverts the result for NOT BETWEEN.
  return inside != negated_;
}

bool TSQLInPredicateExpr::AsBoolean() {
  TExpression& x = Param(0);
  // The tested value is read once in its own type; the candidates follow it from parameter 1 on.
  TypedValue value(x, x.ExprType());
  bool found = false;
  // Stops at the first match; with no candidates the result stays false.
  for (int k = 1; !found && k < ParameterCount(); ++k) found = value.Equals(Param(k));
  return found != negated_;
}

// --- TLikeList and TSQLLikeExpr ---------------------------------------------

void TLikeList::Compile(const std::string& pattern, int escape) {
  // Earlier pieces are dropped, so one list can be compiled again.
  items_.clear();
  // Pieces between unescaped '%', each with its wildcard mask.
  std::vector<TLikeItem> pieces(1);
  bool any_percent = false;
  for (size_t k = 0; k < pattern.size(); ++k) {
    char c = pattern[k];
    // The escape is compared as an unsigned char code, so -1 means no escape because no byte
    // equals it.
    if (escape >= 0 && static_cast<unsigned char>(c) == escape) {
      if (++k >= pattern.size()) break;  // a trailing escape character is dropped
      // An escaped character is taken literally with mask 0, even a '_' or a '%'.
      pieces.back().text += pattern[k];
      pieces.back().wild += '\0';
    } else if (c == '%') {
      any_percent = true;
      // Each unescaped '%' closes the current piece and opens a new one.
      pieces.emplace_back();
    } else {
      pieces.back().text += c;
      // Mask 1 marks an unescaped '_', which matches any single character.
      pieces.back().wild += c == '_' ? '\1' : '\0';
    }
  }
  // Without '%' the single piece must match the whole text.
  if (!any_percent) {
    pieces[0].kind = TLikeItem::kWhole;
    items_.push_back(std::move(pieces[0]));
    return;
  }
  // The first piece is anchored at the start, the last at the end and the rest float: "ab%c_%d"
  // gives kFirst "ab", kInner "c_" and kLast "d".
  size_t last = pieces.size() - 1;
  for (size_t k = 0; k <= last; ++k) {
    // Empty pieces, from a leading or trailing '%' or from two adjacent ones, are dropped and
    // leave that end unanchored: "%ab%" compiles to one kInner "ab", and "%" alone compiles to no
    // items.
    if (pieces[k].text.empty()) continue;
    pieces[k].kind =
        k == 0 ? TLikeItem::kFirst : (k == last ? TLikeItem::kLast : TLikeItem::kInner);
    items_.push_back(std::move(pieces[k]));
  }
}

namespace {

// True when a segment matches `text` at the 0-based position `at`.
bool SegmentAt(const TLikeItem& item, const std::string& text, size_t at) {
  // A segment running past the end of the text cannot match.
  if (at + item.text.size() > text.size()) return false;
  for (size_t k = 0; k < item.text.size(); ++k)
    if (!item.wild[k] && item.text[k] != text[at + k]) return false;
  return true;
}

}  // namespace

bool TLikeList::Matches(const std::string& text) const {
  // The first text position not yet consumed by an earlier item.
  size_t cursor = 0;
  for (const TLikeItem& item : items_) {
    switch (item.kind) {
      case TLikeItem::kWhole:
        // A pattern without '%' must match at position 0 with the text's exact length.
        return text.size() == item.text.size() && SegmentAt(item, text, 0);
      case TLikeItem::kFirst:
        if (!SegmentAt(item, text, 0)) return false;
        cursor = item.text.size();
        break;
      case TLikeItem::kInner: {
        size_t at = cursor;
        while (at + item.text.size() <= text.size() && !SegmentAt(item, text, at)) ++at;
        if (at + item.text.size() > text.size()) return false;
        cursor = at + item.text.size();
        break;
      }
      case TLikeItem::kLast: {
        if (item.text.size() > text.size()) return false;
        size_t at = text.size() - item.text.size();
        // The end-anchored piece may not overlap text already consumed: for "ab%b" against "ab",
        // the cursor is 2 after "ab" and the last piece would start at 1, so the match fails.
        if (at < cursor || !SegmentAt(item, text, at)) return false;
        cursor = text.size();
        break;
      }
    }
  }
  // Every item matched; an empty item list, as from "%", matches any text.
  return true;
}

TSQLLikeExpr::TSQLLikeExpr(TParameterListPtr params, bool negated)
    : TFunction(std::move(params)), negated_(negated) {
  // The pattern can be compiled once when it and the escape, if one is given, are both constant.
  bool constant = Param(1).IsConstant() && (ParameterCount() < 3 || Param(2).IsConstant());
  if (constant) {
    CompileNow(like_list_);
    compiled_once_ = true;
  }
}

void TSQLLikeExpr::CompileNow(TLikeList& list) {
  std::string pattern = Param(1).AsString();
  int escape = -1;
  if (ParameterCount() >= 3) {
    std::string e = Param(2).AsString();
    // Only the first character of the escape text is used; empty text means no escape.
    if (!e.empty()) escape = static_cast<unsigned char>(e[0]);
  }
  list.Compile(pattern, escape);
}

bool TSQLLikeExpr::AsBoolean() {
  // The precompiled list serves every row.
  if (compiled_once_) return like_list_.Matches(Param(0).AsString()) != negated_;
  std::string text = Param(0).AsString();
  // A non-constant pattern is compiled again for each row into a local list.
  TLikeList list;
  CompileNow(list);
  return list.Matches(text) != negated_;
}

// --- LEFT, RIGHT, ASCII -----------------------------------------------------

std::string TLeftExpr::GetMaxString() {
  // A constant count cuts the widest text as a row would be cut; otherwise the whole widest text
  // sizes the column.
  if (Param(1).IsConstant()) return Copy(MaxTextOf(Param(0)), 1, Param(1).AsInteger());
  return MaxTextOf(Param(0));
}

std::string TLeftExpr::AsString() {
  std::string text = Param(0).AsString();
  // LEFT is Copy from position 1, so a count of zero or less gives empty text.
  return Copy(text, 1, Param(1).AsInteger());
}

std::string TRightExpr::GetMaxString() {
  // A constant count keeps the widest text's last characters; otherwise the whole widest text
  // sizes the column.
  if (Param(1).IsConstant()) return RightOf(MaxTextOf(Param(0)), Param(1).AsInteger());
  return MaxTextOf(Param(0));
}

std::string TRightExpr::AsString() {
  std::string text = Param(0).AsString();
  return RightOf(text, Param(1).AsInteger());
}

TASCIIExpr::TASCIIExpr(TParameterListPtr params) : TFunction(std::move(params)) {
  // The argument is checked once, when the node is built.
  if (ParameterCount() != 1 || Param(0).ExprType() != ttString)
    ExprError("ASCII: Incorrect argument");
}

std::int32_t TASCIIExpr::AsInteger() {
  std::string text = Param(0).AsString();
  // Empty text gives 0; otherwise the first byte's code, from 0 to 255.
  return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

// --- Formatters -------------------------------------------------------------

std::string TFormatDateTimeExpr::GetMaxString() {
  // Only the length of the returned text matters for sizing, so it is filled with 'X'.
  return std::string(size_t(FormatDateTimeMaxLength(Param(0).AsString())), 'X');
}

std::string TFormatDateTimeExpr::AsString() {
  std::string format = Param(0).AsString();
  // The format comes first and the value second.
  return FormatDateTimeText(format, Param(1).AsFloat());
}

std::string TFormatFloatExpr::GetMaxString() {
  return std::string(size_t(FormatFloatMaxLength(Param(0).AsString())), 'X');
}

std::string TFormatFloatExpr::AsString() {
  std::string format = Param(0).AsString();
  return FormatFloatText(format, Param(1).AsFloat());
}

namespace {

// FORMAT takes at most this many arguments after its format; more are
// ignored.
constexpr int kMaxFormatArgs = 20;

std::vector<TFormatArg> FormatArgs(const TFunction& f, bool widest) {
  std::vector<TFormatArg> args;
  // With 25 parameters, 24 arguments follow the format but only the first 20 are used; with the
  // format alone the list is empty.
  int last = std::min(f.ParameterCount() - 1, kMaxFormatArgs);
  for (int k = 1; k <= last; ++k) args.push_back(FormatArgOf(f.Param(k), widest));
  return args;
}

}  // namespace

std::string TFormatExpr::GetMaxString() {
  std::string format = Param(0).AsString();
  // Sizing uses the widest form of each argument.
  return std::string(size_t(FormatMaxLength(format, FormatArgs(*this, true))), 'X');
}

std::string TFormatExpr::AsString() {
  std::string format = Param(0).AsString();
  return FormatText(format, FormatArgs(*this, false));
}

// --- DECODE and MINOF/MAXOF -------------------------------------------------

TDecodeExpr::TDecodeExpr(TParameterListPtr params) : TFunction(std::move(params)) {
  // DECODE takes the value, pairs of search and result, and a default, which makes the count even:
  // DECODE(x, 1, 'a', 2, 'b', 'z') has 6.
  if (!Params() || ParameterCount() % 2 != 0) ExprError("DECODE: Incorrect number of arguments");
}

TExpression& TDecodeExpr::Chosen() {
  TExpression& x = Param(0);
  TypedValue value(x, x.ExprType());
  int n = ParameterCount();
  // The last parameter is the default and is never compared.
  for (int k = 1; k < n - 1; k += 2)
    if (value.Equals(Param(k))) return Param(k + 1);
  // With no match the default is returned.
  return Param(n - 1);
}

std::string TDecodeExpr::GetMaxString() {
  // Every result and the default may be taken in some row.
  int n = ParameterCount();
  std::string widest;
  // Results sit at the even indexes 2, 4, ... n - 2; the default at n - 1 is compared last, and
  // ties keep the earlier text.
  for (int k = 2; k <= n - 1; k += 2) widest = Longer(widest, MaxTextOf(Param(k)));
  return Longer(widest, MaxTextOf(Param(n - 1)));
}

TMinMaxOfExpr::TMinMaxOfExpr(TParameterListPtr params, bool is_min)
    : TFunction(std::move(params)), is_min_(is_min) {
  // At least one argument is needed.
  if (ParameterCount() < 1) ExprError("MINOF, MAXOF: Incorrect number of arguments");
}

double TMinMaxOfExpr::AsFloat() {
  double result = Param(0).AsFloat();
  for (int k = 1; k < ParameterCount(); ++k) {
    double value = Param(k).AsFloat();
    // Folds every argument in as a float, keeping the smallest for MINOF and the largest for
    // MAXOF.
    result = is_min_ ? std::min(result, value) : std::max(result, value);
  }
  return result;
}

}  // namespace zl::sql
