// The rule-file features of lexgen (anchors, classes, repetition, case,
// start conditions), and its reports on faulty rule files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "lex_features_lextab.h"
#include "lex_test_util.h"
#include "parse/lexer_runtime.h"
#include "test_support.h"

namespace zl::lextest {
namespace {

// Returns 100 + the rule number for every rule; the quote and %% rules switch
// start conditions.
class FeaturesLexer : public TCustomLexer {
 public:
  explicit FeaturesLexer(std::istream& in, std::ostream* out = nullptr)
      : TCustomLexer(FeaturesLexTables, in, out) {}

 private:
  friend struct lextest::FeaturesLexActions;
  void yyaction(int rule) override { FeaturesLexActions::Run(*this, rule); }
  void Tok() { Return(100 + matched_rule()); }
  void Skip() {}
  void EnterQuote() {
    Begin(FeaturesStart::QUOTE);
    Tok();
  }
  void LeaveQuote() {
    Begin(FeaturesStart::INITIAL);
    Tok();
  }
  void EnterExtra() { Begin(FeaturesStart::EXTRA); }
};

struct FeatureCase {
  const char* input;
  std::vector<Lexed> tokens;
};

TEST(LexFeatures, Patterns) {
  const Lexed nl{113, "\n"};
  const FeatureCase cases[] = {
      // ^ anchors a rule to the start of a line.
      {"#abc #def\n#x", {{101, "#abc"}, {102, "#"}, {106, "def"}, nl, {101, "#x"}, nl}},
      // Escapes and definitions.
      {"$1fA", {{103, "$1fA"}, nl}},
      // Bounded repetition.
      {"xxxxx", {{104, "xxx"}, {104, "xx"}, nl}},
      // Case-insensitive group, Windows-1252 letters included; a longer
      // match of another rule still wins.
      {"SeLeCt s\xE9lect S\xC9LECT selects",
       {{105, "SeLeCt"}, {105, "s\xE9lect"}, {105, "S\xC9LECT"}, {106, "selects"}, nl}},
      // Exclusive start condition: only its own rules apply.
      {"\"a b\"c", {{107, "\""}, {108, "a b"}, {109, "\""}, {106, "c"}, nl}},
      // Inclusive start condition: its rules join the unmarked ones.
      {"1%2 ab", {{112, "1"}, {111, "2"}, {106, "ab"}, nl}},
      // Negated class with a hexadecimal range; nested repetition.
      {"\xFF yzzz y", {{115, "\xFF"}, {116, "yzzz"}, {116, "y"}, nl}},
  };
  for (const FeatureCase& c : cases) {
    EXPECT_EQ(LexText<FeaturesLexer>(c.input), c.tokens) << c.input;
  }
  std::string echo;
  EXPECT_EQ(LexText<FeaturesLexer>("x$", &echo), (std::vector<Lexed>{nl}));
  EXPECT_EQ(echo, "x$");
}

// A new lexer starts in the initial start condition whatever an earlier
// lexer left in the process-wide state.
TEST(LexFeatures, NewLexerStartsInInitialCondition) {
  std::istringstream first("\"abc");
  FeaturesLexer quoting(first);
  ASSERT_EQ(quoting.yylex(), 107);
  std::istringstream second("abc");
  FeaturesLexer fresh(second);
  EXPECT_EQ(fresh.yylex(), 106);
}

using LexgenTest = test::TempDirTest;

// Runs lexgen on `rules`; returns its exit code and its error output.
int RunLexgen(const std::string& rules, std::string& errors) {
  test::WriteFile("rules.l", rules);
  const int status = std::system(ZL_LEXGEN " rules.l out.h out.cpp --prefix T 2> errors.txt");
  errors = test::ReadFile("errors.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LexgenTest, ReportsFaultyRuleFiles) {
  std::string many = "%%\n";
  for (int i = 0; i < kLexMaxRules; ++i) many += "\"r" + std::to_string(i) + "\" A\n";
  std::string errors;
  ASSERT_EQ(RunLexgen(many, errors), 0) << errors;
  // Every whitespace byte is a blank: between pattern and action, and on
  // lines that hold nothing else.
  ASSERT_EQ(RunLexgen("\f\n%%\n\v\nab\vA\ncd\fB\t\f\n", errors), 0) << errors;

  const struct {
    std::string rules;
    const char* message;
  } cases[] = {
      {many + "x A\n", "rules.l: error: too many rules (257); a lexer has at most 256"},
      {"%%\n[a- A\n", "rules.l:2: error: ']' expected"},
      {"%%\nx*y? A\n", "rules.l:2: error: the pattern matches the empty text"},
      {"%%\n<FOO>a A\n", "rules.l:2: error: undeclared start condition FOO"},
      {"%%\na/b A\n", "rules.l:2: error: trailing context is not supported"},
      {"%%\n{X} A\n", "rules.l:2: error: undefined name {X}"},
      {"%%\nabc\n", "rules.l:2: error: action name expected after the pattern"},
      {"%%\n\\x00 A\n", "rules.l:2: error: the NUL character cannot be matched"},
      {"X [a]\n", "rules.l: error: '%%' before the rules expected"},
      // A line of only a vertical tab is blank, like one of spaces.
      {test::ReadFile(ZL_FIXTURES_DIR "/damaged/lexgen-vt.l"),
       "rules.l: error: '%%' before the rules expected"},
      // Each stacked '+' would double the automaton.
      {test::ReadFile(ZL_FIXTURES_DIR "/damaged/lexgen-plus.l"),
       "rules.l:2: error: the pattern needs more than 20000 automaton states"},
      {"%%\nx A\n((a{1000}){1000}){1000} B\n",
       "rules.l:3: error: the pattern needs more than 20000 automaton states"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunLexgen(c.rules, errors), 1) << c.message;
    EXPECT_EQ(errors.rfind(c.message, 0), 0u) << errors;
  }
}

}  // namespace
}  // namespace zl::lextest
