// Expression trees built in code: type, value or exact error of operators and
// built-in functions, arithmetic faults, and the sizing of string results.
#include <cmath>
#include <functional>
#include <limits>

#include "expr_builders.h"
#include "platform/data/conversions.h"
#include "platform/data/format_settings.h"
#include "sql/expr_tree.h"

namespace zl::sql::test {
namespace {

using SE = TStringExpression;
using ME = TMathExpression;
using DE = TDecodeDateTimeExpr;
// The 32-bit bounds drive the overflow cases: MININT DIV -1 expects "Integer overflow" while
// MININT MOD -1 expects 0, and MAXINT + 1, MININT - 1 and -MININT expect two's-complement wrap
// rather than an error.
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();

// How a case reads its node, or which error it expects.
enum Read { kStr, kFloat, kInt, kBool, kError, kConvertError, kListError };

// One row of the table: Cases() holds them, TypesValuesAndErrors checks each through Evaluate, and
// read chooses both how Evaluate reads the node and which check the test applies to the outcome.
struct Case {
  const char* name;
  // Called once per Evaluate, so every check gets a fresh tree; a node that throws while being
  // built does so inside Evaluate, where the error branches catch it just like a read error.
  std::function<TExpressionPtr()> build;
  Read read;
  // Expected text, number (as text) or exact EExpression message.
  std::string want;
  // Value cases: the expected type. Error cases: the type read to provoke
  // the error (as string unless said).
  TExprType type = ttString;
};

// Builds, asks the type and reads the value; returns what happened as text.
std::string Evaluate(const Case& c, TExprType* type) {
  // The type is asked before the value, so *type stays untouched when build or ExprType throws;
  // the caller seeds it for that reason.
  TExpressionPtr e = c.build();
  *type = e->ExprType();
  switch (c.read) {
    case kStr:
      return e->AsString();
    // Twelve significant digits, so ARCTAN(1) prints 0.785398163397 and PI 3.14159265359; the test
    // then compares these numerically, not as text.
    case kFloat: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.12g", e->AsFloat());
      return buf;
    }
    case kInt:
      // AsInteger is called whatever the node's type, so a ttFloat node such as ABS(-3) must still
      // be readable as an integer and give "3".
      return std::to_string(e->AsInteger());
    case kBool:
      // Booleans are spelled TRUE/FALSE to match the wanted text; "NOT TRUE" instead goes through
      // AsString and expects the node itself to give the same spelling.
      return e->AsBoolean() ? "TRUE" : "FALSE";
    // Error cases: c.type picks the reader that provokes the error, defaulting to AsString, so
    // -'a' fails through AsString and "float literal as integer" through AsInteger. The returned
    // text is never compared, since an exception is expected.
    default:
      switch (c.type) {
        case ttString:
          return e->AsString();
        case ttFloat:
          return std::to_string(e->AsFloat());
        case ttInteger:
          return std::to_string(e->AsInteger());
        case ttBoolean:
          // std::to_string of a bool gives "1" or "0"; this text only appears if an error case
          // returns normally.
          return std::to_string(e->AsBoolean());
      }
      // Reached only for a type outside the four readers; returning normally makes the caller
      // report "no error".
      return {};
  }
}

// Builds a CASE with one WHEN/THEN pair, each wrapped in a one-element parameter list; els may be
// nullptr, and the cases without ELSE then expect 0 for an integer THEN and "" for a string THEN.
TExpressionPtr Case3(TExpressionPtr w, TExpressionPtr t, TExpressionPtr els) {
  return std::make_unique<TCaseWhenElseExpr>(P(std::move(w)), P(std::move(t)), std::move(els));
}

// The table is a function-local static built on the first call; it holds builders, not trees, so
// no node state carries from one check to the next.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Operators and their type rules.
      {"7 / 2", [] { return Bin(opDivide, I(7), I(2)); }, kFloat, "3.5", ttFloat},
      {"7 DIV 2", [] { return Bin(opDiv, I(7), I(2)); }, kInt, "3", ttInteger},
      {"-7 MOD 2", [] { return Bin(opMod, I(-7), I(2)); }, kInt, "-1", ttInteger},
      {"2 ^ 10", [] { return Bin(opExp, I(2), I(10)); }, kFloat, "1024", ttFloat},
      {"1 + 2.5", [] { return Bin(opPlus, I(1), F(2.5)); }, kFloat, "3.5", ttFloat},
      {"'A' + 'B'", [] { return Bin(opPlus, S("A"), S("B")); }, kStr, "AB", ttString},
      {"'A' - 'B'", [] { return Bin(opMinus, S("A"), S("B")); }, kError,
       "Operator opMinus incompatible with String"},
      {"TRUE + 1", [] { return Bin(opPlus, B(true), I(1)); }, kInt, "2", ttInteger},
      {"TRUE AND FALSE", [] { return Bin(opAnd, B(true), B(false)); }, kBool, "FALSE", ttBoolean},
      {"TRUE XOR FALSE", [] { return Bin(opXor, B(true), B(false)); }, kBool, "TRUE", ttBoolean},
      {"NOT 5", [] { return Un(opNot, I(5)); }, kInt, "-6", ttInteger},
      {"NOT TRUE", [] { return Un(opNot, B(true)); }, kStr, "FALSE", ttBoolean},
      {"-2.5", [] { return Un(opMinus, F(2.5)); }, kStr, "-2.5", ttFloat},
      {"-'a'", [] { return Un(opMinus, S("a")); }, kError,
       "Operator opMinus incompatible with String"},
      {"-1 SHR 28", [] { return Bin(opShr, I(-1), I(28)); }, kInt, "15", ttInteger},
      {"1 SHL 33", [] { return Bin(opShl, I(1), I(33)); }, kInt, "2", ttInteger},
      {"6 AND 3 (bits)", [] { return Bin(opAnd, I(6), I(3)); }, kInt, "2", ttInteger},
      {"'abc' = 'ABC'", [] { return Rel(opEq, S("abc"), S("ABC")); }, kBool, "FALSE", ttBoolean},
      {"'a ' = 'a'", [] { return Rel(opEq, S("a "), S("a")); }, kBool, "FALSE", ttBoolean},
      {"'a' < 'b'", [] { return Rel(opLT, S("a"), S("b")); }, kBool, "TRUE", ttBoolean},
      {"'Z' < 'a'", [] { return Rel(opLT, S("Z"), S("a")); }, kBool, "TRUE", ttBoolean},
      {"'ab' < 'abc'", [] { return Rel(opLT, S("ab"), S("abc")); }, kBool, "TRUE", ttBoolean},
      {"'\\xE9' > 'z' (unsigned bytes)", [] { return Rel(opGT, S("\xE9"), S("z")); }, kBool, "TRUE",
       ttBoolean},
      {"1 = 1.0", [] { return Rel(opEq, I(1), F(1.0)); }, kBool, "TRUE", ttBoolean},
      {"-3 < 2", [] { return Rel(opLT, I(-3), I(2)); }, kBool, "TRUE", ttBoolean},
      {"'' = ''", [] { return Rel(opEq, S(""), S("")); }, kBool, "FALSE", ttBoolean},
      {"'x' <> ''", [] { return Rel(opNEQ, S("x"), S("")); }, kBool, "FALSE", ttBoolean},
      {"TRUE = TRUE", [] { return Rel(opEq, B(true), B(true)); }, kBool, "TRUE", ttBoolean},
      {"TRUE < FALSE", [] { return Rel(opLT, B(true), B(false)); }, kError,
       "cannot apply opLT to boolean operands"},
      {"relational read as integer", [] { return Rel(opGTE, I(2), I(2)); }, kInt, "1", ttBoolean},
      {"float literal as integer", [] { return F(2.0); }, kError, "Cannot read Float as Integer",
       ttInteger},
      {"string literal as boolean", [] { return S("x"); }, kError, "Cannot read String as boolean",
       ttBoolean},
      {"'12.5' as float", [] { return S("12.5"); }, kFloat, "12.5", ttString},
      {"'abc' as float", [] { return S("abc"); }, kConvertError, "", ttFloat},
      {"'12' as integer", [] { return S("12"); }, kInt, "12", ttString},
      {"integer literal text", [] { return I(-42); }, kStr, "-42", ttInteger},
      {"boolean literal as float", [] { return B(true); }, kFloat, "1", ttBoolean},
      {"opMult unary", [] { return Un(opMult, I(1)); }, kError,
       "opMult is not simple unary operator"},
      {"opEq binary", [] { return Bin(opEq, I(1), I(1)); }, kError,
       "opEq is not a simple binary operator"},
      {"opPlus relational", [] { return Rel(opPlus, I(1), I(1)); }, kError,
       "opPlus is not relational operator"},

      // Arithmetic faults: one exception class, never a trap or NaN.
      {"1 / 0", [] { return Bin(opDivide, I(1), I(0)); }, kError,
       "Floating point division by zero"},
      {"1.5 / 0.0", [] { return Bin(opDivide, F(1.5), F(0.0)); }, kError,
       "Floating point division by zero"},
      {"7 DIV 0", [] { return Bin(opDiv, I(7), I(0)); }, kError, "Division by zero"},
      {"7 MOD 0", [] { return Bin(opMod, I(7), I(0)); }, kError, "Division by zero"},
      {"MININT DIV -1", [] { return Bin(opDiv, I(kMinInt), I(-1)); }, kError, "Integer overflow"},
      {"MININT MOD -1", [] { return Bin(opMod, I(kMinInt), I(-1)); }, kInt, "0", ttInteger},
      {"MAXINT + 1 wraps", [] { return Bin(opPlus, I(kMaxInt), I(1)); }, kInt, "-2147483648",
       ttInteger},
      {"MININT - 1 wraps", [] { return Bin(opMinus, I(kMinInt), I(1)); }, kInt, "2147483647",
       ttInteger},
      {"65536 * 65536 wraps", [] { return Bin(opMult, I(65536), I(65536)); }, kInt, "0", ttInteger},
      {"-MININT wraps", [] { return Un(opMinus, I(kMinInt)); }, kInt, "-2147483648", ttInteger},
      {"-2 ^ 2 base", [] { return Bin(opExp, I(-2), I(2)); }, kError,
       "Power of a non-positive base"},
      {"0 ^ 2 base", [] { return Bin(opExp, I(0), I(2)); }, kError, "Power of a non-positive base"},
      {"1e308 * 10", [] { return Bin(opMult, F(1e308), I(10)); }, kError,
       "Floating point overflow"},
      {"1e308 + 1e308", [] { return Bin(opPlus, F(1e308), F(1e308)); }, kError,
       "Floating point overflow"},
      {"10 ^ 400", [] { return Bin(opExp, I(10), I(400)); }, kError, "Floating point overflow"},

      // String family.
      {"COPY('abcdef', 2, 3)", [] { return Fn<SE>(SE::kCopy)(S("abcdef"), I(2), I(3)); }, kStr,
       "bcd", ttString},
      {"COPY('abc', 5, 2)", [] { return Fn<SE>(SE::kCopy)(S("abc"), I(5), I(2)); }, kStr, "",
       ttString},
      {"COPY('abc', 0, 2)", [] { return Fn<SE>(SE::kCopy)(S("abc"), I(0), I(2)); }, kStr, "ab",
       ttString},
      {"COPY('abc', 1, MAXINT)", [] { return Fn<SE>(SE::kCopy)(S("abc"), I(2), I(kMaxInt)); }, kStr,
       "bc", ttString},
      {"COPY(s, 'x', 1)", [] { return Fn<SE>(SE::kCopy)(S("abc"), S("x"), I(1)); }, kError,
       "Invalid parameter to COPY"},
      {"POS('c', 'abc')", [] { return Fn<SE>(SE::kPos)(S("c"), S("abc")); }, kInt, "3", ttInteger},
      {"POS('x', 'abc')", [] { return Fn<SE>(SE::kPos)(S("x"), S("abc")); }, kInt, "0", ttInteger},
      {"CHARINDEX('c')", [] { return Fn<SE>(SE::kPos)(S("c")); }, kError,
       "Invalid parameter to POS"},
      {"LENGTH(12.5)", [] { return Fn<SE>(SE::kLength)(F(12.5)); }, kInt, "4", ttInteger},
      {"LENGTH read as text", [] { return Fn<SE>(SE::kLength)(S("abc")); }, kStr, "3", ttInteger},
      {"UPPER('\\xE0b')",
       [] {
         // The literal is split because a hex escape keeps taking hex digits: "\xE0b" would be one
         // escape, not the byte 0xE0 followed by 'b'. The case expects the high byte 0xE0 to
         // uppercase to 0xC0.
         return Fn<SE>(SE::kUpper)(
             S("\xE0"
               "b"));
       },
       kStr,
       "\xC0"
       "B",
       ttString},
      {"LOWER('\\xC0B')",
       [] {
         // Split for the same reason, 'B' being a hex digit too; lowercasing 0xC0 is expected to
         // give 0xE0 back.
         return Fn<SE>(SE::kLower)(
             S("\xC0"
               "B"));
       },
       kStr,
       "\xE0"
       "b",
       ttString},
      {"UPPER()", [] { return Fn<SE>(SE::kUpper)(); }, kError, "Invalid parameter to UPPER"},
      {"LTRIM", [] { return Fn<SE>(SE::kLTrim)(S("\t a \n")); }, kStr, "a \n", ttString},
      {"RTRIM", [] { return Fn<SE>(SE::kRTrim)(S("\t a \n")); }, kStr, "\t a", ttString},
      {"TRIM", [] { return Fn<SE>(SE::kTrim)(S("\t a \n")); }, kStr, "a", ttString},
      {"UPPER as float", [] { return Fn<SE>(SE::kUpper)(S("2.5")); }, kFloat, "2.5", ttString},
      {"LEFT('abc', 5)", [] { return Fn<TLeftExpr>()(S("abc"), I(5)); }, kStr, "abc", ttString},
      {"RIGHT('abc', 2)", [] { return Fn<TRightExpr>()(S("abc"), I(2)); }, kStr, "bc", ttString},
      {"RIGHT('abc', 5)", [] { return Fn<TRightExpr>()(S("abc"), I(5)); }, kStr, "abc", ttString},
      {"RIGHT('abc', MININT)", [] { return Fn<TRightExpr>()(S("abc"), I(kMinInt)); }, kStr, "",
       ttString},
      {"ASCII('A')", [] { return Fn<TASCIIExpr>()(S("A")); }, kInt, "65", ttInteger},
      {"ASCII('\\xE9')", [] { return Fn<TASCIIExpr>()(S("\xE9")); }, kInt, "233", ttInteger},
      {"ASCII('')", [] { return Fn<TASCIIExpr>()(S("")); }, kInt, "0", ttInteger},
      {"ASCII(5)", [] { return Fn<TASCIIExpr>()(I(5)); }, kError, "ASCII: Incorrect argument"},

      // Math family.
      {"TRUNC(-2.7)", [] { return Fn<ME>(ME::kTrunc)(F(-2.7)); }, kInt, "-2", ttInteger},
      {"TRUNC read as float", [] { return Fn<ME>(ME::kTrunc)(F(2.7)); }, kFloat, "2", ttInteger},
      {"ROUND(2.5)", [] { return Fn<ME>(ME::kRound)(F(2.5)); }, kInt, "2", ttInteger},
      {"ROUND(3.5)", [] { return Fn<ME>(ME::kRound)(F(3.5)); }, kInt, "4", ttInteger},
      {"ROUND(-2.5)", [] { return Fn<ME>(ME::kRound)(F(-2.5)); }, kInt, "-2", ttInteger},
      {"ABS(-3) as float", [] { return Fn<ME>(ME::kAbs)(I(-3)); }, kFloat, "3", ttFloat},
      {"ABS(-3) as integer", [] { return Fn<ME>(ME::kAbs)(I(-3)); }, kInt, "3", ttFloat},
      {"SQR(3)", [] { return Fn<ME>(ME::kSqr)(I(3)); }, kFloat, "9", ttFloat},
      {"SQRT(2.25)", [] { return Fn<ME>(ME::kSqrt)(F(2.25)); }, kFloat, "1.5", ttFloat},
      {"FRAC(-2.25)", [] { return Fn<ME>(ME::kFrac)(F(-2.25)); }, kFloat, "-0.25", ttFloat},
      {"INT(-2.75)", [] { return Fn<ME>(ME::kInt)(F(-2.75)); }, kFloat, "-2", ttFloat},
      {"EXP(0)", [] { return Fn<ME>(ME::kExp)(I(0)); }, kFloat, "1", ttFloat},
      {"LN(1)", [] { return Fn<ME>(ME::kLn)(I(1)); }, kFloat, "0", ttFloat},
      {"ARCTAN(1)", [] { return Fn<ME>(ME::kArcTan)(I(1)); }, kFloat, "0.785398163397", ttFloat},
      {"COS(0)", [] { return Fn<ME>(ME::kCos)(I(0)); }, kFloat, "1", ttFloat},
      {"SIN(0)", [] { return Fn<ME>(ME::kSin)(I(0)); }, kFloat, "0", ttFloat},
      {"PI()", [] { return Fn<ME>(ME::kPi)(); }, kFloat, "3.14159265359", ttFloat},
      {"PI without list", [] { return std::make_unique<ME>(nullptr, ME::kPi); }, kFloat,
       "3.14159265359", ttFloat},
      {"POWER(2, 3)", [] { return Fn<ME>(ME::kPower)(I(2), I(3)); }, kFloat, "8", ttFloat},
      {"POWER(-2, 2)", [] { return Fn<ME>(ME::kPower)(I(-2), I(2)); }, kError,
       "Power of a non-positive base"},
      {"LN(0)", [] { return Fn<ME>(ME::kLn)(I(0)); }, kError, "Logarithm of a non-positive number"},
      {"LN(-1)", [] { return Fn<ME>(ME::kLn)(I(-1)); }, kError,
       "Logarithm of a non-positive number"},
      {"SQRT(-1)", [] { return Fn<ME>(ME::kSqrt)(I(-1)); }, kError,
       "Square root of a negative number"},
      {"EXP(1000)", [] { return Fn<ME>(ME::kExp)(I(1000)); }, kError, "Floating point overflow"},
      {"SQR(1e200)", [] { return Fn<ME>(ME::kSqr)(F(1e200)); }, kError, "Floating point overflow"},
      {"TRUNC(1e10)", [] { return Fn<ME>(ME::kTrunc)(F(1e10)); }, kError,
       "Float value 10000000000 out of Integer range"},
      {"ROUND(2147483647.6)", [] { return Fn<ME>(ME::kRound)(F(2147483647.6)); }, kError,
       "Float value 2147483648 out of Integer range"},
      {"TRUNC(-2147483648.9)", [] { return Fn<ME>(ME::kTrunc)(F(-2147483648.9)); }, kInt,
       "-2147483648", ttInteger},
      {"ABS(MININT) as integer", [] { return Fn<ME>(ME::kAbs)(I(kMinInt)); }, kError,
       "Integer overflow", ttInteger},
      {"SQRT('4')", [] { return Fn<ME>(ME::kSqrt)(S("4")); }, kError, "Invalid parameter to SQRT"},
      {"POWER(2)", [] { return Fn<ME>(ME::kPower)(I(2)); }, kError, "Invalid parameter to POWER"},

      // Date parts.
      {"YEAR(0)", [] { return Fn<DE>(DE::kYear)(I(0)); }, kInt, "1899", ttInteger},
      {"MONTH(0)", [] { return Fn<DE>(DE::kMonth)(I(0)); }, kInt, "12", ttInteger},
      {"DAY(0)", [] { return Fn<DE>(DE::kDay)(I(0)); }, kInt, "30", ttInteger},
      {"HOUR(0.75)", [] { return Fn<DE>(DE::kHour)(F(0.75)); }, kInt, "18", ttInteger},
      {"MIN(x)", [] { return Fn<DE>(DE::kMin)(F(37623 + (10 * 60 + 17) / 1440.0)); }, kInt, "17",
       ttInteger},
      {"YEAR(2 Jan 2003)", [] { return Fn<DE>(DE::kYear)(I(37623)); }, kInt, "2003", ttInteger},
      {"YEAR(1e10)", [] { return Fn<DE>(DE::kYear)(F(1e10)); }, kError,
       "Date value 10000000000 out of range"},

      // Type casts.
      {"CAST('12' AS INTEGER)", [] { return Fn<TTypeCast>(ttInteger)(S("12")); }, kInt, "12",
       ttInteger},
      {"CAST('1.5' AS FLOAT)", [] { return Fn<TTypeCast>(ttFloat)(S("1.5")); }, kFloat, "1.5",
       ttFloat},
      {"CAST(2.9 AS INTEGER)", [] { return Fn<TTypeCast>(ttInteger)(F(2.9)); }, kInt, "2",
       ttInteger},
      {"CAST(3e9 AS INTEGER)", [] { return Fn<TTypeCast>(ttInteger)(F(3e9)); }, kError,
       "Float value 3000000000 out of Integer range", ttInteger},
      {"CAST(7 AS STRING)", [] { return Fn<TTypeCast>(ttString)(I(7)); }, kStr, "7", ttString},
      {"CAST(TRUE AS STRING)", [] { return Fn<TTypeCast>(ttString)(B(true)); }, kStr, "TRUE",
       ttString},
      {"BOOLEAN('x')", [] { return Fn<TTypeCast>(ttBoolean)(S("x")); }, kError,
       "Cannot read String as boolean", ttBoolean},
      {"CAST('1/2/2003' AS FLOAT)", [] { return Fn<TTypeCast>(ttFloat)(S("1/2/2003")); },
       kConvertError, "", ttFloat},

      // IF and CASE.
      {"IF(TRUE, 1, 'x') type", [] { return Fn<TConditional>()(B(true), I(1), S("x")); }, kInt, "1",
       ttInteger},
      {"IF(FALSE, 1, 'x') type", [] { return Fn<TConditional>()(B(false), I(1), S("x")); }, kStr,
       "x", ttString},
      {"IF(1, 2, 3)", [] { return Fn<TConditional>()(I(1), I(2), I(3)); }, kError,
       "IF: Invalid parameters"},
      {"IF(TRUE, 1)", [] { return Fn<TConditional>()(B(true), I(1)); }, kError,
       "IF: Invalid parameters"},
      {"CASE WHEN FALSE THEN 1 END", [] { return Case3(B(false), I(1), nullptr); }, kInt, "0",
       ttInteger},
      {"CASE WHEN FALSE THEN 'a' END", [] { return Case3(B(false), S("a"), nullptr); }, kStr, "",
       ttString},
      {"CASE ... ELSE 2.5 END", [] { return Case3(B(false), I(1), F(2.5)); }, kError,
       "Expressions in THEN section must be all of same type"},
      {"CASE WHEN 1 THEN 2 END", [] { return Case3(I(1), I(2), nullptr); }, kError,
       "Expression in Case must be boolean"},
      {"CASE WHEN TRUE THEN 1 ELSE 'x' END", [] { return Case3(B(true), I(1), S("x")); }, kError,
       "Expressions in THEN section must be all of same type"},
      {"CASE two WHENs",
       [] {
         // Two WHEN/THEN pairs: the first condition is false and the second true, so "b" is
         // expected and the ELSE "c" is not taken.
         return std::make_unique<TCaseWhenElseExpr>(P(B(false), B(true)), P(S("a"), S("b")),
                                                    S("c"));
       },
       kStr, "b", ttString},

      // BETWEEN, IN, DECODE, MINOF/MAXOF.
      {"'b' BETWEEN 'a' AND 'c'", [] { return Fn<TBetweenExpr>(false)(S("b"), S("a"), S("c")); },
       kBool, "TRUE", ttBoolean},
      {"5 NOT BETWEEN 1 AND 3", [] { return Fn<TBetweenExpr>(true)(I(5), I(1), I(3)); }, kBool,
       "TRUE", ttBoolean},
      {"2.5 BETWEEN 2 AND 3", [] { return Fn<TBetweenExpr>(false)(F(2.5), I(2), I(3)); }, kBool,
       "TRUE", ttBoolean},
      {"2.0 IN (1, 2)", [] { return Fn<TSQLInPredicateExpr>(false)(F(2.0), I(1), I(2)); }, kBool,
       "TRUE", ttBoolean},
      {"2 IN (1, 2.0)", [] { return Fn<TSQLInPredicateExpr>(false)(I(2), I(1), F(2.0)); }, kError,
       "Cannot read Float as Integer"},
      {"2 IN (2, 2.0) stops at first",
       [] { return Fn<TSQLInPredicateExpr>(false)(I(2), I(2), F(2.0)); }, kBool, "TRUE", ttBoolean},
      {"'a' NOT IN ('b')", [] { return Fn<TSQLInPredicateExpr>(true)(S("a"), S("b")); }, kBool,
       "TRUE", ttBoolean},
      {"x IN ()", [] { return Fn<TSQLInPredicateExpr>(false)(I(1)); }, kBool, "FALSE", ttBoolean},
      {"DECODE(2, ...)",
       [] { return Fn<TDecodeExpr>()(I(2), I(1), S("one"), I(2), S("two"), S("other")); }, kStr,
       "two", ttString},
      {"DECODE(3, ...)", [] { return Fn<TDecodeExpr>()(I(3), I(1), S("one"), S("other")); }, kStr,
       "other", ttString},
      {"DECODE(1, 'a', 'b')", [] { return Fn<TDecodeExpr>()(I(1), S("a"), S("b")); }, kError,
       "DECODE: Incorrect number of arguments"},
      {"DECODE without list", [] { return std::make_unique<TDecodeExpr>(nullptr); }, kError,
       "DECODE: Incorrect number of arguments"},
      {"DECODE(x, d) type", [] { return Fn<TDecodeExpr>()(I(1), S("d")); }, kListError, ""},
      {"MAXOF(1, 5, 3)", [] { return Fn<TMinMaxOfExpr>(false)(I(1), I(5), I(3)); }, kFloat, "5",
       ttFloat},
      {"MINOF(4, 2.5, 3)", [] { return Fn<TMinMaxOfExpr>(true)(I(4), F(2.5), I(3)); }, kFloat,
       "2.5", ttFloat},
      {"MINOF()", [] { return Fn<TMinMaxOfExpr>(true)(); }, kError,
       "MINOF, MAXOF: Incorrect number of arguments"},

      // Formatters through their functions.
      {"FORMAT('%d-%s', 3, 'x')", [] { return Fn<TFormatExpr>()(S("%d-%s"), I(3), S("x")); }, kStr,
       "3-x", ttString},
      {"FORMAT('%d', 'x')", [] { return Fn<TFormatExpr>()(S("%d"), S("x")); }, kConvertError, ""},
      {"FORMATFLOAT('0.00', pi)", [] { return Fn<TFormatFloatExpr>()(S("0.00"), F(3.14159)); },
       kStr, "3.14", ttString},
      {"FORMATDATETIME('yyyy-mm-dd')",
       [] { return Fn<TFormatDateTimeExpr>()(S("yyyy-mm-dd"), I(37623)); }, kStr, "2003-01-02",
       ttString},
  };
  return cases;
}

// Each test gets a fresh fixture, so guard_ applies TestSettings before any case of that test is
// evaluated.
class ExprTable : public ::testing::Test {
 protected:
  // Numbers and dates in these cases are written with '.', '/' and
  // month-day-year.
  data::FormatSettingsGuard guard_{TestSettings()};
};

// Checks every row in table order; SCOPED_TRACE puts the case name on each failure.
TEST_F(ExprTable, TypesValuesAndErrors) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Seeded because Evaluate may throw before it writes the type.
    TExprType type = ttString;
    switch (c.read) {
      // Only EExpression is caught and its message must match exactly; any other exception type
      // escapes the loop and fails the test, and a case that returns normally is flagged "no
      // error".
      case kError:
        try {
          Evaluate(c, &type);
          ADD_FAILURE() << "no error";
        } catch (const EExpression& e) {
          EXPECT_EQ(e.Message(), c.want);
        }
        break;
      // Conversion and list errors are checked by class only, which is why their want is empty.
      case kConvertError:
        EXPECT_THROW(Evaluate(c, &type), data::EConvertError);
        break;
      case kListError:
        EXPECT_THROW(Evaluate(c, &type), data::EListError);
        break;
      // Compared within 1e-9 because the %.12g text and the wanted spelling may differ in form,
      // and PI is wanted only to twelve digits.
      case kFloat: {
        std::string got = Evaluate(c, &type);
        EXPECT_NEAR(std::stod(got), std::stod(c.want), 1e-9);
        EXPECT_EQ(type, c.type);
        break;
      }
      // kStr, kInt and kBool compare exact text and the node's own type; "relational read as
      // integer" shows the two are independent, reading "1" from a ttBoolean node.
      default:
        EXPECT_EQ(Evaluate(c, &type), c.want);
        EXPECT_EQ(type, c.type);
    }
  }
}

// Errors raised while a node is built (so while the text is parsed).
TEST_F(ExprTable, ConstructionErrors) {
  // These throw while the node is built: DECODE with three arguments (two, four and six build in
  // the table), MAXOF with none, ASCII with two, and opDiv used as a unary operator.
  EXPECT_THROW(Fn<TDecodeExpr>()(I(1), S("a"), S("b")), EExpression);
  EXPECT_THROW(Fn<TMinMaxOfExpr>(false)(), EExpression);
  EXPECT_THROW(Fn<TASCIIExpr>()(S("a"), S("b")), EExpression);
  EXPECT_THROW(Un(opDiv, I(1)), EExpression);
  // The string and math families check at evaluation only.
  EXPECT_NO_THROW(Fn<SE>(SE::kUpper)());
  EXPECT_NO_THROW(Fn<ME>(ME::kSqrt)(S("x")));
}

// Day numbers count from day 0, which the table reads as 30 Dec 1899, so 37623 is 2 Jan 2003. A
// string literal's AsFloat parses the date, whereas CAST('1/2/2003' AS FLOAT) in the table expects
// EConvertError.
TEST_F(ExprTable, DateTextReadsAsDayNumber) {
  // Not a number, but a date in the locale's format.
  EXPECT_DOUBLE_EQ(S("1/2/2003")->AsFloat(), 37623.0);
  // With the short date format changed to day first, "02/01/2003" must read as the same 2 Jan
  // 2003.
  data::FormatSettings().ShortDateFormat = "dd/mm/yyyy";
  EXPECT_DOUBLE_EQ(S("02/01/2003")->AsFloat(), 37623.0);
}

// A cell holding an empty string is null, and against null both = and <> give false; the table's
// "'' = ''" and "'x' <> ''" cases expect false in the same way.
TEST_F(ExprTable, NullRules) {
  auto cell = std::make_shared<Cell>();
  // The relations are built once and read the shared cell at each evaluation, so changing cell->s
  // changes their result without rebuilding them.
  auto eq = Rel(opEq, Row(cell), S("a"));
  auto neq = Rel(opNEQ, Row(cell), S("a"));
  cell->s = "";
  EXPECT_TRUE(Row(cell)->IsNull());
  EXPECT_FALSE(eq->AsBoolean());
  EXPECT_FALSE(neq->AsBoolean());
  cell->s = "b";
  EXPECT_FALSE(eq->AsBoolean());
  EXPECT_TRUE(neq->AsBoolean());
  // Zero and false are ordinary values, not null.
  EXPECT_FALSE(I(0)->IsNull());
  EXPECT_FALSE(B(false)->IsNull());
}

TEST_F(ExprTable, ShortCircuitAndEvaluationOrder) {
  // The right side of AND is not read when the left is false: a string
  // there would fail if it were.
  EXPECT_FALSE(Bin(opAnd, B(false), S("x"))->AsBoolean());
  // OR stops at a true left side the same way, so the string is never read.
  EXPECT_TRUE(Bin(opOr, B(true), S("x"))->AsBoolean());
  // XOR needs both sides, so the string is read and its error surfaces.
  EXPECT_THROW(Bin(opXor, B(true), S("x"))->AsBoolean(), EExpression);
}

// Parameter lists are zero-based; index 2 of a two-element list and index -1 both raise
// EListError.
TEST_F(ExprTable, ParameterListIndexes) {
  auto list = P(I(1), S("a"));
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->AsString(1), "a");
  EXPECT_EQ(list->ExprType(0), ttInteger);
  EXPECT_THROW(list->Items(2), data::EListError);
  EXPECT_THROW(list->Items(-1), data::EListError);
  // A function built with no list reports zero parameters, and asking for one raises EListError as
  // with any out-of-range index.
  TFunction none(nullptr);
  EXPECT_EQ(none.ParameterCount(), 0);
  EXPECT_THROW(none.Param(0), data::EListError);
}

// CommonType picks the wider of two types; CanReadAs allows integer to float and boolean to
// integer but not float to integer, matching the "float literal as integer" error. A non-string
// literal reports a maximum length of 0, a string literal its own length.
TEST_F(ExprTable, TypeOrderRules) {
  EXPECT_EQ(CommonType(ttInteger, ttFloat), ttFloat);
  EXPECT_EQ(CommonType(ttBoolean, ttString), ttString);
  EXPECT_TRUE(I(1)->CanReadAs(ttFloat));
  EXPECT_TRUE(B(true)->CanReadAs(ttInteger));
  EXPECT_FALSE(F(1)->CanReadAs(ttInteger));
  EXPECT_EQ(I(5)->MaxStringLength(), 0);
  EXPECT_EQ(S("abc")->MaxStringLength(), 3);
}

// A result column is sized once from GetMaxString; every row's value must
// fit, whatever row was current at that moment.
struct SizeCase {
  // Expression text, shown in the trace on failure.
  const char* name;
  // Each builder receives all three cells and uses those it needs; the cells are shared, so later
  // changes to them reach the built tree.
  std::function<TExpressionPtr(std::shared_ptr<Cell> str, std::shared_ptr<Cell> num,
                               std::shared_ptr<Cell> flag)>
      build;
  // The MaxStringLength expected from the tree, whatever values the cells hold.
  size_t want;
};

// Each wanted size follows from the widths: str's cell declares 10 and an integer's text needs at
// most 11 ("-2147483648"), so 'ab' + num expects 2 + 11 = 13, str + 'ab' 12, FORMAT('%d-%s', num,
// str) 11 + 1 + 10 = 22, and FORMAT('%5s|', str) 10 + 1 = 11 since width 5 is below 10.
TEST_F(ExprTable, GetMaxStringCoversEveryRow) {
  const std::vector<SizeCase> cases = {
      {"IF(flag, 'ab', 'abcd')",
       [](auto, auto, auto f) { return Fn<TConditional>()(Row(f), S("ab"), S("abcd")); }, 4},
      {"IF(flag, str, 'a')",
       [](auto s, auto, auto f) { return Fn<TConditional>()(Row(f), Row(s), S("a")); }, 10},
      {"CASE WHEN flag THEN 'a' WHEN TRUE THEN 'abc' ELSE 'ab' END",
       [](auto, auto, auto f) {
         // Expects the longest of all THEN and ELSE texts, 3 for 'abc', not the 'a' the current
         // row would give.
         return std::make_unique<TCaseWhenElseExpr>(P(Row(f), B(true)), P(S("a"), S("abc")),
                                                    S("ab"));
       },
       3},
      {"CASE ... ELSE str END",
       [](auto s, auto, auto f) {
         // The ELSE cell could hold any text up to its width, so its full 10 is expected though
         // the THEN text is one character.
         return std::make_unique<TCaseWhenElseExpr>(P(Row(f)), P(S("a")), Row(s));
       },
       10},
      {"DECODE(num, 1, 'a', 2, 'bb', 'cccc')",
       [](auto, auto n, auto) {
         // Expects the widest result, 'cccc', not the one num currently selects.
         return Fn<TDecodeExpr>()(Row(n), I(1), S("a"), I(2), S("bb"), S("cccc"));
       },
       4},
      {"DECODE(num, 1, 'abc', 'd')",
       [](auto, auto n, auto) { return Fn<TDecodeExpr>()(Row(n), I(1), S("abc"), S("d")); }, 3},
      {"COPY(str, 2, 3)", [](auto s, auto, auto) { return Fn<SE>(SE::kCopy)(Row(s), I(2), I(3)); },
       3},
      {"COPY(str, 9, 5)", [](auto s, auto, auto) { return Fn<SE>(SE::kCopy)(Row(s), I(9), I(5)); },
       2},
      {"COPY(str, num, 3)",
       [](auto s, auto n, auto) { return Fn<SE>(SE::kCopy)(Row(s), Row(n), I(3)); }, 10},
      {"LEFT(str, 4)", [](auto s, auto, auto) { return Fn<TLeftExpr>()(Row(s), I(4)); }, 4},
      {"LEFT(str, num)", [](auto s, auto n, auto) { return Fn<TLeftExpr>()(Row(s), Row(n)); }, 10},
      {"RIGHT(str, num)", [](auto s, auto n, auto) { return Fn<TRightExpr>()(Row(s), Row(n)); },
       10},
      {"UPPER(str)", [](auto s, auto, auto) { return Fn<SE>(SE::kUpper)(Row(s)); }, 10},
      {"TRIM(str)", [](auto s, auto, auto) { return Fn<SE>(SE::kTrim)(Row(s)); }, 10},
      {"'ab' + num", [](auto, auto n, auto) { return Bin(opPlus, S("ab"), Row(n)); }, 13},
      {"str + 'ab'", [](auto s, auto, auto) { return Bin(opPlus, Row(s), S("ab")); }, 12},
      {"CAST(num AS STRING)", [](auto, auto n, auto) { return Fn<TTypeCast>(ttString)(Row(n)); },
       11},
      {"UPPER(num)", [](auto, auto n, auto) { return Fn<SE>(SE::kUpper)(Row(n)); }, 11},
      {"FORMAT('%d-%s', num, str)",
       [](auto s, auto n, auto) { return Fn<TFormatExpr>()(S("%d-%s"), Row(n), Row(s)); }, 22},
      {"FORMAT('%5s|', str)",
       [](auto s, auto, auto) { return Fn<TFormatExpr>()(S("%5s|"), Row(s)); }, 11},
      {"FORMAT('%*d', 20, num)",
       [](auto, auto n, auto) { return Fn<TFormatExpr>()(S("%*d"), I(20), Row(n)); }, 20},
      {"FORMATDATETIME('yyyy-mm-dd', num)",
       [](auto, auto n, auto) { return Fn<TFormatDateTimeExpr>()(S("yyyy-mm-dd"), Row(n)); }, 10},
      {"FORMATFLOAT('0', num)",
       [](auto, auto n, auto) { return Fn<TFormatFloatExpr>()(S("0"), Row(n)); }, 22},
  };
  // The starting row: str holds "a" with width 10, num holds 1 and flag is true, so IF(flag, 'ab',
  // 'abcd') currently gives 'ab' yet must report 4.
  auto str = std::make_shared<Cell>(Cell{ttString, "a", 0, 0, false, 10});
  auto num = std::make_shared<Cell>(Cell{ttInteger, "", 0, 1, false, 0});
  auto flag = std::make_shared<Cell>(Cell{ttBoolean, "", 0, 0, true, 0});
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = c.build(str, num, flag);
    // Checked, then checked again after flipping flag and moving num to 2; both reads must agree.
    EXPECT_EQ(e->MaxStringLength(), int(c.want));
    // The size does not depend on the current row.
    flag->b = !flag->b;
    // Moving num to 2 changes the branch DECODE takes and the start COPY(str, num, 3) uses on the
    // current row.
    num->i = 2;
    EXPECT_EQ(e->MaxStringLength(), int(c.want));
    // Restores the starting row so each case begins from the same values.
    flag->b = true;
    num->i = 1;
  }
}

// Rows whose values reach the widest texts fit the size taken before them.
TEST_F(ExprTable, WidestRowsFitTheirColumn) {
  // Sizes are taken once while both cells hold 0; every later pairing of integer and float values
  // must give text no longer than that size.
  auto num = std::make_shared<Cell>(Cell{ttInteger, "", 0, 0, false, 0});
  auto fnum = std::make_shared<Cell>(Cell{ttFloat, "", 0, 0, false, 0});
  std::vector<TExpressionPtr> nodes;
  nodes.push_back(Fn<TTypeCast>(ttString)(Row(num)));
  // Four conversions of the same integer, so the size must allow each conversion's widest output
  // at once.
  nodes.push_back(Fn<TFormatExpr>()(S("%d|%.3d|%x|%u"), Row(num), Row(num), Row(num), Row(num)));
  nodes.push_back(Fn<TTypeCast>(ttString)(Row(fnum)));
  nodes.push_back(Fn<TFormatExpr>()(S("%e|%f|%g|%n|%.18f"), Row(fnum), Row(fnum), Row(fnum),
                                    Row(fnum), Row(fnum)));
  // Positive, negative and zero sections, so the size must cover whichever section is widest for
  // the value.
  nodes.push_back(Fn<TFormatFloatExpr>()(S("#,##0.00;(#,##0.00);'zero'"), Row(fnum)));
  nodes.push_back(Fn<TFormatFloatExpr>()(S("0.000E+00"), Row(fnum)));
  // Day and month names vary in length, so the size must cover the longest this pattern can
  // produce.
  nodes.push_back(Fn<TFormatDateTimeExpr>()(S("dddd d mmmm yyyy hh:nn:ss.zzz ampm"), Row(fnum)));
  nodes.push_back(Fn<TFormatDateTimeExpr>()(S("c"), Row(fnum)));
  std::vector<int> sizes;
  // Recorded in node order, so sizes[k] pairs with nodes[k].
  for (auto& n : nodes) sizes.push_back(n->MaxStringLength());
  // Five integers times eleven floats gives 55 rows per node, mixing signs, both 32-bit ends, huge
  // and tiny magnitudes and fractions.
  const std::int32_t ints[] = {0, -1, kMinInt, kMaxInt, 123456};
  const double floats[] = {0,       -1.5,     -123456789.125, -9.99999999999999e17,
                           1e18,    -1.7e308, -1e-300,        2.5e-7,
                           37623.5, -693593,  2958465.99999};
  for (std::int32_t i : ints)
    for (double f : floats) {
      num->i = i;
      fnum->f = f;
      for (size_t k = 0; k < nodes.size(); ++k) {
        // The trace names the node index and both row values, since a failure depends on all
        // three.
        SCOPED_TRACE(testing::Message() << "node " << k << " i=" << i << " f=" << f);
        std::string text;
        // Only EConvertError is skipped; any other exception fails the test.
        try {
          text = nodes[k]->AsString();
        } catch (const data::EConvertError&) {
          continue;  // a date outside the calendar
        }
        // Every row's text must fit within the size taken before any of these rows; the failure
        // prints the offending text.
        EXPECT_LE(int(text.size()), sizes[k]) << text;
      }
    }
}

}  // namespace
}  // namespace zl::sql::test
