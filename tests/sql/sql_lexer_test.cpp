// The SQL lexer: a token table of texts and the codes and values they give,
// under '.' and ',' decimal settings alike; keywords, the WHERE flag, NOW,
// date literals and positions.
#include "sql/sql_lexer.h"

#include <cmath>
#include <sstream>

#include "lex_support.h"
#include "parse_support.h"
#include "platform/data/conversions.h"
#include "sql/sql_tokens.h"

namespace zl::sql::test {
namespace {

using namespace sql_tokens;

// The tokens of an SQL text without blanks, dates read as month/day/year.
std::vector<Tok> Sql(const std::string& text, bool keep_blanks = false) {
  const std::vector<int> skip = keep_blanks ? std::vector<int>{} : std::vector<int>{tkBLANK};
  return LexAll<TSqlLexer>(text, skip, [](TSqlLexer& l) { l.SetDateFormat("m/d/yyyy"); });
}

class SqlLexerTest : public NumberSettingsTest {};
ZL_NUMBER_SETTINGS_SUITE(SqlLexerTest);

TEST_P(SqlLexerTest, TokenTable) {
  const struct {
    std::string text;
    std::vector<Tok> tokens;
  } cases[] = {
      // Names: letters and bytes 128-255 first; brackets kept.
      {"Ab_1 \xe9t\xe9 [order details]",
       {{tkNAME, "Ab_1"}, {tkNAME, "\xe9t\xe9"}, {tkNAME, "[order details]"}}},
      {"_x", {{tkILLEGAL, "_"}, {tkNAME, "x"}}},
      // Numbers: either side of the point may be empty, a sign may lead.
      {"12 12. .5 -3.25 +.5 7",
       {{tkUINTEGER, "12"},
        {tkNUMBER, "12."},
        {tkNUMBER, ".5"},
        {tkNUMBER, "-3.25"},
        {tkNUMBER, "+.5"},
        {tkUINTEGER, "7"}}},
      {"x-1", {{tkNAME, "x"}, {tkSINTEGER, "-1"}}},
      {"1-2", {{tkUINTEGER, "1"}, {tkSINTEGER, "-2"}}},
      {"x - 1", {{tkNAME, "x"}, {tkMINUS, "-"}, {tkUINTEGER, "1"}}},
      {"1e5", {{tkUINTEGER, "1"}, {tkNAME, "e5"}}},
      {"1.5E+3", {{tkNUMBER, "1.5"}, {tkNAME, "E"}, {tkSINTEGER, "+3"}}},
      // Hexadecimal numbers: decimal text of the unsigned 32-bit value.
      {"$FF $ff $FFFFFFFF", {{tkNUMBER, "255"}, {tkNUMBER, "255"}, {tkNUMBER, "4294967295"}}},
      {"$100000000 $", {{tkILLEGAL, "$100000000"}, {tkILLEGAL, "$"}}},
      // Strings keep all their quotes; a doubled quote continues them, also
      // across lines.
      {"'it''s' \"a\"\"b\" 'x\"y'",
       {{tkSTRING, "'it''s'"}, {tkSTRING, "\"a\"\"b\""}, {tkSTRING, "'x\"y'"}}},
      {"'a\nb'", {{tkSTRING, "'a\nb'"}, {tkNEWLINE, "\n"}}},
      {"'ab", {{tkILLEGAL, "'"}, {tkNAME, "ab"}, {tkNEWLINE, "\n"}}},
      // Comments.
      {"/* a\n* b */ [* c] *] ---- -----",
       {{tkCOMMENT, "/* a\n* b */"},
        {tkCOMMENT, "[* c] *]"},
        {tkCOMMENT, "----"},
        {tkCOMMENT, "----"},
        {tkMINUS, "-"}}},
      // Punctuation and operators; || is an addition with the text "+".
      {", ( ) ] . ; : = <> > < >= <= + - / * ^ || [",
       {{tkCOMMA, ","}, {tkLPAREN, "("},    {tkRPAREN, ")"}, {tkRBRACKET, "]"},
        {tkDOT, "."},   {tkSEMICOLON, ";"}, {tkCOLON, ":"},  {tkEQ, "="},
        {tkNEQ, "<>"},  {tkGT, ">"},        {tkLT, "<"},     {tkGE, ">="},
        {tkLE, "<="},   {tkPLUS, "+"},      {tkMINUS, "-"},  {tkSLASH, "/"},
        {tkSTAR, "*"},  {tkCARET, "^"},     {tkPLUS, "+"},   {tkLBRACKET, "["}}},
      {"[ x ]", {{tkNAME, "[ x ]"}}},
      {"'a'||'b'", {{tkSTRING, "'a'"}, {tkPLUS, "+"}, {tkSTRING, "'b'"}}},
      // Keywords ignore case; FLOAT and NUMERIC share a code.
      {"select Where nUmErIc float Now2",
       {{tkSELECT, "select"},
        {tkWHERE, "Where"},
        {tkFLOAT, "nUmErIc"},
        {tkFLOAT, "float"},
        {tkNAME, "Now2"}}},
      // Characters that start no token, a carriage return alone among them.
      {"a\rb @!?{",
       {{tkNAME, "a"},
        {tkILLEGAL, "\r"},
        {tkNAME, "b"},
        {tkILLEGAL, "@"},
        {tkILLEGAL, "!"},
        {tkILLEGAL, "?"},
        {tkILLEGAL, "{"}}},
      // A NUL byte does not end the text early.
      {std::string("a\0b", 3), {{tkNAME, "a"}, {tkILLEGAL, std::string(1, '\0')}, {tkNAME, "b"}}},
      // Date literals: a day count, wrapped after WHERE; too short or no
      // date is an illegal token.
      {"#12/31/1999# where d = #1/1/2000#",
       {{tkNUMBER, "36525"},
        {tkWHERE, "where"},
        {tkNAME, "d"},
        {tkEQ, "="},
        {tkNUMBER, "DummyDate(36526)"}}},
      {"#1/2/03# #13/45/2000#", {{tkILLEGAL, "#1/2/03#"}, {tkILLEGAL, "#13/45/2000#"}}},
  };
  for (const auto& c : cases) {
    std::vector<Tok> got = Sql(c.text);
    // The reader ends the last line with a newline; leave it out unless the
    // case lists it.
    if (!got.empty() && got.back().code == tkNEWLINE &&
        (c.tokens.empty() || c.tokens.back().code != tkNEWLINE))
      got.pop_back();
    EXPECT_EQ(got, c.tokens) << c.text;
  }
}

TEST_P(SqlLexerTest, BlanksTabsAndLineEnds) {
  EXPECT_EQ(Sql("a \tb\r\nc", true), (std::vector<Tok>{{tkNAME, "a"},
                                                       {tkBLANK, " "},
                                                       {tkTAB, "\t"},
                                                       {tkNAME, "b"},
                                                       {tkNEWLINE, "\n"},
                                                       {tkNAME, "c"},
                                                       {tkNEWLINE, "\n"}}));
}

TEST_P(SqlLexerTest, EveryKeywordHasItsCode) {
  const std::string names =
      "TOP SELECT DISTINCT TRUE FALSE AND OR NOT FROM WHERE ORDER BY ASC DESC AS INNER OUTER "
      "FULL JOIN ON GROUP ANY ALL SUM AVG COUNT MIN MAX STDEV BETWEEN IN LIKE LEFT RIGHT HAVING "
      "LEADING TRAILING BOTH TRIM EXTRACT YEAR MONTH DAY HOUR MINUTE SECOND SUBSTRING FOR "
      "DELETE UPDATE INSERT INTO VALUES SET CAST CHAR INTEGER BOOLEAN DATE DATETIME TIME FLOAT "
      "NUMERIC ESCAPE CREATE TABLE SMALLINT MONEY AUTOINC PRIMARY KEY BLOB INDEX UNIQUE DROP "
      "TRANSFORM PIVOT UNION WITH IS NULL MOD DIV SHL SHR ALTER COLUMN ADD APPEND CASE WHEN "
      "THEN ELSE END PACK ZAP REINDEX FIELDS USING RANGE TO";
  const std::vector<int> codes = {
      386, 299, 300, 297, 298, 271, 270, 291, 301, 302, 303, 304, 305, 306, 307, 308, 309,
      310, 311, 312, 313, 315, 316, 317, 318, 319, 320, 321, 322, 278, 279, 280, 323, 324,
      314, 325, 326, 327, 328, 329, 330, 331, 332, 333, 334, 335, 337, 336, 338, 339, 340,
      341, 342, 343, 344, 345, 346, 347, 348, 350, 349, 351, 351, 352, 353, 354, 355, 356,
      357, 358, 359, 360, 361, 362, 363, 364, 365, 366, 367, 368, 369, 285, 286, 287, 288,
      370, 371, 372, 373, 374, 375, 376, 377, 378, 379, 380, 381, 384, 383, 382, 385};
  std::vector<int> got;
  for (const Tok& t : Sql(names))
    if (t.code != tkNEWLINE) got.push_back(t.code);
  EXPECT_EQ(got.size(), 101u);
  EXPECT_EQ(got, codes);
  EXPECT_EQ(SqlKeywordToken("Numeric"), tkFLOAT);
  EXPECT_EQ(SqlKeywordToken("now"), 0);  // NOW is a number, not a keyword
  EXPECT_EQ(SqlKeywordToken("xselect"), 0);
}

TEST_P(SqlLexerTest, WhereFlagWrapsNowUntilAnotherClauseStarts) {
  std::istringstream in("now where now group now where order now where select now where pivot now");
  TSqlLexer lexer(in);
  std::vector<std::string> nows;
  for (int code = lexer.yylex(); code != 0; code = lexer.yylex()) {
    if (code == tkNUMBER) nows.push_back(lexer.TokenText());
  }
  ASSERT_EQ(nows.size(), 6u);
  // The day count is the current time, written with a point.
  const std::string plain = nows[0];
  ASSERT_NE(plain.find('.'), std::string::npos) << plain;
  EXPECT_NEAR(data::ParseFloatC(plain), data::Now(), 1.0 / 86400 * 5);
  const bool wrapped[] = {false, true, false, false, false, false};
  for (size_t i = 0; i < nows.size(); ++i)
    EXPECT_EQ(nows[i].rfind("DummyDate(", 0) == 0, wrapped[i]) << i << " " << nows[i];
  // The flag outlives the statement until it is reset.
  std::istringstream in2("where");
  TSqlLexer lexer2(in2);
  while (lexer2.yylex() != 0) {
  }
  EXPECT_TRUE(lexer2.WhereFlag());
  lexer2.ResetWhereFlag();
  EXPECT_FALSE(lexer2.WhereFlag());
}

TEST_P(SqlLexerTest, DateFormatDefaultsToTheShortDateFormat) {
  data::TFormatSettings settings = data::FormatSettings();
  settings.ShortDateFormat = "dd/mm/yyyy";
  data::FormatSettingsGuard guard(settings);
  std::istringstream in("#02/01/2003#");
  TSqlLexer lexer(in);
  EXPECT_EQ(lexer.yylex(), tkNUMBER);
  EXPECT_EQ(lexer.TokenText(), "37623");  // 2 January 2003
  EXPECT_EQ(lexer.DateFormat(), "dd/mm/yyyy");
}

TEST_P(SqlLexerTest, ColumnIsWhereTheTokenStartsCountingFromZero) {
  std::istringstream in("select\n  abc, 'x''y'");
  TSqlLexer lexer(in);
  const struct {
    int code, line, column;
  } want[] = {{tkSELECT, 1, 0}, {tkNEWLINE, 1, 6}, {tkBLANK, 2, 0},
              {tkBLANK, 2, 1},  {tkNAME, 2, 2},    {tkCOMMA, 2, 5},
              {tkBLANK, 2, 6},  {tkSTRING, 2, 7},  {tkNEWLINE, 2, 13}};
  for (const auto& w : want) {
    EXPECT_EQ(lexer.yylex(), w.code);
    EXPECT_EQ(lexer.Line(), w.line) << lexer.TokenText();
    EXPECT_EQ(lexer.Column(), w.column) << lexer.TokenText();
  }
  EXPECT_EQ(lexer.yylex(), 0);
}

TEST_P(SqlLexerTest, LongTokensGrowTheBuffers) {
  const std::string name(40000, 'n');
  EXPECT_EQ(Sql(name), (std::vector<Tok>{{tkNAME, name}, {tkNEWLINE, "\n"}}));
  const std::string text = "'" + std::string(20000, 'a') + "''" + std::string(20000, 'b') + "'";
  EXPECT_EQ(Sql(text), (std::vector<Tok>{{tkSTRING, text}, {tkNEWLINE, "\n"}}));
}

}  // namespace
}  // namespace zl::sql::test
