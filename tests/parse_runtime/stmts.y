// Statements "NUMBER ;" with an error production: exercises the driver's
// error recovery.
%token NUMBER 257
%%
list : list stmt
     | stmt
     ;
stmt : NUMBER ';'  { Statement }
     | error ';'   { Recovered }
     ;
