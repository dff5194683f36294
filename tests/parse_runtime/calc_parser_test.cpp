// The parse driver over the generated tables of the arithmetic grammar.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "calc_tab.h"
#include "parse/parser_runtime.h"
#include "stmts_tab.h"

namespace {

using zl::parse::TokenSource;
using zl::parse::TokenValue;

// Hand-written token source over a text: numbers, one-character operators,
// blanks and newlines (returned as BLANK for the parser to skip), anything
// else ILLEGAL. Line and column are those of the token's first character.
class CalcLexer : public TokenSource {
 public:
  explicit CalcLexer(std::string text) : text_(std::move(text)) {}

  int yylex() override {
    line_ = nextLine_;
    column_ = nextColumn_;
    if (pos_ >= text_.size()) {
      text__.clear();
      return 0;
    }
    size_t start = pos_;
    char c = text_[pos_];
    int code;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      while (pos_ < text_.size() &&
             (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.'))
        ++pos_;
      code = calc_tab::tkNUMBER;
    } else {
      ++pos_;
      code = c == ' ' || c == '\n'                                  ? calc_tab::tkBLANK
             : std::string("+-*/^();").find(c) != std::string::npos ? c
                                                                    : calc_tab::tkILLEGAL;
    }
    text__ = text_.substr(start, pos_ - start);
    nextColumn_ += static_cast<int>(pos_ - start);
    if (c == '\n') {
      ++nextLine_;
      nextColumn_ = 1;
    }
    return code;
  }
  std::string TokenText() const override { return text__; }
  TokenValue Value() const override {
    return std::isdigit(static_cast<unsigned char>(text__[0])) ? TokenValue(std::stod(text__))
                                                               : TokenValue();
  }
  int Line() const override { return line_; }
  int Column() const override { return column_; }

 private:
  std::string text_;
  std::string text__;  // text of the last token
  size_t pos_ = 0;
  int line_ = 1, column_ = 1, nextLine_ = 1, nextColumn_ = 1;
};

// The calculator: evaluates while it parses.
class CalcParser : public zl::parse::TTypedParser<double> {
 public:
  explicit CalcParser(TokenSource* lexer)
      : TTypedParser(lexer, calc_tab::kTablePrefix, &calc_tab::RegisterTables) {
    SetSkippedTokens({calc_tab::tkBLANK});
    SetIllegalToken(calc_tab::tkILLEGAL);
  }

 protected:
  void yyLexValue(double& value) override {
    const TokenValue v = yylexer->Value();
    value = std::holds_alternative<double>(v) ? std::get<double>(v) : 0;
  }
  void yyaction(int rule) override {
    switch (calc_tab::kRuleAction[rule]) {
      case calc_tab::actAdd:
        yyval = yyarg(1) + yyarg(3);
        break;
      case calc_tab::actSubtract:
        yyval = yyarg(1) - yyarg(3);
        break;
      case calc_tab::actMultiply:
        yyval = yyarg(1) * yyarg(3);
        break;
      case calc_tab::actDivide:
        if (yyarg(3) == 0) {
          yyerror("division by zero");
          yyabort();
        } else {
          yyval = yyarg(1) / yyarg(3);
        }
        break;
      case calc_tab::actPower:
        yyval = std::pow(yyarg(1), yyarg(3));
        break;
      case calc_tab::actNegate:
        yyval = -yyarg(2);
        break;
      case calc_tab::actGroup:
        yyval = yyarg(2);
        break;
      case calc_tab::actNumber:
        break;  // $$ = $1
      default:
        break;
    }
  }
};

// Result of parsing a text: the status, the value and the error text.
struct Outcome {
  int status;
  double value;
  std::string error;
};

Outcome Calc(const std::string& text, int stackLimit = 0, const std::string& overflow = "") {
  CalcLexer lexer(text);
  CalcParser parser(&lexer);
  if (stackLimit) parser.SetStackLimit(stackLimit, overflow);
  int status = parser.yyparse();
  return {status, parser.Result(), status ? parser.ErrorText() : ""};
}

TEST(CalcParserTest, EvaluatesWithDeclaredPrecedenceAndAssociativity) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1+2*3", 7},   {"2^3^2", 512},  // '^' is declared right-associative
      {"8-4-2", 2},   {"16/4/2", 2},   // '-' and '/' left-associative
      {"-2^2", -4},   {"2*-3", -6},    // unary minus (%prec) below '^', above '*'
      {"(1+2)*3", 9}, {"--3", 3},     {"1 +\n 2 * 3", 7}, {"42", 42},
  };
  for (const auto& c : cases) {
    Outcome o = Calc(c.text);
    EXPECT_EQ(o.status, 0) << c.text << o.error;
    EXPECT_DOUBLE_EQ(o.value, c.value) << c.text;
  }
}

TEST(CalcParserTest, SyntaxErrorsNameLineColumnAndToken) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"1+*2", " syntax error at line : 1, Column: 3, token: *"},
      {"1 +\n  * 2", " syntax error at line : 2, Column: 3, token: *"},
      {"(1+2", " syntax error at line : 1, Column: 5, token: "},  // end of input
      {"1 2", " syntax error at line : 1, Column: 3, token: 2"},
      {"1 @ 2", " syntax error at line : 1, Column: 3, token: @"},  // illegal character
      {"", " syntax error at line : 1, Column: 1, token: "},
  };
  for (const auto& c : cases) {
    Outcome o = Calc(c.text);
    EXPECT_EQ(o.status, 1) << c.text;
    EXPECT_EQ(o.error, c.error) << c.text;
  }
}

TEST(CalcParserTest, ActionAbortKeepsItsMessage) {
  CalcLexer lexer("1/0");
  CalcParser parser(&lexer);
  EXPECT_EQ(parser.yyparse(), 1);
  EXPECT_EQ(parser.ErrorMessage(), "division by zero");
  // The next parse with the same parser starts without the old message.
  CalcLexer next("1+");
  parser.SetLexer(&next);
  EXPECT_EQ(parser.yyparse(), 1);
  EXPECT_EQ(parser.ErrorMessage(), "syntax error");
  EXPECT_EQ(parser.ErrorCount(), 1);
}

// An action may end the parse at once (yyaccept) or send it to error
// handling as a wrong input would (yyerrlab); here the negation does either.
class StoppingCalcParser : public CalcParser {
 public:
  enum class OnNegate { kAccept, kError };
  StoppingCalcParser(TokenSource* lexer, OnNegate on_negate)
      : CalcParser(lexer), on_negate_(on_negate) {}

 protected:
  void yyaction(int rule) override {
    CalcParser::yyaction(rule);
    if (calc_tab::kRuleAction[rule] != calc_tab::actNegate) return;
    if (on_negate_ == OnNegate::kAccept) {
      yyaccept();
    } else {
      yyerrlab();
    }
  }

 private:
  OnNegate on_negate_;
};

TEST(CalcParserTest, ActionsAcceptOrRaiseAnError) {
  // "-2 +" is no sentence: accepted at the negation, the rest never read.
  CalcLexer incomplete("-2 +");
  StoppingCalcParser accepting(&incomplete, StoppingCalcParser::OnNegate::kAccept);
  EXPECT_EQ(accepting.yyparse(), 0);
  EXPECT_EQ(accepting.ErrorCount(), 0);

  // A sentence fails as a syntax error: calc.y has no error production.
  CalcLexer sentence("1 + -2");
  StoppingCalcParser erring(&sentence, StoppingCalcParser::OnNegate::kError);
  EXPECT_EQ(erring.yyparse(), 1);
  EXPECT_EQ(erring.ErrorMessage(), "syntax error");
  EXPECT_EQ(erring.ErrorCount(), 1);
}

std::string Nested(int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); }

TEST(CalcParserTest, StackLimitsAndTheirMessages) {
  // 1,100 nested parentheses go beyond the SQL parsers' 1048 entries: the
  // start state and 1047 parentheses fit, the 1048th does not.
  EXPECT_EQ(Calc(Nested(1100)).error,
            " yyparse stack overflow at line : 1, Column: 1048, token: (");
  EXPECT_EQ(Calc(Nested(1000)).status, 0);
  // The storage engine's limit: 150 entries. Nesting d uses d + 3 entries
  // (start state, d parentheses, the expression and the closing one).
  EXPECT_EQ(Calc(Nested(147), 150, "Parser_stack_overflow").status, 0);
  Outcome o = Calc(Nested(148), 150, "Parser_stack_overflow");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.error.substr(0, 36), " Parser_stack_overflow at line : 1, ");

  // The storage engine's parser also words its syntax error its own way.
  CalcLexer lexer("1+*2");
  CalcParser parser(&lexer);
  parser.SetSyntaxErrorMessage("Syntax error");
  EXPECT_EQ(parser.yyparse(), 1);
  EXPECT_EQ(parser.ErrorMessage(), "Syntax error");
}

TEST(CalcParserTest, TablesAreRegisteredByNameIgnoringCase) {
  zl::parse::ParseTableRegistry& registry = zl::parse::ParseTableRegistry::Instance();
  registry.Reset();
  EXPECT_TRUE(registry.Find("CALC_YYA").empty());
  EXPECT_EQ(Calc("1+1").value, 2);  // the parser registers its tables again
  EXPECT_EQ(registry.Find("calc_yya").data(), registry.Find("CALC_YYA").data());
  EXPECT_FALSE(registry.Find("Calc_Yya").empty());
  // Table shapes: per-state tables of two bytes per state, pairs of four bytes.
  for (const char* name : {"CALC_YYD", "CALC_YYAL", "CALC_YYAH", "CALC_YYGL", "CALC_YYGH"})
    EXPECT_EQ(registry.Find(name).size(), 2u * calc_tab::kStateCount) << name;
  EXPECT_EQ(registry.Find("CALC_YYR").size(), 4u * calc_tab::kRuleCount);
  EXPECT_EQ(registry.Find("CALC_YYA").size() % 4, 0u);
  EXPECT_EQ(registry.Find("CALC_YYG").size() % 4, 0u);
}

TEST(CalcParserTest, MissingTablesFailWithoutCrashing) {
  zl::parse::ParseTableRegistry::Instance().Reset();
  CalcLexer lexer("1+1");
  // A parser of a grammar whose tables were never registered.
  struct Orphan : zl::parse::TTypedParser<int> {
    using TTypedParser::TTypedParser;
    void yyLexValue(int& v) override { v = 0; }
    void yyaction(int) override {}
  } orphan(&lexer, "NOSUCH");
  EXPECT_EQ(orphan.yyparse(), 1);
  EXPECT_EQ(orphan.ErrorMessage(), "syntax error");
}

// Counts statements and recoveries of the error-production grammar.
class StmtsParser : public zl::parse::TTypedParser<int> {
 public:
  explicit StmtsParser(TokenSource* lexer)
      : TTypedParser(lexer, stmts_tab::kTablePrefix, &stmts_tab::RegisterTables) {
    SetSkippedTokens({calc_tab::tkBLANK});
  }
  int statements = 0, recovered = 0;

 protected:
  void yyLexValue(int& value) override { value = 0; }
  void yyaction(int rule) override {
    if (stmts_tab::kRuleAction[rule] == stmts_tab::actStatement) ++statements;
    if (stmts_tab::kRuleAction[rule] == stmts_tab::actRecovered) ++recovered;
  }
};

TEST(CalcParserTest, ErrorTokenRecovers) {
  CalcLexer lexer("1; 2 2 2; 3;");
  StmtsParser parser(&lexer);
  EXPECT_EQ(parser.yyparse(), 0);  // recovered: accepted, with the error counted
  EXPECT_EQ(parser.ErrorCount(), 1);
  EXPECT_EQ(parser.ErrorMessage(), "syntax error");
  EXPECT_EQ(parser.statements, 2);
  EXPECT_EQ(parser.recovered, 1);

  CalcLexer eof("1; 2 2");  // the input ends while recovering
  StmtsParser failing(&eof);
  EXPECT_EQ(failing.yyparse(), 1);
}

TEST(HexTextTest, RoundTripsAndRejectsNonDigits) {
  const std::string all = [] {
    std::string s;
    for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
    return s;
  }();
  EXPECT_EQ(zl::parse::HexToString(zl::parse::StringToHex(all)), all);
  EXPECT_EQ(zl::parse::StringToHex("Az\xff"), "417AFF");
  EXPECT_EQ(zl::parse::HexToString("417aFf"), "Az\xff");
  EXPECT_EQ(zl::parse::HexToString("4142F"), "AB");  // odd last digit dropped
  EXPECT_EQ(zl::parse::HexToInt("ff"), 255u);
  EXPECT_EQ(zl::parse::HexToInt("7FFFFFFF"), 0x7FFFFFFFu);
  EXPECT_EQ(zl::parse::HexToInt("00000000FFFFFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(zl::parse::HexToInt(""), 0u);
  const struct {
    const char* text;
    const char* message;
  } errors[] = {{"4G", "G is not a hex digit"},
                {"4g", "G is not a hex digit"},
                {"100000000", "100000000 does not fit 32 bits"}};
  for (const auto& e : errors) {
    try {
      zl::parse::HexToInt(e.text);
      ADD_FAILURE() << e.text;
    } catch (const zl::parse::EParseError& x) {
      EXPECT_STREQ(x.what(), e.message);
    }
  }
  EXPECT_THROW(zl::parse::HexToString("4G"), zl::parse::EParseError);
  try {
    zl::parse::HexToString("4x");
  } catch (const zl::parse::EParseError& x) {
    EXPECT_STREQ(x.what(), "x is not a hex digit");
  }
}

}  // namespace
