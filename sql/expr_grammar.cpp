// The expression parser: its semantic actions and the resolution of names.
#include "sql/expr_grammar.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <sstream>
#include <string_view>

#include "expr_grammar_tab.h"
#include "platform/data/conversions.h"
#include "sql/expr_lexer.h"
#include "sql/sql_helpers.h"

namespace zl::sql {

namespace {

namespace tab = expr_grammar_tab;

// ASCII letters in upper case: names are matched in upper case.
std::string UpperAscii(std::string text) {
  // Only ASCII a to z are changed; every other byte, including any above 127, is kept as is.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Makes the node of a built-in function; null when the name is none.
using BuiltIn = std::function<TExpressionPtr(TParameterListPtr)>;

// The extra constructor arguments are captured by value; each call builds a new node around the
// arguments it is given.
template <class T, class... Extra>
BuiltIn Make(Extra... extra) {
  return [=](TParameterListPtr args) -> TExpressionPtr {
    return std::make_unique<T>(std::move(args), extra...);
  };
}

// The built-in functions by their upper-case names.
const std::vector<std::pair<const char*, BuiltIn>>& BuiltIns() {
  using SE = TStringExpression;
  using ME = TMathExpression;
  using DE = TDecodeDateTimeExpr;
  // Built once on first use and scanned in order. The names must be upper case because they are
  // compared with the upper-cased name; SUBSTRING and CHARINDEX are aliases of COPY and POS.
  static const std::vector<std::pair<const char*, BuiltIn>> table = {
      {"NULL", Make<TNULLValueExpr>()},
      {"LTRIM", Make<SE>(SE::kLTrim)},
      {"RTRIM", Make<SE>(SE::kRTrim)},
      {"TRIM", Make<SE>(SE::kTrim)},
      {"TRUNC", Make<ME>(ME::kTrunc)},
      {"ROUND", Make<ME>(ME::kRound)},
      {"ABS", Make<ME>(ME::kAbs)},
      {"ARCTAN", Make<ME>(ME::kArcTan)},
      {"COS", Make<ME>(ME::kCos)},
      {"SIN", Make<ME>(ME::kSin)},
      {"EXP", Make<ME>(ME::kExp)},
      {"FRAC", Make<ME>(ME::kFrac)},
      {"INT", Make<ME>(ME::kInt)},
      {"LN", Make<ME>(ME::kLn)},
      {"PI", Make<ME>(ME::kPi)},
      {"SQR", Make<ME>(ME::kSqr)},
      {"SQRT", Make<ME>(ME::kSqrt)},
      {"POWER", Make<ME>(ME::kPower)},
      {"UPPER", Make<SE>(SE::kUpper)},
      {"LOWER", Make<SE>(SE::kLower)},
      {"COPY", Make<SE>(SE::kCopy)},
      {"SUBSTRING", Make<SE>(SE::kCopy)},
      {"POS", Make<SE>(SE::kPos)},
      {"CHARINDEX", Make<SE>(SE::kPos)},
      {"LENGTH", Make<SE>(SE::kLength)},
      {"LEFT", Make<TLeftExpr>()},
      {"RIGHT", Make<TRightExpr>()},
      {"YEAR", Make<DE>(DE::kYear)},
      {"MONTH", Make<DE>(DE::kMonth)},
      {"DAY", Make<DE>(DE::kDay)},
      {"HOUR", Make<DE>(DE::kHour)},
      {"MIN", Make<DE>(DE::kMin)},
      {"SEC", Make<DE>(DE::kSec)},
      {"MSEC", Make<DE>(DE::kMSec)},
      {"FORMATDATETIME", Make<TFormatDateTimeExpr>()},
      {"FORMATFLOAT", Make<TFormatFloatExpr>()},
      {"FORMAT", Make<TFormatExpr>()},
      {"DECODE", Make<TDecodeExpr>()},
      {"MINOF", Make<TMinMaxOfExpr>(true)},
      {"MAXOF", Make<TMinMaxOfExpr>(false)},
      {"SQLLIKE", Make<TSQLLikeExpr>(false)},
      {"SQLNOTLIKE", Make<TSQLLikeExpr>(true)},
      {"ASCII", Make<TASCIIExpr>()},
  };
  return table;
}

}  // namespace

// No lexer is set here; ParseExpression supplies one for each parse.
TExprParser::TExprParser(TExprHost* host, data::TDataSet* default_dataset)
    : TTypedParser(nullptr, tab::kTablePrefix, &tab::RegisterTables),
      default_dataset_(default_dataset),
      host_(host) {
  SetIllegalToken(tab::tkILLEGAL);
}

TExprParser::~TExprParser() = default;

data::TField* TExprParser::ReferencedField(int n) const {
  // Slots are 1-based; a number outside 1 to fields_.size() gives null.
  return n >= 1 && n <= static_cast<int>(fields_.size()) ? fields_[n - 1] : nullptr;
}

// Clears the per-parse state; field_names_ and referenced_ are not cleared here.
void TExprParser::Reset() {
  stack_.clear();
  qualifier_stack_.clear();
  name_stack_.clear();
  argument_counts_.clear();
  default_references_ = 0;
  field_references_ = 0;
  candidate_field_ = nullptr;
  // fields_ keeps its fixed size; its slots are emptied.
  fields_.fill(nullptr);
  // The current CASE frame starts blank and the saved outer frames are dropped.
  case_ = CaseFrame{};
  outer_cases_.clear();
  complex_ = false;
}

void TExprParser::ParseExpression(const std::string& text) {
  // The previous tree is dropped first, so a failed or empty parse leaves no expression.
  expression_.reset();
  // Empty text returns before Reset, so the counters keep the values of the previous parse.
  if (text.empty()) return;
  Reset();
  std::istringstream input(text);
  std::ostringstream output, errors;
  // The lexer reads the text and writes to streams local to this call.
  lexer_ = std::make_unique<TExprLexer>(input, &output, &errors);
  SetLexer(lexer_.get());
  // The lexer reads the streams above: it goes before they do.
  struct LexerScope {
    TExprParser& parser;
    // Runs on every exit, including by exception, detaching the lexer and freeing any nodes a
    // failed parse left on the stack.
    ~LexerScope() {
      parser.SetLexer(nullptr);
      parser.lexer_.reset();
      parser.stack_.clear();
    }
  } scope{*this};

  int status = 1;
  try {
    // Expression errors get the position added and are rethrown as the same object; query errors
    // pass through; data errors become query errors with the position.
    status = yyparse();
  } catch (EExpression& e) {
    e.SetMessage(PositionText(e.Message()));
    throw;
  } catch (const ExQueryError&) {
    throw;
  } catch (const data::Exception& e) {
    throw ExQueryError(PositionText(e.Message()));
  }
  // A non-zero status is a syntax error reported with the parser's error text.
  if (status != 0) throw ExQueryError(ErrorText());
  // A complete parse leaves exactly one node: the root.
  if (stack_.size() != 1) StackFault();
  // Taken before the scope guard clears the stack.
  expression_ = std::move(stack_.back().node);
}

bool TExprParser::ParseReferencesDataSet(const std::string& text) {
  ParseExpression(text);
  // True when the parse counted any field of the default dataset.
  return default_references_ > 0;
}

int TExprParser::yyparse() {
  // The tables are copied for each parse; the copy is guarded process-wide.
  static std::recursive_mutex tables_guard;
  // Every parse in the process is serialized; the recursive mutex lets the same thread lock it
  // again without blocking.
  std::lock_guard lock(tables_guard);
  return TTypedParser::yyparse();
}

void TExprParser::yyLexValue(TExprValue& value) {
  // Each token's value starts blank and carries only the token text.
  value = TExprValue{};
  value.text = lexer_ ? lexer_->TokenText() : std::string();
}

std::string TExprParser::PositionText(const std::string& message) const {
  if (!lexer_) return parse::FormatParseError(message, 0, 0, "");
  return parse::FormatParseError(message, lexer_->Line(), lexer_->Column(), lexer_->TokenText());
}

void TExprParser::StackFault() { throw ExQueryError(PositionText(kSyntaxErrorMessage)); }

// --- Node stack ---------------------------------------------------------------

void TExprParser::Push(TExpressionPtr node, int child_depth, bool simple) {
  // A node's depth is one more than its deepest child: leaves pass 0 and get 1, so a + b has depth
  // 2.
  const int depth = child_depth + 1;
  // A tree deeper than kMaxTreeDepth raises before the node is pushed.
  if (depth > kMaxTreeDepth) throw ExQueryError(PositionText(kStackOverflowMessage));
  // Any node not pushed as simple marks the whole expression complex.
  if (!simple) complex_ = true;
  stack_.push_back(StackNode{std::move(node), depth});
}

TExpressionPtr TExprParser::Pop(int* depth) {
  if (stack_.empty()) StackFault();
  StackNode top = std::move(stack_.back());
  stack_.pop_back();
  // The depth pointer is optional; when given it keeps the greatest depth seen.
  if (depth) *depth = std::max(*depth, top.depth);
  return std::move(top.node);
}

TParameterListPtr TExprParser::PopList(int n, int* depth) {
  // No arguments give a null list, which ResolveName takes as a bare name.
  if (n <= 0) return nullptr;
  if (static_cast<int>(stack_.size()) < n) StackFault();
  auto list = std::make_unique<TParameterList>();
  // The top n nodes keep their push order, so for f(a, b, c) a becomes the first parameter.
  for (auto it = stack_.end() - n; it != stack_.end(); ++it) {
    *depth = std::max(*depth, it->depth);
    list->Add(std::move(it->node));
  }
  // The moved-from entries are removed only after all n are taken.
  stack_.erase(stack_.end() - n, stack_.end());
  return list;
}

// --- Semantic actions ---------------------------------------------------------

void TExprParser::yyaction(int rule) {
  // Grammar rules map to actions through a table, so several rules can share one action.
  const int action = tab::kRuleAction[rule];
  switch (action) {
    case tab::actIdentifier:
      // The count comes from the argument list closed by actCloseArgs.
      Identifier(yyarg(tab::posIdentifier::arguments).count);
      break;
    case tab::actCast: {
      int depth = 0;
      // A cast wraps one operand; the target type comes from a type rule's value.
      TParameterListPtr list = PopList(1, &depth);
      Push(std::make_unique<TTypeCast>(std::move(list), yyarg(tab::posCast::type).type), depth);
      break;
    }
    case tab::actFloatCast:
    case tab::actIntegerCast:
    case tab::actBooleanCast:
    case tab::actIf: {
      int depth = 0;
      // The three casts and IF all read their argument count from the IF position.
      TParameterListPtr list = PopList(yyarg(tab::posIf::arguments).count, &depth);
      TExpressionPtr node;
      if (action == tab::actIf) {
        node = std::make_unique<TConditional>(std::move(list));
      } else {
        const TExprType type = action == tab::actFloatCast     ? ttFloat
                               : action == tab::actIntegerCast ? ttInteger
                                                               : ttBoolean;
        node = std::make_unique<TTypeCast>(std::move(list), type);
      }
      Push(std::move(node), depth);
      break;
    }
    case tab::actBetween:
    case tab::actNotBetween:
    case tab::actIn:
    case tab::actNotIn:
    case tab::actLike:
    case tab::actNotLike:
      Predicate(action);
      break;
    case tab::actNegate:
      Unary(opMinus);
      break;
    case tab::actPositive:
      Unary(opPlus);
      break;
    case tab::actNot:
      Unary(opNot);
      break;
    case tab::actAdd:
      TwoOperands<TBinaryOp>(opPlus);
      break;
    case tab::actSubtract:
      TwoOperands<TBinaryOp>(opMinus);
      break;
    case tab::actMultiply:
      TwoOperands<TBinaryOp>(opMult);
      break;
    case tab::actDivide:
      TwoOperands<TBinaryOp>(opDivide);
      break;
    case tab::actIntDivide:
      TwoOperands<TBinaryOp>(opDiv);
      break;
    case tab::actPower:
      TwoOperands<TBinaryOp>(opExp);
      break;
    case tab::actModulo:
      TwoOperands<TBinaryOp>(opMod);
      break;
    case tab::actShiftLeft:
      TwoOperands<TBinaryOp>(opShl);
      break;
    case tab::actShiftRight:
      TwoOperands<TBinaryOp>(opShr);
      break;
    case tab::actAnd:
      TwoOperands<TBinaryOp>(opAnd);
      break;
    case tab::actOr:
      TwoOperands<TBinaryOp>(opOr);
      break;
    case tab::actXor:
      TwoOperands<TBinaryOp>(opXor);
      break;
    case tab::actGreaterEqual:
      TwoOperands<TRelationalOp>(opGTE);
      break;
    case tab::actLessEqual:
      TwoOperands<TRelationalOp>(opLTE);
      break;
    case tab::actGreater:
      TwoOperands<TRelationalOp>(opGT);
      break;
    case tab::actLess:
      TwoOperands<TRelationalOp>(opLT);
      break;
    case tab::actEqual:
      TwoOperands<TRelationalOp>(opEq);
      break;
    case tab::actNotEqual:
      TwoOperands<TRelationalOp>(opNEQ);
      break;
    case tab::actGroup:
      // A parenthesized group marks the expression complex.
      complex_ = true;
      break;
    case tab::actTypeString:
      // The type rules only set the rule value, which the CAST action reads.
      yyval.type = ttString;
      break;
    case tab::actTypeFloat:
      yyval.type = ttFloat;
      break;
    case tab::actTypeInteger:
      yyval.type = ttInteger;
      break;
    case tab::actTypeBoolean:
      yyval.type = ttBoolean;
      break;
    case tab::actOpenArgs:
      // Each argument list opens its own counter, so nested calls count separately; closing pops
      // the counter and hands its count to the rule.
      argument_counts_.push_back(0);
      break;
    case tab::actCountArg:
      // Counting or closing without an open list means the stacks are out of step.
      if (argument_counts_.empty()) StackFault();
      ++argument_counts_.back();
      break;
    case tab::actCloseArgs:
      if (argument_counts_.empty()) StackFault();
      yyval.count = argument_counts_.back();
      argument_counts_.pop_back();
      break;
    case tab::actName:
      // An unqualified name pushes an empty qualifier so both stacks keep the same length;
      // Identifier pops one from each.
      qualifier_stack_.emplace_back();
      name_stack_.push_back(yyarg(1).text);
      break;
    case tab::actQualifiedName:
      qualifier_stack_.push_back(yyarg(tab::posQualifiedName::qualifier).text);
      name_stack_.push_back(yyarg(tab::posQualifiedName::name).text);
      break;
    case tab::actIntegerConst:
    case tab::actFloatConst:
    case tab::actStringConst:
    case tab::actTrueConst:
    case tab::actFalseConst:
      Constant(action);
      break;
    case tab::actParam:
      ExplicitParam(yyarg(tab::posParam::name).text);
      break;
    case tab::actCaseBegin:
      // The enclosing CASE is saved so a CASE nested inside it builds a frame of its own.
      outer_cases_.push_back(std::move(case_));
      case_ = CaseFrame{};
      break;
    case tab::actWhen: {
      // The THEN value was pushed after its condition, so it is popped first.
      TExpressionPtr value = Pop(&case_.depth);
      TExpressionPtr condition = Pop(&case_.depth);
      // Both lists are created on the first WHEN.
      if (!case_.whens) {
        case_.whens = std::make_unique<TParameterList>();
        case_.thens = std::make_unique<TParameterList>();
      }
      case_.whens->Add(std::move(condition));
      case_.thens->Add(std::move(value));
      break;
    }
    case tab::actElse:
      // ELSE is optional; without it the frame's ELSE stays null.
      case_.else_expr = Pop(&case_.depth);
      break;
    case tab::actCaseEnd: {
      // An END without a matching start means the stacks are out of step.
      if (outer_cases_.empty()) StackFault();
      CaseFrame done = std::move(case_);
      case_ = std::move(outer_cases_.back());
      outer_cases_.pop_back();
      // The node's depth is the deepest of all the parts popped into the frame.
      Push(std::make_unique<TCaseWhenElseExpr>(std::move(done.whens), std::move(done.thens),
                                               std::move(done.else_expr)),
           done.depth);
      break;
    }
    case tab::actNoEscape:
      // LIKE without ESCAPE gets an empty escape so it always has three operands; empty text means
      // no escape when the pattern is compiled.
      Push(std::make_unique<TStringLiteral>(""), 0, true);
      break;
    case tab::actEscape:
      // The escape literal is pushed without its quotes.
      Push(std::make_unique<TStringLiteral>(Unquote(yyarg(tab::posEscape::escape).text)), 0, true);
      break;
    default:
      // Other rules need no action.
      break;
  }
}

template <class Node>
void TExprParser::TwoOperands(TOperator op) {
  int depth = 0;
  // The right operand was pushed last, so it is popped first.
  TExpressionPtr right = Pop(&depth);
  TExpressionPtr left = Pop(&depth);
  Push(std::make_unique<Node>(op, std::move(left), std::move(right)), depth);
}

void TExprParser::Unary(TOperator op) {
  int depth = 0;
  TExpressionPtr operand = Pop(&depth);
  Push(std::make_unique<TUnaryOp>(op, std::move(operand)), depth);
}

void TExprParser::Predicate(int action) {
  int depth = 0;
  TExpressionPtr node;
  switch (action) {
    case tab::actBetween:
    case tab::actNotBetween:
      // BETWEEN pops the value, the lower bound and the upper bound.
      node = std::make_unique<TBetweenExpr>(PopList(3, &depth), action == tab::actNotBetween);
      break;
    case tab::actIn:
    case tab::actNotIn: {
      // The IN list is counted by the argument counter; count + 1 includes the tested value pushed
      // before the list.
      if (argument_counts_.empty()) StackFault();
      const int count = argument_counts_.back();
      argument_counts_.pop_back();
      node = std::make_unique<TSQLInPredicateExpr>(PopList(count + 1, &depth),
                                                   action == tab::actNotIn);
      break;
    }
    default:  // LIKE: the value, the pattern and the escape
      node = std::make_unique<TSQLLikeExpr>(PopList(3, &depth), action == tab::actNotLike);
      break;
  }
  // The predicate's depth is one more than its deepest operand.
  Push(std::move(node), depth);
}

void TExprParser::Constant(int action) {
  // The literal's token text.
  const std::string& text = yyarg(1).text;
  switch (action) {
    case tab::actIntegerConst: {
      // An integer that fits 32 bits is an integer, a larger one a float.
      std::int32_t value = 0;
      // 2147483647 stays an integer; 2147483648 fails the 32-bit conversion and falls through to
      // the float path.
      if (data::TryStrToInt(text, value)) {
        Push(std::make_unique<TIntegerLiteral>(value), 0, true);
        return;
      }
      [[fallthrough]];
    }
    case tab::actFloatConst: {
      // Number texts are written with '.' whatever the format settings.
      const double value = data::ParseFloatC(text);
      // A literal too large for a double, such as 1e400, is reported and parsing stops.
      if (!std::isfinite(value)) {
        yyerror("Number " + text + " out of range");
        // yyabort is followed by a return, so no literal is pushed.
        yyabort();
        return;
      }
      Push(std::make_unique<TFloatLiteral>(value), 0, true);
      return;
    }
    case tab::actStringConst:
      // The string literal is stored without its quotes.
      Push(std::make_unique<TStringLiteral>(Unquote(text)), 0, true);
      return;
    default:
      // TRUE and FALSE become boolean literals.
      Push(std::make_unique<TBooleanLiteral>(action == tab::actTrueConst), 0, true);
      return;
  }
}

void TExprParser::ExplicitParam(const std::string& name) {
  // A ParamsAsFields entry stands for the field it names.
  std::string reference;
  // The host may map a parameter name to a field reference, written as TABLE.FIELD or a bare name.
  if (host_ && host_->ParamAsField(name, reference)) {
    const size_t dot = reference.find('.');
    // A bare reference goes to ResolveName with an empty qualifier, which looks it up as a
    // function name.
    if (dot == std::string::npos) {
      ResolveName("", reference, nullptr, 0);
    } else {
      // Split at the first dot into qualifier and field name.
      ResolveName(reference.substr(0, dot), reference.substr(dot + 1), nullptr, 0);
    }
    return;
  }
  data::TParam* param = host_ ? host_->FindParam(name) : nullptr;
  if (!param) {
    throw ExQueryError(PositionText("Parameter " + name + " not found in the list of params"));
  }
  // Otherwise the parameter must be known to the host.
  Push(std::make_unique<TExplicitParamExpr>(host_, param), 0, true);
}

void TExprParser::Identifier(int argument_count) {
  int depth = 0;
  // Arguments are popped before the name; the two are kept on separate stacks.
  TParameterListPtr args = PopList(argument_count, &depth);
  if (name_stack_.empty() || qualifier_stack_.empty()) StackFault();
  const std::string name = std::move(name_stack_.back());
  const std::string qualifier = std::move(qualifier_stack_.back());
  name_stack_.pop_back();
  qualifier_stack_.pop_back();
  ResolveName(qualifier, name, std::move(args), depth);
}

void TExprParser::ResolveName(const std::string& qualifier, const std::string& name,
                              TParameterListPtr args, int depth) {
  // Only a qualified name without arguments, with a host present, is looked up as a field; any
  // other name goes to the function lookup, which does not use the qualifier.
  if (!qualifier.empty() && !args && host_) {
    ResolveQualified(qualifier, name);
    return;
  }
  if (ResolveFunction(name, args, depth)) return;
  // The arguments are released before the error is reported.
  args.reset();
  yyerror("Unknown Identifier " + name);
  yyabort();
}

void TExprParser::CountDataSetReference(data::TDataSet* dataset) {
  // Only references to the default dataset are counted here.
  if (dataset == default_dataset_) ++default_references_;
  if (!referenced_) return;
  // The referenced list is optional; it keeps one count per dataset.
  const int index = referenced_->IndexOf(dataset);
  if (index >= 0) {
    TReferencedDataSetItem& item = referenced_->Items(index);
    item.SetCount(item.Count() + 1);
  } else {
    referenced_->Add(dataset, 1);
  }
}

void TExprParser::ResolveQualified(const std::string& qualifier, const std::string& name) {
  // Brackets only delimit a name; the lookups take what they enclose.
  const std::string table = UpperAscii(RemoveSquareBrackets(qualifier));
  const std::string field_name = UpperAscii(RemoveSquareBrackets(name));
  const std::string qualified = table + "." + field_name;

  // A result column of that name is used before any dataset field.
  if (TResultColumn* column = host_->FindResultColumn(qualified)) {
    Push(std::make_unique<TResultSetFieldExpr>(column, qualified), 0, true);
    return;
  }
  data::TDataSet* dataset = host_->FindDataSet(table);
  // The message uses the qualifier as written.
  if (!dataset) ExprError("DataSet %s doesn't exists", qualifier.c_str());
  // The dataset is counted before the field is looked up, so an unknown field still adds to the
  // count.
  CountDataSetReference(dataset);
  data::TField* field = dataset->FindField(field_name);
  if (!field) ExprError("Field Name %s not found", name.c_str());

  std::vector<TExpressionPtr> parts;
  parts.push_back(std::make_unique<TStringLiteral>(table));
  parts.push_back(std::make_unique<TStringLiteral>(field_name));
  // The field node takes the table and field names as literal parameters; child depth 1 gives it
  // depth 2.
  Push(std::make_unique<TFieldExpr>(MakeParams(std::move(parts)), field, host_), 1, true);

  // While exactly one reference to the default dataset has been counted, the field just resolved
  // becomes the candidate.
  if (default_references_ == 1) candidate_field_ = field;
  ++field_references_;
  // Only the first fields_.size() fields get slots; later ones are counted but not stored.
  if (field_references_ <= static_cast<int>(fields_.size())) fields_[field_references_ - 1] = field;
  // Names are kept once each, in the order first seen.
  if (std::find(field_names_.begin(), field_names_.end(), qualified) == field_names_.end())
    field_names_.push_back(qualified);
}

bool TExprParser::ResolveFunction(const std::string& name, TParameterListPtr& args, int depth) {
  const std::string upper = UpperAscii(name);
  // An empty argument list also arrives as null, so NOW and NOW() both count as no arguments.
  const int count = args ? args->Count() : 0;

  // Special names.
  const bool is_round = upper == "ROUNDDEC";
  // These names mark the expression complex even when their argument count does not fit and the
  // lookup goes on.
  if (upper == "NOW" || upper == "SQLTRIM" || is_round || upper == "TRUNCDEC" ||
      upper == "ISNULL") {
    complex_ = true;
  }
  if (upper == "NOW" && !args) {
    Push(std::make_unique<TNowExpr>(), depth);
    return true;
  }
  if (upper == "SQLTRIM" && count == 3) {
    Push(std::make_unique<TSQLTrimExpr>(std::move(args)), depth);
    return true;
  }
  // ROUNDDEC and TRUNCDEC need a numeric value and integer places; any other argument types fall
  // through to the later lookups.
  if ((is_round || upper == "TRUNCDEC") && count == 2) {
    const TExprType value_type = args->ExprType(0);
    if ((value_type == ttFloat || value_type == ttInteger) && args->ExprType(1) == ttInteger) {
      Push(std::make_unique<TRoundDecExpr>(std::move(args), is_round), depth);
      return true;
    }
  }
  if (upper == "ISNULL" && count == 2) {
    Push(std::make_unique<TISNULLExpr>(std::move(args)), depth);
    return true;
  }
  // Without a host, a bare name without arguments is first tried as a field of the default
  // dataset, without brackets and without upper-casing.
  if (!host_ && default_dataset_ && !args) {
    if (data::TField* field = default_dataset_->FindField(RemoveSquareBrackets(name))) {
      Push(std::make_unique<TFilterFieldExpr>(field), depth);
      return true;
    }
  }

  // User functions come before the built-in ones.
  if (host_) {
    // UDFCheck sets the result type and the maximum length when it accepts the name.
    TExprType type = ttString;
    int max_length = 0;
    if (host_->UDFCheck(upper, args.get(), type, max_length)) {
      Push(std::make_unique<TUDFExpr>(std::move(args), host_, upper, type, max_length), depth);
      return true;
    }
  }

  // The first entry with the same upper-case name is used.
  for (const auto& [builtin, make] : BuiltIns()) {
    if (upper == builtin) {
      // The node takes the arguments; its constructor may raise on a wrong count.
      Push(make(std::move(args)), depth);
      return true;
    }
  }
  // False leaves the arguments with the caller.
  return false;
}

}  // namespace zl::sql
