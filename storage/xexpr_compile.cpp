// The expression unit's compiler: the type rules, the parser actions that
// turn an expression text into postfix code, and the compile and validate
// entry points.
#include <algorithm>
#include <new>

#include "parse/parser_runtime.h"
#include "storage/engine_errors.h"
#include "xexpr_internal.h"
#include "xexpr_tab.h"

namespace zl::storage {

using namespace xexpr_detail;

namespace {

namespace tab = xexpr_tab;

// Longest key text accepted by ValidateKey.
constexpr size_t kMaxKeyLength = 220;
// Parser stack limit and its message.
constexpr int kParserStackLimit = 150;

// ---- Type rules ----

// One accepted combination of an operator's or function's operand types.
struct TSignature {
  int token;         // operator or function token
  // One letter per operand, as C, N, D or L, compared as a whole string with the operand types
  // seen by the parser.
  const char* args;  // operand type letters in order
  // Type letter of the value left on the work stack.
  char result;
  int32_t op;  // 0: no code (unary +)
};

// Operator scans this table in order and takes the first entry whose token and operand types both
// match. So "DN" for '-' gives a date, and "DD" gives a number of days.
constexpr TSignature kOperators[] = {
    {'+', "NN", 'N', opAdd},
    {'+', "ND", 'D', opAdd},
    {'+', "DN", 'D', opAdd},
    {'+', "CC", 'C', opAddC},
    {'-', "NN", 'N', opSub},
    {'-', "DN", 'D', opSub},
    {'-', "DD", 'N', opSub},
    {'-', "CC", 'C', opSubC},
    {'*', "NN", 'N', opMul},
    {'/', "NN", 'N', opDiv},
    {'^', "NN", 'N', opPow},
    {'=', "NN", 'L', opEqN},
    {'=', "CC", 'L', opEqC},
    {'=', "DD", 'L', opEqN},
    {'=', "LL", 'L', opEqL},
    {tab::tkNE, "NN", 'L', opNeN},
    {tab::tkNE, "CC", 'L', opNeC},
    {tab::tkNE, "DD", 'L', opNeN},
    {tab::tkNE, "LL", 'L', opNeL},
    {tab::tkEQEQ, "CC", 'L', opExactC},
    {'$', "CC", 'L', opContainedC},
    {'<', "NN", 'L', opLtN},
    {'<', "CC", 'L', opLtC},
    {'<', "DD", 'L', opLtN},
    {'>', "NN", 'L', opGtN},
    {'>', "CC", 'L', opGtC},
    {'>', "DD", 'L', opGtN},
    {tab::tkLE, "NN", 'L', opLeN},
    {tab::tkLE, "CC", 'L', opLeC},
    {tab::tkLE, "DD", 'L', opLeN},
    {tab::tkGE, "NN", 'L', opGeN},
    {tab::tkGE, "CC", 'L', opGeC},
    {tab::tkGE, "DD", 'L', opGeN},
    {tab::tkAND, "LL", 'L', opAnd},
    {tab::tkOR, "LL", 'L', opOr},
    {tab::tkNOT, "L", 'L', opNot},
    {'+', "N", 'N', 0},
    {'-', "N", 'N', opNeg},
};

// One token can have several entries for several operand lists. STR takes 1, 2 or 3 numbers, and
// MAX and MIN take two numbers or two dates.
constexpr TSignature kFunctions[] = {
    {tab::tkABS, "N", 'N', opAbs},
    {tab::tkASC, "C", 'N', opAsc},
    {tab::tkAT, "CC", 'N', opAt},
    {tab::tkCDOW, "D", 'C', opCdow},
    {tab::tkCHR, "N", 'C', opChr},
    {tab::tkCMONTH, "D", 'C', opCmonth},
    {tab::tkCTOD, "C", 'D', opCtod},
    {tab::tkDATE, "", 'D', opDate},
    {tab::tkDAY, "D", 'N', opDay},
    {tab::tkDELETED, "", 'L', opDeleted},
    {tab::tkDOW, "D", 'N', opDow},
    {tab::tkDTOC, "D", 'C', opDtoc},
    {tab::tkDTOS, "D", 'C', opDtos},
    {tab::tkIIF, "LCC", 'C', opIif},
    {tab::tkINT, "N", 'N', opInt},
    {tab::tkLEFT, "CN", 'C', opLeft},
    {tab::tkLEN, "C", 'N', opLen},
    {tab::tkLOWER, "C", 'C', opLower},
    {tab::tkLTRIM, "C", 'C', opLtrim},
    {tab::tkMAX, "NN", 'N', opMax},
    {tab::tkMAX, "DD", 'D', opMax},
    {tab::tkMIN, "NN", 'N', opMin},
    {tab::tkMIN, "DD", 'D', opMin},
    {tab::tkMOD, "NN", 'N', opMod},
    {tab::tkMONTH, "D", 'N', opMonth},
    {tab::tkRECNO, "", 'N', opRecno},
    {tab::tkREPLICATE, "CN", 'C', opReplicate},
    {tab::tkRIGHT, "CN", 'C', opRight},
    {tab::tkROUND, "NN", 'N', opRound},
    {tab::tkRTRIM, "C", 'C', opRtrim},
    {tab::tkSOUNDEX, "C", 'C', opSoundex},
    {tab::tkSPACE, "N", 'C', opSpace},
    {tab::tkSTR, "N", 'C', opStr},
    {tab::tkSTR, "NN", 'C', opStr},
    {tab::tkSTR, "NNN", 'C', opStr},
    {tab::tkSTUFF, "CNNC", 'C', opStuff},
    {tab::tkSUBSTR, "CNN", 'C', opSubstr},
    {tab::tkTRIM, "C", 'C', opTrim},
    {tab::tkUPPER, "C", 'C', opUpper},
    {tab::tkVAL, "C", 'N', opVal},
    {tab::tkYEAR, "D", 'N', opYear},
};

// The name of an operator in a type-mismatch message.
const char* OperatorName(int token, int arity) {
  switch (token) {
    case '+':
      // The same token is named by arity, because '+' and '-' are both unary and binary in
      // kOperators.
      return arity == 1 ? "Unary +" : "+";
    case '-':
      return arity == 1 ? "Unary -" : "-";
    case '*':
      return "*";
    case '/':
      return "/";
    case '^':
      return "** or ^";
    case '=':
      return "=";
    case '$':
      return "$";
    case '<':
      return "<";
    case '>':
      return ">";
    case tab::tkNE:
      return "<>";
    case tab::tkEQEQ:
      return "==";
    case tab::tkLE:
      return "<=";
    case tab::tkGE:
      return ">=";
    case tab::tkAND:
      return ".AND.";
    case tab::tkOR:
      return ".OR.";
    case tab::tkNOT:
      return ".NOT.";
    default:
      return "?";
  }
}

// ---- Parser ----

// The semantic value of a grammar symbol: the type of a subexpression, or
// the token and literal values of a terminal.
struct TExprSymbol {
  // Type letter of a subexpression; 0 for a terminal, until a reduction sets it.
  char type = 0;
  int token = 0;
  double number = 0;
  // Points at the lexer's literal text. A string cell keeps only a pointer to its data, so that
  // text must outlive the compiled code.
  const std::string* literal = nullptr;
  int field = 0;
  int area = 0;
};

// The parser: applies the type rules at each reduction and appends postfix
// code to the expression being compiled.
class TExprParser : public zl::parse::TTypedParser<TExprSymbol> {
 public:
  TExprParser(TExprLexer& lexer, TCompiledExpression& expression)
      : TTypedParser(&lexer, tab::kTablePrefix, &tab::RegisterTables),
        lexer_(lexer),
        expression_(expression) {
    // The parser stops with this message when its stack exceeds 150 entries.
    SetStackLimit(kParserStackLimit, "Parser_stack_overflow");
    SetSyntaxErrorMessage("Syntax error");
  }

  // Set when code could not be stored (error 217 recorded).
  bool outOfMemory = false;

 protected:
  void yyLexValue(TExprSymbol& value) override {
    // Each terminal starts from a cleared symbol, so no value is left over from an earlier token.
    value = TExprSymbol{};
    value.token = lexer_.token;
    value.number = lexer_.number;
    value.literal = lexer_.literal;
    value.field = lexer_.field;
    value.area = lexer_.area;
  }
  void yyaction(int rule) override;

 private:
  // Appends a cell to the code list.
  void Emit(const TExprCell& cell);
  void EmitNumber(double value) {
    TExprCell c;
    c.Type = 'N';
    c.Number = value;
    Emit(c);
  }
  void EmitOp(int32_t op, int32_t args, char result) {
    TExprCell c;
    c.Op = op;
    // The operand count that the evaluator pops and that WorkDepth subtracts. The result letter
    // also carries the field class for field operations.
    c.ArgCount = args;
    c.Type = result;
    Emit(c);
  }
  // Ends the parse with a type-mismatch message.
  void Mismatch(const std::string& message) {
    yyerror(message);
    // Aborting makes yyparse return non-zero, and AssignExpr then reports the message stored by
    // yyerror.
    yyabort();
  }
  void Operator(int token, const std::string& types);
  void Call(int arity);

  TExprLexer& lexer_;
  TCompiledExpression& expression_;
};

void TExprParser::Emit(const TExprCell& cell) {
  try {
    expression_.Code.push_back(cell);
  } catch (const std::bad_alloc&) {
    // The parse is aborted rather than left to go on with missing code; AssignExpr checks the
    // flag.
    outOfMemory = true;
    yyabort();
  }
}

void TExprParser::Operator(int token, const std::string& types) {
  for (const TSignature& s : kOperators) {
    if (s.token != token || types != s.args) continue;
    // Unary '+' has op 0, so it only passes its operand's type through.
    if (s.op != 0) EmitOp(s.op, static_cast<int32_t>(types.size()), s.result);
    yyval.type = s.result;
    return;
  }
  Mismatch(std::string("PARSER:Type mismatch in expression \"") +
           OperatorName(token, static_cast<int>(types.size())) + "\"");
}

void TExprParser::Call(int arity) {
  // In a rule of the form NAME ( a , b , c ) the name is symbol 1 and the arguments are symbols 3,
  // 5 and 7, with the parenthesis and commas between them. SUBSTR(NAME,1,2) gives "CNN".
  const int token = yyarg(1).token;
  std::string types;
  for (int i = 0; i < arity; ++i) types += yyarg(3 + 2 * i).type;
  for (const TSignature& s : kFunctions) {
    if (s.token != token || types != s.args) continue;
    EmitOp(s.op, arity, s.result);
    yyval.type = s.result;
    return;
  }
  Mismatch("PARSER:Type mismatch in function \"" + FunctionName(token) + "\"");
}

void TExprParser::yyaction(int rule) {
  switch (tab::kRuleAction[rule]) {
    case tab::actStart: {
      // The end marker goes last, so the evaluator and WorkDepth stop there. The whole
      // expression's type becomes the result type.
      EmitOp(kExprOpEnd, 0, 0);
      expression_.ResultType = yyarg(1).type;
      break;
    }
    case tab::actBinary:
      Operator(yyarg(2).token, std::string{yyarg(1).type, yyarg(3).type});
      break;
    case tab::actUnary:
      Operator(yyarg(1).token, std::string(1, yyarg(2).type));
      break;
    case tab::actNumber:
      EmitNumber(yyarg(1).number);
      yyval.type = 'N';
      break;
    case tab::actString: {
      TExprCell c;
      c.Type = 'C';
      c.Text = yyarg(1).literal->data();
      // The length is kept as 16 bits.
      c.Length = static_cast<uint16_t>(yyarg(1).literal->size());
      Emit(c);
      yyval.type = 'C';
      break;
    }
    case tab::actLogical: {
      TExprCell c;
      c.Type = 'L';
      c.Logical = yyarg(1).token == tab::tkTRUE ? 1 : 0;
      Emit(c);
      yyval.type = 'L';
      break;
    }
    case tab::actField: {
      const TExprSymbol& f = yyarg(1);
      static constexpr const char kClasses[] = "CNLDMCNLDM";
      // The ten field tokens start at tkFLD_C. The class letters repeat after five, so tokens five
      // apart give the same class.
      const int index = f.token - tab::tkFLD_C;
      const char cls = kClasses[index];
      EmitNumber(f.field);
      if (f.area != 0) EmitNumber(f.area);
      // The field number is pushed, then the area number when one is given, then the field
      // operation for the class (opFieldC plus the class's place in "CNLDM"). Its operand count of
      // 1 or 2 tells the evaluator whether to pop an area number first.
      EmitOp(opFieldC + static_cast<int32_t>(std::string_view("CNLDM").find(cls)),
             f.area != 0 ? 2 : 1, cls);
      yyval.type = cls;
      break;
    }
    case tab::actGroup:
      // A parenthesised subexpression takes the inner symbol as it is; no code is added.
      yyval = yyarg(2);
      break;
    case tab::actCall0:
      Call(0);
      break;
    case tab::actCall1:
      Call(1);
      break;
    case tab::actCall2:
      Call(2);
      break;
    case tab::actCall3:
      Call(3);
      break;
    case tab::actCall4:
      Call(4);
      break;
    default:
      break;  // $$ = $1
  }
}

// ---- Compile ----

// The deepest work-stack use of a code list.
size_t WorkDepth(const std::vector<TExprCell>& code) {
  // A push adds one cell, and an operation pops its operands and pushes one result. For 3, 4, +
  // the depths are 1, 2, 1, so the result is 2. The minimum of 1 leaves room for a result cell.
  size_t depth = 0, deepest = 1;
  for (const TExprCell& c : code) {
    if (c.Op == kExprOpEnd) break;
    const size_t args = c.Op == kExprOpPush ? 0 : static_cast<size_t>(c.ArgCount);
    depth = depth >= args ? depth - args + 1 : 1;
    deepest = std::max(deepest, depth);
  }
  return deepest;
}

// Records error 351 with the message and the text around the point reached.
void ReportExpressionError(const std::string& message, std::string_view text, size_t read) {
  // The excerpt starts up to 50 characters before the point reached and shows at most 51
  // characters. If 80 characters were read, it starts at offset 29 with "[...", because text was
  // cut off before it.
  const long p = static_cast<long>(read) - 1;
  const size_t start = static_cast<size_t>(std::max(0L, p - 50));
  std::string excerpt = p < 50 ? "[" : "[...";
  const std::string_view rest = start < text.size() ? text.substr(start) : std::string_view();
  if (rest.size() <= 51) {
    excerpt.append(rest);
    excerpt += "]\r\n";
  } else {
    excerpt.append(rest.substr(0, 51));
    excerpt += "...]\r\n";
  }
  SetError(kErrExpression, "Error in expression : " + message + "\r\n" + excerpt + " [AssignExpr]");
}

// Removes an expression from the unit's list (and so frees it).
void Discard(TCompiledExpression* expression) {
  TParserUnitState& s = ParserUnit();
  // Current is cleared first so that it never points at a freed expression; removing the owning
  // entry from the list frees it.
  if (s.Current == expression) s.Current = nullptr;
  s.Expressions.remove_if([&](const auto& e) { return e.get() == expression; });
}

}  // namespace

// ---- Compile ----

TCompiledExpression* AssignExpr(const std::string& text) {
  TEngineState& engine = Engine();
  TParserUnitState& unit = ParserUnit();
  // Errors left from an earlier expression (350 to 363) are cleared, so that a compile is judged
  // only by its own errors.
  if (engine.LastError >= 350 && engine.LastError <= 363) engine.LastError = 0;

  TCompiledExpression* e = nullptr;
  try {
    // The expression joins the unit's list before compiling, so every failure path below must
    // Discard it.
    unit.Expressions.push_back(std::make_unique<TCompiledExpression>());
    e = unit.Expressions.back().get();
  } catch (const std::bad_alloc&) {
    SetError(kErrNoMemory, " [AssignExpr]");
    return nullptr;
  }
  unit.Current = e;

  if (text.size() > kMaxExpressionLength) {
    Discard(e);
    ReportExpressionError("Expression longer than 255 characters", text, kMaxExpressionLength);
    return nullptr;
  }

  TExprLexer lexer(text, *e);
  TExprParser parser(lexer, *e);
  int status = 1;
  try {
    status = parser.yyparse();
  } catch (...) {
    Discard(e);  // an error raised by the engine's error switch
    throw;
  }
  // A lexer failure gets no message here; only parser errors are reported with the text excerpt.
  if (status != 0 || lexer.failed || parser.outOfMemory) {
    Discard(e);
    if (parser.outOfMemory)
      SetError(kErrNoMemory, " [PARSER/SStackCheck]");
    else if (!lexer.failed)
      ReportExpressionError(parser.ErrorMessage(), text, lexer.Position());
    return nullptr;
  }

  try {
    // The work stack is sized once to the code's deepest point, so evaluation needs no growth.
    e->Work.resize(WorkDepth(e->Code));
  } catch (const std::bad_alloc&) {
    Discard(e);
    SetError(kErrNoMemory, " [PARSER/WStackCheck]");
    return nullptr;
  }

  if (static_cast<int64_t>(text.size()) + 1 >= engine.FreeMemory) {
    Discard(e);
    SetError(kErrNoMemory, " [AssignExpr(" + text + ")]");
    return nullptr;
  }
  e->Source = text;

  // A memo result gets the unit's memo pool size, and any other result gets the pool size the
  // lexer worked out. It is cut to 0xFFFF to fit the 16-bit PoolSize.
  const uint32_t pool = e->ResultType == 'M' ? unit.MemoPoolSize : lexer.poolSize;
  e->PoolSize = static_cast<uint16_t>(std::min<uint32_t>(pool, 0xFFFF));
  if (e->PoolSize > 0) {
    if (e->PoolSize >= engine.FreeMemory) {
      Discard(e);
      SetError(kErrNoMemory, " [AssignExpr]");
      return nullptr;
    }
    e->Pool = std::make_unique<char[]>(e->PoolSize);
  }

  switch (e->ResultType) {
    case 'C':
      // The width is the last field's length only when the pool is exactly that length plus a
      // terminator. A pool of 11 with a field of length 10 gives 10; any other pool gives 0.
      e->Width = e->PoolSize == lexer.lastFieldLength + 1 ? lexer.lastFieldLength : 0;
      break;
    case 'D':
      e->Width = 8;
      break;
    case 'N': {
      const int decimals = lexer.decimals >= 0 ? lexer.decimals : unit.DefaultDecimals;
      e->Decimals = static_cast<uint8_t>(decimals);
      // Without a wide enough field length the width is decimals + 11. With 2 decimals and no
      // field, that is 13.
      e->Width = static_cast<uint16_t>(lexer.lastFieldLength >= decimals + 2 ? lexer.lastFieldLength
                                                                             : decimals + 11);
      break;
    }
    case 'L':
      e->Width = 1;
      break;
    default:  // M
      e->Width = e->PoolSize;
      break;
  }
  return e;
}

void FreeExpr(TCompiledExpression*& expression) {
  if (expression == nullptr) return;
  TParserUnitState& s = ParserUnit();
  const bool known = std::any_of(s.Expressions.begin(), s.Expressions.end(),
                                 [&](const auto& e) { return e.get() == expression; });
  // A pointer that the unit does not own is neither freed nor set to null.
  if (!known) return;
  Discard(expression);
  expression = nullptr;
}

// ---- Validate ----

namespace {

uint16_t Validate(std::string_view text, bool key) {
  TEngineState& engine = Engine();
  TParserUnitState& unit = ParserUnit();
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  text = text.substr(0, end);
  uint16_t code = 0;
  if (text.empty()) {
    code = kErrEmptyText;
  } else if (key && text.size() > kMaxKeyLength) {
    code = kErrKeyTooLong;
  } else {
    const uint16_t memoPool = unit.MemoPoolSize;
    // The memo pool is set to 0 during the trial compile, so a memo result allocates no pool.
    // Errors are switched off, so a failure is only recorded in LastError, which is read below.
    unit.MemoPoolSize = 0;
    const bool errorsOn = SetErrorsOn(false);
    TCompiledExpression* e = AssignExpr(std::string(text));
    SetErrorsOn(errorsOn);
    unit.MemoPoolSize = memoPool;
    if (e == nullptr) {
      code = engine.LastError;
    } else {
      const char type = e->ResultType;
      FreeExpr(e);
      // A key may not be memo or logical, and a condition must be logical.
      if (key && (type == 'M' || type == 'L')) code = kErrKeyType;
      if (!key && type != 'L') code = kErrConditionType;
    }
  }
  // LastError is cleared, so validation leaves no error behind; the code is returned instead.
  engine.LastError = 0;
  return code;
}

}  // namespace

uint16_t ValidateKey(std::string_view text) { return Validate(text, true); }

uint16_t ValidateCondition(std::string_view text) { return Validate(text, false); }

}  // namespace zl::storage
