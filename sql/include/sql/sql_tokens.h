// Token codes of the SQL lexer TSqlLexer: the codes the SQL grammar's tables
// are generated for. The grammar's %token lines give the same names and
// codes, so that tk<NAME> here and in the grammar's generated header agree.
#pragma once

namespace zl::sql::sql_tokens {

// Names, literals and punctuation.
inline constexpr int tkNAME = 257;      // a name, or [any text] with its brackets
inline constexpr int tkUINTEGER = 258;  // digits
inline constexpr int tkSINTEGER = 259;  // + or - directly followed by digits
inline constexpr int tkNUMBER = 260;    // digits with one '.'; $hex, NOW, #date#
inline constexpr int tkSTRING = 261;    // '...' or "...", with all its quotes
inline constexpr int tkCOMMA = 262;
inline constexpr int tkLPAREN = 263;
inline constexpr int tkRPAREN = 264;
inline constexpr int tkLBRACKET = 265;  // a lone '['
inline constexpr int tkRBRACKET = 266;  // a lone ']'
inline constexpr int tkDOT = 267;
inline constexpr int tkSEMICOLON = 268;
inline constexpr int tkCOLON = 269;

// Operators and operator words.
inline constexpr int tkOR = 270;
inline constexpr int tkAND = 271;
inline constexpr int tkEQ = 272;
inline constexpr int tkNEQ = 273;
inline constexpr int tkGT = 274;
inline constexpr int tkLT = 275;
inline constexpr int tkGE = 276;
inline constexpr int tkLE = 277;
inline constexpr int tkBETWEEN = 278;
inline constexpr int tkIN = 279;
inline constexpr int tkLIKE = 280;
inline constexpr int tkPLUS = 281;  // '+', and "||" with the text "+"
inline constexpr int tkMINUS = 282;
inline constexpr int tkSLASH = 283;
inline constexpr int tkSTAR = 284;
inline constexpr int tkMOD = 285;
inline constexpr int tkDIV = 286;
inline constexpr int tkSHL = 287;
inline constexpr int tkSHR = 288;
// 289 is never produced.
inline constexpr int tkCARET = 290;
inline constexpr int tkNOT = 291;

// Codes the parser does not shift: an illegal character fails the parse at
// once; comments, blanks, tabs and newlines are skipped.
inline constexpr int tkILLEGAL = 292;
inline constexpr int tkCOMMENT = 293;
inline constexpr int tkBLANK = 294;
inline constexpr int tkTAB = 295;
inline constexpr int tkNEWLINE = 296;

// The other keywords.
inline constexpr int tkTRUE = 297;
inline constexpr int tkFALSE = 298;
inline constexpr int tkSELECT = 299;
inline constexpr int tkDISTINCT = 300;
inline constexpr int tkFROM = 301;
inline constexpr int tkWHERE = 302;
inline constexpr int tkORDER = 303;
inline constexpr int tkBY = 304;
inline constexpr int tkASC = 305;
inline constexpr int tkDESC = 306;
inline constexpr int tkAS = 307;
inline constexpr int tkINNER = 308;
inline constexpr int tkOUTER = 309;
inline constexpr int tkFULL = 310;
inline constexpr int tkJOIN = 311;
inline constexpr int tkON = 312;
inline constexpr int tkGROUP = 313;
inline constexpr int tkHAVING = 314;
inline constexpr int tkANY = 315;
inline constexpr int tkALL = 316;
inline constexpr int tkSUM = 317;
inline constexpr int tkAVG = 318;
inline constexpr int tkCOUNT = 319;
inline constexpr int tkMIN = 320;
inline constexpr int tkMAX = 321;
inline constexpr int tkSTDEV = 322;
inline constexpr int tkLEFT = 323;
inline constexpr int tkRIGHT = 324;
inline constexpr int tkLEADING = 325;
inline constexpr int tkTRAILING = 326;
inline constexpr int tkBOTH = 327;
inline constexpr int tkTRIM = 328;
inline constexpr int tkEXTRACT = 329;
inline constexpr int tkYEAR = 330;
inline constexpr int tkMONTH = 331;
inline constexpr int tkDAY = 332;
inline constexpr int tkHOUR = 333;
inline constexpr int tkMINUTE = 334;
inline constexpr int tkSECOND = 335;
inline constexpr int tkFOR = 336;
inline constexpr int tkSUBSTRING = 337;
inline constexpr int tkDELETE = 338;
inline constexpr int tkUPDATE = 339;
inline constexpr int tkINSERT = 340;
inline constexpr int tkINTO = 341;
inline constexpr int tkVALUES = 342;
inline constexpr int tkSET = 343;
inline constexpr int tkCAST = 344;
inline constexpr int tkCHAR = 345;
inline constexpr int tkINTEGER = 346;
inline constexpr int tkBOOLEAN = 347;
inline constexpr int tkDATE = 348;
inline constexpr int tkTIME = 349;
inline constexpr int tkDATETIME = 350;
inline constexpr int tkFLOAT = 351;  // FLOAT and NUMERIC
inline constexpr int tkESCAPE = 352;
inline constexpr int tkCREATE = 353;
inline constexpr int tkTABLE = 354;
inline constexpr int tkSMALLINT = 355;
inline constexpr int tkMONEY = 356;
inline constexpr int tkAUTOINC = 357;
inline constexpr int tkPRIMARY = 358;
inline constexpr int tkKEY = 359;
inline constexpr int tkBLOB = 360;
inline constexpr int tkINDEX = 361;
inline constexpr int tkUNIQUE = 362;
inline constexpr int tkDROP = 363;
inline constexpr int tkTRANSFORM = 364;
inline constexpr int tkPIVOT = 365;
inline constexpr int tkUNION = 366;
inline constexpr int tkWITH = 367;
inline constexpr int tkIS = 368;
inline constexpr int tkNULL = 369;
inline constexpr int tkALTER = 370;
inline constexpr int tkCOLUMN = 371;
inline constexpr int tkADD = 372;
inline constexpr int tkAPPEND = 373;
inline constexpr int tkCASE = 374;
inline constexpr int tkWHEN = 375;
inline constexpr int tkTHEN = 376;
inline constexpr int tkELSE = 377;
inline constexpr int tkEND = 378;
inline constexpr int tkPACK = 379;
inline constexpr int tkZAP = 380;
inline constexpr int tkREINDEX = 381;
inline constexpr int tkRANGE = 382;
inline constexpr int tkUSING = 383;
inline constexpr int tkFIELDS = 384;
inline constexpr int tkTO = 385;
inline constexpr int tkTOP = 386;

}  // namespace zl::sql::sql_tokens
