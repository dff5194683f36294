// Arithmetic on numbers: the parser runtime's test grammar, with precedence,
// associativity and a %prec for the unary minus.
%token NUMBER 257
%token BLANK 300 ILLEGAL 301
%left '+' '-'
%left '*' '/'
%right UMINUS
%right '^'
%expect 0
%%
input : expr ;
expr : expr '+' expr          { Add }
     | expr '-' expr          { Subtract }
     | expr '*' expr          { Multiply }
     | expr '/' expr          { Divide }
     | expr '^' expr          { Power }
     | '-' expr %prec UMINUS  { Negate }
     | '(' expr ')'           { Group }
     | NUMBER                 { Number }
     ;
