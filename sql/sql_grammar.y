// The SQL dialect: SELECT (with UNION, joins, SET RANGE, INTO), TRANSFORM ...
// PIVOT, UPDATE, DELETE, INSERT, CREATE/ALTER TABLE, CREATE INDEX, DROP,
// PACK, ZAP and REINDEX. The semantic actions (sql_grammar.cpp) fill the
// statement model of the current analyzer and rewrite every condition and
// column into expression text; they read the symbols of a production by
// the labels in square brackets.
//
// Binding, loosest first: OR, AND, NOT, the comparisons and predicates
// (whose operands are arithmetic expressions, bexpr), + -, * / DIV MOD SHL
// SHR, prefix - and +, ^.
%token NAME 257 UINTEGER 258 SINTEGER 259 NUMBER 260 STRING 261
%token COMMA 262 LPAREN 263 RPAREN 264 LBRACKET 265 RBRACKET 266
%token DOT 267 SEMICOLON 268 COLON 269
%token OR 270 AND 271 EQ 272 NEQ 273 GT 274 LT 275 GE 276 LE 277
%token BETWEEN 278 IN 279 LIKE 280 PLUS 281 MINUS 282 SLASH 283 STAR 284
%token MOD 285 DIV 286 SHL 287 SHR 288 CARET 290 NOT 291
%token ILLEGAL 292 COMMENT 293 BLANK 294 TAB 295 NEWLINE 296
%token TRUE 297 FALSE 298 SELECT 299 DISTINCT 300 FROM 301 WHERE 302 ORDER 303 BY 304
%token ASC 305 DESC 306 AS 307 INNER 308 OUTER 309 FULL 310 JOIN 311 ON 312
%token GROUP 313 HAVING 314 ANY 315 ALL 316 SUM 317 AVG 318 COUNT 319 MIN 320 MAX 321 STDEV 322
%token LEFT 323 RIGHT 324 LEADING 325 TRAILING 326 BOTH 327 TRIM 328 EXTRACT 329
%token YEAR 330 MONTH 331 DAY 332 HOUR 333 MINUTE 334 SECOND 335 FOR 336 SUBSTRING 337
%token DELETE 338 UPDATE 339 INSERT 340 INTO 341 VALUES 342 SET 343 CAST 344
%token CHAR 345 INTEGER 346 BOOLEAN 347 DATE 348 TIME 349 DATETIME 350 FLOAT 351
%token ESCAPE 352 CREATE 353 TABLE 354 SMALLINT 355 MONEY 356 AUTOINC 357
%token PRIMARY 358 KEY 359 BLOB 360 INDEX 361 UNIQUE 362 DROP 363 TRANSFORM 364 PIVOT 365
%token UNION 366 WITH 367 IS 368 NULL 369 ALTER 370 COLUMN 371 ADD 372 APPEND 373
%token CASE 374 WHEN 375 THEN 376 ELSE 377 END 378 PACK 379 ZAP 380 REINDEX 381
%token RANGE 382 USING 383 FIELDS 384 TO 385 TOP 386

%left OR
%left AND
%right NOT
%left PLUS MINUS
%left STAR SLASH DIV MOD SHL SHR
%right UMINUS
%left CARET

%start sql
%%

sql
  : statement opt_semicolon
  ;

opt_semicolon
  : /* empty */
  | SEMICOLON
  ;

statement
  : select_statement
  | transform_statement
  | update_statement
  | delete_statement
  | insert_statement
  | create_table_statement
  | alter_table_statement
  | create_index_statement
  | drop_table_statement
  | drop_index_statement
  | pack_statement
  | zap_statement
  | reindex_statement
  ;

/* ---------------- SELECT ---------------- */

select_statement
  : select_part opt_into
  ;

select_part
  : main_select_kw select_body
  | main_select_kw select_body UNION union_select_kw select_body  { A_UNION }
  ;

main_select_kw  : SELECT                                      { A_MAIN_SELECT } ;
union_select_kw : SELECT                                      { A_UNION_SELECT } ;
sub_select_kw   : SELECT                                      { A_SUB_SELECT } ;

select_body
  : opt_top opt_distinct select_list from_clause opt_range opt_where opt_group opt_order
  ;

opt_top
  : /* empty */
  | TOP UINTEGER[count]                                       { A_TOP }
  ;

opt_distinct
  : /* empty */
  | DISTINCT                                                  { A_DISTINCT }
  ;

select_list
  : select_item
  | select_list COMMA select_item
  ;

select_item
  : STAR                                                      { A_STAR }
  | NAME[table] DOT STAR                                      { A_TABLE_STAR }
  | expr[value] opt_alias[alias]                              { A_SELECT_COLUMN }
  ;

opt_alias
  : /* empty */
  | NAME                                                      { A_ALIAS }
  | AS NAME[name]                                             { A_ALIAS_AS }
  ;

opt_into
  : /* empty */
  | INTO NAME[table] FOR APPEND                               { A_INTO }
  ;

/* FROM: a comma list of tables, or one table followed by joins */
from_clause
  : FROM table_list
  | FROM table_ref join_list
  ;

table_list
  : table_ref
  | table_list COMMA table_ref
  ;

table_ref
  : NAME[table] opt_table_alias[alias]                        { A_TABLE }
  | STRING[table] opt_table_alias[alias]                      { A_FILE_TABLE }
  | subquery[subquery] NAME[alias]                            { A_DERIVED_TABLE }
  ;

opt_table_alias
  : /* empty */
  | NAME                                                      { A_ALIAS }
  ;

join_list
  : join
  | join_list join
  ;

join
  : join_kind[kind] JOIN table_ref on_kw expr[condition]      { A_JOIN }
  ;

join_kind
  : /* empty */                                               { A_JOIN_INNER }
  | INNER                                                     { A_JOIN_INNER }
  | LEFT INNER                                                { A_JOIN_INNER }
  | LEFT                                                      { A_JOIN_LEFT }
  | OUTER                                                     { A_JOIN_LEFT }
  | LEFT OUTER                                                { A_JOIN_LEFT }
  | RIGHT                                                     { A_JOIN_RIGHT }
  | RIGHT OUTER                                               { A_JOIN_RIGHT_OUTER }
  | FULL OUTER                                                { A_JOIN_FULL_OUTER }
  ;

on_kw : ON                                                    { A_CLAUSE_ON } ;

opt_range
  : /* empty */
  | SET RANGE FOR FIELDS string_list[fields] FROM range_values[start] TO range_values[end] USING INDEX STRING[index]  { A_RANGE }
  ;

string_list
  : STRING[item]                                              { A_LIST_FIRST }
  | string_list[list] COMMA STRING[item]                      { A_LIST_NEXT }
  ;

range_values
  : constant[item]                                            { A_LIST_FIRST }
  | range_values[list] COMMA constant[item]                   { A_LIST_NEXT }
  ;

opt_where
  : /* empty */
  | where_kw expr[condition]                                  { A_WHERE }
  ;

where_kw : WHERE                                              { A_CLAUSE_WHERE } ;

opt_group
  : /* empty */
  | group_clause
  ;

group_clause
  : GROUP BY group_items opt_having
  ;

group_items
  : column_ref                                                { A_GROUP_ITEM }
  | group_items COMMA column_ref                              { A_GROUP_ITEM }
  ;

opt_having
  : /* empty */
  | having_kw expr[condition]                                 { A_HAVING }
  ;

having_kw : HAVING                                            { A_CLAUSE_HAVING } ;

opt_order
  : /* empty */
  | ORDER BY order_items
  ;

order_items
  : order_item
  | order_items COMMA order_item
  ;

order_item
  : column_ref[column] opt_direction[descending]              { A_ORDER_ITEM }
  ;

opt_direction
  : /* empty */
  | ASC
  | DESC                                                      { A_DESC }
  ;

column_ref
  : NAME[field]                                               { A_COLREF_NAME }
  | NAME[table] DOT NAME[field]                               { A_COLREF_QUALIFIED }
  | UINTEGER                                                  { A_COLREF_NUMBER }
  ;

/* ---------------- TRANSFORM ... PIVOT ---------------- */

transform_statement
  : transform_kw transform_list main_select_kw opt_top opt_distinct select_list
      from_clause opt_range opt_where group_clause opt_order pivot_clause
  ;

transform_kw : TRANSFORM                                      { A_CLAUSE_TRANSFORM } ;

transform_list
  : transform_item
  | transform_list COMMA transform_item
  ;

transform_item
  : aggregate[value] opt_alias[alias]                         { A_TRANSFORM_COLUMN }
  ;

pivot_clause
  : pivot_head
  | pivot_head IN LPAREN pivot_values RPAREN
  | pivot_head IN subquery                                    { A_PIVOT_SUBQUERY }
  ;

pivot_head
  : pivot_kw bexpr[value]                                     { A_PIVOT }
  ;

pivot_kw : PIVOT                                              { A_CLAUSE_PIVOT } ;

pivot_values
  : literal                                                   { A_PIVOT_VALUE }
  | pivot_values COMMA literal                                { A_PIVOT_VALUE }
  ;

/* ---------------- UPDATE, DELETE, INSERT ---------------- */

update_statement
  : UPDATE table_name[target] set_kw assignments opt_where    { A_KIND_UPDATE }
  ;

set_kw : SET                                                  { A_CLAUSE_SET } ;

assignments
  : assignment
  | assignments COMMA assignment
  ;

assignment
  : NAME[field] EQ expr[value]                                { A_ASSIGN }
  | NAME[field] EQ NULL                                       { A_ASSIGN_NULL }
  ;

delete_statement
  : DELETE FROM table_name[target] opt_where                  { A_KIND_DELETE }
  ;

insert_statement
  : INSERT INTO table_name[target] LPAREN name_list[fields] RPAREN values_kw LPAREN insert_values[values] RPAREN  { A_INSERT }
  ;

values_kw : VALUES                                            { A_CLAUSE_VALUES } ;

insert_values
  : insert_value[item]                                        { A_LIST_FIRST }
  | insert_values[list] COMMA insert_value[item]              { A_LIST_NEXT }
  ;

insert_value
  : expr                                                      { A_VALUE }
  | NULL                                                      { A_VALUE_NULL }
  ;

table_name
  : NAME                                                      { A_TARGET_NAME }
  | STRING                                                    { A_TARGET_FILE }
  ;

name_list
  : NAME[item]                                                { A_LIST_FIRST }
  | name_list[list] COMMA NAME[item]                          { A_LIST_NEXT }
  ;

/* ---------------- data definition ---------------- */

create_table_statement
  : create_table_head LPAREN column_defs opt_primary_key RPAREN  { A_KIND_CREATE_TABLE }
  ;

create_table_head
  : CREATE TABLE STRING[table]                                { A_CREATE_TABLE_BEGIN }
  ;

column_defs
  : column_def
  | column_defs COMMA column_def
  ;

column_def
  : NAME[field] data_type[type]                               { A_FIELD_DEF }
  ;

opt_primary_key
  : /* empty */
  | PRIMARY KEY LPAREN name_list[fields] RPAREN               { A_PRIMARY_KEY }
  ;

data_type
  : CHAR LPAREN UINTEGER[size] RPAREN                         { A_TYPE_SIZED }
  | INTEGER                                                   { A_TYPE }
  | SMALLINT                                                  { A_TYPE }
  | BOOLEAN                                                   { A_TYPE }
  | DATE                                                      { A_TYPE }
  | TIME                                                      { A_TYPE }
  | DATETIME                                                  { A_TYPE }
  | MONEY                                                     { A_TYPE }
  | AUTOINC                                                   { A_TYPE }
  | FLOAT                                                     { A_TYPE }
  | FLOAT LPAREN UINTEGER[precision] RPAREN                   { A_TYPE_PRECISION }
  | FLOAT LPAREN UINTEGER[precision] COMMA UINTEGER[scale] RPAREN  { A_TYPE_PRECISION_SCALE }
  | BLOB LPAREN UINTEGER[blob_type] RPAREN                    { A_TYPE_BLOB }
  ;

alter_table_statement
  : alter_table_head alter_items                              { A_KIND_ALTER_TABLE }
  ;

alter_table_head
  : ALTER TABLE STRING[table]                                 { A_ALTER_TABLE_BEGIN }
  ;

alter_items
  : alter_item
  | alter_items COMMA alter_item
  ;

alter_item
  : ADD opt_column NAME[field] data_type[type]                { A_ALTER_ADD }
  | DROP opt_column NAME[field]                               { A_ALTER_DROP }
  ;

opt_column
  : /* empty */
  | COLUMN
  ;

create_index_statement
  : CREATE opt_unique[unique] opt_index_order[descending] INDEX NAME[index] ON STRING[table] LPAREN name_list[columns] RPAREN  { A_KIND_CREATE_INDEX }
  ;

opt_unique
  : /* empty */
  | UNIQUE                                                    { A_FLAG_ON }
  ;

opt_index_order
  : /* empty */
  | ASC
  | DESC                                                      { A_FLAG_ON }
  ;

drop_table_statement
  : DROP TABLE STRING[table]                                  { A_KIND_DROP_TABLE }
  ;

drop_index_statement
  : DROP INDEX STRING[table] NAME[index]                      { A_KIND_DROP_INDEX }
  ;

pack_statement
  : PACK TABLE table_name[target]                             { A_KIND_PACK }
  ;

zap_statement
  : ZAP TABLE table_name[target]                              { A_KIND_ZAP }
  ;

reindex_statement
  : REINDEX TABLE table_name[target]                          { A_KIND_REINDEX }
  ;

/* ---------------- conditions and expressions ---------------- */

expr
  : expr[left] OR expr[right]                                 { A_OR }
  | expr[left] AND expr[right]                                { A_AND }
  | NOT expr[operand]                                         { A_NOT }
  | predicate
  ;

predicate
  : bexpr
  | bexpr[left] EQ[op] bexpr[right]                           { A_COMPARE }
  | bexpr[left] NEQ[op] bexpr[right]                          { A_COMPARE }
  | bexpr[left] GT[op] bexpr[right]                           { A_COMPARE }
  | bexpr[left] LT[op] bexpr[right]                           { A_COMPARE }
  | bexpr[left] GE[op] bexpr[right]                           { A_COMPARE }
  | bexpr[left] LE[op] bexpr[right]                           { A_COMPARE }
  | bexpr[value] comp_op[op] ANY subquery[subquery]           { A_COMPARE_ANY }
  | bexpr[value] comp_op[op] ALL subquery[subquery]           { A_COMPARE_ALL }
  | bexpr[value] IN LPAREN value_list[values] RPAREN          { A_IN_LIST }
  | bexpr[value] NOT IN LPAREN value_list[values] RPAREN      { A_NOT_IN_LIST }
  | bexpr[value] IN subquery[subquery]                        { A_IN_SUBQUERY }
  | bexpr[value] NOT IN subquery[subquery]                    { A_NOT_IN_SUBQUERY }
  | bexpr[value] BETWEEN bexpr[low] AND bexpr[high]           { A_BETWEEN }
  | bexpr[value] LIKE bexpr[pattern] opt_escape[escape]       { A_LIKE }
  | bexpr[value] NOT LIKE bexpr[pattern] opt_escape[escape]   { A_NOT_LIKE }
  | bexpr[value] IS NULL                                      { A_IS_NULL }
  | bexpr[value] IS NOT NULL                                  { A_IS_NOT_NULL }
  ;

comp_op
  : EQ | NEQ | GT | LT | GE | LE
  ;

opt_escape
  : /* empty */                                               { A_NO_ESCAPE }
  | ESCAPE STRING[escape]                                     { A_ESCAPE }
  ;

bexpr
  : bexpr[left] PLUS[op] bexpr[right]                         { A_ARITH }
  | bexpr[left] MINUS[op] bexpr[right]                        { A_ARITH }
  | bexpr[left] STAR[op] bexpr[right]                         { A_ARITH }
  | bexpr[left] SLASH[op] bexpr[right]                        { A_ARITH }
  | bexpr[left] DIV[op] bexpr[right]                          { A_ARITH }
  | bexpr[left] MOD[op] bexpr[right]                          { A_ARITH }
  | bexpr[left] SHL[op] bexpr[right]                          { A_ARITH }
  | bexpr[left] SHR[op] bexpr[right]                          { A_ARITH }
  | bexpr[left] CARET[op] bexpr[right]                        { A_ARITH }
  | MINUS[sign] bexpr[operand] %prec UMINUS                   { A_SIGN }
  | PLUS[sign] bexpr[operand] %prec UMINUS                    { A_SIGN }
  | primary
  ;

primary
  : constant
  | TRUE                                                      { A_BOOLEAN }
  | FALSE                                                     { A_BOOLEAN }
  | NAME[field]                                               { A_FIELD }
  | NAME[table] DOT NAME[field]                               { A_QUALIFIED_FIELD }
  | LPAREN expr[inner] RPAREN                                 { A_PAREN }
  | subquery
  | NAME[function] LPAREN RPAREN                              { A_CALL }
  | NAME[function] LPAREN expr_list[arguments] RPAREN         { A_CALL }
  | TRIM LPAREN trim_kind[kind] STRING[characters] FROM expr[value] RPAREN  { A_TRIM }
  | SUBSTRING LPAREN expr[value] FROM expr[start] RPAREN      { A_SUBSTRING }
  | SUBSTRING LPAREN expr[value] FROM expr[start] FOR UINTEGER[count] RPAREN  { A_SUBSTRING_FOR }
  | EXTRACT LPAREN extract_part[part] FROM expr[value] RPAREN  { A_EXTRACT }
  | CAST LPAREN expr[value] AS cast_type[type] RPAREN         { A_CAST }
  | CASE when_list[whens] opt_else[otherwise] END             { A_CASE }
  | aggregate
  ;

constant
  : literal
  | COLON NAME[name]                                          { A_PARAM }
  ;

literal
  : UINTEGER                                                  { A_LITERAL }
  | SINTEGER                                                  { A_LITERAL }
  | NUMBER                                                    { A_LITERAL }
  | STRING                                                    { A_LITERAL }
  ;

subquery
  : LPAREN sub_select_kw select_body RPAREN                   { A_SUBQUERY }
  ;

expr_list
  : expr[item]                                                { A_LIST_FIRST }
  | expr_list[list] COMMA expr[item]                          { A_LIST_NEXT }
  ;

value_list
  : bexpr[item]                                               { A_LIST_FIRST }
  | value_list[list] COMMA bexpr[item]                        { A_LIST_NEXT }
  ;

trim_kind
  : LEADING                                                   { A_TRIM_KIND }
  | TRAILING                                                  { A_TRIM_KIND }
  | BOTH                                                      { A_TRIM_KIND }
  ;

extract_part
  : YEAR | MONTH | DAY | HOUR | MINUTE | SECOND
  ;

cast_type
  : CHAR LPAREN UINTEGER[size] RPAREN                         { A_TYPE_SIZED }
  | INTEGER                                                   { A_TYPE }
  | BOOLEAN                                                   { A_TYPE }
  | DATE                                                      { A_TYPE }
  | TIME                                                      { A_TYPE }
  | DATETIME                                                  { A_TYPE }
  | FLOAT                                                     { A_TYPE }
  | MONEY                                                     { A_TYPE }
  ;

when_list
  : WHEN expr[condition] THEN expr[result]                    { A_WHEN_FIRST }
  | when_list[whens] WHEN expr[condition] THEN expr[result]   { A_WHEN_NEXT }
  ;

opt_else
  : /* empty */
  | ELSE expr[value]                                          { A_ELSE }
  ;

aggregate
  : aggregate_name[function] LPAREN expr[argument] RPAREN     { A_AGGREGATE }
  | aggregate_name[function] LPAREN DISTINCT expr[argument] RPAREN  { A_AGGREGATE_DISTINCT }
  | COUNT[function] LPAREN expr[argument] RPAREN              { A_AGGREGATE }
  | COUNT[function] LPAREN DISTINCT expr[argument] RPAREN     { A_AGGREGATE_DISTINCT }
  | COUNT[function] LPAREN STAR RPAREN                        { A_COUNT_STAR }
  ;

aggregate_name
  : SUM | AVG | STDEV | MIN | MAX
  ;

%%
