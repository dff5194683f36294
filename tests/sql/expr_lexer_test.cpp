// The expression lexer: a token table of texts and the codes and values they
// give, under '.' and ',' decimal settings alike.
#include "sql/expr_lexer.h"

#include "expr_grammar_tab.h"
#include "lex_support.h"
#include "parse_support.h"

namespace zl::sql::test {
namespace {

namespace tk = expr_grammar_tab;

std::vector<Tok> Expr(const std::string& text) {
  return LexAll<TExprLexer>(text, {}, [](TExprLexer&) {});
}

class ExprLexerTest : public NumberSettingsTest {};
ZL_NUMBER_SETTINGS_SUITE(ExprLexerTest);

TEST_P(ExprLexerTest, TokenTable) {
  const int kIllegal = tk::tkILLEGAL;
  const struct {
    std::string text;
    std::vector<Tok> tokens;
  } cases[] = {
      // Names, bracketed names and keywords (ignoring case).
      {"Ab_1 \xe9t\xe9 [order details] t.x",
       {{tk::tkNAME, "Ab_1"},
        {tk::tkNAME, "\xe9t\xe9"},
        {tk::tkNAME, "[order details]"},
        {tk::tkNAME, "t"},
        {tk::tkDOT, "."},
        {tk::tkNAME, "x"}}},
      {"and Or XOR not mod TRUE false like string float integer boolean shl shr in between "
       "div case when then else if cast escape as end",
       {{tk::tkAND, "and"},         {tk::tkOR, "Or"},           {tk::tkXOR, "XOR"},
        {tk::tkNOT, "not"},         {tk::tkMOD, "mod"},         {tk::tkTRUE, "TRUE"},
        {tk::tkFALSE, "false"},     {tk::tkLIKE, "like"},       {tk::tkSTRING, "string"},
        {tk::tkFLOAT, "float"},     {tk::tkINTEGER, "integer"}, {tk::tkBOOLEAN, "boolean"},
        {tk::tkSHL, "shl"},         {tk::tkSHR, "shr"},         {tk::tkIN, "in"},
        {tk::tkBETWEEN, "between"}, {tk::tkDIV, "div"},         {tk::tkCASE, "case"},
        {tk::tkWHEN, "when"},       {tk::tkTHEN, "then"},       {tk::tkELSE, "else"},
        {tk::tkIF, "if"},           {tk::tkCAST, "cast"},       {tk::tkESCAPE, "escape"},
        {tk::tkAS, "as"},           {tk::tkEND, "end"}}},
      // Numbers.
      {"12 -3 +4 12. 1.5 .5 .5E+3 .5e-2 -1.5 +2.25",
       {{tk::tkUINTEGER, "12"},
        {tk::tkSINTEGER, "-3"},
        {tk::tkSINTEGER, "+4"},
        {tk::tkNUMBER, "12."},
        {tk::tkNUMBER, "1.5"},
        {tk::tkNUMBER, ".5"},
        {tk::tkNUMBER, ".5E+3"},
        {tk::tkNUMBER, ".5e-2"},
        {tk::tkNUMBER, "-1.5"},
        {tk::tkNUMBER, "+2.25"}}},
      {"a-1", {{tk::tkNAME, "a"}, {tk::tkSINTEGER, "-1"}}},
      {"1.5E+3", {{tk::tkNUMBER, "1.5"}, {tk::tkNAME, "E"}, {tk::tkSINTEGER, "+3"}}},
      {"-1.", {{tk::tkSINTEGER, "-1"}, {tk::tkDOT, "."}}},
      {".5E3", {{tk::tkNUMBER, ".5"}, {tk::tkNAME, "E3"}}},
      // Hexadecimal numbers and date literals are delivered as numbers.
      {"$FF $FFFFFFFF $100000000",
       {{tk::tkNUMBER, "255"}, {tk::tkNUMBER, "4294967295"}, {kIllegal, "$100000000"}}},
      {"#1/2/2003# #1/2/03# #2/30/2003#",
       {{tk::tkNUMBER, "37623"}, {kIllegal, "#1/2/03#"}, {kIllegal, "#2/30/2003#"}}},
      // Strings keep their quotes here; the parser takes them off.
      {"'it''s' \"a\"\"b\" ''",
       {{tk::tkSTRINGLIT, "'it''s'"}, {tk::tkSTRINGLIT, "\"a\"\"b\""}, {tk::tkSTRINGLIT, "''"}}},
      // Punctuation and operators.
      {", ( ) . : = <> > < >= <= + - * / ^",
       {{tk::tkCOMMA, ","},
        {tk::tkLPAREN, "("},
        {tk::tkRPAREN, ")"},
        {tk::tkDOT, "."},
        {tk::tkCOLON, ":"},
        {tk::tkEQ, "="},
        {tk::tkNEQ, "<>"},
        {tk::tkGT, ">"},
        {tk::tkLT, "<"},
        {tk::tkGE, ">="},
        {tk::tkLE, "<="},
        {tk::tkPLUS, "+"},
        {tk::tkMINUS, "-"},
        {tk::tkSTAR, "*"},
        {tk::tkSLASH, "/"},
        {tk::tkCARET, "^"}}},
      // Blanks, tabs, newlines and comments are skipped.
      {" a\t/* x\n y */\nb", {{tk::tkNAME, "a"}, {tk::tkNAME, "b"}}},
      // CR LF between tokens is a line end; inside quotes it stays as it is,
      // as do a lone CR and a lone LF.
      {"a\r\n'x\r\ny' \"\r\n\" 'p\rq\nr'\r\n\r\nb\r\n",
       {{tk::tkNAME, "a"},
        {tk::tkSTRINGLIT, "'x\r\ny'"},
        {tk::tkSTRINGLIT, "\"\r\n\""},
        {tk::tkSTRINGLIT, "'p\rq\nr'"},
        {tk::tkNAME, "b"}}},
      // Every other character is illegal.
      {"\r ! % & ; ? @ \\ ] _ ` { | } ~ \x01",
       {{kIllegal, "\r"},
        {kIllegal, "!"},
        {kIllegal, "%"},
        {kIllegal, "&"},
        {kIllegal, ";"},
        {kIllegal, "?"},
        {kIllegal, "@"},
        {kIllegal, "\\"},
        {kIllegal, "]"},
        {kIllegal, "_"},
        {kIllegal, "`"},
        {kIllegal, "{"},
        {kIllegal, "|"},
        {kIllegal, "}"},
        {kIllegal, "~"},
        {kIllegal, "\x01"}}},
      {std::string("a\0b", 3),
       {{tk::tkNAME, "a"}, {kIllegal, std::string(1, '\0')}, {tk::tkNAME, "b"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Expr(c.text), c.tokens) << c.text;
}

TEST_P(ExprLexerTest, KeywordLookupIgnoresCase) {
  EXPECT_EQ(ExprKeywordToken("Between"), tk::tkBETWEEN);
  EXPECT_EQ(ExprKeywordToken("ROUNDDEC"), 0);
  EXPECT_EQ(ExprKeywordToken("select"), 0);
}

}  // namespace
}  // namespace zl::sql::test
