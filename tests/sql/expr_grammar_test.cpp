// The expression grammar: a table of texts and the trees they give, written
// fully parenthesised, for every rule and binding level; and the errors with
// their line and column. Both run under '.' and ',' decimal settings.
#include "sql/expr_grammar.h"

#include "parse_support.h"
#include "sql/sql_helpers.h"

namespace zl::sql::test {
namespace {

// The tree of a text, or the error class and message.
std::string Outcome(TExprParser& parser, const std::string& text) {
  // Both exception classes are caught so that one case table can hold syntax errors and semantic
  // errors side by side, each prefixed by its class name. Any other exception escapes and fails
  // the test.
  try {
    parser.ParseExpression(text);
    // The dump is taken right after a successful parse. A text that parses to nothing, such as the
    // empty text, gives "<no tree>" instead of dereferencing a null pointer.
    return parser.Expression() ? DumpExpression(*parser.Expression()) : "<no tree>";
  } catch (const ExQueryError& e) {
    return "ExQueryError:" + e.Message();
  } catch (const EExpression& e) {
    return "EExpression:" + e.Message();
  }
}

// A filter over a dataset of integers A, B, C, a string S, a float F and a
// Boolean L: plain names are its fields.
class ExprGrammarTest : public NumberSettingsTest {
 protected:
  // Fields are defined before the row is appended and the set opened, so that plain names resolve
  // to them. The single row gives A=1, B=2, C=3, S='abc', F=2.5 and L=true for the tests that
  // evaluate. S is declared with width 10.
  ExprGrammarTest() {
    for (const char* name : {"A", "B", "C"}) ds_.FieldDefs().Add(name, data::TFieldType::ftInteger);
    ds_.FieldDefs().Add("S", data::TFieldType::ftString, 10);
    ds_.FieldDefs().Add("F", data::TFieldType::ftFloat);
    ds_.FieldDefs().Add("L", data::TFieldType::ftBoolean);
    ds_.AppendRow({1, 2, 3, "abc", 2.5, true});
    ds_.Open();
  }
  std::string Tree(const std::string& text) { return Outcome(filter_, text); }

  data::TMemoryDataSet ds_;
  // With no host the parser works on the dataset alone: plain names are its fields, and a
  // parameter such as :p cannot resolve. Declared after ds_, it is built after the dataset it
  // points at and destroyed before it.
  TExprParser filter_{nullptr, &ds_};
};
ZL_NUMBER_SETTINGS_SUITE(ExprGrammarTest);

// The dump is fully parenthesised, so it shows both the node each rule builds and which operator
// binds tighter. An operator's operands always appear inside its own parentheses.
TEST_P(ExprGrammarTest, RulesGiveTheirTrees) {
  // The lexer shapes some trees. "a - 1" is a subtraction, but "a-1" (in the error table) lexes as
  // a name followed by the signed integer -1. "-7" is one signed literal rather than a negation,
  // while "-a" is a negation. Integers past the int32 range, hex and date literals come out as
  // floats, e.g. "3000000000.0" and "255.0".
  const struct {
    // AND, OR and XOR share one level and group from the left, so "a OR b AND c" gives ((A OR B)
    // AND C). ^ also groups from the left. NOT binds tighter than ^ and than comparisons, so "NOT
    // a = b" negates A alone.
    const char* text;
    // Several rules rewrite rather than mirror the text. SUBSTRING dumps as COPY and CHARINDEX as
    // POS. FLOAT(x) and INTEGER(x, n) dump as CAST. LIKE becomes an SQLLIKE or SQLNOTLIKE call,
    // with '' as the escape when none is given. A bare PI gains an empty argument list, while NULL
    // and NOW stay bare.
    const char* tree;
  } cases[] = {
      // Constants.
      {"12", "12"},
      {"-7", "-7"},
      {"3000000000", "3000000000.0"},
      {"1.5", "1.5"},
      {"12.", "12.0"},
      {".5E+3", "500.0"},
      {"-0.25", "-0.25"},
      {"$FF", "255.0"},
      {"#1/2/2003#", "37623.0"},
      {"'it''s'", "'it''s'"},  // the value is it's: the dump doubles quotes
      {"\"say \"\"hi\"\"\"", "'say \"hi\"'"},
      {"'a\"\"b'", "'a\"\"b'"},
      {"TRUE", "TRUE"},
      {"false", "FALSE"},
      // Names with and without arguments.
      {"a", "A"},
      {"pi", "PI()"},
      {"pi()", "PI()"},
      {"Upper(s)", "UPPER(S)"},
      {"copy(s, 1, 2)", "COPY(S, 1, 2)"},
      {"substring(s, 1, 2)", "COPY(S, 1, 2)"},
      {"charindex('b', s)", "POS('b', S)"},
      {"maxof(a, 1.5)", "MAXOF(A, 1.5)"},
      {"left(s, 2) + Right(s, 1) + ltrim(s)", "((LEFT(S, 2) + RIGHT(S, 1)) + LTRIM(S))"},
      {"ascii(s) + year(f) + min(f) + round(f)", "(((ASCII(S) + YEAR(F)) + MIN(F)) + ROUND(F))"},
      {"format('%d', a) + formatdatetime('yyyy', f)",
       "(FORMAT('%d', A) + FORMATDATETIME('yyyy', F))"},
      {"decode(a, 1, 'x', 'y')", "DECODE(A, 1, 'x', 'y')"},
      {"sqlnotlike(s, 'a')", "SQLNOTLIKE(S, 'a')"},
      {"null", "NULL"},
      {"now", "NOW"},
      {"sqltrim('x', s, 2)", "SQLTRIM('x', S, 2)"},
      {"isnull(a, true)", "ISNULL(A, TRUE)"},
      {"rounddec(f, 2)", "ROUNDDEC(F, 2)"},
      {"truncdec(a, 0)", "TRUNCDEC(A, 0)"},
      // Casts, IF and CASE.
      {"CAST(a AS STRING)", "CAST(A AS String)"},
      {"cast(s as float)", "CAST(S AS Float)"},
      {"FLOAT(a)", "CAST(A AS Float)"},
      {"INTEGER(f, 2)", "CAST(F, 2 AS Integer)"},
      {"BOOLEAN(l)", "CAST(L AS Boolean)"},
      {"IF(l, 1, 2)", "IF(L, 1, 2)"},
      {"CASE WHEN l THEN 1 WHEN a > 1 THEN 2 ELSE 3 END",
       "CASE WHEN L THEN 1 WHEN (A > 1) THEN 2 ELSE 3 END"},
      {"CASE WHEN l THEN 's' END", "CASE WHEN L THEN 's' END"},
      // A CASE nested in another keeps its pairs apart.
      {"CASE WHEN l THEN 1 WHEN CASE WHEN a = 1 THEN TRUE ELSE FALSE END THEN 2 END",
       "CASE WHEN L THEN 1 WHEN CASE WHEN (A = 1) THEN TRUE ELSE FALSE END THEN 2 END"},
      {"CASE WHEN l THEN CASE WHEN l THEN 1 END ELSE 2 END",
       "CASE WHEN L THEN CASE WHEN L THEN 1 END ELSE 2 END"},
      // Predicates.
      {"a BETWEEN 1 AND 2", "(A BETWEEN 1 AND 2)"},
      {"a NOT BETWEEN -1 AND 2.5", "(A NOT BETWEEN -1 AND 2.5)"},
      {"a IN (1, 2, b)", "(A IN (1, 2, B))"},
      {"s NOT IN ('x')", "(S NOT IN ('x'))"},
      {"s LIKE 'a%'", "SQLLIKE(S, 'a%', '')"},
      {"s NOT LIKE 'a\\%' ESCAPE '\\'", "SQLNOTLIKE(S, 'a\\%', '\\')"},
      // Prefix operators and every two-operand operator.
      {"-a", "(-A)"},
      {"+a", "(+A)"},
      {"NOT l", "(NOT L)"},
      {"a + b - c * a DIV b MOD c SHL a SHR b",
       "((A + B) - (((((C * A) DIV B) MOD C) SHL A) SHR B))"},
      {"f * a / b ^ c", "((F * A) / (B ^ C))"},
      {"a = b AND a <> b OR a < b XOR a > b AND a <= b OR a >= b",
       "((((((A = B) AND (A <> B)) OR (A < B)) XOR (A > B)) AND (A <= B)) OR (A >= B))"},
      // Binding, tightest first: NOT, ^, prefix sign, * level, + level,
      // comparisons, predicates, AND/OR/XOR.
      {"NOT a = b", "((NOT A) = B)"},
      {"NOT a ^ b", "((NOT A) ^ B)"},
      {"- 2 ^ 2", "(-(2 ^ 2))"},
      {"2 ^ 3 ^ 2", "((2 ^ 3) ^ 2)"},
      {"- a * b", "((-A) * B)"},
      {"a * - b", "(A * (-B))"},
      {"a + b * c", "(A + (B * C))"},
      {"a - b - c", "((A - B) - C)"},
      {"a + 1 < b - 1", "((A + 1) < (B - 1))"},
      {"a = b = c", "((A = B) = C)"},
      {"a = b LIKE 'x'", "SQLLIKE((A = B), 'x', '')"},
      {"a + b BETWEEN 1 AND 2", "((A + B) BETWEEN 1 AND 2)"},
      {"l AND a BETWEEN 1 AND 2 AND l", "((L AND (A BETWEEN 1 AND 2)) AND L)"},
      {"a IN (1) OR l", "((A IN (1)) OR L)"},
      {"NOT a NOT IN (1)", "((NOT A) NOT IN (1))"},
      {"a OR b AND c", "((A OR B) AND C)"},
      {"(a + b) * c", "((A + B) * C)"},
      {"a - 1", "(A - 1)"},
      {"a - -1", "(A - -1)"},
  };
  // Streaming the text makes each failing case name itself, and the loop carries on, so one run
  // reports every mismatched rule.
  for (const auto& c : cases) EXPECT_EQ(Tree(c.text), c.tree) << c.text;
}

// Only the quote that opened the literal is undoubled. Inside single quotes, doubled double quotes
// are ordinary characters and stay doubled. '' gives the empty string.
TEST_P(ExprGrammarTest, StringsLoseTheirQuotesAndKeepOtherQuotes) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {{"'it''s'", "it's"}, {"\"a\"\"b\"", "a\"b"}, {"'a\"\"b'", "a\"\"b"}, {"''", ""}};
  for (const auto& c : cases) {
    filter_.ParseExpression(c.text);
    // ASSERT stops the test before the next line dereferences a missing tree.
    ASSERT_NE(filter_.Expression(), nullptr);
    EXPECT_EQ(filter_.Expression()->AsString(), c.value) << c.text;
  }
  // A literal that collapses matches the text it means.
  filter_.ParseExpression("'it''s' = \"it's\"");
  // 'it''s' and "it's" both evaluate to it's, so the comparison is true.
  EXPECT_TRUE(filter_.Expression()->AsBoolean());
}

// Traced: 1.5 + 0.25 + 16 ($10 is hexadecimal) + 3000000000 = 3000000017.75. The same text must
// give this under both decimal settings, so '.' in the expression text does not follow the
// settings.
TEST_P(ExprGrammarTest, NumbersReadTheSameUnderEverySetting) {
  filter_.ParseExpression("1.5 + .25 + $10 + 3000000000");
  EXPECT_DOUBLE_EQ(filter_.Expression()->AsFloat(), 3000000017.75);
  // The sign is lexed into the literal, so -2147483648, the int32 minimum, stays an integer. The
  // unsigned 2147483648 is one past the maximum and becomes a float.
  filter_.ParseExpression("-2147483648");
  EXPECT_EQ(filter_.Expression()->ExprType(), ttInteger);
  filter_.ParseExpression("2147483648");
  EXPECT_EQ(filter_.Expression()->ExprType(), ttFloat);
}

// Each message carries the line and column the parser reports and the token it stood on. At the
// end of the text the token is empty. An unknown name is reported where the parser had reached
// when it resolved the name, often the token after it, as ")" for "zork(1)".
TEST_P(ExprGrammarTest, ErrorsNameTheirLineAndColumn) {
  // Four hundred nines exceed even the double range. It is therefore reported as out of range
  // instead of becoming a float as 3000000000 does.
  const std::string digits(400, '9');
  // Unlike the other tables, the fields are std::string, so that a case can be built from digits
  // at run time.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"a-1", "ExQueryError: syntax error at line : 1, Column: 1, token: -1"},
      {"a BETWEEN b AND 2", "ExQueryError: syntax error at line : 1, Column: 10, token: b"},
      {"1.5E+3", "ExQueryError: syntax error at line : 1, Column: 3, token: E"},
      {"a IN ()", "ExQueryError: syntax error at line : 1, Column: 6, token: )"},
      {"a IN", "ExQueryError: syntax error at line : 1, Column: 5, token: "},
      {"a +", "ExQueryError: syntax error at line : 1, Column: 4, token: "},
      {"a =\r b", "ExQueryError: syntax error at line : 1, Column: 3, token: \r"},
      {"#1/2/03# + 1", "ExQueryError: syntax error at line : 1, Column: 0, token: #1/2/03#"},
      {"a ;", "ExQueryError: syntax error at line : 1, Column: 2, token: ;"},
      {"CASE END", "ExQueryError: syntax error at line : 1, Column: 5, token: END"},
      {"a\n  + zork", "ExQueryError: Unknown Identifier zork at line : 2, Column: 9, token: "},
      {"zork(1) + 2", "ExQueryError: Unknown Identifier zork at line : 1, Column: 6, token: )"},
      {"rounddec('x', 1)",
       "ExQueryError: Unknown Identifier rounddec at line : 1, Column: 15, token: )"},
      {"now(1)", "ExQueryError: Unknown Identifier now at line : 1, Column: 5, token: )"},
      {digits,
       "ExQueryError: Number " + digits + " out of range at line : 1, Column: 0, token: " + digits},
      {"sqltrim('ab', s, 0)",
       "EExpression: Length of trimmed char in TRIM function must be 1 at line : 1, Column: 18, "
       "token: )"},
      {"decode(1, 2, 3)",
       "EExpression: DECODE: Incorrect number of arguments at line : 1, Column: 14, token: )"},
      {":p",
       "ExQueryError: Parameter p not found in the list of params at line : 1, Column: 1, "
       "token: p"},
      {"sqllike(s)",
       "ExQueryError: Index de liste hors limites (1) at line : 1, Column: 9, token: )"},
  };
  // The table also shows lexer rejections surfacing as syntax errors. These include a lone CR,
  // ';', a date with a two-digit year, and "1.5E+3", which the lexer splits into 1.5, E and +3.
  for (const auto& c : cases) EXPECT_EQ(Tree(c.text), c.error) << c.text;
}

// Expression() never keeps the previous tree after a failing parse, whether the failure is a
// syntax error or an unknown name.
TEST_P(ExprGrammarTest, FailedParsesLeaveNoTree) {
  filter_.ParseExpression("a + 1");
  ASSERT_NE(filter_.Expression(), nullptr);
  EXPECT_THROW(filter_.ParseExpression("a +"), ExQueryError);
  EXPECT_EQ(filter_.Expression(), nullptr);
  filter_.ParseExpression("a");
  EXPECT_THROW(filter_.ParseExpression("zork"), ExQueryError);
  EXPECT_EQ(filter_.Expression(), nullptr);
  // The parser is whole again after a failure in the middle of a list.
  EXPECT_THROW(filter_.ParseExpression("upper(s, CASE WHEN l THEN zork END"), ExQueryError);
  // Tree goes through Outcome, so any error left over from the failed parse would show as its
  // message text here.
  EXPECT_EQ(Tree("upper(s)"), "UPPER(S)");
  // An empty text gives no tree; blanks alone are a syntax error.
  filter_.ParseExpression("");
  EXPECT_EQ(filter_.Expression(), nullptr);
  EXPECT_THROW(filter_.ParseExpression("  "), ExQueryError);
}

// rfind(prefix, 0) == 0 checks only that the message starts with the overflow text. The column and
// token that follow depend on where the stack filled up.
TEST_P(ExprGrammarTest, DeepTextsFailWithStackOverflow) {
  const std::string overflow = "ExQueryError: yyparse stack overflow at line : 1";
  // Nested parentheses fill the parser's stack.
  const std::string nested = std::string(2000, '(') + "1" + std::string(2000, ')');
  EXPECT_EQ(Tree(nested).rfind(overflow, 0), 0u);
  // A long chain of operators makes a deep tree, whose evaluation and
  // freeing would recurse once per level.
  std::string chain = "1";
  // The 100000 additions group from the left, so each + nests the previous sum one level deeper.
  // The parser refuses the text instead of building a tree that deep.
  for (int i = 0; i < 100000; ++i) chain += " + 1";
  EXPECT_EQ(Tree(chain).rfind(overflow, 0), 0u);
  // Below the limit the tree is built and evaluates.
  chain = "1";
  // i runs from 1 to kMaxTreeDepth - 2, adding that many "+ 1" to the first 1. The sum is
  // therefore kMaxTreeDepth - 1: with a limit of 10, eight additions give 9.
  for (int i = 1; i < TExprParser::kMaxTreeDepth - 1; ++i) chain += " + 1";
  filter_.ParseExpression(chain);
  // Evaluation walks every level, so this also shows that a tree just under the limit evaluates.
  EXPECT_EQ(filter_.Expression()->AsInteger(), TExprParser::kMaxTreeDepth - 1);
}

// Errors of names that a statement resolves.
class ExprStatementErrorTest : public NumberSettingsTest {
 protected:
  TwoTables tables_;
  // Passing the host makes this a statement parser, where field names are qualified by their
  // dataset. That is why a bare "num" is an unknown identifier even though t has such a field.
  TExprParser parser_{&tables_.host, &tables_.t};
};
ZL_NUMBER_SETTINGS_SUITE(ExprStatementErrorTest);

// A missing field or dataset is an EExpression. A missing parameter or a bare unknown name is an
// ExQueryError.
TEST_P(ExprStatementErrorTest, UnknownDatasetsFieldsAndParameters) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"t.num + t.zork", "EExpression: Field Name zork not found at line : 1, Column: 15, token: "},
      {"q.num = 1", "EExpression: DataSet q doesn't exists at line : 1, Column: 6, token: ="},
      {"t.num = :nope",
       "ExQueryError: Parameter nope not found in the list of params at line : 1, Column: 9, "
       "token: nope"},
      {"num", "ExQueryError: Unknown Identifier num at line : 1, Column: 4, token: "},
  };
  for (const auto& c : cases) EXPECT_EQ(Outcome(parser_, c.text), c.error) << c.text;
}

}  // namespace
}  // namespace zl::sql::test
