// The xBase expression language of index keys, FOR conditions and record
// filters. Every operand is a literal, a field, a call, a parenthesised
// expression or a unary operator applied to an operand, so unary operators
// bind tighter than every infix operator (-2^2 is 4). The semantic actions
// (xexpr.cpp) check the operand types and append postfix code.
%token NUMBER STRING TRUE FALSE
%token FLD_C FLD_N FLD_L FLD_D FLD_M
%token AFLD_C AFLD_N AFLD_L AFLD_D AFLD_M
%token NOT AND OR EQEQ NE LE GE UNRESOLVED
%token ABS ASC AT CDOW CHR CMONTH CTOD DATE DAY DELETED DOW DTOC DTOS IIF INT
%token LEFT LEN LOWER LTRIM MAX MIN MOD MONTH RECNO REPLICATE RIGHT ROUND
%token RTRIM SOUNDEX SPACE STR STUFF SUBSTR TRIM UPPER VAL YEAR
%left OR
%left AND
%left '=' NE
%left '$' EQEQ
%left '<' '>' LE GE
%left '+' '-'
%left '*' '/'
%left '^'
%expect 0
%%
start : expr                 { Start }
      ;
expr : expr OR expr          { Binary }
     | expr AND expr         { Binary }
     | expr '=' expr         { Binary }
     | expr NE expr          { Binary }
     | expr '$' expr         { Binary }
     | expr EQEQ expr        { Binary }
     | expr '<' expr         { Binary }
     | expr '>' expr         { Binary }
     | expr LE expr          { Binary }
     | expr GE expr          { Binary }
     | expr '+' expr         { Binary }
     | expr '-' expr         { Binary }
     | expr '*' expr         { Binary }
     | expr '/' expr         { Binary }
     | expr '^' operand      { Binary }
     | operand
     ;
operand : NUMBER             { Number }
        | STRING             { String }
        | TRUE               { Logical }
        | FALSE              { Logical }
        | field              { Field }
        | '(' expr ')'       { Group }
        | NOT operand        { Unary }
        | '+' operand        { Unary }
        | '-' operand        { Unary }
        | call
        ;
field : FLD_C | FLD_N | FLD_L | FLD_D | FLD_M
      | AFLD_C | AFLD_N | AFLD_L | AFLD_D | AFLD_M
      ;
call : fn0 '(' ')'                                       { Call0 }
     | fn1 '(' expr ')'                                  { Call1 }
     | fn2 '(' expr ',' expr ')'                         { Call2 }
     | fn3 '(' expr ',' expr ',' expr ')'                { Call3 }
     | STUFF '(' expr ',' expr ',' expr ',' expr ')'     { Call4 }
     | STR '(' expr ')'                                  { Call1 }
     | STR '(' expr ',' expr ')'                         { Call2 }
     | STR '(' expr ',' expr ',' expr ')'                { Call3 }
     ;
fn0 : DATE | DELETED | RECNO
    ;
fn1 : ABS | ASC | CDOW | CHR | CMONTH | CTOD | DAY | DOW | DTOC | DTOS | INT
    | LEN | LOWER | LTRIM | MONTH | RTRIM | SOUNDEX | SPACE | TRIM | UPPER
    | VAL | YEAR
    ;
fn2 : AT | LEFT | MAX | MIN | MOD | REPLICATE | RIGHT | ROUND
    ;
fn3 : IIF | SUBSTR
    ;
