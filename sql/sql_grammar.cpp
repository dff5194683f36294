// The SQL parser's driver set-up and semantic actions: the statement model
// they fill and the expression text they emit.
//
// Emitted texts keep the SQL grouping when the expression language reads
// them back: every value carries a class (SqlClass), and an operand is put in
// parentheses when its class binds looser than the place it goes to. AND and
// OR chains stay flat and left-nested, which both languages read alike;
// arithmetic has the same levels in both, so it needs none.
#include "sql/sql_grammar.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

#include "expr_text_walk.h"
#include "platform/data/conversions.h"
#include "platform/data/exceptions.h"
#include "platform/data/strings.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_lexer.h"
#include "sql/sql_tokens.h"
#include "sql_grammar_tab.h"

namespace zl::sql {

namespace tab = sql_grammar_tab;

// The grammar's token codes are the lexer's.
#define ZL_SAME_TOKEN(name) static_assert(tab::tk##name == sql_tokens::tk##name, #name)
// Each assertion stops the build if a grammar token code differs from the lexer's. This lets the
// codes the lexer returns, and the sql_tokens constants the actions compare with, stand directly
// for grammar symbols.
ZL_SAME_TOKEN(NAME);
ZL_SAME_TOKEN(UINTEGER);
ZL_SAME_TOKEN(SINTEGER);
ZL_SAME_TOKEN(NUMBER);
ZL_SAME_TOKEN(STRING);
ZL_SAME_TOKEN(COMMA);
ZL_SAME_TOKEN(LPAREN);
ZL_SAME_TOKEN(RPAREN);
ZL_SAME_TOKEN(LBRACKET);
ZL_SAME_TOKEN(RBRACKET);
ZL_SAME_TOKEN(DOT);
ZL_SAME_TOKEN(SEMICOLON);
ZL_SAME_TOKEN(COLON);
ZL_SAME_TOKEN(OR);
ZL_SAME_TOKEN(AND);
ZL_SAME_TOKEN(EQ);
ZL_SAME_TOKEN(NEQ);
ZL_SAME_TOKEN(GT);
ZL_SAME_TOKEN(LT);
ZL_SAME_TOKEN(GE);
ZL_SAME_TOKEN(LE);
ZL_SAME_TOKEN(BETWEEN);
ZL_SAME_TOKEN(IN);
ZL_SAME_TOKEN(LIKE);
ZL_SAME_TOKEN(PLUS);
ZL_SAME_TOKEN(MINUS);
ZL_SAME_TOKEN(SLASH);
ZL_SAME_TOKEN(STAR);
ZL_SAME_TOKEN(MOD);
ZL_SAME_TOKEN(DIV);
ZL_SAME_TOKEN(SHL);
ZL_SAME_TOKEN(SHR);
ZL_SAME_TOKEN(CARET);
ZL_SAME_TOKEN(NOT);
ZL_SAME_TOKEN(ILLEGAL);
ZL_SAME_TOKEN(COMMENT);
ZL_SAME_TOKEN(BLANK);
ZL_SAME_TOKEN(TAB);
ZL_SAME_TOKEN(NEWLINE);
ZL_SAME_TOKEN(TRUE);
ZL_SAME_TOKEN(FALSE);
ZL_SAME_TOKEN(SELECT);
ZL_SAME_TOKEN(DISTINCT);
ZL_SAME_TOKEN(FROM);
ZL_SAME_TOKEN(WHERE);
ZL_SAME_TOKEN(ORDER);
ZL_SAME_TOKEN(BY);
ZL_SAME_TOKEN(ASC);
ZL_SAME_TOKEN(DESC);
ZL_SAME_TOKEN(AS);
ZL_SAME_TOKEN(INNER);
ZL_SAME_TOKEN(OUTER);
ZL_SAME_TOKEN(FULL);
ZL_SAME_TOKEN(JOIN);
ZL_SAME_TOKEN(ON);
ZL_SAME_TOKEN(GROUP);
ZL_SAME_TOKEN(HAVING);
ZL_SAME_TOKEN(ANY);
ZL_SAME_TOKEN(ALL);
ZL_SAME_TOKEN(SUM);
ZL_SAME_TOKEN(AVG);
ZL_SAME_TOKEN(COUNT);
ZL_SAME_TOKEN(MIN);
ZL_SAME_TOKEN(MAX);
ZL_SAME_TOKEN(STDEV);
ZL_SAME_TOKEN(LEFT);
ZL_SAME_TOKEN(RIGHT);
ZL_SAME_TOKEN(LEADING);
ZL_SAME_TOKEN(TRAILING);
ZL_SAME_TOKEN(BOTH);
ZL_SAME_TOKEN(TRIM);
ZL_SAME_TOKEN(EXTRACT);
ZL_SAME_TOKEN(YEAR);
ZL_SAME_TOKEN(MONTH);
ZL_SAME_TOKEN(DAY);
ZL_SAME_TOKEN(HOUR);
ZL_SAME_TOKEN(MINUTE);
ZL_SAME_TOKEN(SECOND);
ZL_SAME_TOKEN(FOR);
ZL_SAME_TOKEN(SUBSTRING);
ZL_SAME_TOKEN(DELETE);
ZL_SAME_TOKEN(UPDATE);
ZL_SAME_TOKEN(INSERT);
ZL_SAME_TOKEN(INTO);
ZL_SAME_TOKEN(VALUES);
ZL_SAME_TOKEN(SET);
ZL_SAME_TOKEN(CAST);
ZL_SAME_TOKEN(CHAR);
ZL_SAME_TOKEN(INTEGER);
ZL_SAME_TOKEN(BOOLEAN);
ZL_SAME_TOKEN(DATE);
ZL_SAME_TOKEN(TIME);
ZL_SAME_TOKEN(DATETIME);
ZL_SAME_TOKEN(FLOAT);
ZL_SAME_TOKEN(ESCAPE);
ZL_SAME_TOKEN(CREATE);
ZL_SAME_TOKEN(TABLE);
ZL_SAME_TOKEN(SMALLINT);
ZL_SAME_TOKEN(MONEY);
ZL_SAME_TOKEN(AUTOINC);
ZL_SAME_TOKEN(PRIMARY);
ZL_SAME_TOKEN(KEY);
ZL_SAME_TOKEN(BLOB);
ZL_SAME_TOKEN(INDEX);
ZL_SAME_TOKEN(UNIQUE);
ZL_SAME_TOKEN(DROP);
ZL_SAME_TOKEN(TRANSFORM);
ZL_SAME_TOKEN(PIVOT);
ZL_SAME_TOKEN(UNION);
ZL_SAME_TOKEN(WITH);
ZL_SAME_TOKEN(IS);
ZL_SAME_TOKEN(NULL);
ZL_SAME_TOKEN(ALTER);
ZL_SAME_TOKEN(COLUMN);
ZL_SAME_TOKEN(ADD);
ZL_SAME_TOKEN(APPEND);
ZL_SAME_TOKEN(CASE);
ZL_SAME_TOKEN(WHEN);
ZL_SAME_TOKEN(THEN);
ZL_SAME_TOKEN(ELSE);
ZL_SAME_TOKEN(END);
ZL_SAME_TOKEN(PACK);
ZL_SAME_TOKEN(ZAP);
ZL_SAME_TOKEN(REINDEX);
ZL_SAME_TOKEN(RANGE);
ZL_SAME_TOKEN(USING);
ZL_SAME_TOKEN(FIELDS);
ZL_SAME_TOKEN(TO);
ZL_SAME_TOKEN(TOP);
#undef ZL_SAME_TOKEN

namespace {

using namespace sql_tokens;

// Shared by ValueText, Where and SubqueryPredicate for a subquery used where its meaning cannot be
// kept.
constexpr char kSubqueryNotAllowed[] = "Subquery not allowed here";

// The field reference of the expression language: a backslash, 'f', then the
// name in double quotes.
std::string Marked(const std::string& name) { return "\\f\"" + name + "\""; }

// The text with each field reference \f"X" written as X (captions).
std::string StripMarks(const std::string& text) {
  // The output is at most the input's size, since marks and closing quotes are only removed.
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Anything that does not start a field mark is copied unchanged, one character at a time.
    if (text.compare(i, 3, "\\f\"") != 0) {
      out += text[i++];
      continue;
    }
    // The name ends at the next quote outside square brackets.
    std::size_t j = i + 3;
    while (j < text.size() && text[j] != '"') {
      // A quote inside square brackets belongs to the name, so the scan jumps to the closing
      // bracket; with none, the name ends just before the '['.
      if (text[j] == '[') {
        const std::size_t close = text.find(']', j);
        if (close == std::string::npos) break;
        j = close;
      }
      ++j;
    }
    // The min covers a name with no closing quote, which takes the rest of the text. Example:
    // \f"a.[b"c]"+1 gives a.[b"c]+1, because the quote after b is inside the brackets.
    out.append(text, i + 3, std::min(j, text.size()) - (i + 3));
    // Skips the closing quote.
    i = j + 1;
  }
  return out;
}

// The reference as written when the value is exactly one field reference,
// else empty.
std::string FieldOf(const SqlValue& v) {
  // Drops the three-character mark and the final quote, so it relies on an is_field value holding
  // exactly Marked(name): \f"T.x" gives T.x.
  return v.is_field ? v.text.substr(3, v.text.size() - 4) : std::string();
}

// The operand as it must be written under any operator: unchanged when it
// is atomic, else in parentheses.
std::string Wrap(const SqlValue& v) {
  // Only atoms go bare and every other class is parenthesised, whatever the operator: a + b under
  // NOT gives NOT (\f"a" + \f"b").
  return v.cls == SqlClass::Atom ? v.text : "(" + v.text + ")";
}

// A field reference qualified as the join items want it: "[DUMMY].f" for a
// name written without a table.
std::string JoinReference(const std::string& field) {
  // A dot inside square brackets does not qualify the name. T.x is returned unchanged, while
  // [My.Table] becomes [DUMMY].[My.Table].
  bool bracket = false;
  for (char c : field) {
    if (c == '[') bracket = true;
    if (c == ']') bracket = false;
    if (c == '.' && !bracket) return field;
  }
  return "[DUMMY]." + field;
}

// The operator of an arithmetic expression as the expression language
// writes it.
const char* ArithText(int token) {
  switch (token) {
    case tkPLUS:
      return "+";
    case tkMINUS:
      return "-";
    case tkSTAR:
      return "*";
    case tkSLASH:
      return "/";
    case tkCARET:
      return "^";
    case tkDIV:
      return "DIV";
    case tkMOD:
      return "MOD";
    case tkSHL:
      return "SHL";
    default:
      // SHR and any token not listed above.
      return "SHR";
  }
}

// The where-optimize operator of a comparison token.
TRelationalOperator RelOperator(int token) {
  switch (token) {
    case tkGT:
      return ropGT;
    case tkGE:
      return ropGE;
    case tkLT:
      return ropLT;
    case tkLE:
      return ropLE;
    case tkNEQ:
      return ropNEQ;
    default:  // =, BETWEEN
      // Equality maps to the range operator too; OptimizeItem then makes its end equal its start,
      // giving a one-point range.
      return ropBETWEEN;
  }
}

TAggregateKind AggregateKind(int token) {
  switch (token) {
    case tkAVG:
      return akAVG;
    case tkSTDEV:
      return akSTDEV;
    case tkMIN:
      return akMIN;
    case tkMAX:
      return akMAX;
    case tkCOUNT:
      return akCOUNT;
    default:
      // SUM and any other token.
      return akSUM;
  }
}

// True when the text reads a field and is more than one field reference.
bool ReadsFields(const std::string& text) {
  // A text with the mark further in always reads fields. A text that starts with the mark still
  // does when the quoted run SkipQuoted finds from its start ends before the text does.
  const std::size_t mark = text.find("\\f\"");
  if (mark == std::string::npos) return false;
  return mark != 0 || internal::SkipQuoted(text, 0) != text.size();
}

// Whether two emitted texts are the same expression: equal but for the
// letter case of names and keywords (string literals compare exactly).
bool SameExpressionText(std::string_view a, std::string_view b) {
  // Only letter case may differ, so texts of different lengths never match. The text is walked in
  // runs: a quoted run that begins with a quote is compared exactly, while any other run, and any
  // single character, is compared without case. So UPPER('x') matches upper('x') but not
  // UPPER('X').
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  while (i < a.size()) {
    const std::size_t end = internal::SkipQuoted(a, i);
    const bool literal = end != i && (a[i] == '\'' || a[i] == '"');
    const std::size_t stop = end != i ? end : i + 1;
    if (stop > b.size()) return false;
    const std::string_view x = a.substr(i, stop - i), y = b.substr(i, stop - i);
    if (literal ? x != y : !data::AnsiSameText(x, y)) return false;
    i = stop;
  }
  return true;
}

// The caption of a column named by its first aggregate.
std::string AggregateCaption(TAggregateKind kind, const std::string& argument) {
  // Indexed by the kind's value, so these five prefixes must follow TAggregateKind's order from
  // SUM to MAX; COUNT never reaches the table.
  static constexpr const char* kPrefix[] = {"SUM OF ", "AVG OF ", "STDEV OF ", "MIN OF ",
                                            "MAX OF "};
  if (kind == akCOUNT) return "COUNT(*)";
  // The argument is shown without its field marks, as Price rather than \f"Price".
  return kPrefix[kind] + StripMarks(argument);
}

}  // namespace

// --- Driver ----------------------------------------------------------------------

TSqlParser::Frame::Frame(Frame&&) noexcept = default;
TSqlParser::Frame& TSqlParser::Frame::operator=(Frame&&) noexcept = default;
TSqlParser::Frame::~Frame() = default;

// Keeps the code of the token just read, which yyLexValue stores with the token's text.
int TSqlParser::TokenReader::yylex() { return last_ = lexer_->yylex(); }
std::string TSqlParser::TokenReader::TokenText() const { return lexer_->TokenText(); }
int TSqlParser::TokenReader::Line() const { return lexer_->Line(); }
int TSqlParser::TokenReader::Column() const { return lexer_->Column(); }

// The driver reads through reader_, a member: its address is all the base
// keeps while the members are made.
TSqlParser::TSqlParser(TSqlAnalyzer* analyzer, TSqlLexer* lexer)
    : TTypedParser(&reader_, tab::kTablePrefix, &tab::RegisterTables),
      analyzer_(analyzer),
      lexer_(lexer),
      reader_(lexer) {
  // Comments and whitespace are dropped before the grammar sees them, so no rule has to allow for
  // them.
  SetSkippedTokens({tkCOMMENT, tkBLANK, tkTAB, tkNEWLINE});
  SetIllegalToken(tkILLEGAL);
  // About one value per token and one per reduction with an action; the
  // room stays for the parser's next statements.
  values_.reserve(512);
}

TSqlParser::~TSqlParser() = default;

// Both must change together: lexer_ serves TokenText and the WHERE flag, and reader_ the token
// stream. Parse calls this for each statement, because its lexer lives only for that call.
void TSqlParser::SetLexer(TSqlLexer* lexer) {
  lexer_ = lexer;
  reader_.SetLexer(lexer);
}

// Each parse starts with one frame, for the analyzer the parser was made for, at no clause.
// Sub-selects push and pop further frames.
int TSqlParser::yyparse() {
  // The flag only decides how NOW and date literals are written; a statement
  // that ended inside a WHERE must not leave it set for the next one.
  lexer_->ResetWhereFlag();
  frames_.clear();
  frames_.emplace_back(analyzer_, Clause::None);
  values_.clear();
  values_.emplace_back();  // the empty value of empty rules
  // Frames own the subqueries of a column being read: they go with the
  // frames whatever way the parse ends, and so do the values.
  struct Reset {
    // The guard's destructor runs on a normal return and on an exception alike. So no frame keeps
    // a sub-analyzer, and no stale value outlives the parse.
    TSqlParser& parser;
    ~Reset() {
      parser.frames_.clear();
      parser.values_.clear();
    }
  } reset{*this};
  const int result = TTypedParser::yyparse();
  // After a successful parse, each sub-select or union frame has been popped by A_SUBQUERY or
  // A_UNION, leaving only the root.
  assert(result != 0 || frames_.size() == 1);
  return result;
}

// Every token gets a slot of its own, and the grammar refers to it by index: a reference into
// values_ would be invalidated when the vector grows.
void TSqlParser::yyLexValue(SqlValueRef& value) {
  SqlValue& token = values_.emplace_back();
  token.text = lexer_->TokenText();
  token.token = reader_.LastToken();
  value = static_cast<SqlValueRef>(values_.size() - 1);
}

// Only the first message is kept, so a later Fail in the same parse cannot replace the cause.
// yyabort ends the parse, and callers test Failed right after.
void TSqlParser::Fail(const std::string& message) {
  if (yyerrormsg.empty()) yyerror(message);
  yyabort();
}

bool TSqlParser::Failed() const { return yyflag == yyfabort; }

// A value holding a subquery is accepted only in the select list. There the sub-analyzer moves
// from the analyzer's SubAnalyzers into the frame's column_subqueries, and the value becomes a
// numbered placeholder: a column's second subquery reads {Subquery 1}. Later calls on the same
// value return its text unchanged, since subquery is then null.
const std::string& TSqlParser::ValueText(SqlValue& v) {
  if (v.subquery == nullptr) return v.text;
  Frame& frame = CurrentFrame();
  // Elsewhere the parse fails and the value's own text is returned, so callers that store the text
  // check Failed first.
  if (frame.clause != Clause::SelectList) {
    Fail(kSubqueryNotAllowed);
    return v.text;
  }
  auto& subs = CurrentAnalyzer().SubAnalyzers;
  auto it =
      std::find_if(subs.begin(), subs.end(), [&](const auto& s) { return s.get() == v.subquery; });
  if (it == subs.end()) {  // never: a subquery's value is used in its parent's frame
    assert(false);
    Fail(kSubqueryNotAllowed);
    return v.text;
  }
  // Ownership passes to the frame, and SelectColumn hands it on to the column once the column is
  // complete.
  frame.column_subqueries.push_back(std::move(*it));
  subs.erase(it);
  v.subquery = nullptr;
  v.text = "{Subquery " + std::to_string(frame.column_subqueries.size() - 1) + "}";
  v.cls = SqlClass::Atom;
  return v.text;
}

// A conversion error becomes a parse failure with its message. The false result lets a caller skip
// steps that depend on the number, as the precision-and-scale type does.
bool TSqlParser::Int32(const std::string& text, std::int32_t& value) {
  try {
    value = data::StrToInt(text);
    return true;
  } catch (const data::EConvertError& e) {
    Fail(e.Message());
    return false;
  }
}

// The child's position in the current analyzer's SubAnalyzers, or -1 when it is not there.
int TSqlParser::SubIndex(const TSqlAnalyzer* child) {
  const auto& subs = CurrentAnalyzer().SubAnalyzers;
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (subs[i].get() == child) return static_cast<int>(i);
  return -1;
}

// --- Actions ---------------------------------------------------------------------

// Actions read their symbols by the labels the grammar gives them. Where
// one case serves several actions, it reads the labels of one of them:
// the others have them at the same positions.
static_assert(tab::posA_FILE_TABLE::table == tab::posA_TABLE::table &&
              tab::posA_FILE_TABLE::alias == tab::posA_TABLE::alias);
static_assert(tab::posA_KIND_ZAP::target == tab::posA_KIND_PACK::target &&
              tab::posA_KIND_REINDEX::target == tab::posA_KIND_PACK::target);
static_assert(tab::posA_COMPARE_ALL::value == tab::posA_COMPARE_ANY::value &&
              tab::posA_COMPARE_ALL::op == tab::posA_COMPARE_ANY::op &&
              tab::posA_COMPARE_ALL::subquery == tab::posA_COMPARE_ANY::subquery);
static_assert(tab::posA_NOT_LIKE::value == tab::posA_LIKE::value);
static_assert(tab::posA_IS_NOT_NULL::value == tab::posA_IS_NULL::value);
static_assert(tab::posA_SUBSTRING_FOR::value == tab::posA_SUBSTRING::value &&
              tab::posA_SUBSTRING_FOR::start == tab::posA_SUBSTRING::start);
static_assert(tab::posA_OR::left == tab::posA_AND::left &&
              tab::posA_OR::right == tab::posA_AND::right);
static_assert(tab::posA_AGGREGATE_DISTINCT::function == tab::posA_AGGREGATE::function &&
              tab::posA_COUNT_STAR::function == tab::posA_AGGREGATE::function);
static_assert(tab::posA_NOT_IN_LIST::value == tab::posA_IN_LIST::value);
static_assert(tab::posA_ALTER_DROP::field == tab::posA_ALTER_ADD::field);

// Called at each reduction; rules outside the table are ignored.
void TSqlParser::yyaction(int rule) {
  if (rule < 1 || static_cast<std::size_t>(rule) >= std::size(tab::kRuleAction)) return;
  const int action = tab::kRuleAction[rule];
  if (action == 0) return;  // $$ = $1
  // Each action makes its value afresh: nothing of $1 (such as a subquery
  // it refers to) passes on unless the action says so.
  out_ = SqlValue{};
  // This is the innermost frame's analyzer. After A_SUB_SELECT or A_UNION_SELECT pushes a frame,
  // every action fills the sub-analyzer until that frame is popped.
  TSqlAnalyzer& a = CurrentAnalyzer();
  // Each group handles its own actions and answers false to the others.
  SelectActions(action, a) || ClauseActions(action, a) || TransformActions(action, a) ||
      DataChangeActions(action, a) || DataDefinitionActions(action, a) ||
      ExpressionActions(action, a);
  // In a HAVING, every reduced value is compared with the select columns. An expression that
  // repeats a select column, such as a + b in SELECT a + b ... HAVING a + b > 3, is replaced by
  // that column's placeholder.
  if (CurrentFrame().clause == Clause::Having) NameSelectColumn(out_);
  values_.push_back(std::move(out_));
  // The new value's index becomes $$, which later actions read through Arg.
  yyval = static_cast<SqlValueRef>(values_.size() - 1);
}

// Statement structure, SELECT, UNION.
bool TSqlParser::SelectActions(int action, TSqlAnalyzer& a) {
  switch (action) {
    case tab::actA_MAIN_SELECT:
      // The root frame takes the select-list clause, where aggregates and column subqueries are
      // accepted.
      a.StatementKind = skSelect;
      CurrentFrame().clause = Clause::SelectList;
      break;
    case tab::actA_SUB_SELECT: {
      // The child is owned by the current analyzer's SubAnalyzers until a use moves it; its frame
      // makes the following actions fill it.
      a.SubAnalyzers.push_back(std::make_unique<TSqlAnalyzer>(&a));
      frames_.emplace_back(a.SubAnalyzers.back().get(), Clause::SelectList);
      break;
    }
    case tab::actA_UNION_SELECT:
      // The second select of a UNION gets an analyzer of its own, replacing any earlier one, and a
      // frame.
      a.UnionAnalyzer = std::make_unique<TSqlAnalyzer>(&a);
      frames_.emplace_back(a.UnionAnalyzer.get(), Clause::SelectList);
      break;
    case tab::actA_UNION:
      // Pops the union frame; the analyzer that owns the union becomes a union statement.
      frames_.pop_back();
      CurrentAnalyzer().StatementKind = skUnion;
      break;
    case tab::actA_SUBQUERY:
      // The finished sub-select is handed up as a value and its frame popped. The value's use then
      // decides whether it becomes a column subquery, a predicate or a derived table.
      out_.subquery = CurrentFrame().analyzer;
      frames_.pop_back();
      break;
    case tab::actA_TOP:
      // A count that does not convert fails the parse.
      Int32(Arg(tab::posA_TOP::count).text, a.TopCount);
      break;
    case tab::actA_DISTINCT:
      a.IsDistinct = true;
      break;
    case tab::actA_STAR:
      // The star's position is the number of columns read so far: in SELECT a, *, b it is 1.
      a.StarList.push_back(TStarItem{a.ColumnList.Count(), "*"});
      a.AddReferencedName("*");
      break;
    case tab::actA_TABLE_STAR:
      a.StarList.push_back(TStarItem{a.ColumnList.Count(), Arg(tab::posA_TABLE_STAR::table).text});
      a.AddReferencedName(Arg(tab::posA_TABLE_STAR::table).text + ".*");
      break;
    case tab::actA_SELECT_COLUMN:
      SelectColumn(Arg(tab::posA_SELECT_COLUMN::value), Arg(tab::posA_SELECT_COLUMN::alias), false);
      break;
    case tab::actA_ALIAS:
      // The flag tells SelectColumn that an alias was given; the empty value of a missing alias
      // leaves it false.
      out_.text = Arg(1).text;
      out_.flag = true;
      break;
    case tab::actA_ALIAS_AS:
      out_.text = Arg(tab::posA_ALIAS_AS::name).text;
      out_.flag = true;
      break;
    case tab::actA_INTO:
      a.IntoTable = Arg(tab::posA_INTO::table).text;
      break;
    default:
      return false;
  }
  return true;
}

// FROM, joins, range, WHERE, GROUP BY, HAVING, ORDER BY.
bool TSqlParser::ClauseActions(int action, TSqlAnalyzer& a) {
  switch (action) {
    case tab::actA_TABLE:
    case tab::actA_FILE_TABLE:
    case tab::actA_DERIVED_TABLE:
      TableRef(action);
      break;
    case tab::actA_JOIN_INNER:
    case tab::actA_JOIN_LEFT:
    case tab::actA_JOIN_RIGHT:
    case tab::actA_JOIN_RIGHT_OUTER:
    case tab::actA_JOIN_FULL_OUTER:
      // The join kind travels in number; Join then rejects all kinds but inner and left outer.
      out_.number = action == tab::actA_JOIN_INNER         ? jkInner
                    : action == tab::actA_JOIN_LEFT        ? jkLeftOuter
                    : action == tab::actA_JOIN_RIGHT       ? jkRight
                    : action == tab::actA_JOIN_RIGHT_OUTER ? jkRightOuter
                                                           : jkFullOuter;
      break;
    case tab::actA_CLAUSE_ON:
    case tab::actA_CLAUSE_WHERE:
    case tab::actA_CLAUSE_HAVING:
    case tab::actA_CLAUSE_SET:
    case tab::actA_CLAUSE_VALUES:
    case tab::actA_CLAUSE_PIVOT:
    case tab::actA_CLAUSE_TRANSFORM: {
      Frame& f = CurrentFrame();
      // The clause decides where aggregates and subqueries are accepted. The cast state is reset
      // so that a CAST read in an earlier clause cannot reach the next select column.
      f.clause = action == tab::actA_CLAUSE_ON       ? Clause::On
                 : action == tab::actA_CLAUSE_WHERE  ? Clause::Where
                 : action == tab::actA_CLAUSE_HAVING ? Clause::Having
                 : action == tab::actA_CLAUSE_SET    ? Clause::Set
                 : action == tab::actA_CLAUSE_VALUES ? Clause::Values
                 : action == tab::actA_CLAUSE_PIVOT  ? Clause::Pivot
                                                     : Clause::Transform;
      f.cast_type = 0;
      f.cast_length = 1;
      break;
    }
    case tab::actA_JOIN:
      Join();
      break;
    case tab::actA_RANGE:
      Range();
      break;
    case tab::actA_LIST_FIRST:
      // List items go through ValueText, so a subquery in a list is refused outside the select
      // list.
      out_.list.push_back(ValueText(Arg(tab::posA_LIST_FIRST::item)));
      out_.has_aggregate = Arg(tab::posA_LIST_FIRST::item).has_aggregate;
      break;
    case tab::actA_LIST_NEXT:
      // The list is moved, not copied, from the shorter list, so a long list is built without
      // copying its items again at each comma.
      out_.list = std::move(Arg(tab::posA_LIST_NEXT::list).list);
      out_.list.push_back(ValueText(Arg(tab::posA_LIST_NEXT::item)));
      out_.has_aggregate = Arg(tab::posA_LIST_NEXT::list).has_aggregate ||
                           Arg(tab::posA_LIST_NEXT::item).has_aggregate;
      break;
    case tab::actA_WHERE:
      Where(Arg(tab::posA_WHERE::condition));
      break;
    case tab::actA_GROUP_ITEM: {
      // The first item, or the list followed by a comma and an item: a
      // column reference carries its token, a list none.
      const SqlValue& ref = Arg(1).token != 0 ? Arg(1) : Arg(3);
      ColumnRefItem(true, ref, false);
      break;
    }
    case tab::actA_HAVING:
      Having(Arg(tab::posA_HAVING::condition));
      break;
    case tab::actA_ORDER_ITEM:
      ColumnRefItem(false, Arg(tab::posA_ORDER_ITEM::column),
                    Arg(tab::posA_ORDER_ITEM::descending).flag);
      break;
    case tab::actA_DESC:
    case tab::actA_FLAG_ON:
      out_.flag = true;
      break;
    case tab::actA_COLREF_NAME:
    case tab::actA_COLREF_QUALIFIED: {
      // A column named in GROUP BY or ORDER BY keeps its marked name as text and number -1. One
      // given by number has no text.
      const std::string name = action == tab::actA_COLREF_NAME
                                   ? Arg(tab::posA_COLREF_NAME::field).text
                                   : Arg(tab::posA_COLREF_QUALIFIED::table).text + "." +
                                         Arg(tab::posA_COLREF_QUALIFIED::field).text;
      a.AddReferencedName(name);
      out_.number = -1;
      out_.text = Marked(name);
      out_.token = tkNAME;
      break;
    }
    case tab::actA_COLREF_NUMBER: {
      std::int32_t n = 0;
      if (!Int32(Arg(1).text, n)) break;
      // Numbers are 1-based in SQL: ORDER BY 2 gives 1, and 0 gives -1, which ColumnRefItem
      // rejects.
      out_.number = n - 1;
      out_.token = tkUINTEGER;
      break;
    }
    default:
      return false;
  }
  return true;
}

// TRANSFORM ... PIVOT.
bool TSqlParser::TransformActions(int action, TSqlAnalyzer& a) {
  switch (action) {
    case tab::actA_TRANSFORM_COLUMN:
      SelectColumn(Arg(tab::posA_TRANSFORM_COLUMN::value), Arg(tab::posA_TRANSFORM_COLUMN::alias),
                   true);
      break;
    case tab::actA_PIVOT:
      a.PivotText = ValueText(Arg(tab::posA_PIVOT::value));
      break;
    case tab::actA_PIVOT_VALUE: {
      // The first value, or the list followed by a comma and a literal.
      const SqlValue& literal = Arg(1).token != 0 ? Arg(1) : Arg(3);
      // Pivot values are stored without their quotes.
      a.PivotValues.Add(Unquote(literal.text));
      break;
    }
    case tab::actA_PIVOT_SUBQUERY:
      a.PivotFromSubquery = true;
      break;
    default:
      return false;
  }
  return true;
}

// UPDATE, DELETE, INSERT.
bool TSqlParser::DataChangeActions(int action, TSqlAnalyzer& a) {
  switch (action) {
    case tab::actA_TARGET_NAME:
      out_.text = Arg(1).text;
      break;
    case tab::actA_TARGET_FILE:
      // A quoted file name is unquoted, and the flag makes the table item IsQuoted.
      out_.text = Unquote(Arg(1).text);
      out_.flag = true;
      break;
    case tab::actA_KIND_UPDATE:
      a.StatementKind = skUpdate;
      FromTarget(Arg(tab::posA_KIND_UPDATE::target));
      break;
    case tab::actA_ASSIGN: {
      // SET f = '' clears the field, as SET f = NULL does: an empty string
      // evaluates to NULL, which would leave the field unchanged.
      SqlValue& value = Arg(tab::posA_ASSIGN::value);
      // The two characters are the same: the opening and closing quote of an empty string, '' or
      // "".
      const bool empty_string =
          value.token == tkSTRING && value.text.size() == 2 && value.text[0] == value.text[1];
      // An empty expression stands for clearing, as for SET f = NULL, whose item sets no ColExpr.
      std::string text = empty_string ? std::string() : ValueText(value);
      if (Failed()) break;
      TUpdateItem& item = a.UpdateList.Add();
      item.ColName = Arg(tab::posA_ASSIGN::field).text;
      item.ColExpr = std::move(text);
      break;
    }
    case tab::actA_ASSIGN_NULL:
      a.UpdateList.Add().ColName = Arg(tab::posA_ASSIGN_NULL::field).text;
      break;
    case tab::actA_KIND_DELETE:
      a.StatementKind = skDelete;
      FromTarget(Arg(tab::posA_KIND_DELETE::target));
      break;
    case tab::actA_INSERT:
      Insert();
      break;
    case tab::actA_VALUE:
      out_.text = ValueText(Arg(1));
      break;
    case tab::actA_VALUE_NULL:
      out_.text = "NULL";
      break;
    default:
      return false;
  }
  return true;
}

// Data definition: CREATE, ALTER and DROP, PACK, ZAP, REINDEX.
bool TSqlParser::DataDefinitionActions(int action, TSqlAnalyzer& a) {
  switch (action) {
    case tab::actA_CREATE_TABLE_BEGIN:
      // Each CREATE or ALTER TABLE adds an item, and FieldDef and PrimaryKey work on the last one.
      a.CreateTableList.Add().TableName = Unquote(Arg(tab::posA_CREATE_TABLE_BEGIN::table).text);
      break;
    case tab::actA_ALTER_TABLE_BEGIN:
      a.AlterTableList.Add().TableName = Unquote(Arg(tab::posA_ALTER_TABLE_BEGIN::table).text);
      break;
    case tab::actA_FIELD_DEF:
    case tab::actA_ALTER_ADD:
    case tab::actA_ALTER_DROP:
      FieldDef(action);
      break;
    case tab::actA_PRIMARY_KEY:
      PrimaryKey();
      break;
    case tab::actA_KIND_CREATE_TABLE:
      a.StatementKind = skCreateTable;
      break;
    case tab::actA_KIND_ALTER_TABLE:
      a.StatementKind = skAlterTable;
      break;
    case tab::actA_TYPE:
      // The type's code is the token of its keyword.
      out_.type.code = Arg(1).token;
      break;
    case tab::actA_TYPE_SIZED:
      out_.type.code = tkCHAR;
      Int32(Arg(tab::posA_TYPE_SIZED::size).text, out_.type.size);
      break;
    case tab::actA_TYPE_PRECISION:
      out_.type.code = tkFLOAT;
      Int32(Arg(tab::posA_TYPE_PRECISION::precision).text, out_.type.precision);
      break;
    case tab::actA_TYPE_PRECISION_SCALE:
      out_.type.code = tkFLOAT;
      // The scale is read only when the precision converted.
      if (Int32(Arg(tab::posA_TYPE_PRECISION_SCALE::precision).text, out_.type.precision))
        Int32(Arg(tab::posA_TYPE_PRECISION_SCALE::scale).text, out_.type.scale);
      break;
    case tab::actA_TYPE_BLOB:
      out_.type.code = tkBLOB;
      // The range 1 to 5 is checked in FieldDef.
      Int32(Arg(tab::posA_TYPE_BLOB::blob_type).text, out_.type.blob_type);
      break;
    case tab::actA_KIND_CREATE_INDEX: {
      a.StatementKind = skCreateIndex;
      TIndexDefinition& index = a.IndexDefinition;
      index.Unique = Arg(tab::posA_KIND_CREATE_INDEX::unique).flag;
      index.Descending = Arg(tab::posA_KIND_CREATE_INDEX::descending).flag;
      index.IndexName = Arg(tab::posA_KIND_CREATE_INDEX::index).text;
      index.TableName = Unquote(Arg(tab::posA_KIND_CREATE_INDEX::table).text);
      // The column list is replaced, not added to.
      index.ColumnExprList.Clear();
      for (const std::string& column : Arg(tab::posA_KIND_CREATE_INDEX::columns).list)
        index.ColumnExprList.Add(column);
      break;
    }
    case tab::actA_KIND_DROP_TABLE:
      a.StatementKind = skDropTable;
      // DROP TABLE carries its table in the index definition.
      a.IndexDefinition.TableName = Unquote(Arg(tab::posA_KIND_DROP_TABLE::table).text);
      break;
    case tab::actA_KIND_DROP_INDEX:
      a.StatementKind = skDropIndex;
      a.IndexDefinition.TableName = Unquote(Arg(tab::posA_KIND_DROP_INDEX::table).text);
      a.IndexDefinition.IndexName = Arg(tab::posA_KIND_DROP_INDEX::index).text;
      break;
    case tab::actA_KIND_PACK:
    case tab::actA_KIND_ZAP:
    case tab::actA_KIND_REINDEX:
      a.StatementKind = action == tab::actA_KIND_PACK  ? skPack
                        : action == tab::actA_KIND_ZAP ? skZap
                                                       : skReindex;
      FromTarget(Arg(tab::posA_KIND_PACK::target));
      break;
    default:
      return false;
  }
  return true;
}

// Conditions and expressions.
bool TSqlParser::ExpressionActions(int action, TSqlAnalyzer& a) {
  switch (action) {
    case tab::actA_OR:
    case tab::actA_AND:
    case tab::actA_NOT:
      Logical(action);
      break;
    case tab::actA_COMPARE:
      Compare();
      break;
    case tab::actA_COMPARE_ANY:
    case tab::actA_COMPARE_ALL:
      // The operator's text is put between spaces as written, as in x > ANY (SELECT ...).
      SubqueryPredicate(
          Arg(tab::posA_COMPARE_ANY::value), " " + Arg(tab::posA_COMPARE_ANY::op).text + " ",
          Arg(tab::posA_COMPARE_ANY::subquery), action == tab::actA_COMPARE_ANY ? sqkAny : sqkAll);
      break;
    case tab::actA_IN_SUBQUERY:
      // x IN (SELECT ...) is read as x = ANY (SELECT ...).
      SubqueryPredicate(Arg(tab::posA_IN_SUBQUERY::value), " = ",
                        Arg(tab::posA_IN_SUBQUERY::subquery), sqkAny);
      break;
    case tab::actA_NOT_IN_SUBQUERY:
      // NOT IN matches a row that differs from every row of the subquery.
      SubqueryPredicate(Arg(tab::posA_NOT_IN_SUBQUERY::value), " <> ",
                        Arg(tab::posA_NOT_IN_SUBQUERY::subquery), sqkAll);
      break;
    case tab::actA_IN_LIST:
    case tab::actA_NOT_IN_LIST:
      InList(action == tab::actA_NOT_IN_LIST);
      break;
    case tab::actA_BETWEEN: {
      SqlValue& x = Arg(tab::posA_BETWEEN::value);
      SqlValue& low = Arg(tab::posA_BETWEEN::low);
      SqlValue& high = Arg(tab::posA_BETWEEN::high);
      // The tested value's text appears twice. a BETWEEN 1 AND 5 gives (\f"a" >= 1) AND (\f"a" <=
      // 5), of class And, so an AND chain takes it without parentheses.
      const std::string& t = ValueText(x);
      out_.text =
          "(" + t + " >= " + ValueText(low) + ") AND (" + t + " <= " + ValueText(high) + ")";
      out_.cls = SqlClass::And;
      out_.has_aggregate = x.has_aggregate || low.has_aggregate || high.has_aggregate;
      // The conjunct keeps the bounds' texts and whether each is constant. OptimizeItem uses it
      // only when the value is a plain field and both bounds are constants.
      SqlConjunct c;
      c.op = tkBETWEEN;
      c.left = t;
      c.right = low.text;
      c.right2 = high.text;
      c.left_field = FieldOf(x);
      c.right_const = low.constant;
      c.right2_const = high.constant;
      out_.conjuncts.push_back(std::move(c));
      break;
    }
    case tab::actA_NO_ESCAPE:
      // Without ESCAPE, SQLLIKE gets an empty string literal as its third argument.
      out_.text = "''";
      break;
    case tab::actA_ESCAPE:
      out_.text = Arg(tab::posA_ESCAPE::escape).text;
      break;
    case tab::actA_LIKE:
    case tab::actA_NOT_LIKE: {
      const bool negated = action == tab::actA_NOT_LIKE;
      SqlValue& x = Arg(tab::posA_LIKE::value);
      SqlValue& pattern = Arg(negated ? tab::posA_NOT_LIKE::pattern : tab::posA_LIKE::pattern);
      const std::string& escape =
          Arg(negated ? tab::posA_NOT_LIKE::escape : tab::posA_LIKE::escape).text;
      out_.text = std::string(negated ? "SQLNOTLIKE(" : "SQLLIKE(") + ValueText(x) + ", " +
                  ValueText(pattern) + ", " + escape + ")";
      out_.has_aggregate = x.has_aggregate || pattern.has_aggregate;
      break;
    }
    case tab::actA_IS_NULL:
    case tab::actA_IS_NOT_NULL:
      // The second argument is TRUE for IS NULL and FALSE for IS NOT NULL.
      out_.text = "ISNULL(" + ValueText(Arg(tab::posA_IS_NULL::value)) +
                  (action == tab::actA_IS_NULL ? ",TRUE)" : ",FALSE)");
      out_.has_aggregate = Arg(tab::posA_IS_NULL::value).has_aggregate;
      break;
    case tab::actA_ARITH: {
      SqlValue& l = Arg(tab::posA_ARITH::left);
      SqlValue& r = Arg(tab::posA_ARITH::right);
      // Operands stay unparenthesised, since both languages have the same arithmetic levels. The
      // class Arith makes NOT, AND, OR and a sign wrap the whole expression.
      out_.text =
          ValueText(l) + " " + ArithText(Arg(tab::posA_ARITH::op).token) + " " + ValueText(r);
      out_.cls = SqlClass::Arith;
      out_.has_aggregate = l.has_aggregate || r.has_aggregate;
      break;
    }
    case tab::actA_SIGN: {
      // A sign before an atom is joined to it ("- 5" gives -5); before
      // anything else the operand is parenthesised, or the expression
      // language would read "-2 ^ 2" as (-2) ^ 2.
      SqlValue& v = Arg(tab::posA_SIGN::operand);
      const char* sign = Arg(tab::posA_SIGN::sign).token == tkMINUS ? "-" : "+";
      const std::string& t = ValueText(v);
      out_.text = v.cls == SqlClass::Atom ? sign + t : std::string(sign) + "(" + t + ")";
      out_.cls = SqlClass::Unary;
      // Only a sign before a constant atom is constant, so -5 can bound an optimized range and -(1
      // + 2) cannot.
      out_.constant = v.cls == SqlClass::Atom && v.constant;
      out_.has_aggregate = v.has_aggregate;
      break;
    }
    case tab::actA_LITERAL:
      out_.text = Arg(1).text;
      // "12." and "-12." are numbers to the SQL lexer; the expression lexer
      // reads a signed number only with digits after its point.
      if (Arg(1).token == tkNUMBER && out_.text.back() == '.') out_.text += '0';
      out_.token = Arg(1).token;
      out_.constant = true;
      break;
    case tab::actA_PARAM:
      // A parameter counts as a constant, so a comparison of a field with :p can serve the WHERE
      // optimization.
      out_.text = ":" + Arg(tab::posA_PARAM::name).text;
      out_.constant = true;
      break;
    case tab::actA_BOOLEAN:
      out_.text = Arg(1).token == tkTRUE ? "True" : "False";
      out_.constant = true;
      break;
    case tab::actA_FIELD:
    case tab::actA_QUALIFIED_FIELD: {
      std::string name = action == tab::actA_FIELD
                             ? Arg(tab::posA_FIELD::field).text
                             : Arg(tab::posA_QUALIFIED_FIELD::table).text + "." +
                                   Arg(tab::posA_QUALIFIED_FIELD::field).text;
      a.AddReferencedName(name);
      out_.text = Marked(name);
      // FieldOf and NameSelectColumn use this flag to tell a plain field reference from any other
      // expression. A parenthesised field does not keep it.
      out_.is_field = true;
      break;
    }
    case tab::actA_PAREN: {
      // Conjuncts pass through: a comparison in parentheses is still one.
      SqlValue& inner = Arg(tab::posA_PAREN::inner);
      out_.text = "(" + ValueText(inner) + ")";
      out_.conjuncts = std::move(inner.conjuncts);
      // Subquery uses pass through too, so the count check in Where still finds predicates inside
      // parentheses.
      out_.subquery_uses = std::move(inner.subquery_uses);
      out_.has_aggregate = inner.has_aggregate;
      break;
    }
    case tab::actA_CALL:
      // Without arguments, the closing parenthesis stands where they would.
      if (Arg(tab::posA_CALL::arguments).token == tkRPAREN) {
        out_.text = Arg(tab::posA_CALL::function).text + "()";
      } else {
        const SqlValue& args = Arg(tab::posA_CALL::arguments);
        out_.text = Arg(tab::posA_CALL::function).text + "(";
        // The arguments went through ValueText when the list was built.
        for (std::size_t i = 0; i < args.list.size(); ++i) {
          if (i > 0) out_.text += ", ";
          out_.text += args.list[i];
        }
        out_.text += ")";
        out_.has_aggregate = args.has_aggregate;
      }
      break;
    case tab::actA_TRIM_KIND:
      // 0 for LEADING, 1 for TRAILING and 2 for anything else, passed to SQLTRIM as its third
      // argument.
      out_.number = Arg(1).token == tkLEADING ? 0 : Arg(1).token == tkTRAILING ? 1 : 2;
      break;
    case tab::actA_TRIM:
      out_.text = "SQLTRIM(" + Arg(tab::posA_TRIM::characters).text + ", " +
                  ValueText(Arg(tab::posA_TRIM::value)) + ", " +
                  std::to_string(Arg(tab::posA_TRIM::kind).number) + ")";
      out_.has_aggregate = Arg(tab::posA_TRIM::value).has_aggregate;
      break;
    case tab::actA_SUBSTRING:
    case tab::actA_SUBSTRING_FOR: {
      SqlValue& s = Arg(tab::posA_SUBSTRING::value);
      SqlValue& from = Arg(tab::posA_SUBSTRING::start);
      const std::string& t = ValueText(s);
      // Without FOR the rest of the string is taken: SUBSTRING(s FROM 2) gives
      // COPY(\f"s",2,LENGTH(\f"s")). The FOR count is used as its raw text.
      const std::string count = action == tab::actA_SUBSTRING
                                    ? "LENGTH(" + t + ")"
                                    : Arg(tab::posA_SUBSTRING_FOR::count).text;
      out_.text = "COPY(" + t + "," + ValueText(from) + "," + count + ")";
      out_.has_aggregate = s.has_aggregate || from.has_aggregate;
      break;
    }
    case tab::actA_EXTRACT: {
      static constexpr const char* kParts[] = {"YEAR", "MONTH", "DAY", "HOUR", "MIN", "SEC"};
      // The part is the token's offset from YEAR, which relies on the codes of YEAR to SECOND
      // following each other in that order. The clamp keeps the index within the six names.
      const int part = std::clamp(Arg(tab::posA_EXTRACT::part).token - tkYEAR, 0, 5);
      out_.text = std::string(kParts[part]) + "(" + ValueText(Arg(tab::posA_EXTRACT::value)) + ")";
      out_.has_aggregate = Arg(tab::posA_EXTRACT::value).has_aggregate;
      break;
    }
    case tab::actA_CAST:
      Cast();
      break;
    case tab::actA_WHEN_FIRST:
      out_.text = "WHEN " + ValueText(Arg(tab::posA_WHEN_FIRST::condition)) + " THEN " +
                  ValueText(Arg(tab::posA_WHEN_FIRST::result));
      out_.has_aggregate = Arg(tab::posA_WHEN_FIRST::condition).has_aggregate ||
                           Arg(tab::posA_WHEN_FIRST::result).has_aggregate;
      break;
    case tab::actA_WHEN_NEXT:
      out_.text = Arg(tab::posA_WHEN_NEXT::whens).text + " WHEN " +
                  ValueText(Arg(tab::posA_WHEN_NEXT::condition)) + " THEN " +
                  ValueText(Arg(tab::posA_WHEN_NEXT::result));
      out_.has_aggregate = Arg(tab::posA_WHEN_NEXT::whens).has_aggregate ||
                           Arg(tab::posA_WHEN_NEXT::condition).has_aggregate ||
                           Arg(tab::posA_WHEN_NEXT::result).has_aggregate;
      break;
    case tab::actA_ELSE:
      out_.text = "ELSE " + ValueText(Arg(tab::posA_ELSE::value));
      out_.has_aggregate = Arg(tab::posA_ELSE::value).has_aggregate;
      break;
    case tab::actA_CASE:
      // ELSE is optional: an empty otherwise text, as the empty value gives, leaves it out.
      out_.text = "CASE " + Arg(tab::posA_CASE::whens).text +
                  (Arg(tab::posA_CASE::otherwise).text.empty()
                       ? std::string()
                       : " " + Arg(tab::posA_CASE::otherwise).text) +
                  " END";
      out_.has_aggregate =
          Arg(tab::posA_CASE::whens).has_aggregate || Arg(tab::posA_CASE::otherwise).has_aggregate;
      break;
    case tab::actA_AGGREGATE:
    case tab::actA_AGGREGATE_DISTINCT:
    case tab::actA_COUNT_STAR:
      Aggregate(action);
      break;
    default:
      return false;
  }
  return true;
}

// Returns at once for a plain field, an aggregate or a subquery, which are left as they are.
// Otherwise the first matching select column gives its placeholder. A column matches when it is
// not temporary, has no aggregates or owned subqueries, reads fields beyond one reference, and has
// the same text but for case.
void TSqlParser::NameSelectColumn(SqlValue& v) {
  if (v.text.empty() || v.is_field || v.has_aggregate || v.subquery != nullptr) return;
  const TColumnList& columns = CurrentAnalyzer().ColumnList;
  for (int i = 0; i < columns.Count(); ++i) {
    const TColumnItem& column = columns[i];
    if (column.Temporary || column.Aggregates.Count() > 0 || !column.OwnedObjects.empty() ||
        !ReadsFields(column.ColumnExpr) || !SameExpressionText(column.ColumnExpr, v.text))
      continue;
    v.text = internal::ColumnPlaceholder(i);
    v.cls = SqlClass::Atom;
    v.constant = false;
    // The conjuncts are dropped along with the text they described.
    v.conjuncts.clear();
    return;
  }
}

void TSqlParser::SelectColumn(SqlValue& expr, const SqlValue& alias, bool transform) {
  // ValueText comes first because it moves the column's subqueries into the frame before they are
  // handed to the column.
  const std::string text = ValueText(expr);
  if (Failed()) return;
  Frame& f = CurrentFrame();
  TSqlAnalyzer& a = CurrentAnalyzer();
  TColumnItem& column = transform ? a.TransformColumnList.Add() : a.ColumnList.Add();
  column.ColumnExpr = text;
  // The aggregates are added in the order the frame gathered them, so the n in each {Aggregate n}
  // of the text is the index of its item.
  for (const PendingAggregate& p : f.aggregates) {
    TAggregateItem& item = column.Aggregates.Add();
    item.ArgumentText = p.argument;
    item.Kind = p.kind;
    item.Distinct = p.distinct;
  }
  column.CastType = f.cast_type;
  column.SetCastLen(f.cast_length);
  // Caption order: an alias, then "Subquery" for a column with a subquery, then the first
  // aggregate's caption, else the text without field marks.
  if (alias.flag) {
    column.Caption = alias.text;
    column.CaptionGiven = true;
  } else if (!f.column_subqueries.empty()) {
    column.Caption = "Subquery";
    column.CaptionGiven = true;
  } else if (!f.aggregates.empty()) {
    column.Caption = AggregateCaption(f.aggregates.front().kind, f.aggregates.front().argument);
  } else {
    column.Caption = StripMarks(text);
  }
  // The column takes ownership of its subqueries.
  for (auto& sub : f.column_subqueries) column.OwnedObjects.push_back(std::move(sub));
  f.column_subqueries.clear();
  f.aggregates.clear();
  // The frame is reset so the next column starts without aggregates, subqueries or a cast.
  f.cast_type = 0;
  f.cast_length = 1;
}

void TSqlParser::TableRef(int action) {
  TTableItem& item = CurrentAnalyzer().TableList.Add();
  if (action == tab::actA_DERIVED_TABLE) {
    // A derived table is named by its alias. Its sub-analyzer stays in SubAnalyzers and is found
    // by position.
    item.TableName = item.Alias = Arg(tab::posA_DERIVED_TABLE::alias).text;
    item.SubqueryNumber = SubIndex(Arg(tab::posA_DERIVED_TABLE::subquery).subquery);
    return;
  }
  const SqlValue& table = Arg(tab::posA_TABLE::table);
  const SqlValue& alias = Arg(tab::posA_TABLE::alias);
  const bool quoted = action == tab::actA_FILE_TABLE;
  item.TableName = quoted ? Unquote(table.text) : table.text;
  item.IsQuoted = quoted;
  // Without an alias, DefaultTableAlias makes one from the name.
  item.Alias = alias.flag ? alias.text : DefaultTableAlias(item.TableName, quoted);
}

void TSqlParser::Join() {
  const SqlValue& kind = Arg(tab::posA_JOIN::kind);
  SqlValue& on = Arg(tab::posA_JOIN::condition);
  if (kind.number != jkInner && kind.number != jkLeftOuter) {
    Fail("RIGHT and FULL OUTER joins are not supported");
    return;
  }
  std::string text = ValueText(on);
  if (Failed()) return;
  TJOINOnItem& item = CurrentAnalyzer().JoinList.Add();
  item.JoinKind = static_cast<std::uint8_t>(kind.number);
  item.OnText = std::move(text);
  // The first top-level equality between two plain fields links the tables.
  for (const SqlConjunct& c : on.conjuncts) {
    // Conjuncts under an OR are not in this list, so only an equality joined by AND at the top can
    // link. ON a.id = b.id AND x > 1 gives a.id and b.id, and ON id = b.id gives [DUMMY].id and
    // b.id.
    if (c.op == tkEQ && !c.left_field.empty() && !c.right_field.empty()) {
      item.LeftFieldRef = JoinReference(c.left_field);
      item.RightFieldRef = JoinReference(c.right_field);
      break;
    }
  }
}

void TSqlParser::Range() {
  TUserDefinedRange& range = CurrentAnalyzer().UserRange;
  // Field names are unquoted, while start and end values are kept as their expression texts.
  for (const std::string& field : Arg(tab::posA_RANGE::fields).list)
    range.FieldNames.Add(Unquote(field));
  for (const std::string& value : Arg(tab::posA_RANGE::start).list) range.StartValues.Add(value);
  for (const std::string& value : Arg(tab::posA_RANGE::end).list) range.EndValues.Add(value);
  range.IndexName = Unquote(Arg(tab::posA_RANGE::index).text);
}

void TSqlParser::Where(SqlValue& condition) {
  const std::string text = ValueText(condition);
  if (Failed()) return;
  // The run tests the WHERE over the combinations of its subqueries' rows,
  // which gives the predicates' meaning only where the WHERE's truth grows
  // or falls with each of them: under AND, OR and NOT. Anywhere else
  // (inside a function, a CASE, a comparison of conditions) it does not.
  if (condition.subquery_uses.size() != CurrentFrame().where_subqueries) {
    // The count differs when a predicate sits where its use was not passed on, such as inside a
    // function's argument.
    Fail(kSubqueryNotAllowed);
    return;
  }
  TSqlAnalyzer& a = CurrentAnalyzer();
  a.WhereText = text;
  // There is one flag per predicate, in SubqueryKinds order: in WHERE NOT (x IN (SELECT ...)) the
  // only predicate's flag is 1.
  a.SubqueryNegations.assign(a.SubqueryKinds.size(), 0);
  for (const SqlValue::SubqueryUse& use : condition.subquery_uses)
    if (use.kind_index < a.SubqueryNegations.size())
      a.SubqueryNegations[use.kind_index] = use.negated ? 1 : 0;
  // Only top-level AND conjuncts arrive here. Equalities are recorded as texts, whatever their
  // sides.
  for (const SqlConjunct& c : condition.conjuncts) {
    if (c.op == tkEQ) {
      a.EqualLeftList.Add(c.left);
      a.EqualRightList.Add(c.right);
    }
    OptimizeItem(c);
  }
}

void TSqlParser::OptimizeItem(const SqlConjunct& c) {
  // Only `field op constant` and `field BETWEEN constant AND constant` can
  // serve an index range or a filter.
  if (c.left_field.empty() || !c.right_const) return;
  if (c.op == tkBETWEEN && !c.right2_const) return;
  const TRelationalOperator op = RelOperator(c.op);
  // The bound is kept without quotes, with a flag saying whether it had them.
  const std::string value = Unquote(c.right);
  const auto is_quoted = [](const std::string& text) {
    return !text.empty() && (text.front() == '\'' || text.front() == '"');
  };
  const bool quoted = is_quoted(c.right);
  TWhereOptimizeList& items = CurrentAnalyzer().WhereOptimizeList;

  // A lower and an upper bound on one field make one range, whichever comes
  // first: the new bound merges with the latest item on that field when
  // that item is the opposite bound.
  const bool lower = op == ropGT || op == ropGE;
  const bool upper = op == ropLT || op == ropLE;
  if (lower || upper) {
    // Only the latest item on the field is looked at. a > 1 AND a < 9 turns the GT item into
    // BETWEEN 1 and 9; so does a < 9 AND a > 1, with the earlier bound moving to the end.
    for (int i = items.Count() - 1; i >= 0; --i) {
      TWhereOptimizeItem& item = items[i];
      if (!data::AnsiSameText(item.FieldName, c.left)) continue;
      const bool item_lower = item.RelOperator == ropGT || item.RelOperator == ropGE;
      const bool item_upper = item.RelOperator == ropLT || item.RelOperator == ropLE;
      if (lower && item_upper) {
        item.RangeEnd = item.RangeStart;
        item.EndQuoted = item.StartQuoted;
        item.RangeStart = value;
        item.StartQuoted = quoted;
        item.RelOperator = ropBETWEEN;
        return;
      }
      if (upper && item_lower) {
        item.RangeEnd = value;
        item.EndQuoted = quoted;
        item.RelOperator = ropBETWEEN;
        return;
      }
      // The latest item on this field is not the opposite bound, so a new item is added.
      break;
    }
  }
  TWhereOptimizeItem& item = items.Add();
  item.FieldName = c.left;
  item.RelOperator = op;
  item.RangeStart = value;
  item.StartQuoted = quoted;
  // An equality is a range of one point.
  if (c.op == tkEQ) {
    item.RangeEnd = value;
    item.EndQuoted = quoted;
  }
  if (c.op == tkBETWEEN) {
    item.RangeEnd = Unquote(c.right2);
    item.EndQuoted = is_quoted(c.right2);
  }
}

void TSqlParser::ColumnRefItem(bool group, const SqlValue& ref, bool desc) {
  // Stored as -1, a column number 0 would read as a name entry.
  if (ref.token == tkUINTEGER && ref.number < 0) {
    Fail(group ? "No. of fields in GROUP unmatched with SELECT" : "Field index incorrect");
    return;
  }
  TSqlAnalyzer& a = CurrentAnalyzer();
  TOrderByItem& item = group ? a.GroupByList.Add() : a.OrderByList.Add();
  item.ColIndex = ref.number;
  // The text is the marked name for a name and empty for a number; ColIndex is -1 for a name.
  item.ColName = ref.text;
  item.Desc = desc;
}

// The HAVING condition becomes a temporary column captioned HAVING that holds the condition's
// aggregates; HavingColumn keeps its index.
void TSqlParser::Having(SqlValue& condition) {
  const std::string text = ValueText(condition);
  if (Failed()) return;
  Frame& f = CurrentFrame();
  TSqlAnalyzer& a = CurrentAnalyzer();
  TColumnItem& column = a.ColumnList.Add();
  column.ColumnExpr = text;
  for (const PendingAggregate& p : f.aggregates) {
    TAggregateItem& item = column.Aggregates.Add();
    item.ArgumentText = p.argument;
    item.Kind = p.kind;
    item.Distinct = p.distinct;
  }
  column.Caption = "HAVING";
  // NameSelectColumn passes over temporary columns.
  column.Temporary = true;
  a.HavingColumn = a.ColumnList.Count() - 1;
  f.aggregates.clear();
}

// UPDATE, DELETE, PACK, ZAP and REINDEX name their table through this.
void TSqlParser::FromTarget(const SqlValue& target) {
  TTableItem& item = CurrentAnalyzer().TableList.Add();
  item.TableName = target.text;
  item.IsQuoted = target.flag;
  item.Alias = DefaultTableAlias(target.text, target.flag);
}

// Fields and values are kept as texts, and IsQuoted tells a file target.
void TSqlParser::Insert() {
  const SqlValue& target = Arg(tab::posA_INSERT::target);
  const SqlValue& fields = Arg(tab::posA_INSERT::fields);
  const SqlValue& values = Arg(tab::posA_INSERT::values);
  // The values are taken by field position: each field needs one.
  if (fields.list.size() != values.list.size()) {
    Fail("INSERT: number of values does not match number of fields");
    return;
  }
  TSqlAnalyzer& a = CurrentAnalyzer();
  a.StatementKind = skInsert;
  TInsertItem& item = a.InsertList.Add();
  item.TableName = target.text;
  item.IsQuoted = target.flag;
  for (const std::string& field : fields.list) item.FieldNames.Add(field);
  for (const std::string& value : values.list) item.ExprList.Add(value);
}

// A field definition belongs to the last CREATE or ALTER TABLE item; with none, it is ignored.
void TSqlParser::FieldDef(int action) {
  TSqlAnalyzer& a = CurrentAnalyzer();
  TCreateTableList& tables = action == tab::actA_FIELD_DEF ? a.CreateTableList : a.AlterTableList;
  if (tables.Count() == 0) return;
  TCreateTableItem& table = tables[tables.Count() - 1];
  const bool drop = action == tab::actA_ALTER_DROP;
  const std::string& name = action == tab::actA_FIELD_DEF ? Arg(tab::posA_FIELD_DEF::field).text
                                                          : Arg(tab::posA_ALTER_ADD::field).text;
  SqlType type;
  // A DROP keeps the default type.
  if (action == tab::actA_FIELD_DEF) type = Arg(tab::posA_FIELD_DEF::type).type;
  if (action == tab::actA_ALTER_ADD) type = Arg(tab::posA_ALTER_ADD::type).type;
  for (int i = 0; i < table.Fields.Count(); ++i) {
    const TCreateField* field = table.Fields.Get(i);
    // Names compare without case and only among entries of the same kind, so one ALTER may add and
    // drop the same name.
    if (field->MustDrop == drop && data::AnsiSameText(field->FieldName, name)) {
      Fail("Duplicate field name");
      return;
    }
  }
  if (type.code == tkBLOB && (type.blob_type < 1 || type.blob_type > 5)) {
    Fail("BLOB FIELD: wrong type (1-5)");
    return;
  }
  table.Fields.Add(name, type.code, drop, type.blob_type, type.size, type.scale, type.precision);
  table.NumFields = table.Fields.Count();
}

void TSqlParser::PrimaryKey() {
  TCreateTableList& tables = CurrentAnalyzer().CreateTableList;
  if (tables.Count() == 0) return;
  TCreateTableItem& table = tables[tables.Count() - 1];
  // Each key must name a field already defined, compared without case. The first unknown one fails
  // the parse, after the keys before it have been added.
  for (const std::string& name : Arg(tab::posA_PRIMARY_KEY::fields).list) {
    bool found = false;
    for (int i = 0; i < table.Fields.Count() && !found; ++i)
      found = data::AnsiSameText(table.Fields.Get(i)->FieldName, name);
    if (!found) {
      Fail("PRIMARY KEY: field not found");
      return;
    }
    table.PrimaryKey.Add(name);
  }
}

// NOT flips the negation of each subquery use under it, so two NOTs cancel.
void TSqlParser::Logical(int action) {
  if (action == tab::actA_NOT) {
    SqlValue& v = Arg(tab::posA_NOT::operand);
    ValueText(v);
    out_.text = "NOT " + Wrap(v);
    out_.cls = SqlClass::Not;
    out_.has_aggregate = v.has_aggregate;
    out_.subquery_uses = std::move(v.subquery_uses);
    for (SqlValue::SubqueryUse& use : out_.subquery_uses) use.negated = !use.negated;
    return;
  }
  const bool is_and = action == tab::actA_AND;
  const SqlClass cls = is_and ? SqlClass::And : SqlClass::Or;
  SqlValue& l = Arg(tab::posA_AND::left);
  SqlValue& r = Arg(tab::posA_AND::right);
  // ValueText refuses a subquery here and fixes the text of each side before the sides are joined.
  ValueText(l);
  ValueText(r);
  // The left operand of a chain of the same operator stays unwrapped.
  out_.text = (l.cls == SqlClass::Atom || l.cls == cls ? l.text : "(" + l.text + ")") +
              (is_and ? " AND " : " OR ") + Wrap(r);
  // The class lets an enclosing chain of the same operator take this one bare: a AND b AND c stays
  // flat, while (a OR b) AND c keeps its parentheses.
  out_.cls = cls;
  out_.has_aggregate = l.has_aggregate || r.has_aggregate;
  out_.subquery_uses = std::move(l.subquery_uses);
  for (const SqlValue::SubqueryUse& use : r.subquery_uses) out_.subquery_uses.push_back(use);
  // Nothing under OR is a top-level conjunct.
  if (is_and) {
    // Conjuncts are collected only under AND, because a comparison under OR does not hold for
    // every row.
    out_.conjuncts = std::move(l.conjuncts);
    for (SqlConjunct& c : r.conjuncts) out_.conjuncts.push_back(std::move(c));
  }
}

void TSqlParser::Compare() {
  SqlValue& l = Arg(tab::posA_COMPARE::left);
  const SqlValue& op = Arg(tab::posA_COMPARE::op);
  SqlValue& r = Arg(tab::posA_COMPARE::right);
  // In a WHERE, "x op (SELECT ...)" is a subquery predicate; in the select
  // list the subquery is a column subquery, taken by M.
  if (r.subquery != nullptr && CurrentFrame().clause == Clause::Where) {
    // Here the right side's subquery goes to the predicate rather than to ValueText, which would
    // refuse it outside the select list.
    SubqueryPredicate(l, " " + op.text + " ", r, sqkAny);
    return;
  }
  const std::string& left = ValueText(l);
  const std::string& right = ValueText(r);
  out_.text = left + " " + op.text + " " + right;
  out_.cls = SqlClass::Compare;
  out_.has_aggregate = l.has_aggregate || r.has_aggregate;
  // The conjunct feeds Join, Where and OptimizeItem: for a = 5 it holds op =, left_field a and a
  // constant right side.
  SqlConjunct c;
  c.op = op.token;
  c.left = left;
  c.right = right;
  c.left_field = FieldOf(l);
  c.right_field = FieldOf(r);
  c.right_const = r.constant;
  out_.conjuncts.push_back(std::move(c));
}

void TSqlParser::SubqueryPredicate(SqlValue& left, const std::string& op, SqlValue& sub,
                                   std::uint8_t kind) {
  Frame& f = CurrentFrame();
  if (f.clause != Clause::Where) {
    Fail(kSubqueryNotAllowed);
    return;
  }
  const std::string& text = ValueText(left);
  if (Failed()) return;
  // The predicate names the subquery by its position in SubAnalyzers, where it stays. Clearing
  // subquery keeps a later ValueText from moving it.
  const int n = SubIndex(sub.subquery);
  sub.subquery = nullptr;
  std::vector<std::uint8_t>& kinds = CurrentAnalyzer().SubqueryKinds;
  kinds.push_back(kind);
  // Counted for the check in Where that every predicate reached the top of the WHERE.
  ++f.where_subqueries;
  // As an operand of AND, OR and NOT the predicate is put in parentheses,
  // by which the run finds it whole when the subquery has no row.
  out_.text = text + op + "(subquery " + std::to_string(n) + ")";
  // As a comparison, the predicate is wrapped by any enclosing AND, OR or NOT. x > ANY (SELECT
  // ...) as the first subquery gives \f"x" > (subquery 0).
  out_.cls = SqlClass::Compare;
  out_.has_aggregate = left.has_aggregate;
  // The use records the predicate's index in SubqueryKinds and stays unnegated until a NOT turns
  // it.
  out_.subquery_uses.push_back({kinds.size() - 1, false});
}

void TSqlParser::InList(bool negated) {
  SqlValue& x = Arg(tab::posA_IN_LIST::value);
  const SqlValue& values = Arg(negated ? tab::posA_NOT_IN_LIST::values : tab::posA_IN_LIST::values);
  const std::string& t = ValueText(x);
  // x IN (1, 2) gives ( (\f"x" = 1) OR (\f"x" = 2) ), and NOT IN puts NOT before it. No conjuncts
  // are made, so an IN list serves no index range.
  std::string text = negated ? "NOT ( " : "( ";
  for (std::size_t i = 0; i < values.list.size(); ++i) {
    if (i > 0) text += " OR ";
    text += "(" + t + " = " + values.list[i] + ")";
  }
  out_.text = text + " )";
  // The plain list is wholly in parentheses, so it counts as an atom.
  out_.cls = negated ? SqlClass::Not : SqlClass::Atom;
  out_.has_aggregate = x.has_aggregate || values.has_aggregate;
}

void TSqlParser::Aggregate(int action) {
  Frame& f = CurrentFrame();
  SqlValue* argument = action == tab::actA_AGGREGATE ? &Arg(tab::posA_AGGREGATE::argument)
                       : action == tab::actA_AGGREGATE_DISTINCT
                           ? &Arg(tab::posA_AGGREGATE_DISTINCT::argument)
                           : nullptr;
  const bool allowed =
      f.clause == Clause::SelectList || f.clause == Clause::Having || f.clause == Clause::Transform;
  // Accepted only in the select list, HAVING and TRANSFORM, and never inside another aggregate's
  // argument.
  if (!allowed || (argument != nullptr && argument->has_aggregate)) {
    Fail("Aggregate function not allowed here");
    return;
  }
  PendingAggregate p;
  // COUNT(*) has no argument and stores 0.
  p.argument = argument != nullptr ? ValueText(*argument) : "0";
  if (Failed()) return;
  p.kind = AggregateKind(Arg(tab::posA_AGGREGATE::function).token);
  p.distinct = action == tab::actA_AGGREGATE_DISTINCT;
  f.aggregates.push_back(std::move(p));
  // The placeholder's number is the aggregate's index in the frame: SUM(a) / COUNT(*) gives
  // {Aggregate 0} / {Aggregate 1}.
  out_.text = "{Aggregate " + std::to_string(f.aggregates.size() - 1) + "}";
  out_.has_aggregate = true;
}

void TSqlParser::Cast() {
  SqlValue& v = Arg(tab::posA_CAST::value);
  const SqlType& type = Arg(tab::posA_CAST::type).type;
  // The column's cast length is 16-bit: a larger one would wrap to a small
  // width that cuts every value.
  if (type.size > 65535) {
    Fail(kCastLengthError);
    return;
  }
  ValueText(v);
  if (Failed()) return;
  Frame& f = CurrentFrame();
  // The cast is kept in the frame for the whole column, set by the last CAST read; a size under 1
  // gives length 1.
  f.cast_type = static_cast<std::uint16_t>(type.code);
  f.cast_length = std::max<std::int32_t>(1, type.size);
  // CAST is one operand in SQL: CAST(a + b AS INTEGER) * 2 is (a + b) * 2.
  out_.text = Wrap(v);
  out_.has_aggregate = v.has_aggregate;
}

}  // namespace zl::sql
