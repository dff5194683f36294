// The LALR(1) generator: automaton sizes and conflicts against figures worked
// out by hand, conflict settlement seen through parses, grammar mistakes, and
// the program's failure on undeclared conflicts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <list>
#include <memory>
#include <string>

#include "emit.h"
#include "grammar.h"
#include "lalr.h"
#include "parse/parser_runtime.h"
#include "test_support.h"

namespace {

using zl::lalrgen::Automaton;
using zl::lalrgen::BuildAutomaton;
using zl::lalrgen::Grammar;
using zl::lalrgen::ReadGrammar;

// Classic expression grammar: 12 LR(0) states, 4 of them with one reduction
// only (T : F ., F : id ., T : T * F ., F : ( E ) .).
constexpr char kClassic[] = R"(
%token id
%%
E : E '+' T | T ;
T : T '*' F | F ;
F : '(' E ')' | id ;
)";

// S : L = R | R with L : * R | id, R : L. Not SLR(1) but LALR(1): 10 states,
// no conflict.
constexpr char kAssignment[] = R"(
%token id
%%
S : L '=' R | R ;
L : '*' R | id ;
R : L ;
)";

// Ambiguous sums and products: 7 states; states 5 (E : E + E .) and 6
// (E : E * E .) each conflict on '+' and on '*'.
constexpr char kAmbiguous[] = R"(
%token id
%%
E : E '+' E | E '*' E | id ;
)";

// LR(1) but not LALR(1): merging the two states after 'c' makes A : c . and
// B : c . collide on both 'd' and 'e'. 13 states, 2 conflicts.
constexpr char kNotLalr[] = R"(
%%
S : 'a' A 'd' | 'b' B 'd' | 'a' B 'e' | 'b' A 'e' ;
A : 'c' ;
B : 'c' ;
)";

TEST(LalrGenTest, StatesAndConflictsMatchHandFigures) {
  const struct {
    std::string grammar;
    int states;
    int conflicts;
  } cases[] = {
      {kClassic, 12, 0},
      {kAssignment, 10, 0},
      {kAmbiguous, 7, 4},
      {std::string("%left '+'\n%left '*'\n") + kAmbiguous, 7, 0},  // settled by precedence
      {kNotLalr, 13, 2},
  };
  for (const auto& c : cases) {
    Automaton a = BuildAutomaton(ReadGrammar(c.grammar, "test.y"));
    EXPECT_EQ(a.stateCount, c.states) << c.grammar;
    EXPECT_EQ(static_cast<int>(a.conflicts.size()), c.conflicts) << c.grammar;
    EXPECT_EQ(a.tables.yyd.size(), static_cast<size_t>(a.stateCount));
  }
  Automaton classic = BuildAutomaton(ReadGrammar(kClassic, "test.y"));
  int defaults = 0;
  for (int s = 0; s < classic.stateCount; ++s) {
    if (classic.tables.yyd[s] == 0) continue;
    ++defaults;
    EXPECT_LT(classic.tables.yyah[s], classic.tables.yyal[s]) << "state " << s << " keeps actions";
  }
  EXPECT_EQ(defaults, 4);

  Automaton ambiguous = BuildAutomaton(ReadGrammar(kAmbiguous, "test.y"));
  ASSERT_EQ(ambiguous.conflicts.size(), 4u);
  EXPECT_EQ(ambiguous.conflicts[0].message.rfind(
                "state 5: shift/reduce conflict on '+': shift to state 3", 0),
            0u)
      << ambiguous.conflicts[0].message;
  EXPECT_EQ(ambiguous.conflicts[3].state, 6);
  Automaton notLalr = BuildAutomaton(ReadGrammar(kNotLalr, "test.y"));
  EXPECT_NE(notLalr.conflicts[0].message.find("reduce/reduce conflict on 'd'"), std::string::npos);
}

// Characters as tokens: each non-blank character is a token whose code and
// text are the character.
class CharLexer : public zl::parse::TokenSource {
 public:
  explicit CharLexer(std::string text) : text_(std::move(text)) {}
  int yylex() override {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    column_ = static_cast<int>(pos_) + 1;
    if (pos_ >= text_.size()) {
      last_.clear();
      return 0;
    }
    last_ = text_.substr(pos_++, 1);
    return static_cast<unsigned char>(last_[0]);
  }
  std::string TokenText() const override { return last_; }
  int Line() const override { return 1; }
  int Column() const override { return column_; }

 private:
  std::string text_, last_;
  size_t pos_ = 0;
  int column_ = 1;
};

// Tables built in the test and registered under "TEST" for as long as it
// lives; a parser over them shows how a text was grouped: a production with
// an action gives "Action[...]", one of several symbols "(...)".
class BuiltGrammar {
 public:
  explicit BuiltGrammar(const std::string& text) : g_(ReadGrammar(text, "test.y")) {
    Automaton a = BuildAutomaton(g_);
    for (auto& [name, values] : zl::lalrgen::TableValues(a.tables)) {
      bytes_.push_back(zl::lalrgen::LittleEndianBytes(values));
      zl::parse::ParseTableRegistry::Instance().Register("TEST_" + name, bytes_.back());
    }
  }
  ~BuiltGrammar() { zl::parse::ParseTableRegistry::Instance().Reset(); }

  // The grouping of the text, or "error" when it does not parse.
  std::string Parse(const std::string& text) const {
    CharLexer lexer(text);
    Shaper parser(&lexer, g_);
    return parser.yyparse() == 0 ? parser.Result() : "error";
  }

 private:
  class Shaper : public zl::parse::TTypedParser<std::string> {
   public:
    Shaper(zl::parse::TokenSource* lexer, const Grammar& g) : TTypedParser(lexer, "TEST"), g_(g) {}

   protected:
    void yyLexValue(std::string& value) override { value = yylexer->TokenText(); }
    void yyaction(int rule) override {
      const zl::lalrgen::Rule& r = g_.rules[rule];
      if (r.rhs.size() == 1 && r.action.empty()) return;
      std::string parts;
      for (size_t k = 1; k <= r.rhs.size(); ++k) parts += yyarg(static_cast<int>(k));
      yyval = r.action.empty() ? "(" + parts + ")" : r.action + "[" + parts + "]";
    }

   private:
    const Grammar& g_;
  };

  Grammar g_;
  std::list<std::vector<unsigned char>> bytes_;
};

TEST(LalrGenTest, ConflictsAreSettledTheYaccWay) {
  BuiltGrammar ops(R"(
%left '+' '-'
%left '*'
%nonassoc '<'   // binds tighter than '*' here, and does not chain
%right '^'
%right NEG
%%
e : e '+' e | e '-' e | e '*' e | e '<' e | e '^' e | '-' e %prec NEG | 'x' ;
)");
  const struct {
    const char* text;
    const char* shape;
  } cases[] = {
      {"x+x*x", "(x+(x*x))"}, {"x*x+x", "((x*x)+x)"}, {"x-x-x", "((x-x)-x)"},
      {"x^x^x", "(x^(x^x))"}, {"x<x", "(x<x)"},       {"x<x<x", "error"},
      {"x*x<x", "(x*(x<x))"}, {"-x^x", "((-x)^x)"},   {"x^-x", "(x^(-x))"},
  };
  for (const auto& c : cases) EXPECT_EQ(ops.Parse(c.text), c.shape) << c.text;
}

TEST(LalrGenTest, UnsettledConflictsShiftOrTakeTheEarlierRule) {
  {
    // Dangling else: the shift gives the else to the inner if.
    BuiltGrammar ifs("%expect 1\n%%\ns : 'i' s { If } | 'i' s 'e' s { IfElse } | 'x' ;\n");
    EXPECT_EQ(ifs.Parse("iixex"), "If[iIfElse[ixex]]");
  }
  {
    BuiltGrammar twice("%expect 1\n%%\ns : a | b ;\na : 'x' { A } ;\nb : 'x' { B } ;\n");
    EXPECT_EQ(twice.Parse("x"), "A[x]");
  }
}

TEST(LalrGenTest, GrammarMistakesNameTheirLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"%%\ns : t ;\n", "test.y:2: undeclared symbol t"},
      {"%token t\n%%\nt : 'x' ;\n", "test.y:3: t is a token and cannot have rules"},
      {"%token a 300 b 300\n%%\ns : a b ;\n", "test.y:1: tokens a and b share the code 300"},
      {"%token a 256\n%%\ns : a ;\n",
       "test.y:1: token code 256 out of range (1 to 32767, not 256)"},
      {"%%\ns : s 'x' ;\n", "test.y:2: nonterminal s derives no sentence"},
      {"%%\ns : 'x' ;\nu : 'y' ;\n",
       "test.y:3: nonterminal u cannot be reached from the start symbol"},
      {"%%\ns : 'x' { a + b } ;\n", "test.y:2: an action is one name, not 'a + b'"},
      {"%%\ns : 'x' %prec ZZ ;\n", "test.y:2: %prec needs a declared terminal"},
      {"%type x\n%%\ns : 'x' ;\n", "test.y:1: unknown declaration %type"},
      {"%%\n", "test.y:2: the grammar has no rules"},
      {"%%\ns : 'x\n", "test.y:2: bad character literal"},
      {"/* open\n%%\n", "test.y:1: comment not closed"},
      {"%start q\n%%\ns : 'x' ;\n", "test.y:1: the start symbol q has no rules"},
      {"%%\ns : 'x'[a] 'y' ;\n", "test.y:2: labels without an action to read them"},
      {"%%\ns : 'x'[a] 'y'[a] { A } ;\n", "test.y:2: label a given twice"},
      {"%%\ns : 'x'[1] { A } ;\n", "test.y:2: a label is one name in square brackets"},
      {"%%\ns : 'x'[a] { A }\n  | 'y' 'x'[a] { A } ;\n",
       "test.y:3: label a of A is $2 here and $1 in another production"},
  };
  for (const auto& c : cases) {
    try {
      ReadGrammar(c.text, "test.y");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const zl::lalrgen::GrammarError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Labels name an action's symbols: the header gives their positions, the
// same in every production of the action.
TEST(LalrGenTest, LabelsGiveTheirPositionsByAction) {
  const char* grammar =
      "%token N\n%%\n"
      "s : N[left] '+' N[right] { A_SUM }\n"
      "  | '-' N[right] '+' N[left] { A_SWAPPED }\n"
      "  | N[left] '-' N[right] { A_SUM } ;\n";
  zl::lalrgen::Grammar g = ReadGrammar(grammar, "test.y");
  zl::lalrgen::EmitOptions options;
  options.prefix = "T";
  options.nameSpace = "t_tab";
  const std::string header = zl::lalrgen::EmitHeader(g, BuildAutomaton(g), options);
  EXPECT_NE(header.find("namespace posA_SUM {\n"
                        "inline constexpr int left = 1;\n"
                        "inline constexpr int right = 3;\n"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find("namespace posA_SWAPPED {\n"
                        "inline constexpr int left = 4;\n"
                        "inline constexpr int right = 2;\n"),
            std::string::npos)
      << header;
}

// Runs lalrgen on a grammar; returns its exit status and its messages.
class LalrGenProgramTest : public zl::test::TempDirTest {
 protected:
  int Run(const std::string& grammar, std::string& output) {
    zl::test::WriteFile(path("g.y"), grammar);
    std::string cmd = std::string(ZL_LALRGEN) + " --header " + path("g_tab.h") + " --source " +
                      path("g_tab.cpp") + " " + path("g.y") + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) output.append(buf, n);
    int status = pclose(pipe.release());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Generated() const {
    return std::filesystem::exists(path("g_tab.h")) && std::filesystem::exists(path("g_tab.cpp"));
  }
};

TEST_F(LalrGenProgramTest, UndeclaredConflictFailsNamingTheState) {
  std::string output;
  EXPECT_EQ(Run(kAmbiguous, output), 1);
  EXPECT_NE(output.find("state 5: shift/reduce conflict on '+'"), std::string::npos) << output;
  EXPECT_NE(output.find("state 6: shift/reduce conflict on '*'"), std::string::npos) << output;
  EXPECT_NE(output.find("error: 4 conflicts, 0 expected"), std::string::npos) << output;
  EXPECT_FALSE(Generated());

  output.clear();
  EXPECT_EQ(Run(std::string("%expect 4\n") + kAmbiguous, output), 0) << output;
  EXPECT_TRUE(Generated());
  std::string source = zl::test::ReadFile(path("g_tab.cpp"));
  EXPECT_NE(source.find("registry.Register(\"G_YYA\", kYYA);"), std::string::npos);

  // A failed run removes the outputs of the earlier one.
  output.clear();
  EXPECT_EQ(Run("%%\ns : t ;\n", output), 1);
  EXPECT_NE(output.find("g.y:2: undeclared symbol t"), std::string::npos) << output;
  EXPECT_FALSE(Generated());
}

}  // namespace
