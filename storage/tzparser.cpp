// The xBase expression engine: lexer, parser actions, compiler and
// evaluator.
#include "storage/tzparser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/data/conversions.h"
#include "parse/qyacclib.h"
#include "storage/bytes.h"
#include "storage/dbf4.h"
#include "storage/timedate.h"
#include "storage/tzcommon.h"
#include "storage/tzndxlow.h"
#include "storage/tzutils.h"
#include "tzparser_tab.h"

namespace zl::storage {

namespace tab = tzparser_tab;

namespace {

// ---- Constants ----

// Error codes and contexts of the unit.
constexpr uint16_t kErrNoMemory = 217;
// AssignExpr clears a pending LastError from 350 to 363 before it compiles, a range that holds
// this code and the unit's other expression codes below, so an earlier expression error does not
// outlive a new compile.
constexpr uint16_t kErrExpression = 351;
// Set by PushText when a non-empty text does not fit the working pool; the value pushed is then
// the shared empty text and evaluation goes on.
constexpr uint16_t kErrPoolOverflow = 354;
constexpr uint16_t kErrUnknownType = 356;
// Both / and MOD record this and push kDivideByZeroValue instead of stopping, so the evaluation
// still leaves one result on the work stack.
constexpr uint16_t kErrDivideByZero = 358;
// Returned by Validate when nothing is left of the text after its trailing blanks and control
// bytes are cut.
constexpr uint16_t kErrEmptyText = 359;
// Returned by ValidateKey alone, checked on the cut text before any compile is tried.
constexpr uint16_t kErrKeyTooLong = 360;
// A key expression whose result type is M or L.
constexpr uint16_t kErrKeyType = 361;
// A condition expression whose result type is anything but L.
constexpr uint16_t kErrConditionType = 362;
// Errors of a field reference whose work area was closed or now holds a
// table without that field.
constexpr uint16_t kErrAreaNotInUse = 215;
// Recorded by TEvaluator::Field when the compiled field number is out of range or the field's type
// class differs from the one compiled into the cell; the value then reads blank.
constexpr uint16_t kErrFieldMismatch = 211;

constexpr const char* kPoolOverflowContext = "Working pool overflow [PARSER/Allocate]";
constexpr const char* kDivideContext = "Error during evaluation: Divide by 0 [Evaluate/Engine]";

// Longest expression text (the input buffer holds 255 characters and a NUL).
constexpr size_t kMaxExpressionLength = 255;
// Longest text value.
constexpr size_t kMaxText = 255;
// Significant characters of a name or a numeric literal.
constexpr size_t kMaxNameLength = 80;
// Longest key text accepted by ValidateKey.
constexpr size_t kMaxKeyLength = 220;
// Value of a division by zero.
constexpr double kDivideByZeroValue = 1e250;
// Parser stack limit and its message.
constexpr int kParserStackLimit = 150;

// The shared empty text of a value that could not be stored.
constexpr char kEmptyText[1] = {'\0'};

// ---- Typed operations ----

// The operation of a code cell. Comparisons and sums of dates use the
// numeric operations: a date is a number of days.
enum TExprOp : int32_t {
  // Numbering starts at 1, because a kOperators record with op 0 means no code at all. The five
  // field operations must stay in the order C, N, L, D, M: actField selects one by adding the
  // class's index in "CNLDM" to opFieldC.
  opFieldC = 1,  // argument count 1: current area; 2: named area
  opFieldN,
  opFieldL,
  opFieldD,
  opFieldM,
  // Dates are day numbers, so one numeric addition serves all three signatures; the cell's Type, D
  // for a date sum, is given to the pushed result.
  opAdd,  // N+N, N+D, D+N
  // Concatenation, cut to 255 characters by PushText.
  opAddC,
  // D-D yields a plain number of days, since its signature's result is N.
  opSub,  // N-N, D-N, D-D
  // The trailing blanks of the left text are moved to the end of the result, so "AB  "-"CD" gives
  // "ABCD  ".
  opSubC,
  opMul,
  opDiv,
  opPow,
  // Also used for D=D, because both dates are numbers.
  opEqN,
  // True when the left text begins with the right one; an empty right text always gives false.
  opEqC,
  opEqL,
  opNeN,
  opNeC,
  opNeL,
  opLtN,
  opLtC,
  opGtN,
  opGtC,
  opLeN,
  opLeC,
  opGeN,
  opGeC,
  // The == operator: true only when both texts are the same length and the same bytes.
  opExactC,
  // The $ operator: true when the left text is found in the right one.
  opContainedC,
  opAnd,
  opOr,
  opNot,
  opNeg,
  opAbs,
  opAsc,
  opAt,
  opCdow,
  opChr,
  opCmonth,
  opCtod,
  opDate,
  opDay,
  opDeleted,
  opDow,
  opDtoc,
  opDtos,
  // Has only the "LCC" signature, so both branches must be texts.
  opIif,
  opInt,
  opLeft,
  opLen,
  opLower,
  opLtrim,
  opMax,
  opMin,
  opMod,
  opMonth,
  opRecno,
  opReplicate,
  opRight,
  opRound,
  opRtrim,
  opSoundex,
  opSpace,
  opStr,
  opStuff,
  opSubstr,
  opTrim,
  opUpper,
  opVal,
  opYear,
};

// ---- Keyword table ----

// One record of the keyword table: the accepted spelling, its token, the
// pool bytes its result needs, and the flag of results whose length depends
// on the arguments (carried, not consulted).
struct TKeyword {
  // The spelling in upper case; Name compares its upper-cased name with it exactly, so only the
  // spellings listed are accepted.
  const char* name;
  int token;
  // Added to the lexer's poolSize when the keyword is read: room for a fixed-size text result such
  // as CDOW's, which no operand's length accounts for.
  uint16_t extraPool;
  uint16_t flag;
};

// Searched from the first record; abbreviations are records of their own.
constexpr TKeyword kKeywords[] = {
    {"ABS", tab::tkABS, 0, 0},
    {"ASC", tab::tkASC, 0, 0},
    {"AT", tab::tkAT, 0, 0},
    {"CDOW", tab::tkCDOW, 15, 0},
    {"CHR", tab::tkCHR, 2, 0},
    {"CMON", tab::tkCMONTH, 15, 0},
    {"CMONT", tab::tkCMONTH, 15, 0},
    {"CMONTH", tab::tkCMONTH, 15, 0},
    {"CTOD", tab::tkCTOD, 0, 0},
    {"DATE", tab::tkDATE, 0, 0},
    {"DAY", tab::tkDAY, 0, 0},
    {"DELE", tab::tkDELETED, 0, 0},
    {"DELET", tab::tkDELETED, 0, 0},
    {"DELETE", tab::tkDELETED, 0, 0},
    {"DELETED", tab::tkDELETED, 0, 0},
    {"DOW", tab::tkDOW, 0, 0},
    {"DTOC", tab::tkDTOC, 11, 0},
    {"DTOS", tab::tkDTOS, 9, 0},
    {"IIF", tab::tkIIF, 0, 1},
    {"INT", tab::tkINT, 0, 0},
    {"LEFT", tab::tkLEFT, 0, 0},
    {"LEN", tab::tkLEN, 0, 0},
    {"LOWE", tab::tkLOWER, 0, 0},
    {"LOWER", tab::tkLOWER, 0, 0},
    {"LTRI", tab::tkLTRIM, 0, 0},
    {"LTRIM", tab::tkLTRIM, 0, 0},
    {"MAX", tab::tkMAX, 0, 0},
    {"MIN", tab::tkMIN, 0, 0},
    {"MOD", tab::tkMOD, 0, 0},
    {"MONT", tab::tkMONTH, 0, 0},
    {"MONTH", tab::tkMONTH, 0, 0},
    {"RECN", tab::tkRECNO, 0, 0},
    {"RECNO", tab::tkRECNO, 0, 0},
    {"REPL", tab::tkREPLICATE, 0, 1},
    {"REPLI", tab::tkREPLICATE, 0, 1},
    {"REPLIC", tab::tkREPLICATE, 0, 1},
    {"REPLICA", tab::tkREPLICATE, 0, 1},
    {"REPLICAT", tab::tkREPLICATE, 0, 1},
    {"REPLICATE", tab::tkREPLICATE, 0, 1},
    {"RIGH", tab::tkRIGHT, 0, 0},
    {"RIGHT", tab::tkRIGHT, 0, 0},
    {"ROUN", tab::tkROUND, 0, 0},
    {"ROUND", tab::tkROUND, 0, 0},
    {"RTRI", tab::tkRTRIM, 0, 0},
    {"RTRIM", tab::tkRTRIM, 0, 0},
    {"SOUN", tab::tkSOUNDEX, 15, 0},
    {"SOUND", tab::tkSOUNDEX, 15, 0},
    {"SOUNDE", tab::tkSOUNDEX, 15, 0},
    {"SOUNDEX", tab::tkSOUNDEX, 15, 0},
    {"SPAC", tab::tkSPACE, 0, 1},
    {"SPACE", tab::tkSPACE, 0, 1},
    {"STR", tab::tkSTR, 0, 1},
    {"STUF", tab::tkSTUFF, 0, 0},
    {"STUFF", tab::tkSTUFF, 0, 0},
    {"SUBS", tab::tkSUBSTR, 0, 0},
    {"SUBST", tab::tkSUBSTR, 0, 0},
    {"SUBSTR", tab::tkSUBSTR, 0, 0},
    {"TRIM", tab::tkTRIM, 0, 0},
    {"UPPE", tab::tkUPPER, 0, 0},
    {"UPPER", tab::tkUPPER, 0, 0},
    {"VAL", tab::tkVAL, 0, 0},
    {"YEAR", tab::tkYEAR, 0, 0},
    {".F.", tab::tkFALSE, 0, 0},
    {".T.", tab::tkTRUE, 0, 0},
    {".NOT.", tab::tkNOT, 0, 0},
    {".OR.", tab::tkOR, 0, 0},
    {".AND.", tab::tkAND, 0, 0},
    {"$EOT$", tab::tkUNRESOLVED, 0, 0},
};

// ---- Type rules ----

// One accepted combination of an operator's or function's operand types.
struct TSignature {
  // Compared with the token of the operator or of the function's name symbol.
  int token;         // operator or function token
  const char* args;  // operand type letters in order
  // Becomes yyval.type of the reduction and the Type of the emitted cell.
  char result;
  int32_t op;  // 0: no code (unary +)
};

// Operator takes the first record whose token and exact operand string match; a combination
// missing from the table, such as '+' with "CN", ends the parse with a type mismatch naming "+".
constexpr TSignature kOperators[] = {
    {'+', "NN", 'N', opAdd},
    {'+', "ND", 'D', opAdd},
    {'+', "DN", 'D', opAdd},
    {'+', "CC", 'C', opAddC},
    {'-', "NN", 'N', opSub},
    {'-', "DN", 'D', opSub},
    {'-', "DD", 'N', opSub},
    {'-', "CC", 'C', opSubC},
    {'*', "NN", 'N', opMul},
    {'/', "NN", 'N', opDiv},
    {'^', "NN", 'N', opPow},
    {'=', "NN", 'L', opEqN},
    {'=', "CC", 'L', opEqC},
    {'=', "DD", 'L', opEqN},
    {'=', "LL", 'L', opEqL},
    {tab::tkNE, "NN", 'L', opNeN},
    {tab::tkNE, "CC", 'L', opNeC},
    {tab::tkNE, "DD", 'L', opNeN},
    {tab::tkNE, "LL", 'L', opNeL},
    {tab::tkEQEQ, "CC", 'L', opExactC},
    {'$', "CC", 'L', opContainedC},
    {'<', "NN", 'L', opLtN},
    {'<', "CC", 'L', opLtC},
    {'<', "DD", 'L', opLtN},
    {'>', "NN", 'L', opGtN},
    {'>', "CC", 'L', opGtC},
    {'>', "DD", 'L', opGtN},
    {tab::tkLE, "NN", 'L', opLeN},
    {tab::tkLE, "CC", 'L', opLeC},
    {tab::tkLE, "DD", 'L', opLeN},
    {tab::tkGE, "NN", 'L', opGeN},
    {tab::tkGE, "CC", 'L', opGeC},
    {tab::tkGE, "DD", 'L', opGeN},
    {tab::tkAND, "LL", 'L', opAnd},
    {tab::tkOR, "LL", 'L', opOr},
    {tab::tkNOT, "L", 'L', opNot},
    {'+', "N", 'N', 0},
    {'-', "N", 'N', opNeg},
};

// Call matches the exact string of argument types, so STR needs one record for each of its three
// arities and IIF(.T.,1,2) is a type mismatch.
constexpr TSignature kFunctions[] = {
    {tab::tkABS, "N", 'N', opAbs},
    {tab::tkASC, "C", 'N', opAsc},
    {tab::tkAT, "CC", 'N', opAt},
    {tab::tkCDOW, "D", 'C', opCdow},
    {tab::tkCHR, "N", 'C', opChr},
    {tab::tkCMONTH, "D", 'C', opCmonth},
    {tab::tkCTOD, "C", 'D', opCtod},
    {tab::tkDATE, "", 'D', opDate},
    {tab::tkDAY, "D", 'N', opDay},
    {tab::tkDELETED, "", 'L', opDeleted},
    {tab::tkDOW, "D", 'N', opDow},
    {tab::tkDTOC, "D", 'C', opDtoc},
    {tab::tkDTOS, "D", 'C', opDtos},
    {tab::tkIIF, "LCC", 'C', opIif},
    {tab::tkINT, "N", 'N', opInt},
    {tab::tkLEFT, "CN", 'C', opLeft},
    {tab::tkLEN, "C", 'N', opLen},
    {tab::tkLOWER, "C", 'C', opLower},
    {tab::tkLTRIM, "C", 'C', opLtrim},
    {tab::tkMAX, "NN", 'N', opMax},
    {tab::tkMAX, "DD", 'D', opMax},
    {tab::tkMIN, "NN", 'N', opMin},
    {tab::tkMIN, "DD", 'D', opMin},
    {tab::tkMOD, "NN", 'N', opMod},
    {tab::tkMONTH, "D", 'N', opMonth},
    {tab::tkRECNO, "", 'N', opRecno},
    {tab::tkREPLICATE, "CN", 'C', opReplicate},
    {tab::tkRIGHT, "CN", 'C', opRight},
    {tab::tkROUND, "NN", 'N', opRound},
    {tab::tkRTRIM, "C", 'C', opRtrim},
    {tab::tkSOUNDEX, "C", 'C', opSoundex},
    {tab::tkSPACE, "N", 'C', opSpace},
    {tab::tkSTR, "N", 'C', opStr},
    {tab::tkSTR, "NN", 'C', opStr},
    {tab::tkSTR, "NNN", 'C', opStr},
    {tab::tkSTUFF, "CNNC", 'C', opStuff},
    {tab::tkSUBSTR, "CNN", 'C', opSubstr},
    {tab::tkTRIM, "C", 'C', opTrim},
    {tab::tkUPPER, "C", 'C', opUpper},
    {tab::tkVAL, "C", 'N', opVal},
    {tab::tkYEAR, "D", 'N', opYear},
};

// The name of an operator in a type-mismatch message.
const char* OperatorName(int token, int arity) {
  // The arity tells unary from binary + and -; the lexer turns ** into '^', so the power operator
  // is named by both spellings.
  switch (token) {
    case '+':
      return arity == 1 ? "Unary +" : "+";
    case '-':
      return arity == 1 ? "Unary -" : "-";
    case '*':
      return "*";
    case '/':
      return "/";
    case '^':
      return "** or ^";
    case '=':
      return "=";
    case '$':
      return "$";
    case '<':
      return "<";
    case '>':
      return ">";
    case tab::tkNE:
      return "<>";
    case tab::tkEQEQ:
      return "==";
    case tab::tkLE:
      return "<=";
    case tab::tkGE:
      return ">=";
    case tab::tkAND:
      return ".AND.";
    case tab::tkOR:
      return ".OR.";
    case tab::tkNOT:
      return ".NOT.";
    default:
      return "?";
  }
}

// The full name of a function in a type-mismatch message (its longest
// spelling in the keyword table).
std::string FunctionName(int token) {
  // Keeps the longest spelling seen, so tkREPLICATE is named "REPLICATE" and not "REPL"; a token
  // without any keyword gives an empty name.
  std::string name;
  for (const TKeyword& k : kKeywords)
    if (k.token == token && std::strlen(k.name) > name.size()) name = k.name;
  return name;
}

// The type class of a field type letter: C, N (also F), L, D, M; 0 for
// a type the language does not read.
char FieldClass(char type) {
  // F is folded into N; a result of 0 makes ResolveField treat the name as no field, so it goes on
  // to the keyword lookup.
  switch (type) {
    case 'C':
    case 'D':
    case 'L':
    case 'M':
      return type;
    case 'N':
    case 'F':
      return 'N';
    default:
      return 0;
  }
}

// ---- Lexer ----

// End of input: a code that no character of the text can have (the text may
// hold the byte 0xFF).
constexpr int kEndOfInput = 256;

// The hand-written lexer: reads one expression text, resolves names into
// field references and keywords, and keeps the counters from which the
// compiler derives the pool size, width and decimals.
class TExprLexer : public zl::parse::TokenSource {
 public:
  // The text is copied into text_, so the caller's view need not outlive the lexer.
  TExprLexer(std::string_view text, TCompiledExpression& expression)
      : text_(text), expression_(expression) {}

  int yylex() override;
  std::string TokenText() const override { return tokenText_; }
  int Line() const override { return 1; }
  // Past the end this is one more than the characters that can be read, as Read sets it.
  int Column() const override { return static_cast<int>(position_); }

  // Values of the token returned last.
  int token = 0;
  // Value of the last tkNUMBER.
  double number = 0;
  // Points at the literal's copy kept in the expression's StringConstants; actString later stores
  // its data pointer in the code cell.
  const std::string* literal = nullptr;
  // 1-based index of the field in its work area's table, 0 when the token is no field.
  int field = 0;
  int area = 0;  // 0: the current work area

  // Counters for the compiled expression.
  uint32_t poolSize = 0;
  // Length of the field read last; literals, numbers and keywords set it back to 0, and AssignExpr
  // derives the result width from it.
  int lastFieldLength = 0;
  // The first N field sets its own decimals; a later N field, a literal, a number or a keyword
  // sets the default instead.
  int decimals = -1;  // -1: not set yet
  // Characters read so far.
  size_t Position() const { return position_; }
  // Set when a literal's copy could not be stored.
  bool failed = false;

 private:
  // Next character, letters a-z upper-cased unless `raw`; kEndOfInput past
  // the text.
  int Read(bool raw = false);
  // Gives back the character read last.
  void Unread() {
    // At the first character there is nothing to give back.
    if (position_ > 0) --position_;
  }
  int SkipBlanks();
  int Number(int first);
  int Literal(int quote);
  int Name(int first);
  // Field reference of a name (plain or ALIAS.FIELD); token 0 when none.
  int ResolveField(const std::string& name, bool qualified);
  // The counters after a literal or keyword.
  void ResetFieldCounters() {
    // Called after each literal, number and keyword, so these counters describe a lone field
    // expression only.
    lastFieldLength = 0;
    decimals = ParserUnit().DefaultDecimals;
  }

  std::string text_;
  TCompiledExpression& expression_;
  size_t position_ = 0;
  std::string tokenText_;
};

int TExprLexer::Read(bool raw) {
  // The limit is 255 characters even for a longer text. Placing the position one past the last
  // readable character makes an Unread after end of input land on the limit, so every later Read
  // also returns kEndOfInput.
  if (position_ >= text_.size() || position_ >= kMaxExpressionLength) {
    position_ = std::min(text_.size(), kMaxExpressionLength) + 1;
    return kEndOfInput;
  }
  const unsigned char c = static_cast<unsigned char>(text_[position_++]);
  // A NUL byte ends the input although text follows it.
  if (c == 0) return kEndOfInput;
  // Only ASCII a-z are upper-cased; Literal reads raw, so quoted text keeps its case.
  if (!raw && c >= 'a' && c <= 'z') return c - 'a' + 'A';
  return c;
}

int TExprLexer::SkipBlanks() {
  // Only blanks and tabs are skipped.
  int c = Read();
  while (c == ' ' || c == '\t') c = Read();
  return c;
}

bool IsLetter(int c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int TExprLexer::yylex() {
  // Cleared first so that yyLexValue never copies a previous token's literal or field into this
  // one.
  literal = nullptr;
  // A field token sets them again in ResolveField; every other token leaves them 0.
  field = area = 0;
  // Start of the token, for TokenText.
  const size_t start = position_;
  int c = SkipBlanks();
  int result;
  if (c == kEndOfInput) {
    // Token 0 tells the parser the input has ended.
    result = 0;
  } else if (IsDigit(c)) {
    result = Number(c);
  } else if (c == '\'' || c == '"') {
    result = Literal(c);
  } else if (c == '=') {
    // "==" is the exact comparison; a lone "=" gives its character back.
    if (Read() == '=') {
      result = tab::tkEQEQ;
    } else {
      Unread();
      result = '=';
    }
  } else if (c == '*') {
    // "**" is returned as '^', so both spellings reach the one power rule.
    if (Read() == '*') {
      result = '^';
    } else {
      Unread();
      result = '*';
    }
  } else if (c == '#') {
    // '#', like "<>", is the not-equal token.
    result = tab::tkNE;
  } else if (c == '>') {
    if (Read() == '=') {
      result = tab::tkGE;
    } else {
      Unread();
      result = '>';
    }
  } else if (c == '<') {
    const int d = Read();
    if (d == '=') {
      result = tab::tkLE;
    } else if (d == '>') {
      result = tab::tkNE;
    } else {
      Unread();
      result = '<';
    }
  } else if (!IsLetter(c) && c != '.' && c != '_') {
    result = c;
  } else {
    result = Name(c);
  }
  // Both ends are clipped to the text, since the position can lie one past it.
  tokenText_ = text_.substr(std::min(start, text_.size()),
                            std::min(position_, text_.size()) - std::min(start, text_.size()));
  token = result;
  return result;
}

int TExprLexer::Number(int first) {
  std::string digits(1, static_cast<char>(first));
  bool point = false;
  for (;;) {
    const int c = Read();
    // Digits, E and a single point are taken; a sign after E is not, so 1E-2 reads as the number
    // text 1E, then a minus and 2.
    if (IsDigit(c) || c == 'E' || (c == '.' && !point)) {
      if (c == '.') point = true;
      // Beyond 80 characters the rest of the number is read but dropped.
      if (digits.size() < kMaxNameLength) digits += static_cast<char>(c);
    } else {
      Unread();
      break;
    }
  }
  number = zl::data::ParseFloatC(digits);
  // A number ends any lone field, so the width and decimals go back to their defaults.
  ResetFieldCounters();
  return tab::tkNUMBER;
}

int TExprLexer::Literal(int quote) {
  std::string text;
  for (;;) {
    // Raw, so case is kept; the other quote character may occur inside, as in "it's".
    const int c = Read(true);
    // Returning 0 looks to the parser like end of input, so an unclosed literal ends in a syntax
    // error.
    if (c == kEndOfInput) return 0;  // no closing quote: the parse fails
    if (c == quote) break;
    text += static_cast<char>(c);
  }
  try {
    expression_.StringConstants.push_back(std::move(text));
  } catch (const std::bad_alloc&) {
    SetError(kErrNoMemory, " [AssignExpr()]");
    failed = true;
    return 0;
  }
  literal = &expression_.StringConstants.back();
  // Room for the literal and its NUL.
  poolSize += static_cast<uint32_t>(literal->size()) + 1;
  ResetFieldCounters();
  return tab::tkSTRING;
}

int TExprLexer::Name(int first) {
  std::string name(1, static_cast<char>(first));
  // Name characters are letters, digits and '_', plus '.' when allowPoint is set, which lets
  // ".AND." and "A.B" be read as one name.
  auto collect = [&](bool allowPoint) {
    for (;;) {
      const int c = Read();
      if (IsLetter(c) || IsDigit(c) || c == '_' || (allowPoint && c == '.')) {
        if (name.size() < kMaxNameLength) name += static_cast<char>(c);
      } else {
        Unread();
        return;
      }
    }
  };
  collect(true);
  bool qualified = false;
  // ALIAS->FIELD becomes the name "ALIAS.FIELD", marked qualified; when '-' is not followed by
  // '>', both characters are given back and the '-' is lexed as an operator.
  if (Read() == '-') {
    if (Read() == '>') {
      qualified = true;
      if (name.size() < kMaxNameLength) name += '.';
      collect(false);
    } else {
      Unread();
      Unread();
    }
  } else {
    Unread();
  }

  // Fields are looked up before keywords, so a field can shadow a keyword.
  int fieldToken = ResolveField(name, qualified);
  if (fieldToken != 0) {
    // A field named like a function is called as the function.
    const size_t at = position_;
    const int next = SkipBlanks();
    position_ = at;
    if (next != '(') return fieldToken;
    // Cleared so that the function token carries no field.
    field = area = 0;
  }
  // An exact match only: "SUBS" is SUBSTR, but "SU" or "SUBSTRI" is unresolved and the parse
  // fails.
  for (const TKeyword& k : kKeywords) {
    if (name == k.name) {
      poolSize += k.extraPool;
      ResetFieldCounters();
      return k.token;
    }
    // The "$EOT$" record ends the search.
    if (k.token == tab::tkUNRESOLVED) break;
  }
  // Also the result for an ALIAS.FIELD with no such area or field.
  return tab::tkUNRESOLVED;
}

// The alias is matched exactly, against upper-cased text; a qualified name always holds a '.', put
// there by Name.
int TExprLexer::ResolveField(const std::string& name, bool qualified) {
  int areaNumber = 0;
  std::string fieldName = name;
  TWorkArea* wa = nullptr;
  if (qualified) {
    const size_t dot = name.find('.');
    const std::string alias = name.substr(0, dot);
    fieldName = name.substr(dot + 1);
    // The lowest-numbered area with the alias wins. An unqualified name leaves areaNumber 0, so
    // evaluation reads whichever area is current at that moment.
    for (int n = 1; n <= kMaxWorkAreas && wa == nullptr; ++n) {
      TWorkArea* candidate = WorkArea(n);
      if (candidate != nullptr && candidate->Alias == alias) {
        wa = candidate;
        areaNumber = n;
      }
    }
  } else {
    wa = CurrentArea();
  }
  if (wa == nullptr) return 0;
  const std::vector<TFieldDescriptor>& fields = wa->Dbf.Fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].Name != fieldName) continue;
    const TFieldDescriptor& f = fields[i];
    const char cls = FieldClass(f.Type);
    // A field of a type the language does not read is not a field reference.
    if (cls == 0) return 0;
    // Room for the field's text and its NUL in the working pool.
    if (cls == 'C') poolSize += f.Length + 1u;
    lastFieldLength = f.Length;
    // Trace: PRICE N(10,3) alone leaves decimals 3; PRICE+COST sets the default once COST is read.
    if (cls == 'N') decimals = decimals < 0 ? f.Decimals : ParserUnit().DefaultDecimals;
    // Stored 1-based; TEvaluator::Field subtracts one.
    field = static_cast<int>(i) + 1;
    area = areaNumber;
    static constexpr int kCurrent[] = {tab::tkFLD_C, tab::tkFLD_N, tab::tkFLD_L, tab::tkFLD_D,
                                       tab::tkFLD_M};
    static constexpr int kNamed[] = {tab::tkAFLD_C, tab::tkAFLD_N, tab::tkAFLD_L, tab::tkAFLD_D,
                                     tab::tkAFLD_M};
    // The class's index in "CNLDM" picks the token, in the same order as the field operations.
    const int index = static_cast<int>(std::string_view("CNLDM").find(cls));
    return qualified ? kNamed[index] : kCurrent[index];
  }
  return 0;
}

// ---- Parser ----

// The semantic value of a grammar symbol: the type of a subexpression, or
// the token and literal values of a terminal.
struct TExprSymbol {
  // Type letter of a subexpression, set by the reductions and read by Operator and Call.
  char type = 0;
  // Token of a terminal: an operator, a function name or a logical constant.
  int token = 0;
  double number = 0;
  const std::string* literal = nullptr;
  int field = 0;
  int area = 0;
};

// The parser: applies the type rules at each reduction and appends postfix
// code to the expression being compiled.
class TExprParser : public zl::parse::TTypedParser<TExprSymbol> {
 public:
  TExprParser(TExprLexer& lexer, TCompiledExpression& expression)
      : TTypedParser(&lexer, tab::kTablePrefix, &tab::RegisterTables),
        lexer_(lexer),
        expression_(expression) {
    // At most 150 parser stack entries; deeper nesting fails with this message.
    SetStackLimit(kParserStackLimit, "Parser_stack_overflow");
    SetSyntaxErrorMessage("Syntax error");
  }

  // Set when code could not be stored (error 217 recorded).
  bool outOfMemory = false;

 protected:
  // Each terminal gets the lexer's values for the token just read.
  void yyLexValue(TExprSymbol& value) override {
    value = TExprSymbol{};
    value.token = lexer_.token;
    value.number = lexer_.number;
    value.literal = lexer_.literal;
    value.field = lexer_.field;
    value.area = lexer_.area;
  }
  void yyaction(int rule) override;

 private:
  // Appends a cell to the code list.
  void Emit(const TExprCell& cell);
  void EmitNumber(double value) {
    TExprCell c;
    c.Type = 'N';
    c.Number = value;
    Emit(c);
  }
  // ArgCount tells the evaluator how many values to pop and WorkDepth how deep the stack gets.
  void EmitOp(int32_t op, int32_t args, char result) {
    TExprCell c;
    c.Op = op;
    c.ArgCount = args;
    c.Type = result;
    Emit(c);
  }
  // Ends the parse with a type-mismatch message.
  void Mismatch(const std::string& message) {
    yyerror(message);
    yyabort();
  }
  void Operator(int token, const std::string& types);
  void Call(int arity);

  TExprLexer& lexer_;
  TCompiledExpression& expression_;
};

// Any failure to grow the code list aborts the parse instead of leaving the code half-built.
void TExprParser::Emit(const TExprCell& cell) {
  try {
    expression_.Code.push_back(cell);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    yyabort();
  }
}

// types holds one letter per operand, left to right, such as "ND".
void TExprParser::Operator(int token, const std::string& types) {
  for (const TSignature& s : kOperators) {
    if (s.token != token || types != s.args) continue;
    // Unary + has op 0: nothing is emitted, and its operand stays on the stack as the result.
    if (s.op != 0) EmitOp(s.op, static_cast<int32_t>(types.size()), s.result);
    yyval.type = s.result;
    return;
  }
  Mismatch(std::string("PARSER:Type mismatch in expression \"") +
           OperatorName(token, static_cast<int>(types.size())) + "\"");
}

// The function's token is symbol 1 and argument types are read from symbols 3, 5, 7 and 9, the
// symbols between them being separators.
void TExprParser::Call(int arity) {
  const int token = yyarg(1).token;
  std::string types;
  for (int i = 0; i < arity; ++i) types += yyarg(3 + 2 * i).type;
  for (const TSignature& s : kFunctions) {
    if (s.token != token || types != s.args) continue;
    EmitOp(s.op, arity, s.result);
    yyval.type = s.result;
    return;
  }
  Mismatch("PARSER:Type mismatch in function \"" + FunctionName(token) + "\"");
}

void TExprParser::yyaction(int rule) {
  // kRuleAction maps each grammar rule to one action; rules without an action keep the first
  // symbol's value.
  switch (tab::kRuleAction[rule]) {
    case tab::actStart: {
      // The end cell stops Run and WorkDepth; the type of the whole expression becomes its result
      // type.
      EmitOp(kExprOpEnd, 0, 0);
      expression_.ResultType = yyarg(1).type;
      break;
    }
    case tab::actBinary:
      Operator(yyarg(2).token, std::string{yyarg(1).type, yyarg(3).type});
      break;
    case tab::actUnary:
      Operator(yyarg(1).token, std::string(1, yyarg(2).type));
      break;
    case tab::actNumber:
      EmitNumber(yyarg(1).number);
      yyval.type = 'N';
      break;
    case tab::actString: {
      TExprCell c;
      c.Type = 'C';
      // The cell points at the literal kept in StringConstants, so the expression must own that
      // copy for as long as the code exists.
      c.Text = yyarg(1).literal->data();
      c.Length = static_cast<uint16_t>(yyarg(1).literal->size());
      Emit(c);
      yyval.type = 'C';
      break;
    }
    case tab::actLogical: {
      TExprCell c;
      c.Type = 'L';
      c.Logical = yyarg(1).token == tab::tkTRUE ? 1 : 0;
      Emit(c);
      yyval.type = 'L';
      break;
    }
    case tab::actField: {
      const TExprSymbol& f = yyarg(1);
      // The doubled string maps the five tkFLD tokens and, at indexes 5 to 9, the five tkAFLD
      // tokens, so both token groups must keep the order C, N, L, D, M and follow each other.
      static constexpr const char kClasses[] = "CNLDMCNLDM";
      const int index = f.token - tab::tkFLD_C;
      const char cls = kClasses[index];
      // The field number is pushed first and the area second, so TEvaluator::Field pops the area
      // first.
      EmitNumber(f.field);
      if (f.area != 0) EmitNumber(f.area);
      EmitOp(opFieldC + static_cast<int32_t>(std::string_view("CNLDM").find(cls)),
             f.area != 0 ? 2 : 1, cls);
      yyval.type = cls;
      break;
    }
    case tab::actGroup:
      // A parenthesised subexpression takes the inner symbol's type.
      yyval = yyarg(2);
      break;
    case tab::actCall0:
      Call(0);
      break;
    case tab::actCall1:
      Call(1);
      break;
    case tab::actCall2:
      Call(2);
      break;
    case tab::actCall3:
      Call(3);
      break;
    case tab::actCall4:
      Call(4);
      break;
    default:
      break;  // $$ = $1
  }
}

// ---- Compile ----

// The deepest work-stack use of a code list.
size_t WorkDepth(const std::vector<TExprCell>& code) {
  // Starts at 1 so the work stack always has a slot. For 1+2: push 1, push 2, then opAdd pops two
  // and pushes one, so the deepest point is 2.
  size_t depth = 0, deepest = 1;
  for (const TExprCell& c : code) {
    if (c.Op == kExprOpEnd) break;
    const size_t args = c.Op == kExprOpPush ? 0 : static_cast<size_t>(c.ArgCount);
    // An operation pops its arguments and pushes one result; the guard keeps a short stack from
    // wrapping below zero.
    depth = depth >= args ? depth - args + 1 : 1;
    deepest = std::max(deepest, depth);
  }
  return deepest;
}

// Records error 351 with the message and the text around the point reached.
void ReportExpressionError(const std::string& message, std::string_view text, size_t read) {
  // The excerpt begins at most 50 characters before the point reached and shows 51 characters.
  // Trace: read 120 gives p 119 and start 69, so the text shown is "[..." and the characters 69 to
  // 119, then "...]" when more follow.
  const long p = static_cast<long>(read) - 1;
  const size_t start = static_cast<size_t>(std::max(0L, p - 50));
  std::string excerpt = p < 50 ? "[" : "[...";
  const std::string_view rest = start < text.size() ? text.substr(start) : std::string_view();
  if (rest.size() <= 51) {
    excerpt.append(rest);
    excerpt += "]\r\n";
  } else {
    excerpt.append(rest.substr(0, 51));
    excerpt += "...]\r\n";
  }
  SetError(kErrExpression, "Error in expression : " + message + "\r\n" + excerpt + " [AssignExpr]");
}

// Removes an expression from the unit's list (and so frees it).
void Discard(TCompiledExpression* expression) {
  // Clearing Current keeps EvaluateCurrentExpr from reaching the freed expression.
  TParserUnitState& s = ParserUnit();
  if (s.Current == expression) s.Current = nullptr;
  s.Expressions.remove_if([&](const auto& e) { return e.get() == expression; });
}

// ---- Evaluation ----

// The evaluator of one expression: the work stack and the working pool.
class TEvaluator {
 public:
  // All stack and pool state lives in the expression, so the result stays readable in it after Run
  // returns.
  explicit TEvaluator(TCompiledExpression& e) : e_(e) {}
  void Run();

 private:
  // Stack.
  TExprCell& Push(int32_t type);
  TExprCell Pop();
  void PushNumber(double v, int32_t type = 'N') { Push(type).Number = v; }
  void PushLogical(bool v) { Push('L').Logical = v ? 1 : 0; }
  // Copies a text into the pool (cut to 255 characters); an empty text
  // with error 354 when the pool cannot hold it.
  void PushText(const char* text, size_t length);
  void PushText(std::string_view s) { PushText(s.data(), s.size()); }
  // Checks the type code of a cell pushed or popped.
  bool ValidType(int32_t type, const char* where);

  void Field(const TExprCell& op);
  void Operation(const TExprCell& op);

  TCompiledExpression& e_;
};

bool TEvaluator::ValidType(int32_t type, const char* where) {
  switch (type) {
    case 'C':
    case 'N':
    case 'L':
    case 'D':
    case 'M':
      return true;
    default:
      SetError(
          kErrUnknownType,
          std::string("Unknown data type (none of \"C\",\"N\",\"L\",\"D\",\"M\"or\"F\")") + where);
      return false;
  }
}

TExprCell& TEvaluator::Push(int32_t type) {
  // The work stack was sized at compile time for the deepest point of the
  // code, so it never grows here; the guard only keeps a damaged code list
  // from writing past it.
  if (e_.WorkPosition >= e_.Work.size()) {
    SetError(kErrNoMemory, " [PARSER/WStackCheck]");
    // On overflow the last slot is reused.
    e_.WorkPosition = e_.Work.size() - 1;
  }
  TExprCell& c = e_.Work[e_.WorkPosition++];
  c = TExprCell{};
  // An unknown type is recorded and stored as N.
  c.Type = ValidType(type, " [PARSER/PushWD]") ? type : 'N';
  return c;
}

TExprCell TEvaluator::Pop() {
  if (e_.WorkPosition == 0) return TExprCell{};  // code is generated balanced
  TExprCell c = e_.Work[--e_.WorkPosition];
  ValidType(c.Type, " [PARSER/PopWD]");
  // The pool is used as a stack: popping a text held in the pool moves the cursor back to its
  // start, so the next push overwrites that operand. Operation therefore copies operands into buf,
  // or builds a new string, before pushing a result made from them.
  if ((c.Type == 'C' || c.Type == 'M') && e_.Pool && c.Text >= e_.Pool.get() &&
      c.Text < e_.Pool.get() + e_.PoolSize)
    e_.PoolCursor = static_cast<size_t>(c.Text - e_.Pool.get());
  return c;
}

void TEvaluator::PushText(const char* text, size_t length) {
  // Every text in the pool is at most 255 characters.
  length = std::min(length, kMaxText);
  TExprCell& c = Push('C');
  if (!e_.Pool || e_.PoolCursor + length + 1 > e_.PoolSize) {
    // An empty text needs no room: only a text that does not fit is an error.
    if (length > 0) SetError(kErrPoolOverflow, kPoolOverflowContext);
    c.Text = kEmptyText;
    c.Length = 0;
    return;
  }
  char* at = e_.Pool.get() + e_.PoolCursor;
  // memmove, because the source may lie where the result is written: LEFT's operand starts exactly
  // at the cursor it was popped back to.
  if (length > 0) std::memmove(at, text, length);
  at[length] = '\0';
  e_.PoolCursor += length + 1;
  c.Text = at;
  c.Length = static_cast<uint16_t>(length);
}

// The text of a C value.
std::string_view TextOf(const TExprCell& c) { return {c.Text ? c.Text : kEmptyText, c.Length}; }

// A number used as a count or position: cut toward zero, clamped so that
// huge values and NaN stay defined.
int64_t Count(double v) {
  // Trace: 3.9 gives 3, -2.5 gives -2, and 1e20 gives 1e9.
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::clamp(std::trunc(v), -1e9, 1e9));
}

// Pascal's Copy: `count` characters from 1-based `index` (index below 1
// counts as 1).
std::string_view Copy(std::string_view s, int64_t index, int64_t count) {
  // Copy("ABCDE",0,2) gives "AB"; an index of 6 gives an empty text; substr cuts a count that runs
  // past the end.
  if (index < 1) index = 1;
  if (count <= 0 || index > static_cast<int64_t>(s.size())) return {};
  return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

// s without trailing blanks.
std::string_view TrimRight(std::string_view s) {
  // Only blanks are trimmed, not tabs.
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// The numeric prefix of a text ([blanks][sign]digits[.digits][E[sign]digits])
// as a number; 0 when it has none.
double NumberPrefix(std::string_view s) {
  // Trace: "  12.5kg" reads "12.5"; "-.5" reads "-.5"; "3E" reads "3", since the exponent is taken
  // only with a digit; " abc", "-" and "." give 0.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return zl::data::ParseFloatC(s.substr(start, i - start));
}

// n cut toward zero at m decimals. The scaled fraction is first rounded to
// 12 significant digits, so that the cut acts on the decimal value and not
// on its binary approximation (8.2 stays 8.2).
double RoundTowardZero(double n, double m) {
  // The whole part is never cut: with m = -2, 1234.5 gives 1234. Trace for 8.2 at m = 1: the
  // fraction scales to about 1.999999999999993, becomes 2 at 12 digits, and the cut keeps 2.
  const double whole = std::trunc(n);
  const double scale =
      std::pow(10.0, static_cast<double>(std::clamp<int64_t>(Count(m), -300, 300)));
  double scaled = (n - whole) * scale;
  // A zero, infinite or NaN fraction is left as is.
  if (scaled != 0 && std::isfinite(scaled)) {
    scaled = zl::data::ParseFloatC(zl::data::FormatScientificC(scaled, 11));
  }
  return whole + std::trunc(scaled) / scale;
}

// n as text of width w with k decimals, right-aligned; w asterisks when it
// does not fit.
std::string FormatStr(double n, int64_t w, int64_t k) {
  // When the formatted number is longer than the width, the result is that many asterisks: width 3
  // for a value needing four characters gives "***".
  w = std::clamp<int64_t>(w, 0, static_cast<int64_t>(kMaxText));
  k = std::clamp<int64_t>(k, 0, static_cast<int64_t>(kMaxText));
  std::string s = zl::data::FormatFixedC(n, static_cast<int>(k), static_cast<int>(w));
  if (static_cast<int64_t>(s.size()) > w) return std::string(static_cast<size_t>(w), '*');
  return s;
}

// Byte-wise comparison of two texts: negative, 0 or positive.
int CompareText(std::string_view a, std::string_view b) {
  // memcmp compares unsigned bytes, and when one text is a prefix of the other the shorter is
  // less: "AB" < "ABC".
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

void TEvaluator::Field(const TExprCell& op) {
  // Popped in the reverse of actField's push order.
  const int areaNo = op.ArgCount == 2 ? static_cast<int>(Pop().Number) : 0;
  const int fieldNo = static_cast<int>(Pop().Number);
  const char cls = static_cast<char>(op.Type);
  // Area 0 means the area current at evaluation time.
  TWorkArea* wa = areaNo != 0 ? WorkArea(areaNo) : CurrentArea();
  const TFieldDescriptor* f = nullptr;
  if (wa == nullptr) {
    SetError(kErrAreaNotInUse, "Work area of a field in expression is not in use [PARSER/Field]");
  } else if (fieldNo < 1 || static_cast<size_t>(fieldNo) > wa->Dbf.Fields.size() ||
             FieldClass(wa->Dbf.Fields[fieldNo - 1].Type) != cls) {
    SetError(kErrFieldMismatch,
             "Field of expression no longer in its work area's table [PARSER/Field]");
  } else {
    f = &wa->Dbf.Fields[fieldNo - 1];
  }
  // A closed area, a changed table or an empty table reads blank.
  const bool blank = f == nullptr || wa->Dbf.RecordCount == 0;
  // The native record is used only when its offsets cover every field and this field lies inside
  // it; otherwise the raw record bytes are read.
  const bool native = !blank && wa->Native != nullptr &&
                      wa->NativeOffsets.size() == wa->Dbf.Fields.size() &&
                      wa->NativeOffsets[fieldNo - 1] + NativeFieldWidth(*f) <= wa->NativeSize;
  const uint8_t* nat = native ? wa->Native + wa->NativeOffsets[fieldNo - 1] : nullptr;
  std::string_view raw;
  // The raw view stays empty when the field does not lie inside the record buffer.
  if (!blank && f->Offset + size_t{f->Length} <= wa->Dbf.Raw.size())
    raw = {reinterpret_cast<const char*>(wa->Dbf.Raw.data()) + f->Offset, f->Length};

  switch (cls) {
    case 'C': {
      // The value is always the field's length, cut to 255, padded with blanks; a blank read gives
      // that many blanks.
      const size_t length = f ? f->Length : 0;
      char buf[kMaxText + 1];
      const size_t n = std::min(length, kMaxText);
      std::memset(buf, ' ', n);
      if (nat != nullptr) {
        // A native text is a length byte followed by the text; a shorter text keeps the blank
        // padding.
        std::memcpy(buf, nat + 1, std::min<size_t>(nat[0], n));
      } else if (!blank && !raw.empty()) {
        std::memcpy(buf, raw.data(), n);
      }
      PushText(buf, n);
      break;
    }
    case 'N': {
      double v = 0;
      if (nat != nullptr) {
        // A native number is a little-endian double when the field has decimals, else a signed
        // 32-bit integer.
        v = f->Decimals > 0 ? GetLEDouble(nat) : static_cast<int32_t>(GetLE32(nat));
      } else if (!blank) {
        // Raw digits through NumberPrefix: "   12.50" gives 12.5 and an all-blank field gives 0.
        v = NumberPrefix(raw);
      }
      PushNumber(v);
      break;
    }
    case 'L': {
      bool v = false;
      if (nat != nullptr) {
        v = nat[0] != 0;
      } else if (!blank && !raw.empty()) {
        const char c = zl::storage::CharUpper(raw[0]);
        // Y or T, in either case, is true; everything else is false.
        v = c == 'Y' || c == 'T';
      }
      PushLogical(v);
      break;
    }
    case 'D': {
      // A blank date reads as kBlankJulian.
      double v = kBlankJulian;
      if (nat != nullptr) {
        const std::string_view text(reinterpret_cast<const char*>(nat) + 1,
                                    std::min<size_t>(nat[0], 10));
        // The stored digits are exact; the native text may carry a 2-digit
        // year, so it is converted only when it differs from the record.
        if (raw.size() == 8 && StoredToDate(raw) == text)
          v = DtosToJulian(raw);
        else
          v = DtosToJulian(DateTextToDtos(text));
      } else if (!blank) {
        v = DtosToJulian(raw);
      }
      PushNumber(v, 'D');
      break;
    }
    default: {
      // Memo: its lines, read through the memo unit's text-file device with
      // the field's work area current, joined without line breaks into the
      // working pool up to one byte before its end; empty without a memo
      // unit.
      TExprCell& c = Push('M');
      c.Text = kEmptyText;
      if (e_.Pool && e_.PoolCursor < e_.PoolSize) {
        char* at = e_.Pool.get() + e_.PoolCursor;
        // One byte is kept back for the NUL.
        const size_t room = e_.PoolSize - e_.PoolCursor - 1;
        size_t n = 0;
        if (!blank && MemoDriver().AssignMemo != nullptr) {
          // The field's own area is made current while its memo is read, and the previous area is
          // put back afterwards.
          const uint8_t saved = Engine().CurrentArea;
          if (areaNo != 0) Engine().CurrentArea = static_cast<uint8_t>(areaNo);
          TMemoTextFile file;
          MemoDriver().AssignMemo(file, fieldNo);
          if (file.Reset != nullptr && file.Reset(file)) {
            std::string line;
            while (n < room && file.ReadLn(file, line)) {
              const size_t take = std::min(line.size(), room - n);
              std::memcpy(at + n, line.data(), take);
              n += take;
            }
            file.Close(file);
          }
          Engine().CurrentArea = saved;
        }
        at[n] = '\0';
        c.Text = at;
        // The length is kept within the cell's 16-bit field.
        c.Length = static_cast<uint16_t>(std::min<size_t>(n, UINT16_MAX));
      }
      break;
    }
  }
}

void TEvaluator::Operation(const TExprCell& op) {
  // Room for two whole 255-character texts: + and - copy both operands before any cut. REPLICATE
  // stops once 255 bytes are reached, so it writes at most 254+255.
  char buf[2 * kMaxText + 2];
  switch (op.Op) {
    case opFieldC:
    case opFieldN:
    case opFieldL:
    case opFieldD:
    case opFieldM:
      Field(op);
      return;
    case opNot:
      // Pushes the opposite of the popped value; 0 is false.
      PushLogical(Pop().Logical == 0);
      return;
    case opNeg:
      PushNumber(-Pop().Number);
      return;
    default:
      break;
  }

  // Functions without arguments.
  if (op.ArgCount == 0) {
    TWorkArea* wa = CurrentArea();
    switch (op.Op) {
      case opDate: {
        const TTodayDate t = GetTodayDate();
        PushNumber(YmdToJulian(t.year, t.month, t.day), 'D');
        break;
      }
      case opDeleted: {
        bool deleted = false;
        if (wa != nullptr) {
          // The deletion flag is the native record's first byte, or a '*' in the first raw byte;
          // with no current area it is false.
          if (wa->Native != nullptr)
            deleted = wa->Native[0] != 0;
          else if (!wa->Dbf.Raw.empty())
            deleted = wa->Dbf.Raw[0] == '*';
        }
        PushLogical(deleted);
        break;
      }
      default:  // opRecno
        // RECNO of the current area, 0 when there is none.
        PushNumber(wa != nullptr ? wa->Dbf.RecordNumber : 0);
        break;
    }
    return;
  }

  // One or more arguments: popped last first.
  TExprCell a[4];
  // Popping last first leaves the first argument in a[0] and the pool cursor at the first
  // operand's text.
  for (int i = op.ArgCount - 1; i >= 0; --i) a[i] = Pop();
  // Read for every operation whatever the arguments' types; cells that are not numbers or texts
  // hold the defaults of TExprCell.
  const double x = a[0].Number, y = a[1].Number;
  const std::string_view s = TextOf(a[0]), t = TextOf(a[1]);

  switch (op.Op) {
    case opAdd:
      // op.Type carries D for a date sum.
      PushNumber(x + y, op.Type);
      break;
    case opSub:
      PushNumber(x - y, op.Type);
      break;
    case opMul:
      PushNumber(x * y);
      break;
    case opDiv:
      if (y == 0) {
        SetError(kErrDivideByZero, kDivideContext);
        PushNumber(kDivideByZeroValue);
      } else {
        PushNumber(x / y);
      }
      break;
    case opPow:
      PushNumber(std::pow(x, y));
      break;
    case opAddC: {
      // Both texts are copied whole into buf and only then cut: 200 and 100 characters give 255.
      const size_t n = std::min(s.size() + t.size(), kMaxText);
      std::memcpy(buf, s.data(), s.size());
      std::memcpy(buf + s.size(), t.data(), t.size());
      PushText(buf, n);
      break;
    }
    case opSubC: {
      const std::string_view head = TrimRight(s);
      const size_t blanks = s.size() - head.size();
      std::memcpy(buf, head.data(), head.size());
      std::memcpy(buf + head.size(), t.data(), t.size());
      std::memset(buf + head.size() + t.size(), ' ', blanks);
      // Pushed with the full length s+t; PushText cuts it to 255.
      PushText(buf, s.size() + t.size());
      break;
    }
    case opEqN:
      PushLogical(x == y);
      break;
    case opNeN:
      PushLogical(x != y);
      break;
    case opLtN:
      PushLogical(x < y);
      break;
    case opGtN:
      PushLogical(x > y);
      break;
    case opLeN:
      PushLogical(x <= y);
      break;
    case opGeN:
      PushLogical(x >= y);
      break;
    case opEqL:
      PushLogical(a[0].Logical == a[1].Logical);
      break;
    case opNeL:
      PushLogical(a[0].Logical != a[1].Logical);
      break;
    case opEqC:
      // Trace: "ABC"="AB" is true, "AB"="ABC" is false, and any text = "" is false.
      PushLogical(!t.empty() && s.substr(0, t.size()) == t);
      break;
    case opNeC:
      // Compares whole texts, so "ABC"#"AB" is true.
      PushLogical(s != t);
      break;
    case opExactC:
      PushLogical(s == t);
      break;
    case opLtC:
      PushLogical(CompareText(s, t) < 0);
      break;
    case opGtC:
      PushLogical(CompareText(s, t) > 0);
      break;
    case opLeC:
      PushLogical(CompareText(s, t) <= 0);
      break;
    case opGeC:
      PushLogical(CompareText(s, t) >= 0);
      break;
    case opContainedC:
      // Trace: "B"$"ABC" is true; an empty left text is false.
      PushLogical(!s.empty() && t.find(s) != std::string_view::npos);
      break;
    case opAnd:
      PushLogical(a[0].Logical != 0 && a[1].Logical != 0);
      break;
    case opOr:
      PushLogical(a[0].Logical != 0 || a[1].Logical != 0);
      break;
    case opAbs:
      PushNumber(std::fabs(x));
      break;
    case opAsc:
      // The first byte read unsigned; an empty text gives 0.
      PushNumber(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
      break;
    case opAt: {
      // A 1-based position, 0 when not found or when the searched-for text is empty.
      const size_t at = s.empty() ? std::string_view::npos : t.find(s);
      PushNumber(at == std::string_view::npos ? 0 : static_cast<double>(at + 1));
      break;
    }
    case opCdow:
      PushText(WeekdayName(JulianDayOfWeek(x)));
      break;
    case opChr: {
      // Only the low 8 bits are kept: CHR(321) and CHR(65) give the same byte.
      const char c = static_cast<char>(static_cast<uint8_t>(Count(x) & 0xFF));
      PushText(&c, 1);
      break;
    }
    case opCmonth: {
      TDateParts d;
      // A day number that JulianToYmd rejects gives an empty text.
      PushText(JulianToYmd(x, d) ? MonthNameOf(d.month) : std::string());
      break;
    }
    case opCtod:
      // Only the first 10 characters are read as the date text.
      PushNumber(DateTextToJulian(s.substr(0, std::min<size_t>(s.size(), 10))), 'D');
      break;
    case opDay:
    case opMonth:
    case opYear: {
      TDateParts d;
      const bool valid = JulianToYmd(x, d);
      const int v = op.Op == opDay ? d.day : (op.Op == opMonth ? d.month : d.year);
      // An invalid day number gives 0 for DAY, MONTH and YEAR.
      PushNumber(valid ? v : 0);
      break;
    }
    case opDow:
      PushNumber(JulianDayOfWeek(x));
      break;
    case opDtoc:
      PushText(JulianToDateText(x));
      break;
    case opDtos:
      PushText(JulianToDtos(x));
      break;
    case opIif: {
      // The chosen branch is copied into buf first, since it may lie in pool space the push
      // reuses.
      const std::string_view chosen = a[0].Logical != 0 ? TextOf(a[1]) : TextOf(a[2]);
      std::memcpy(buf, chosen.data(), chosen.size());
      PushText(buf, chosen.size());
      break;
    }
    case opInt:
      PushNumber(std::trunc(x));
      break;
    case opLeft:
      // A count of 0 or less gives an empty text.
      PushText(Copy(s, 1, Count(y)));
      break;
    case opLen:
      PushNumber(static_cast<double>(s.size()));
      break;
    case opLower:
    case opUpper: {
      for (size_t i = 0; i < s.size(); ++i)
        buf[i] = op.Op == opLower ? zl::storage::CharLower(s[i]) : zl::storage::CharUpper(s[i]);
      PushText(buf, s.size());
      break;
    }
    case opLtrim: {
      const size_t start = s.find_first_not_of(' ');
      // An all-blank text gives an empty one.
      PushText(start == std::string_view::npos ? std::string_view() : s.substr(start));
      break;
    }
    case opRtrim:
    case opTrim:
      // TRIM and RTRIM both drop trailing blanks only.
      PushText(TrimRight(s));
      break;
    case opMax:
      // op.Type keeps D for a MAX or MIN of two dates.
      PushNumber(std::max(x, y), op.Type);
      break;
    case opMin:
      PushNumber(std::min(x, y), op.Type);
      break;
    case opMod: {
      // Both operands are cut toward zero, and fmod takes the dividend's sign: MOD(-7,3) gives -1
      // and MOD(7.9,2.5) gives 1.
      const double divisor = std::trunc(y);
      if (divisor == 0 || std::isnan(divisor)) {
        SetError(kErrDivideByZero, kDivideContext);
        PushNumber(kDivideByZeroValue);
      } else {
        PushNumber(std::fmod(std::trunc(x), divisor));
      }
      break;
    }
    case opReplicate: {
      // An empty text or a count of 0 or less gives an empty text.
      const int64_t times = Count(y);
      size_t n = 0;
      if (!s.empty())
        for (int64_t i = 0; i < times && n < kMaxText; ++i) {
          std::memcpy(buf + n, s.data(), s.size());
          n += s.size();
        }
      PushText(buf, n);
      break;
    }
    case opRight: {
      const int64_t n = Count(y);
      // A negative count, or one of at least the text's length, gives the whole text.
      if (n < 0 || n >= static_cast<int64_t>(s.size()))
        PushText(s);
      else
        PushText(s.substr(s.size() - static_cast<size_t>(n)));
      break;
    }
    case opRound:
      PushNumber(RoundTowardZero(x, y));
      break;
    case opSoundex:
      PushText(SoundexCode(s));
      break;
    case opSpace: {
      // SPACE makes 0 to 255 blanks.
      const size_t n = static_cast<size_t>(std::clamp<int64_t>(Count(x), 0, kMaxText));
      std::memset(buf, ' ', n);
      PushText(buf, n);
      break;
    }
    case opStr:
      // STR defaults to width 10 and 0 decimals.
      PushText(FormatStr(x, op.ArgCount >= 2 ? Count(y) : 10,
                         op.ArgCount >= 3 ? Count(a[2].Number) : 0));
      break;
    case opStuff: {
      // s with k characters from position i removed and t inserted there.
      const std::string_view text = TextOf(a[0]), insert = TextOf(a[3]);
      const int64_t length = static_cast<int64_t>(text.size());
      // Trace: STUFF("ABCDE",2,3,"xy") keeps "A", inserts "xy" and skips three characters to "E",
      // giving "AxyE"; the position is kept within 1 and length+1, and the count within what
      // remains.
      const int64_t i = std::clamp<int64_t>(Count(a[1].Number), 1, length + 1);
      const int64_t k = std::clamp<int64_t>(Count(a[2].Number), 0, length - i + 1);
      std::string r(text.substr(0, static_cast<size_t>(i - 1)));
      r.append(insert);
      r.append(text.substr(static_cast<size_t>(i - 1 + k)));
      PushText(r);
      break;
    }
    case opSubstr:
      // SUBSTR(s,i,n) is Copy; an index below 1 counts as 1.
      PushText(Copy(s, Count(y), Count(a[2].Number)));
      break;
    case opVal:
      // Trailing blanks are cut before the numeric prefix is read.
      PushNumber(NumberPrefix(TrimRight(s)));
      break;
    default:
      // Any other operation yields 0.
      PushNumber(0);
      break;
  }
}

void TEvaluator::Run() {
  // Each run starts an empty stack and pool, so it overwrites the previous result; the final value
  // is left in Work[0].
  e_.PoolCursor = 0;
  e_.WorkPosition = 0;
  for (const TExprCell& c : e_.Code) {
    if (c.Op == kExprOpEnd) break;
    if (c.Op != kExprOpPush) {
      Operation(c);
      continue;
    }
    // A constant cell of an unknown type is recorded and skipped.
    if (!ValidType(c.Type, " [PARSER/PushSD]")) continue;
    if (c.Type == 'C') {
      // Text constants are copied into the pool, so they too are cut to 255 characters and need
      // room there.
      PushText(c.Text, c.Length);
    } else {
      TExprCell& w = Push(c.Type);
      w.Number = c.Number;
      w.Logical = c.Logical;
    }
  }
}

}  // namespace

// ---- Unit state ----

TParserUnitState& ParserUnit() {
  // One state for the whole unit, created on first use.
  static TParserUnitState state;
  return state;
}

void ResetParserUnit() {
  TParserUnitState& s = ParserUnit();
  s.Current = nullptr;
  // Clearing the list frees every compiled expression, so any pointer AssignExpr returned before
  // becomes invalid.
  s.Expressions.clear();
  // Memo results get a 256-byte pool and numbers 2 decimals unless set otherwise.
  s.MemoPoolSize = 256;
  s.DefaultDecimals = 2;
  s.StartCount = 0;
}

namespace {

// The driver table's entries.
TCompiledExpression* DriverCompile(const std::string& text) { return AssignExpr(text); }
void DriverFree(TCompiledExpression*& e) { FreeExpr(e); }
const void* DriverEvaluate(TCompiledExpression*& e) { return EvaluateExpr(e); }
std::string DriverCopyResultText(const void* text) { return CopyResultText(text); }
const void* DriverEvaluateCurrent() { return EvaluateCurrentExpr(); }
// Needs a non-null expression.
char DriverResultType(const TCompiledExpression* e) { return e->ResultType; }

}  // namespace

// Only grows: a memo expression, or a request no bigger than the current pool, leaves it alone. A
// new pool replaces the old one and nothing is copied into it.
void ReserveWorkingPool(TCompiledExpression* expression, uint16_t size) {
  if (expression == nullptr || expression->ResultType == 'M' || expression->PoolSize >= size)
    return;
  expression->Pool = std::make_unique<char[]>(size);
  expression->PoolSize = size;
}

// Counts the starts and installs the driver entries through which other units compile, evaluate
// and free expressions.
void InitParserUnit() {
  TParserUnitState& s = ParserUnit();
  ++s.StartCount;
  TParserDriver& d = ParserDriver();
  d.Compile = &DriverCompile;
  d.Free = &DriverFree;
  d.Evaluate = &DriverEvaluate;
  d.CopyResultText = &DriverCopyResultText;
  d.EvaluateCurrent = &DriverEvaluateCurrent;
  d.ResultType = &DriverResultType;
  d.Linked = true;
}

// ---- Compile ----

TCompiledExpression* AssignExpr(const std::string& text) {
  TEngineState& engine = Engine();
  TParserUnitState& unit = ParserUnit();
  // Only the unit's expression codes are cleared; other pending errors stay.
  if (engine.LastError >= 350 && engine.LastError <= 363) engine.LastError = 0;

  TCompiledExpression* e = nullptr;
  try {
    // Registered before parsing, so each failure path can remove it with Discard; it also becomes
    // the current expression.
    unit.Expressions.push_back(std::make_unique<TCompiledExpression>());
    e = unit.Expressions.back().get();
  } catch (const std::bad_alloc&) {
    SetError(kErrNoMemory, " [AssignExpr]");
    return nullptr;
  }
  unit.Current = e;

  // A text over 255 characters is rejected whole, with the excerpt taken at character 255.
  if (text.size() > kMaxExpressionLength) {
    Discard(e);
    ReportExpressionError("Expression longer than 255 characters", text, kMaxExpressionLength);
    return nullptr;
  }

  TExprLexer lexer(text, *e);
  TExprParser parser(lexer, *e);
  int status = 1;
  try {
    status = parser.yyparse();
  } catch (...) {
    Discard(e);  // an error raised by the engine's error switch
    throw;
  }
  // A lexer failure has already recorded 217 and a code-list failure is reported here; only a
  // parse failure gets the excerpt message.
  if (status != 0 || lexer.failed || parser.outOfMemory) {
    Discard(e);
    if (parser.outOfMemory)
      SetError(kErrNoMemory, " [PARSER/SStackCheck]");
    else if (!lexer.failed)
      ReportExpressionError(parser.ErrorMessage(), text, lexer.Position());
    return nullptr;
  }

  try {
    // The work stack is sized once, at the deepest point of the code, so Push never grows it.
    e->Work.resize(WorkDepth(e->Code));
  } catch (const std::bad_alloc&) {
    Discard(e);
    SetError(kErrNoMemory, " [PARSER/WStackCheck]");
    return nullptr;
  }

  // Refused unless the engine's free memory is more than the text's length plus one.
  if (static_cast<int64_t>(text.size()) + 1 >= engine.FreeMemory) {
    Discard(e);
    SetError(kErrNoMemory, " [AssignExpr(" + text + ")]");
    return nullptr;
  }
  e->Source = text;

  // A memo result uses the unit's memo pool size, which Validate sets to 0; every other result
  // uses the lexer's sum, capped at 0xFFFF.
  const uint32_t pool = e->ResultType == 'M' ? unit.MemoPoolSize : lexer.poolSize;
  e->PoolSize = static_cast<uint16_t>(std::min<uint32_t>(pool, 0xFFFF));
  if (e->PoolSize > 0) {
    if (e->PoolSize >= engine.FreeMemory) {
      Discard(e);
      SetError(kErrNoMemory, " [AssignExpr]");
      return nullptr;
    }
    e->Pool = std::make_unique<char[]>(e->PoolSize);
  }

  switch (e->ResultType) {
    case 'C':
      // A width is given only when the pool is exactly one field plus its NUL. Trace with NAME
      // C(20): NAME and TRIM(NAME) give pool 21 and width 20, while NAME+'x' gives pool 23 and
      // width 0.
      e->Width = e->PoolSize == lexer.lastFieldLength + 1 ? lexer.lastFieldLength : 0;
      break;
    case 'D':
      e->Width = 8;
      break;
    case 'N': {
      // Trace with PRICE N(10,3): PRICE alone gives 3 decimals and width 10, since 10 >= 5;
      // PRICE*2 ends on a number, so it gives 2 decimals and width 13.
      const int decimals = lexer.decimals >= 0 ? lexer.decimals : unit.DefaultDecimals;
      e->Decimals = static_cast<uint8_t>(decimals);
      e->Width = static_cast<uint16_t>(lexer.lastFieldLength >= decimals + 2 ? lexer.lastFieldLength
                                                                             : decimals + 11);
      break;
    }
    case 'L':
      e->Width = 1;
      break;
    default:  // M
      // A memo result's width is its pool size.
      e->Width = e->PoolSize;
      break;
  }
  return e;
}

// A pointer not in the unit's list is ignored and left unchanged; a known one is freed and set to
// null.
void FreeExpr(TCompiledExpression*& expression) {
  if (expression == nullptr) return;
  TParserUnitState& s = ParserUnit();
  const bool known = std::any_of(s.Expressions.begin(), s.Expressions.end(),
                                 [&](const auto& e) { return e.get() == expression; });
  if (!known) return;
  Discard(expression);
  expression = nullptr;
}

// ---- Evaluate ----

const void* EvaluateExpr(TCompiledExpression* expression) {
  // The expression becomes current. The pointer returned points into Work[0], into the pool or at
  // a constant, so it is valid until the next evaluation or until the expression is freed.
  if (expression == nullptr) return nullptr;
  ParserUnit().Current = expression;
  TEvaluator(*expression).Run();
  TCompiledExpression& e = *expression;
  // An expression that pushed nothing yields the shared empty text.
  if (e.Work.empty() || e.WorkPosition == 0) return kEmptyText;
  const TExprCell& bottom = e.Work[0];
  switch (e.ResultType) {
    case 'C':
    case 'M':
      return bottom.Text ? bottom.Text : kEmptyText;
    case 'L':
      return &bottom.Logical;
    default:
      return &bottom.Number;
  }
}

void SetCurrentExpression(TCompiledExpression* expression) { ParserUnit().Current = expression; }

const void* EvaluateCurrentExpr() { return EvaluateExpr(ParserUnit().Current); }

// Reads up to the first NUL, which PushText always writes after a pool text; a text holding a NUL
// byte, such as CHR(0), is cut there.
std::string CopyResultText(const void* text) {
  return text == nullptr ? std::string() : std::string(static_cast<const char*>(text));
}

// Uses the cell's length, so bytes after an embedded NUL are kept.
std::string ResultText(const TCompiledExpression& e) {
  if (e.Work.empty() || e.WorkPosition == 0) return {};
  return std::string(TextOf(e.Work[0]));
}

// ---- Validate ----

namespace {

// Returns 0 when the text compiles to an acceptable type, else an error code, and always leaves
// LastError at 0.
uint16_t Validate(std::string_view text, bool key) {
  TEngineState& engine = Engine();
  TParserUnitState& unit = ParserUnit();
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  text = text.substr(0, end);
  uint16_t code = 0;
  if (text.empty()) {
    code = kErrEmptyText;
  } else if (key && text.size() > kMaxKeyLength) {
    code = kErrKeyTooLong;
  } else {
    const uint16_t memoPool = unit.MemoPoolSize;
    // With a memo pool size of 0, a memo-typed text compiles without reserving a pool; the setting
    // is put back right after.
    unit.MemoPoolSize = 0;
    // Errors are switched off during the compile, so a bad text only returns its code here.
    const bool errorsOn = SetErrorsOn(false);
    TCompiledExpression* e = AssignExpr(std::string(text));
    SetErrorsOn(errorsOn);
    unit.MemoPoolSize = memoPool;
    if (e == nullptr) {
      // The compile's own code, such as 351 for a syntax error or 217 for memory.
      code = engine.LastError;
    } else {
      const char type = e->ResultType;
      FreeExpr(e);
      // Keys may not be memo or logical; a condition must be logical.
      if (key && (type == 'M' || type == 'L')) code = kErrKeyType;
      if (!key && type != 'L') code = kErrConditionType;
    }
  }
  engine.LastError = 0;
  return code;
}

}  // namespace

uint16_t ValidateKey(std::string_view text) { return Validate(text, true); }

uint16_t ValidateCondition(std::string_view text) { return Validate(text, false); }

uint16_t GetMemoPoolSize() { return ParserUnit().MemoPoolSize; }

void SetMemoPoolSize(uint16_t size) { ParserUnit().MemoPoolSize = size; }

}  // namespace zl::storage
