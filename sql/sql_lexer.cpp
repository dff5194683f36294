// The SQL lexer's actions and keyword table, and the base shared with the
// expression lexer.
#include "sql/sql_lexer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "parse/parser_runtime.h"
#include "platform/data/conversions.h"
#include "platform/data/format_settings.h"
#include "platform/data/strings.h"
#include "sql/sql_tokens.h"
#include "sql_lexer_lextab.h"

namespace zl::sql {

namespace {

using namespace sql_tokens;

// The format settings with '.' as the decimal separator: the numbers that the
// lexers write into token values, and read back, never depend on the
// regional separator.
data::TFormatSettings DotSettings() {
  data::TFormatSettings settings = data::FormatSettings();
  settings.DecimalSeparator = '.';
  settings.ThousandSeparator = ',';
  return settings;
}

// The keywords, searched in this order.
constexpr TokenWord kKeywords[] = {
    {"TOP", tkTOP},
    {"SELECT", tkSELECT},
    {"DISTINCT", tkDISTINCT},
    {"TRUE", tkTRUE},
    {"FALSE", tkFALSE},
    {"AND", tkAND},
    {"OR", tkOR},
    {"NOT", tkNOT},
    {"FROM", tkFROM},
    {"WHERE", tkWHERE},
    {"ORDER", tkORDER},
    {"BY", tkBY},
    {"ASC", tkASC},
    {"DESC", tkDESC},
    {"AS", tkAS},
    {"INNER", tkINNER},
    {"OUTER", tkOUTER},
    {"FULL", tkFULL},
    {"JOIN", tkJOIN},
    {"ON", tkON},
    {"GROUP", tkGROUP},
    {"ANY", tkANY},
    {"ALL", tkALL},
    {"SUM", tkSUM},
    {"AVG", tkAVG},
    {"COUNT", tkCOUNT},
    {"MIN", tkMIN},
    {"MAX", tkMAX},
    {"STDEV", tkSTDEV},
    {"BETWEEN", tkBETWEEN},
    {"IN", tkIN},
    {"LIKE", tkLIKE},
    {"LEFT", tkLEFT},
    {"RIGHT", tkRIGHT},
    {"HAVING", tkHAVING},
    {"LEADING", tkLEADING},
    {"TRAILING", tkTRAILING},
    {"BOTH", tkBOTH},
    {"TRIM", tkTRIM},
    {"EXTRACT", tkEXTRACT},
    {"YEAR", tkYEAR},
    {"MONTH", tkMONTH},
    {"DAY", tkDAY},
    {"HOUR", tkHOUR},
    {"MINUTE", tkMINUTE},
    {"SECOND", tkSECOND},
    {"SUBSTRING", tkSUBSTRING},
    {"FOR", tkFOR},
    {"DELETE", tkDELETE},
    {"UPDATE", tkUPDATE},
    {"INSERT", tkINSERT},
    {"INTO", tkINTO},
    {"VALUES", tkVALUES},
    {"SET", tkSET},
    {"CAST", tkCAST},
    {"CHAR", tkCHAR},
    {"INTEGER", tkINTEGER},
    {"BOOLEAN", tkBOOLEAN},
    {"DATE", tkDATE},
    {"DATETIME", tkDATETIME},
    {"TIME", tkTIME},
    {"FLOAT", tkFLOAT},
    {"NUMERIC", tkFLOAT},
    {"ESCAPE", tkESCAPE},
    {"CREATE", tkCREATE},
    {"TABLE", tkTABLE},
    {"SMALLINT", tkSMALLINT},
    {"MONEY", tkMONEY},
    {"AUTOINC", tkAUTOINC},
    {"PRIMARY", tkPRIMARY},
    {"KEY", tkKEY},
    {"BLOB", tkBLOB},
    {"INDEX", tkINDEX},
    {"UNIQUE", tkUNIQUE},
    {"DROP", tkDROP},
    {"TRANSFORM", tkTRANSFORM},
    {"PIVOT", tkPIVOT},
    {"UNION", tkUNION},
    {"WITH", tkWITH},
    {"IS", tkIS},
    {"NULL", tkNULL},
    {"MOD", tkMOD},
    {"DIV", tkDIV},
    {"SHL", tkSHL},
    {"SHR", tkSHR},
    {"ALTER", tkALTER},
    {"COLUMN", tkCOLUMN},
    {"ADD", tkADD},
    {"APPEND", tkAPPEND},
    {"CASE", tkCASE},
    {"WHEN", tkWHEN},
    {"THEN", tkTHEN},
    {"ELSE", tkELSE},
    {"END", tkEND},
    {"PACK", tkPACK},
    {"ZAP", tkZAP},
    {"REINDEX", tkREINDEX},
    {"FIELDS", tkFIELDS},
    {"USING", tkUSING},
    {"RANGE", tkRANGE},
    {"TO", tkTO},
};
static_assert(std::size(kKeywords) == 101);

// Punctuation and operators by their text.
constexpr TokenWord kPunctuation[] = {
    {",", tkCOMMA}, {"(", tkLPAREN},    {")", tkRPAREN}, {"[", tkLBRACKET}, {"]", tkRBRACKET},
    {".", tkDOT},   {";", tkSEMICOLON}, {":", tkCOLON},  {"=", tkEQ},       {"<>", tkNEQ},
    {">", tkGT},    {"<", tkLT},        {">=", tkGE},    {"<=", tkLE},      {"+", tkPLUS},
    {"-", tkMINUS}, {"/", tkSLASH},     {"*", tkSTAR},   {"^", tkCARET},
};

}  // namespace

// --- TSqlLexerBase ------------------------------------------------------------

TSqlLexerBase::TSqlLexerBase(const LexTables& tables, std::istream& input, std::ostream* output,
                             std::ostream* errors, int illegal_token, LexLineEnds line_ends)
    : TCustomLexer(tables, input, output, errors, line_ends), illegal_(illegal_token) {}

int TSqlLexerBase::yylex() {
  value_.clear();
  const int token = TCustomLexer::yylex();
  if (token != 0) return token;
  // Every line read ends with the newline the reader adds, so a NUL byte is
  // always followed by a character; at the real end nothing follows.
  const char next = GetChar();
  if (next == 0) return 0;
  UngetChar(next);
  value_.assign(1, '\0');
  return illegal_;
}

int TSqlLexerBase::Column() const { return std::max(0, column_number() - yyleng() - 1); }

std::string TSqlLexerBase::NumberText(double value) {
  return data::FloatToStr(value, DotSettings());
}

void TSqlLexerBase::ReturnText(int token) {
  value_ = yytext();
  Return(token);
}

void TSqlLexerBase::ReturnValue(int token, std::string value) {
  value_ = std::move(value);
  Return(token);
}

void TSqlLexerBase::StringOrContinue(char quote, int token) {
  const char next = GetChar();
  if (next != 0) UngetChar(next);
  if (next == quote) {
    yymore();
  } else {
    ReturnText(token);
  }
}

void TSqlLexerBase::ReturnHex(int number_token) {
  try {
    const std::uint32_t value = parse::HexToInt(std::string_view(yytext()).substr(1));
    ReturnValue(number_token, data::IntToStr(value));
  } catch (const parse::EParseError&) {
    ReturnText(illegal_);
  }
}

bool TSqlLexerBase::ReadDateLiteral(const std::string& date_format, double& day) const {
  const std::string& text = yytext();
  if (text.size() < 10) return false;
  data::TFormatSettings settings = data::FormatSettings();
  settings.ShortDateFormat = date_format;
  data::TDateTime date = 0;
  if (!data::TryStrToDate(std::string_view(text).substr(1, text.size() - 2), date, settings))
    return false;
  day = date;
  return true;
}

// --- TSqlLexer -----------------------------------------------------------------

int FindTokenWord(std::span<const TokenWord> words, const std::string& text, bool ignore_case) {
  // Every name is looked up, so the cheap tests come first: the length, and
  // for a word starting with an ASCII letter the first character (no other
  // character is that letter ignoring case).
  const auto fold = [](char c) { return static_cast<char>(c | 0x20); };
  for (const TokenWord& w : words) {
    if (w.text.size() != text.size() || text.empty()) continue;
    if (!ignore_case) {
      if (text == w.text) return w.token;
      continue;
    }
    const char first = fold(w.text[0]);
    if (first >= 'a' && first <= 'z' && fold(text[0]) != first) continue;
    if (data::AnsiSameText(text, w.text)) return w.token;
  }
  return 0;
}

int SqlKeywordToken(const std::string& name) {
  // The keywords by length, each group in table order: every name is
  // looked up, and most are no keyword.
  static const auto kByLength = [] {
    std::array<std::vector<TokenWord>, 11> groups;
    for (const TokenWord& w : kKeywords) groups.at(w.text.size()).push_back(w);
    return groups;
  }();
  if (name.size() >= kByLength.size()) return 0;
  return FindTokenWord(kByLength[name.size()], name, true);
}

// Statement texts come from the query's SQL lines, which end every line with
// CR LF: read as one newline, a line end typed inside a quoted text is an LF
// whichever way it was typed.
TSqlLexer::TSqlLexer(std::istream& input, std::ostream* output, std::ostream* errors)
    : TSqlLexerBase(SqlLexTables, input, output, errors, tkILLEGAL, LexLineEnds::kFoldCrLf) {}

void TSqlLexer::yyaction(int rule) { SqlLexActions::Run(*this, rule); }

void TSqlLexer::ReturnDay(double day) {
  std::string text = NumberText(day);
  if (where_flag_) text = "DummyDate(" + text + ")";
  ReturnValue(tkNUMBER, std::move(text));
}

void TSqlLexer::Name() {
  if (data::AnsiSameText(yytext(), "NOW")) {
    ReturnDay(data::Now());
    return;
  }
  const int token = SqlKeywordToken(yytext());
  if (token == 0) {
    ReturnText(tkNAME);
    return;
  }
  if (token == tkWHERE) {
    where_flag_ = true;
  } else if (token == tkGROUP || token == tkORDER || token == tkSELECT || token == tkPIVOT) {
    where_flag_ = false;
  }
  ReturnText(token);
}

void TSqlLexer::Comment() { ReturnText(tkCOMMENT); }
void TSqlLexer::BracketName() { ReturnText(tkNAME); }
void TSqlLexer::Number() { ReturnText(tkNUMBER); }
void TSqlLexer::UInteger() { ReturnText(tkUINTEGER); }
void TSqlLexer::SInteger() { ReturnText(tkSINTEGER); }
void TSqlLexer::Hex() { ReturnHex(tkNUMBER); }
void TSqlLexer::SingleString() { StringOrContinue('\'', tkSTRING); }
void TSqlLexer::DoubleString() { StringOrContinue('"', tkSTRING); }

void TSqlLexer::DateLiteral() {
  // A literal that is too short or no date is an illegal token: dropping it
  // would run another statement than the one written.
  if (date_format_.empty()) date_format_ = data::FormatSettings().ShortDateFormat;
  double day = 0;
  if (ReadDateLiteral(date_format_, day)) {
    ReturnDay(day);
  } else {
    ReturnText(tkILLEGAL);
  }
}

void TSqlLexer::Punctuation() {
  const int token = FindTokenWord(kPunctuation, yytext(), false);
  ReturnText(token != 0 ? token : tkILLEGAL);
}

void TSqlLexer::Concat() { ReturnValue(tkPLUS, "+"); }
void TSqlLexer::Blank() { ReturnText(tkBLANK); }
void TSqlLexer::Newline() { ReturnText(tkNEWLINE); }
void TSqlLexer::Tab() { ReturnText(tkTAB); }
void TSqlLexer::Illegal() { ReturnText(tkILLEGAL); }

}  // namespace zl::sql
