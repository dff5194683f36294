// The lexer runtime driven by the toy lexer: rule selection, the action
// helpers, input reading and the matcher's limits.
#include "lex_toy.h"

#include <gtest/gtest.h>

#include <sstream>

#include "lex_test_util.h"

namespace zl::toy {
namespace {

using lextest::Lexed;
using lextest::LexText;

const Lexed kNl{kNewline, "\n"};

struct ToyCase {
  const char* input;
  std::vector<Lexed> tokens;
};

// Longest match wins; of equally long matches the rule listed first.
TEST(LexToy, LongestMatchThenFirstRule) {
  const ToyCase cases[] = {
      {"begin", {{kKeyword, "begin"}, kNl}},
      {"BEGIN beginning", {{kKeyword, "BEGIN"}, {kName, "beginning"}, kNl}},
      {"end_ while2", {{kName, "end_"}, {kName, "while2"}, kNl}},
      {"12 12.5 12.", {{kInteger, "12"}, {kNumber, "12.5"}, {kNumber, "12."}, kNl}},
      {"a<=b", {{kName, "a"}, {kLessEqual, "<="}, {kName, "b"}, kNl}},
      {"\xE9t\xE9", {{kName, "\xE9t\xE9"}, kNl}},
  };
  for (const ToyCase& c : cases) {
    EXPECT_EQ(LexText<ToyLexer>(c.input), c.tokens) << c.input;
  }
}

// A rejected "<=" falls back to the next matching rule, "<".
TEST(LexToy, RejectFallsBackToShorterMatch) {
  std::istringstream in("a<=b");
  ToyLexer lexer(in);
  lexer.set_split_operators(true);
  EXPECT_EQ(lextest::LexAll(lexer),
            (std::vector<Lexed>{{kName, "a"}, {kLess, "<"}, {kEqual, "="}, {kName, "b"}, kNl}));
}

// yyless gives back the ".." of "1..5", which is then lexed again.
TEST(LexToy, YylessPushesTheRestBack) {
  EXPECT_EQ(LexText<ToyLexer>("1..5"),
            (std::vector<Lexed>{{kInteger, "1"}, {kRange, ".."}, {kInteger, "5"}, kNl}));
}

// yymore keeps the text: a doubled quote continues a string, and a comment
// collected in its own start condition comes out as one token.
TEST(LexToy, ContinuationAppendsToTheText) {
  EXPECT_EQ(LexText<ToyLexer>("'it''s' 'a'"),
            (std::vector<Lexed>{{kString, "'it''s'"}, {kString, "'a'"}, kNl}));
  std::istringstream in("/* a *\n b */x");
  ToyLexer lexer(in);
  EXPECT_EQ(lexer.yylex(), kComment);
  EXPECT_EQ(lexer.yytext(), "/* a *\n b */");
  EXPECT_EQ(lexer.yylex(), kName);
  EXPECT_EQ(lexer.yytext(), "x");
  EXPECT_EQ(lexer.line_number(), 2);
}

// The last line is read whole without a final newline; the reader adds one.
// After the end of input the lexer keeps returning 0.
TEST(LexToy, LastLineWithoutNewline) {
  std::istringstream in("x\nabc");
  ToyLexer lexer(in);
  EXPECT_EQ(lextest::LexAll(lexer), (std::vector<Lexed>{{kName, "x"}, kNl, {kName, "abc"}, kNl}));
  EXPECT_EQ(lexer.yylex(), 0);
  EXPECT_EQ(LexText<ToyLexer>(""), std::vector<Lexed>{});
}

// CR LF ends a line; a lone CR stays in the text. A lexer that keeps CRs
// reads every byte: the CR of CR LF comes before the newline, inside a
// string as elsewhere, and lines still end at the LF.
TEST(LexToy, CarriageReturns) {
  EXPECT_EQ(LexText<ToyLexer>("'a\rb'\r\nc\r\n"),
            (std::vector<Lexed>{{kString, "'a\rb'"}, kNl, {kName, "c"}, kNl}));
  EXPECT_EQ(LexText<ToyLexer>("'a\r\nb'\r\nc"),
            (std::vector<Lexed>{{kString, "'a\nb'"}, kNl, {kName, "c"}, kNl}));
  std::string echo;
  EXPECT_EQ(LexText<ToyLexer>("x\ry", &echo),
            (std::vector<Lexed>{{kName, "x"}, {kName, "y"}, kNl}));
  EXPECT_EQ(echo, "\r");

  std::istringstream in("'a\r\nb'\r\nc");
  std::ostringstream out;
  ToyLexer keeping(in, &out, nullptr, LexLineEnds::kKeepCr);
  EXPECT_EQ(lextest::LexAll(keeping),
            (std::vector<Lexed>{{kString, "'a\r\nb'"}, kNl, {kName, "c"}, kNl}));
  EXPECT_EQ(out.str(), "\r");
  EXPECT_EQ(keeping.line_number(), 3);
}

// Long tokens grow the token buffer past its initial 16384 bytes, and a long
// name no longer overflows the match stack.
TEST(LexToy, LongTokens) {
  for (const std::size_t length : {2000u, 20000u}) {
    const std::string name(length, 'n');
    std::istringstream in(name + " 1");
    ToyLexer lexer(in);
    ASSERT_EQ(lexer.yylex(), kName);
    EXPECT_EQ(lexer.yytext(), name);
    EXPECT_GE(lexer.text_capacity(), length);
    EXPECT_EQ(lexer.yylex(), kInteger);
  }
  const std::string text = "'" + std::string(20000, 's') + "'";
  EXPECT_EQ(LexText<ToyLexer>(text), (std::vector<Lexed>{{kString, text}, kNl}));
}

// Line and column follow the characters read; the column is that of the next
// character.
TEST(LexToy, LineAndColumn) {
  std::istringstream in("ab cd\nef");
  ToyLexer lexer(in);
  ASSERT_EQ(lexer.yylex(), kName);
  EXPECT_EQ(lexer.column_number(), 3);
  ASSERT_EQ(lexer.yylex(), kName);
  EXPECT_EQ(lexer.line_number(), 1);
  EXPECT_EQ(lexer.column_number(), 6);
  EXPECT_EQ(lexer.current_line(), "ab cd");
  ASSERT_EQ(lexer.yylex(), kNewline);
  ASSERT_EQ(lexer.yylex(), kName);
  EXPECT_EQ(lexer.line_number(), 2);
  EXPECT_EQ(lexer.column_number(), 3);
}

// Unmatched characters are echoed. At the end of input the matcher is reset:
// an unterminated comment does not leave the lexer in its comment condition.
TEST(LexToy, EchoAndEndOfInputReset) {
  std::string echo;
  EXPECT_EQ(LexText<ToyLexer>("a @ b", &echo),
            (std::vector<Lexed>{{kName, "a"}, {kName, "b"}, kNl}));
  EXPECT_EQ(echo, "@");

  std::istringstream in("/* x");
  std::ostringstream out;
  ToyLexer lexer(in, &out);
  EXPECT_EQ(lexer.yylex(), 0);
  EXPECT_EQ(out.str(), "/* x\n");
  in.clear();
  in.str("begin");
  EXPECT_EQ(lexer.yylex(), kKeyword);
}

// Tables whose rule number passes the limit fail the lex with an exception
// and a "LexLib: " line on the error stream instead of ending the process.
TEST(LexToy, RuleLimitRaises) {
  static const LexStateRanges kStates[] = {{0, 1, 0, 1, 0, 0}, {0, 1, 0, 1, 0, 0}};
  static const std::uint16_t kRules[] = {kLexMaxRules + 1};
  static const LexTransition kTransitions[] = {{{0, 0, 0, 0, 0, 0, 0, 0}, 0}};
  static const LexTables kTables = {kStates, 2, kRules, kRules, kTransitions, 1, 1};

  // A lexer over hand-made tables.
  class BadLexer : public TCustomLexer {
   public:
    BadLexer(std::istream& in, std::ostream* err) : TCustomLexer(kTables, in, nullptr, err) {}
    void yyaction(int) override {}
  };
  std::istringstream in("a");
  std::ostringstream err;
  BadLexer lexer(in, &err);
  try {
    lexer.yylex();
    FAIL() << "no exception";
  } catch (const ELexLibError& e) {
    EXPECT_STREQ(e.what(), "LexLib: too many rules");
  }
  EXPECT_EQ(err.str(), "LexLib: too many rules\n");
}

}  // namespace
}  // namespace zl::toy
