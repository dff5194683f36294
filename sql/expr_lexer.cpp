// The expression lexer's actions and keyword table.
#include "sql/expr_lexer.h"

#include <iterator>

#include "expr_grammar_tab.h"
#include "expr_lexer_lextab.h"

namespace zl::sql {

namespace {

namespace tab = expr_grammar_tab;

// The keywords, searched in this order.
constexpr TokenWord kKeywords[] = {
    {"AND", tab::tkAND},         {"OR", tab::tkOR},           {"XOR", tab::tkXOR},
    {"NOT", tab::tkNOT},         {"MOD", tab::tkMOD},         {"TRUE", tab::tkTRUE},
    {"FALSE", tab::tkFALSE},     {"LIKE", tab::tkLIKE},       {"STRING", tab::tkSTRING},
    {"FLOAT", tab::tkFLOAT},     {"INTEGER", tab::tkINTEGER}, {"BOOLEAN", tab::tkBOOLEAN},
    {"SHL", tab::tkSHL},         {"SHR", tab::tkSHR},         {"IN", tab::tkIN},
    {"BETWEEN", tab::tkBETWEEN}, {"DIV", tab::tkDIV},         {"CASE", tab::tkCASE},
    {"WHEN", tab::tkWHEN},       {"THEN", tab::tkTHEN},       {"ELSE", tab::tkELSE},
    {"IF", tab::tkIF},           {"CAST", tab::tkCAST},       {"ESCAPE", tab::tkESCAPE},
    {"AS", tab::tkAS},           {"END", tab::tkEND},
};
static_assert(std::size(kKeywords) == 26);

// Punctuation and operators by their text.
constexpr TokenWord kPunctuation[] = {
    {",", tab::tkCOMMA}, {"(", tab::tkLPAREN}, {")", tab::tkRPAREN}, {".", tab::tkDOT},
    {":", tab::tkCOLON}, {"=", tab::tkEQ},     {"<>", tab::tkNEQ},   {">", tab::tkGT},
    {"<", tab::tkLT},    {">=", tab::tkGE},    {"<=", tab::tkLE},    {"+", tab::tkPLUS},
    {"-", tab::tkMINUS}, {"*", tab::tkSTAR},   {"/", tab::tkSLASH},  {"^", tab::tkCARET},
};

// Date literals are written month first.
constexpr const char* kDateLiteralFormat = "m/d/yyyy";

}  // namespace

int ExprKeywordToken(const std::string& name) { return FindTokenWord(kKeywords, name, true); }

// Expression texts carry values that the engine wrote into them as quoted
// texts (parameters, subquery rows, aggregates), which must be read back
// byte for byte: CR LF is kept, and between tokens skipped as a line end.
TExprLexer::TExprLexer(std::istream& input, std::ostream* output, std::ostream* errors)
    : TSqlLexerBase(ExprLexTables, input, output, errors, tab::tkILLEGAL, LexLineEnds::kKeepCr) {}

void TExprLexer::yyaction(int rule) { ExprLexActions::Run(*this, rule); }

void TExprLexer::Name() {
  const int keyword = ExprKeywordToken(yytext());
  ReturnText(keyword != 0 ? keyword : tab::tkNAME);
}

void TExprLexer::BracketName() { ReturnText(tab::tkNAME); }
void TExprLexer::UInteger() { ReturnText(tab::tkUINTEGER); }
void TExprLexer::SInteger() { ReturnText(tab::tkSINTEGER); }
void TExprLexer::Float() { ReturnText(tab::tkNUMBER); }
void TExprLexer::Hex() { ReturnHex(tab::tkNUMBER); }

void TExprLexer::DateLiteral() {
  // A literal that is too short or no date is an illegal token, so that the
  // parse fails at its position instead of reading another expression.
  double day = 0;
  if (ReadDateLiteral(kDateLiteralFormat, day)) {
    ReturnValue(tab::tkNUMBER, NumberText(day));
  } else {
    ReturnText(tab::tkILLEGAL);
  }
}

void TExprLexer::SingleString() { StringOrContinue('\'', tab::tkSTRINGLIT); }
void TExprLexer::DoubleString() { StringOrContinue('"', tab::tkSTRINGLIT); }

void TExprLexer::Punctuation() {
  const int token = FindTokenWord(kPunctuation, yytext(), false);
  ReturnText(token != 0 ? token : tab::tkILLEGAL);
}

void TExprLexer::Illegal() { ReturnText(tab::tkILLEGAL); }

}  // namespace zl::sql
