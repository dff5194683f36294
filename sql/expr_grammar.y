// The expression language: constants, names with optional arguments, casts,
// IF, CASE, BETWEEN, IN, LIKE and the operators. The semantic actions
// (expr_grammar.cpp) build the expression tree on the parser's node stack.
//
// Binding, tightest first: NOT; ^; prefix - and +; * / DIV MOD SHL SHR;
// + -; comparisons; BETWEEN, IN, LIKE and their NOT forms (over the whole
// expression on their left); AND, OR, XOR. Every two-operand level
// associates to the left.
%token NAME UINTEGER SINTEGER NUMBER STRINGLIT
%token COMMA LPAREN RPAREN DOT COLON
%token EQ NEQ GT LT GE LE PLUS MINUS STAR SLASH CARET
%token AND OR XOR NOT MOD TRUE FALSE LIKE STRING FLOAT INTEGER BOOLEAN
%token SHL SHR IN BETWEEN DIV CASE WHEN THEN ELSE IF CAST ESCAPE AS END
%token ILLEGAL

%left AND OR XOR
%left BETWEEN IN LIKE NOT
%left EQ NEQ LT GT LE GE
%left PLUS MINUS
%left STAR SLASH DIV MOD SHL SHR
%right UMINUS
%left CARET
%right UNOT
%expect 0
%%
start : expr
      ;

expr : constant
     | name args[arguments]                        { Identifier }
     | CAST LPAREN expr AS type[type] RPAREN       { Cast }
     | FLOAT args                                  { FloatCast }
     | INTEGER args                                { IntegerCast }
     | BOOLEAN args                                { BooleanCast }
     | IF args[arguments]                          { If }
     | case
     | expr BETWEEN constant AND constant          { Between }
     | expr NOT BETWEEN constant AND constant      { NotBetween }
     | expr IN open arglist RPAREN                 { In }
     | expr NOT IN open arglist RPAREN             { NotIn }
     | expr LIKE constant escape                   { Like }
     | expr NOT LIKE constant escape               { NotLike }
     | MINUS expr %prec UMINUS                     { Negate }
     | PLUS expr %prec UMINUS                      { Positive }
     | NOT expr %prec UNOT                         { Not }
     | expr PLUS expr                              { Add }
     | expr MINUS expr                             { Subtract }
     | expr STAR expr                              { Multiply }
     | expr SLASH expr                             { Divide }
     | expr DIV expr                               { IntDivide }
     | expr CARET expr                             { Power }
     | expr MOD expr                               { Modulo }
     | expr SHL expr                               { ShiftLeft }
     | expr SHR expr                               { ShiftRight }
     | expr GE expr                                { GreaterEqual }
     | expr LE expr                                { LessEqual }
     | expr GT expr                                { Greater }
     | expr LT expr                                { Less }
     | expr EQ expr                                { Equal }
     | expr NEQ expr                               { NotEqual }
     | expr AND expr                               { And }
     | expr OR expr                                { Or }
     | expr XOR expr                               { Xor }
     | LPAREN expr RPAREN                          { Group }
     ;

type : STRING                                      { TypeString }
     | FLOAT                                       { TypeFloat }
     | INTEGER                                     { TypeInteger }
     | BOOLEAN                                     { TypeBoolean }
     ;

args : /* empty */
     | open RPAREN                                 { CloseArgs }
     | open arglist RPAREN                         { CloseArgs }
     ;

open : LPAREN                                      { OpenArgs }
     ;

arglist : arg
        | arglist COMMA arg
        ;

arg : expr                                         { CountArg }
    ;

name : NAME                                        { Name }
     | NAME[qualifier] DOT NAME[name]              { QualifiedName }
     ;

constant : UINTEGER                                { IntegerConst }
         | SINTEGER                                { IntegerConst }
         | NUMBER                                  { FloatConst }
         | STRINGLIT                               { StringConst }
         | TRUE                                    { TrueConst }
         | FALSE                                   { FalseConst }
         | COLON NAME[name]                        { Param }
         ;

case : casebegin whens END                         { CaseEnd }
     | casebegin whens caseelse END                { CaseEnd }
     ;

casebegin : CASE                                   { CaseBegin }
          ;

whens : when
      | whens when
      ;

when : WHEN expr THEN expr                         { When }
     ;

caseelse : ELSE expr                               { Else }
         ;

escape : /* empty */                               { NoEscape }
       | ESCAPE STRINGLIT[escape]                  { Escape }
       ;
