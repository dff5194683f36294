// Writing an expression tree out as fully parenthesised text.
#include <string_view>

#include "sql/expr_grammar.h"
#include "sql/sql_lexer.h"

namespace zl::sql {

namespace {

// How operators are written.
const char* OperatorText(TOperator op) {
  // The array is indexed by the TOperator value, so this order must match the enum's order.
  static constexpr const char* kTexts[] = {"NOT", "^",   "*", "/",  "DIV", "MOD", "AND",
                                           "SHL", "SHR", "+", "-",  "OR",  "XOR", "=",
                                           "<>",  "<",   ">", "<=", ">="};
  // op must be one of the 19 values listed above.
  return kTexts[op];
}

class Dumper {
 public:
  // The buffer is cleared first, so one Dumper can dump several trees.
  std::string Dump(TExpression& e) {
    out_.clear();
    Node(e);
    return out_;
  }

 private:
  // Arguments of a list, separated by ", ".
  void List(const TParameterList* list, int from = 0) {
    // A null list writes nothing. from skips leading arguments, which IN uses to leave out its
    // tested value.
    for (int i = from; list && i < list->Count(); ++i) {
      if (i > from) out_ += ", ";
      Node(list->Items(i));
    }
  }
  void Call(std::string_view name, const TFunction& f) {
    out_ += name;
    out_ += '(';
    List(f.Params());
    out_ += ')';
  }
  // Inner single quotes are doubled, so O'Brien becomes 'O''Brien'.
  void Text(const std::string& value) {
    out_ += '\'';
    for (char c : value) {
      out_ += c;
      if (c == '\'') out_ += c;
    }
    out_ += '\'';
  }

  // Each node class is tried in turn, and a node matching none is written as '?'.
  void Node(TExpression& e) {
    if (auto* s = dynamic_cast<TStringLiteral*>(&e)) {
      Text(s->AsString());
    } else if (auto* f = dynamic_cast<TFloatLiteral*>(&e)) {
      std::string text = TSqlLexerBase::NumberText(f->AsFloat());
      if (text.find_first_of(".EIN") == std::string::npos) text += ".0";
      out_ += text;
    } else if (auto* i = dynamic_cast<TIntegerLiteral*>(&e)) {
      out_ += std::to_string(i->AsInteger());
    } else if (auto* b = dynamic_cast<TBooleanLiteral*>(&e)) {
      out_ += BoolText(b->AsBoolean());
    } else if (auto* u = dynamic_cast<TUnaryOp*>(&e)) {
      out_ += '(';
      out_ += OperatorText(u->Operator());
      // Only NOT needs a space, giving "(NOT x)"; a symbol operator gives a form like "(-x)".
      if (u->Operator() == opNot) out_ += ' ';
      Node(u->Operand());
      out_ += ')';
    } else if (auto* bin = dynamic_cast<TBinaryOp*>(&e)) {
      Infix(bin->Left(), bin->Operator(), bin->Right());
    } else if (auto* rel = dynamic_cast<TRelationalOp*>(&e)) {
      Infix(rel->Left(), rel->Operator(), rel->Right());
    } else if (auto* p = dynamic_cast<TExplicitParamExpr*>(&e)) {
      // The parameter's name is written, not its value.
      out_ += ':' + p->Param()->Name();
    } else if (auto* fn = dynamic_cast<TFunction*>(&e)) {
      Function(*fn);
    } else {
      out_ += '?';
    }
  }

  void Infix(TExpression& left, TOperator op, TExpression& right) {
    out_ += '(';
    Node(left);
    out_ += ' ';
    out_ += OperatorText(op);
    out_ += ' ';
    Node(right);
    out_ += ')';
  }

  // x [NOT] BETWEEN a AND b, x [NOT] IN (...), CASE.
  bool Predicate(TFunction& f) {
    const TParameterList* args = f.Params();
    // BETWEEN is written infix only with exactly three arguments; otherwise the node falls through
    // to the later forms.
    if (auto* between = dynamic_cast<TBetweenExpr*>(&f); between && f.ParameterCount() == 3) {
      out_ += '(';
      Node(args->Items(0));
      out_ += between->Negated() ? " NOT BETWEEN " : " BETWEEN ";
      Node(args->Items(1));
      out_ += " AND ";
      Node(args->Items(2));
      out_ += ')';
      return true;
    }
    // Argument 0 is the tested value and the rest are the list, so x IN (1, 2) gives "(x IN (1,
    // 2))".
    if (auto* in = dynamic_cast<TSQLInPredicateExpr*>(&f); in && f.ParameterCount() >= 1) {
      out_ += '(';
      Node(args->Items(0));
      out_ += in->Negated() ? " NOT IN (" : " IN (";
      List(args, 1);
      out_ += "))";
      return true;
    }
    // Each parameter is a WHEN condition, and Thens() holds its THEN at the same index, so Thens()
    // needs at least as many items as there are parameters.
    if (auto* c = dynamic_cast<TCaseWhenElseExpr*>(&f)) {
      out_ += "CASE";
      for (int i = 0; i < f.ParameterCount(); ++i) {
        out_ += " WHEN ";
        Node(args->Items(i));
        out_ += " THEN ";
        Node(c->Thens().Items(i));
      }
      if (c->Else()) {
        out_ += " ELSE ";
        Node(*c->Else());
      }
      out_ += " END";
      return true;
    }
    return false;
  }

  void Function(TFunction& f) {
    static constexpr const char* kStringNames[] = {"UPPER",  "LOWER", "COPY",  "POS",
                                                   "LENGTH", "LTRIM", "RTRIM", "TRIM"};
    static constexpr const char* kMathNames[] = {"TRUNC", "ROUND", "ABS",  "ARCTAN", "COS",
                                                 "EXP",   "FRAC",  "INT",  "LN",     "PI",
                                                 "SIN",   "SQR",   "SQRT", "POWER"};
    static constexpr const char* kDateNames[] = {"YEAR", "MONTH", "DAY", "HOUR",
                                                 "MIN",  "SEC",   "MSEC"};
    // Predicates are tried first, so BETWEEN, IN and CASE nodes are not written in the generic
    // call form.
    if (Predicate(f)) return;
    if (auto* field = dynamic_cast<TFieldExpr*>(&f)) {
      if (f.ParameterCount() == 2) {
        // With two parameters, the first is written as the qualifier and the second as the field
        // name; otherwise the bound field's own name is used.
        out_ += f.Params()->AsString(0) + "." + f.Params()->AsString(1);
      } else {
        out_ += field->Field()->FieldName();
      }
    } else if (auto* column = dynamic_cast<TResultSetFieldExpr*>(&f)) {
      out_ += "RESULT(" + column->Name() + ")";
    } else if (auto* filter = dynamic_cast<TFilterFieldExpr*>(&f)) {
      out_ += filter->Field()->FieldName();
    } else if (dynamic_cast<TNowExpr*>(&f)) {
      out_ += "NOW";
    } else if (dynamic_cast<TNULLValueExpr*>(&f)) {
      out_ += "NULL";
    } else if (auto* cast = dynamic_cast<TTypeCast*>(&f)) {
      out_ += "CAST(";
      List(f.Params());
      out_ += " AS ";
      out_ += ExprTypeName(cast->Target());
      out_ += ')';
    } else if (auto* udf = dynamic_cast<TUDFExpr*>(&f)) {
      Call("UDF " + udf->Name(), f);
    } else if (auto* se = dynamic_cast<TStringExpression*>(&f)) {
      // Code() indexes the name table, so codes must follow the table's order; the same holds for
      // the math and date tables below.
      Call(kStringNames[se->Code()], f);
    } else if (auto* me = dynamic_cast<TMathExpression*>(&f)) {
      Call(kMathNames[me->Code()], f);
    } else if (auto* de = dynamic_cast<TDecodeDateTimeExpr*>(&f)) {
      Call(kDateNames[de->Code()], f);
    } else if (auto* like = dynamic_cast<TSQLLikeExpr*>(&f)) {
      Call(like->Negated() ? "SQLNOTLIKE" : "SQLLIKE", f);
    } else if (auto* round = dynamic_cast<TRoundDecExpr*>(&f)) {
      Call(round->IsRound() ? "ROUNDDEC" : "TRUNCDEC", f);
    } else if (auto* minmax = dynamic_cast<TMinMaxOfExpr*>(&f)) {
      Call(minmax->IsMin() ? "MINOF" : "MAXOF", f);
    } else {
      // A function class with no entry in FunctionName is written as "?(...)".
      Call(FunctionName(f), f);
    }
  }

  // Names of the functions that have a class of their own.
  static const char* FunctionName(TFunction& f) {
    if (dynamic_cast<TConditional*>(&f)) return "IF";
    if (dynamic_cast<TSQLTrimExpr*>(&f)) return "SQLTRIM";
    if (dynamic_cast<TISNULLExpr*>(&f)) return "ISNULL";
    if (dynamic_cast<TLeftExpr*>(&f)) return "LEFT";
    if (dynamic_cast<TRightExpr*>(&f)) return "RIGHT";
    if (dynamic_cast<TASCIIExpr*>(&f)) return "ASCII";
    if (dynamic_cast<TFormatDateTimeExpr*>(&f)) return "FORMATDATETIME";
    if (dynamic_cast<TFormatFloatExpr*>(&f)) return "FORMATFLOAT";
    if (dynamic_cast<TFormatExpr*>(&f)) return "FORMAT";
    if (dynamic_cast<TDecodeExpr*>(&f)) return "DECODE";
    return "?";
  }

  std::string out_;
};

}  // namespace

// A fresh Dumper is made per call, so calls share no buffer.
std::string DumpExpression(TExpression& expression) { return Dumper().Dump(expression); }

}  // namespace zl::sql
