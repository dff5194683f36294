// Bad text never crashes: a fixed-seed stream of random and mutated texts
// through both lexers and the expression parser gives tokens, a tree or one
// of the parser's errors (the sanitizers catch crashes and leaks).
#include <random>

#include "expr_grammar_tab.h"
#include "parse_support.h"
#include "platform/data/exceptions.h"
#include "sql/expr_lexer.h"
#include "sql/sql_helpers.h"
#include "sql/sql_lexer.h"
#include "sql/sql_tokens.h"

namespace zl::sql::test {
namespace {

// Texts the mutations start from: expressions of every rule and SQL
// statements.
const char* const kSeeds[] = {
    "t.num + u.id * t.qty - [t].[num] / 2 ^ 3",
    "NOT t.flag = TRUE AND t.cb LIKE 'A%' ESCAPE '\\' OR t.num BETWEEN 1 AND :lo",
    "CASE WHEN t.num > 1 THEN 'big' WHEN t.num IN (1, 2, 3) THEN 'small' ELSE t.cb END",
    "IF(t.flag, CAST(t.qty AS INTEGER), FLOAT(t.num)) * rounddec(t.qty, 2)",
    "sqltrim('0', t.cb, 2) + upper(lower(copy(t.cb, 1, 2))) + 'it''s' + \"a\"\"b\"",
    "isnull(u.id, TRUE) XOR t.num NOT IN (4) AND t.d >= #12/31/1999# AND $FF > .5E+3",
    "decode(t.num, 1, 'a', 2, 'b', 'c') + format('%d', t.num) /* note */",
    "select * from article where cb like \"AB%\" and topp=\"O\" order by num",
    "INSERT INTO article (num,cb) VALUES (13,'301''2') ---- [* x *]",
    "SELECT a-1, b || c, NOW FROM t WHERE d = #1/2/2003# GROUP BY a",
};

// Characters the mutations insert: the ones that start or end tokens.
const char kAlphabet[] = "abcxyzTNUQ019_.,;:()[]'\"#$+-*/^<>=|&!%?@\\{}~ \t\n\r\x01\x80\xe9\xff*";

class Mutator {
 public:
  explicit Mutator(unsigned seed) : rng_(seed) {}

  std::string Next() {
    std::string text = kSeeds[Pick(std::size(kSeeds))];
    const int edits = 1 + static_cast<int>(Pick(3));
    for (int i = 0; i < edits; ++i) Edit(text);
    return text;
  }

 private:
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  char RandomChar() {
    // Mostly characters that matter to the lexers, sometimes any byte.
    if (Pick(8) == 0) return static_cast<char>(Pick(256));
    return kAlphabet[Pick(sizeof kAlphabet - 1)];
  }
  void Edit(std::string& text) {
    const size_t at = text.empty() ? 0 : Pick(text.size() + 1);
    switch (Pick(6)) {
      case 0:
        text.insert(at, 1, RandomChar());
        break;
      case 1:
        if (at < text.size()) text.erase(at, 1 + Pick(4));
        break;
      case 2:
        if (at < text.size()) text[at] = RandomChar();
        break;
      case 3: {  // copies a slice of the text elsewhere
        const size_t from = Pick(text.size() + 1);
        text.insert(at, text.substr(from, Pick(12)));
        break;
      }
      case 4:  // splices in a piece of another seed
        text.insert(at, std::string(kSeeds[Pick(std::size(kSeeds))]).substr(0, Pick(20)));
        break;
      default:
        text.resize(at);
        break;
    }
  }
  std::mt19937 rng_;
};

// Every token up to the end; false when the lexer never ends.
template <class Lexer>
bool LexesToTheEnd(const std::string& text, int max_code) {
  std::istringstream in(text);
  Lexer lexer(in);
  for (int n = 0; n < 100000; ++n) {
    const int code = lexer.yylex();
    if (code == 0) return true;
    EXPECT_TRUE(code > 256 && code <= max_code) << code << " in " << text;
  }
  return false;
}

// Parses; a tree is written out and read, whose values may fail in the
// ways the nodes fail. Returns false for anything but a tree or a parse
// error.
bool ParsesOrFails(TExprParser& parser, const std::string& text) {
  try {
    parser.ParseExpression(text);
  } catch (const ExQueryError&) {
    return parser.Expression() == nullptr;
  } catch (const EExpression&) {
    return parser.Expression() == nullptr;
  } catch (...) {
    return false;
  }
  if (TExpression* e = parser.Expression()) {
    (void)DumpExpression(*e);
    try {
      (void)e->ExprType();
      (void)e->AsString();
      (void)e->GetMaxString();
    } catch (const data::Exception&) {
    }
  }
  return true;
}

class RobustnessTest : public NumberSettingsTest {};
ZL_NUMBER_SETTINGS_SUITE(RobustnessTest);

TEST_P(RobustnessTest, MutatedTextsGiveTokensTreesOrErrors) {
  TwoTables tables;
  tables.host.params.CreateParam(data::TFieldType::ftInteger, "lo", data::TParamType::ptInput)
      .SetAsInteger(1);
  TExprParser statement(&tables.host, &tables.t);
  TExprParser filter(nullptr, &tables.t);
  Mutator mutator(20240617);
  int trees = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string text = mutator.Next();
    ASSERT_TRUE(LexesToTheEnd<TSqlLexer>(text, sql_tokens::tkTOP)) << text;
    ASSERT_TRUE(LexesToTheEnd<TExprLexer>(text, expr_grammar_tab::tkILLEGAL)) << text;
    ASSERT_TRUE(ParsesOrFails(statement, text)) << text;
    ASSERT_TRUE(ParsesOrFails(filter, text)) << text;
    trees += statement.Expression() != nullptr;
  }
  // The stream reaches the parser's actions, not only its error path.
  EXPECT_GT(trees, 100);
}

}  // namespace
}  // namespace zl::sql::test
