// The expression unit's lexer: the keyword table and the reading of an
// expression text into tokens, names resolved into field references.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/data/conversions.h"
#include "storage/engine_errors.h"
#include "storage/work_areas.h"
#include "xexpr_internal.h"
#include "xexpr_tab.h"

namespace zl::storage::xexpr_detail {

namespace tab = xexpr_tab;

namespace {

// Significant characters of a name or a numeric literal.
constexpr size_t kMaxNameLength = 80;

// End of input: a code that no character of the text can have (the text may
// hold the byte 0xFF).
constexpr int kEndOfInput = 256;

// ---- Keyword table ----

// One record of the keyword table: the accepted spelling, its token, the
// pool bytes its result needs, and the flag of results whose length depends
// on the arguments (carried, not consulted).
struct TKeyword {
  const char* name;
  int token;
  // Name adds this to the lexer's poolSize when the record's spelling matches, so each use of DTOC
  // in a text reserves 11 more pool bytes.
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

}  // namespace

// Keeps the longest spelling among the records carrying the token; for tkCMONTH, the records CMON,
// CMONT and CMONTH give "CMONTH". An unknown token gives an empty string, and of equal lengths the
// first record wins.
std::string FunctionName(int token) {
  std::string name;
  for (const TKeyword& k : kKeywords)
    if (k.token == token && std::strlen(k.name) > name.size()) name = k.name;
  return name;
}

int TExprLexer::Read(bool raw) {
  // Reading stops at the end of the text or after 255 characters. Either way the position is
  // parked one past that limit, so a single Unread after end-of-input still leaves the next Read
  // at the end rather than on the last real character.
  if (position_ >= text_.size() || position_ >= kMaxExpressionLength) {
    position_ = std::min(text_.size(), kMaxExpressionLength) + 1;
    return kEndOfInput;
  }
  const unsigned char c = static_cast<unsigned char>(text_[position_++]);
  // A NUL byte ends the input even if more text follows it.
  if (c == 0) return kEndOfInput;
  // Only a-z are upper-cased; bytes above 127 pass unchanged. Literals read with `raw` keep their
  // case.
  if (!raw && c >= 'a' && c <= 'z') return c - 'a' + 'A';
  return c;
}

int TExprLexer::SkipBlanks() {
  int c = Read();
  while (c == ' ' || c == '\t') c = Read();
  return c;
}

int TExprLexer::yylex() {
  // Clears the values of the previous token, so a parser never sees a stale literal pointer or
  // field reference.
  literal = nullptr;
  field = area = 0;
  const size_t start = position_;
  int c = SkipBlanks();
  int result;
  if (c == kEndOfInput) {
    result = 0;
  } else if (IsDigit(c)) {
    result = Number(c);
  } else if (c == '\'' || c == '"') {
    result = Literal(c);
  } else if (c == '=') {
    // One character of lookahead: "==" becomes tkEQEQ, otherwise the peeked character is given
    // back. At end of input the Unread only steps back from the parked position.
    if (Read() == '=') {
      result = tab::tkEQEQ;
    } else {
      Unread();
      result = '=';
    }
  } else if (c == '*') {
    // "**" is a second spelling of the power operator '^'.
    if (Read() == '*') {
      result = '^';
    } else {
      Unread();
      result = '*';
    }
  } else if (c == '#') {
    result = tab::tkNE;
  } else if (c == '>') {
    if (Read() == '=') {
      result = tab::tkGE;
    } else {
      Unread();
      result = '>';
    }
  } else if (c == '<') {
    // Both "<>" and "#" give tkNE.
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
  // The position can lie one past the text after end of input, so both ends are clamped before
  // taking the token's spelling.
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
    // Digits, 'E' (also 'e', already upper-cased) and at most one '.' are collected; a sign is
    // never part of the number. Characters beyond 80 are consumed but dropped.
    if (IsDigit(c) || c == 'E' || (c == '.' && !point)) {
      if (c == '.') point = true;
      if (digits.size() < kMaxNameLength) digits += static_cast<char>(c);
    } else {
      Unread();
      break;
    }
  }
  number = zl::data::ParseFloatC(digits);
  // A numeric literal clears the field length and sets decimals to the unit default.
  ResetFieldCounters();
  return tab::tkNUMBER;
}

int TExprLexer::Literal(int quote) {
  std::string text;
  for (;;) {
    // No escapes: only the opening quote character closes the literal, so 'a"b' holds a"b.
    const int c = Read(true);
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
  // The pool holds each literal with a terminating NUL: 'abc' adds 4 bytes.
  poolSize += static_cast<uint32_t>(literal->size()) + 1;
  ResetFieldCounters();
  return tab::tkSTRING;
}

int TExprLexer::Name(int first) {
  std::string name(1, static_cast<char>(first));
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
  // Points are kept here so that spellings such as .AND. or .T. stay one name.
  collect(true);
  bool qualified = false;
  // ALIAS->FIELD is stored as ALIAS.FIELD; the field part is collected without points. A '-' not
  // followed by '>' is given back together with its follower.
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

  int fieldToken = ResolveField(name, qualified);
  if (fieldToken != 0) {
    // A field named like a function is called as the function.
    const size_t at = position_;
    // Peeks past blanks and restores the position, so the '(' is still read as its own token.
    const int next = SkipBlanks();
    position_ = at;
    if (next != '(') return fieldToken;
    // The name is then looked up as a keyword; without a match it ends as tkUNRESOLVED.
    field = area = 0;
  }
  for (const TKeyword& k : kKeywords) {
    if (name == k.name) {
      poolSize += k.extraPool;
      ResetFieldCounters();
      return k.token;
    }
    // The search stops at the tkUNRESOLVED record that closes the table.
    if (k.token == tab::tkUNRESOLVED) break;
  }
  return tab::tkUNRESOLVED;
}

int TExprLexer::ResolveField(const std::string& name, bool qualified) {
  int areaNumber = 0;
  std::string fieldName = name;
  TWorkArea* wa = nullptr;
  if (qualified) {
    // The name is split at its first '.', so the alias is everything before it and the field name
    // everything after.
    const size_t dot = name.find('.');
    const std::string alias = name.substr(0, dot);
    fieldName = name.substr(dot + 1);
    // Work areas 1 to kMaxWorkAreas are searched; the first one whose alias matches is taken and
    // its number becomes the token's area.
    for (int n = 1; n <= kMaxWorkAreas && wa == nullptr; ++n) {
      TWorkArea* candidate = WorkArea(n);
      if (candidate != nullptr && candidate->Alias == alias) {
        wa = candidate;
        areaNumber = n;
      }
    }
  } else {
    // An unqualified name is looked up only in the current area, and area stays 0.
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
    // A character field reserves its length plus a NUL in the pool: a C field of length 10 adds
    // 11.
    if (cls == 'C') poolSize += f.Length + 1u;
    lastFieldLength = f.Length;
    // Only the first numeric field while decimals is still -1 gives its own decimals (a field with
    // 2 gives 2). Any later numeric field sets the unit default.
    if (cls == 'N') decimals = decimals < 0 ? f.Decimals : ParserUnit().DefaultDecimals;
    // Field numbers are 1-based, so 0 can keep meaning "no field".
    field = static_cast<int>(i) + 1;
    area = areaNumber;
    static constexpr int kCurrent[] = {tab::tkFLD_C, tab::tkFLD_N, tab::tkFLD_L, tab::tkFLD_D,
                                       tab::tkFLD_M};
    static constexpr int kNamed[] = {tab::tkAFLD_C, tab::tkAFLD_N, tab::tkAFLD_L, tab::tkAFLD_D,
                                     tab::tkAFLD_M};
    // The class is one of C, N, L, D, M at this point, so the index is 0 to 4 and matches the
    // order of both token tables.
    const int index = static_cast<int>(std::string_view("CNLDM").find(cls));
    return qualified ? kNamed[index] : kCurrent[index];
  }
  return 0;
}

}  // namespace zl::storage::xexpr_detail
