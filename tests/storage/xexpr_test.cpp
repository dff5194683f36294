// The xBase expression engine: compile, evaluate, validate and the driver
// table, against work areas filled by hand.
#include "storage/xexpr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "storage/dates.h"
#include "storage/engine_errors.h"
#include "storage/work_areas.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

// A field of a hand-made work area with its value as stored in the record.
struct AreaField {
  // Field name as the expression language refers to it.
  const char* name;
  char type;
  uint8_t length;
  uint8_t decimals;
  const char* stored;
};

// Opens a table in work area n by filling the area directly: fields, the
// current record (raw and native) and the alias.
void FillArea(int n, const std::string& alias, const std::vector<AreaField>& fields,
              int32_t recordCount = 1, bool deleted = false) {
  // The area is built by hand, without a file: raw record, native record and alias are set
  // directly.
  auto wa = std::make_unique<TWorkArea>();
  TDbfFile& dbf = wa->Dbf;
  // Byte 0 is the delete flag, '*' or blank; the fields follow from offset 1.
  std::string raw(1, deleted ? '*' : ' ');
  uint16_t offset = 1;
  for (const AreaField& f : fields) {
    dbf.Fields.push_back({f.name, f.type, f.length, f.decimals, offset});
    std::string value(f.stored);
    value.resize(f.length, ' ');
    raw += value;
    offset = static_cast<uint16_t>(offset + f.length);
  }
  dbf.FieldCount = static_cast<uint8_t>(fields.size());
  dbf.RecordLength = offset;
  dbf.Raw.assign(raw.begin(), raw.end());
  dbf.RecordCount = recordCount;
  // RecordNumber is 1 when the table has records and 0 when it is empty.
  dbf.RecordNumber = recordCount > 0 ? 1 : 0;
  // The native buffer is owned by the area and filled from the raw record, so native and raw agree
  // until a test edits one of them.
  wa->NativeSize = NativeRecordSize(dbf);
  wa->OwnedNative = std::make_unique<uint8_t[]>(wa->NativeSize);
  wa->Native = wa->OwnedNative.get();
  wa->NativeOffsets = NativeFieldOffsets(dbf);
  RawToNative(dbf, wa->Native);
  wa->Alias = alias;
  // Replaces whatever area n held, which lets tests reuse an area with another layout.
  WorkAreaState().Areas[n] = std::move(wa);
}

class ExprTest : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    ResetParserUnit();
    ResetParserDriver();
    // ARTICLE in area 1 covers every field type the tests use, and RAW's type B is one the
    // language refuses.
    FillArea(1, "ARTICLE",
             {{"NAME", 'C', 10, 0, "Robert"},
              {"NUM", 'N', 8, 2, "  123.45"},
              {"QTY", 'N', 5, 0, "   42"},
              {"D", 'D', 8, 0, "20000229"},
              {"OLD", 'D', 8, 0, "19010101"},
              {"FLAG", 'L', 1, 0, "T"},
              {"YEAR", 'N', 4, 0, "1999"},
              {"MEMO", 'M', 10, 0, "         1"},
              {"RAW", 'B', 10, 0, "          "}});
    FillArea(2, "CUST", {{"NAME", 'C', 6, 0, "Smith"}});
    // Area 1 is current, so bare field names resolve to ARTICLE.
    Engine().CurrentArea = 1;
  }
  void TearDown() override {
    ResetParserUnit();
    ResetParserDriver();
    // Every area is emptied, so no hand-made table carries over into the next test.
    for (auto& area : WorkAreaState().Areas) area.reset();
    test::EngineTest::TearDown();
  }
};

// What an expression compiled to and evaluated to.
struct Outcome {
  bool compiled = false;
  char type = 0;
  int width = 0;
  int decimals = 0;
  int pool = 0;
  // The value is normalised per type, so one string compare checks any result.
  std::string value;  // C/M text, N as %.10g, D as DTOS, L as T/F
  uint16_t error = 0;
  std::string context;
};

Outcome Eval(const std::string& text) {
  Outcome o;
  // Cleared so the outcome holds only what this compile and evaluation set.
  Engine().LastError = 0;
  TCompiledExpression* e = AssignExpr(text);
  if (e == nullptr) {
    o.error = Engine().LastError;
    o.context = Engine().ErrorContext;
    return o;
  }
  o.compiled = true;
  o.type = e->ResultType;
  o.width = e->Width;
  o.decimals = e->Decimals;
  o.pool = e->PoolSize;
  const void* r = EvaluateExpr(e);
  switch (o.type) {
    case 'C':
      o.value = ResultText(*e);
      // For C results, the text kept in the compiled expression must equal the copied result.
      EXPECT_EQ(CopyResultText(r), o.value.c_str());
      break;
    case 'M':
      o.value = CopyResultText(r);
      break;
    case 'L':
      // A logical result is an int32, where nonzero means true.
      o.value = *static_cast<const int32_t*>(r) ? "T" : "F";
      break;
    case 'D':
      // A date result is a Julian day number held as a double.
      o.value = JulianToDtos(*static_cast<const double*>(r));
      break;
    default: {
      char buf[64];
      // %.10g prints numbers without trailing zeros, e.g. 246.9 for NUM * 2.
      std::snprintf(buf, sizeof buf, "%.10g", *static_cast<const double*>(r));
      o.value = buf;
    }
  }
  o.error = Engine().LastError;
  o.context = Engine().ErrorContext;
  FreeExpr(e);
  // FreeExpr takes the pointer by reference and nulls it.
  EXPECT_EQ(e, nullptr);
  return o;
}

// Room of at least n bytes in the working pool for a function result: copies
// of the 10-character field NAME, cut away again (their pool bytes are
// counted at compile time).
std::string Room(int n, const std::string& expr) {
  std::string fields = "NAME";
  // Each NAME adds 11 pool bytes (see PoolSizes); for n = 12 the loop adds one copy, giving
  // NAME+NAME and 22 bytes.
  for (int bytes = 11; bytes < n; bytes += 11) fields += "+NAME";
  // LEFT(..., 0) drops the copies' text, so only expr appears in the result.
  return "LEFT(" + fields + ",0)+" + expr;
}

// A text repeated up to `length` characters.
std::string Repeated(const std::string& s, size_t length) {
  // For example, ("xy", 5) gives "xyxyx".
  std::string r;
  while (r.size() < length) r += s;
  return r.substr(0, length);
}

TEST_F(ExprTest, ValuesTypesAndWidths) {
  const struct {
    std::string text;
    char type;
    std::string value;
    // Cases without a fixed width use -1 and skip that check.
    int width;  // -1: not checked
    int decimals;
  } cases[] = {
      // Fields and result descriptions.
      {"NAME", 'C', "Robert    ", 10, 0},
      {"UPPER(NAME)", 'C', "ROBERT    ", 10, 0},
      {"NAME + 'x'", 'C', "Robert    x", 0, 0},
      {"NUM", 'N', "123.45", 8, 2},
      {"NUM * 2", 'N', "246.9", 13, 2},
      {"QTY", 'N', "42", 5, 0},
      {"QTY + NUM", 'N', "165.45", 8, 2},  // the second numeric field takes the default
      {"D", 'D', "20000229", 8, 0},
      {"OLD", 'D', "19010101", 8, 0},  // 2-digit native year: the record's digits count
      {"FLAG", 'L', "T", 1, 0},
      {"MEMO", 'M', "", 256, 0},  // empty until the memo unit reads it
      {"CUST->NAME", 'C', "Smith ", 6, 0},
      {"YEAR", 'N', "1999", 4, 0},      // a field named like a function ...
      {"YEAR(D)", 'N', "2000", -1, 2},  // ... is called as the function with "("
      // Precedence and associativity.
      {"2 + 3 * 4 ^ 2", 'N', "50", 13, 2},
      {"2 ^ 3 ^ 2", 'N', "64", -1, 2},
      {"2 ** 3", 'N', "8", -1, 2},
      {"-2 ^ 2", 'N', "4", -1, 2},
      {"- -3", 'N', "3", -1, 2},
      {"+3 - 5", 'N', "-2", -1, 2},
      {"10 - 4 - 3", 'N', "3", -1, 2},
      {"16 / 4 / 2", 'N', "2", -1, 2},
      {".NOT. .T. .OR. .T.", 'L', "T", 1, 0},
      {".NOT. (.T. .OR. .T.)", 'L', "F", 1, 0},
      {"1 = 2 .AND. .F. = .F.", 'L', "F", 1, 0},
      {"1 = 1 .AND. .F. = .F.", 'L', "T", 1, 0},
      {".T. .OR. .F. .AND. .F.", 'L', "T", 1, 0},
      {"1 < 2 = .T.", 'L', "T", 1, 0},  // < binds tighter than =
      {"1E2 + 1.5", 'N', "101.5", -1, 2},
      // Operators on texts, dates and logicals.
      {"'ab ' - 'cd'", 'C', "abcd ", 0, 0},
      {"'ab' = ''", 'L', "F", 1, 0},
      {"'abc' = 'ab'", 'L', "T", 1, 0},
      {"'abc' <> 'ab'", 'L', "T", 1, 0},
      {"'abc' # 'abc'", 'L', "F", 1, 0},
      {"'ab' == 'ab '", 'L', "F", 1, 0},
      {"'b' $ 'abc'", 'L', "T", 1, 0},
      {"'ab' < 'b'", 'L', "T", 1, 0},
      {"'\xE9' > 'z'", 'L', "T", 1, 0},  // bytes compare unsigned
      {"'ab' >= 'ab'", 'L', "T", 1, 0},
      {"D + 1", 'D', "20000301", 8, 0},
      {"1 + D", 'D', "20000301", 8, 0},
      {"D - 60", 'D', "19991231", 8, 0},
      {"D - CTOD('01/01/00')", 'N', "59", -1, 2},
      {"D > OLD .AND. D <= D", 'L', "T", 1, 0},
      {"FLAG <> .F.", 'L', "T", 1, 0},
      {"\"it's\"", 'C', "it's", 0, 0},
      {"'a\377b' == 'a\377b'", 'L', "T", 1, 0},  // 0xFF is a character, not the end
      {"LEN('a\377b')", 'N', "3", -1, 2},
      // Numeric functions.
      {"ABS(-2.5)", 'N', "2.5", -1, 2},
      {"INT(-2.5)", 'N', "-2", -1, 2},
      {"ROUND(2.567, 2)", 'N', "2.56", -1, 2},
      {"ROUND(-2.567, 2)", 'N', "-2.56", -1, 2},
      {"ROUND(8.2, 2) = 8.2", 'L', "T", 1, 0},
      {"ROUND(1.005, 3) = 1.005", 'L', "T", 1, 0},
      {"MOD(-7, 3)", 'N', "-1", -1, 2},
      {"MOD(7.9, 3.2)", 'N', "1", -1, 2},
      {"MAX(1, 2) + MIN(1, 2)", 'N', "3", -1, 2},
      {"MAX(D, OLD)", 'D', "20000229", 8, 0},
      {"MIN(D, OLD)", 'D', "19010101", 8, 0},
      {"VAL('12.5abc')", 'N', "12.5", -1, 2},
      {"VAL(' -3E2 ')", 'N', "-300", -1, 2},
      {"VAL('x')", 'N', "0", -1, 2},
      {"ASC('A') + ASC('')", 'N', "65", -1, 2},
      {"AT('c', 'abcabc') + AT('', 'a') + AT('z', 'a')", 'N', "3", -1, 2},
      {"LEN(NAME)", 'N', "10", 10, 2},  // the field length is the last field length
      {"RECNO()", 'N', "1", -1, 2},
      // Character functions.
      {"SPACE(0)", 'C', "", 0, 0},
      {"REPLICATE('ab', 0)", 'C', "", 0, 0},
      {"LEFT('abc', 0)", 'C', "", 0, 0},
      {"RIGHT('abc', 0)", 'C', "", 0, 0},
      {"RIGHT('abc', -1)", 'C', "abc", 0, 0},
      {"RIGHT('abc', 2)", 'C', "bc", 0, 0},
      {"LEFT('abc', 5)", 'C', "abc", 0, 0},
      {"SUBSTR('abcdef', 2, 3)", 'C', "bcd", 0, 0},
      {"SUBSTR('abcdef', 0, 2)", 'C', "ab", 0, 0},
      {"SUBSTR('abcdef', 9, 2)", 'C', "", 0, 0},
      {"SUBS(NAME, 1, 3) + SPACE(2)", 'C', "Rob  ", 0, 0},
      {"STUFF('abcdef', 2, 3, 'XY')", 'C', "aXYef", 0, 0},
      {"STUFF('abc', 9, 1, 'Z')", 'C', "abcZ", 0, 0},
      {"IIF(FLAG, 'yes', 'no')", 'C', "yes", 0, 0},
      {"IIF(.NOT. FLAG, 'yes', 'no')", 'C', "no", 0, 0},
      {"LOWER('AbC\xC9')", 'C', "abc\xE9", 0, 0},
      {"UPPE('abc\xE9')", 'C', "ABC\xC9", 0, 0},
      {"LTRIM('  a ') + '|'", 'C', "a |", 0, 0},
      {"TRIM('  a ') + RTRIM('b  ') + '|'", 'C', "  ab|", 0, 0},
      {"SOUNDEX('Robert')", 'C', "R163", 0, 0},
      {"CHR(65)", 'C', "A", 0, 0},
      {Room(12, "STR(QTY)"), 'C', "        42", 0, 0},
      {Room(9, "STR(NUM, 8, 2)"), 'C', "  123.45", 0, 0},
      {Room(9, "STR(123.456, 8, 2)"), 'C', "  123.46", 0, 0},
      {Room(6, "STR(1234567, 5)"), 'C', "*****", 0, 0},
      {Room(7, "REPLICATE('ab', 3)"), 'C', "ababab", 0, 0},
      {Room(256, "SPACE(1E20)"), 'C', std::string(255, ' '), 0, 0},
      {Room(256, "REPLICATE('xy', 1E20)"), 'C', Repeated("xy", 255), 0, 0},
      // Dates.
      {"DTOS(D)", 'C', "20000229", 8, 0},  // pool 9 = field length + 1
      {"DTOC(D)", 'C', "02/29/00", 0, 0},
      {"CDOW(D)", 'C', "Tuesday", 0, 0},
      {"CMONTH(OLD)", 'C', "January", 0, 0},
      {"DAY(D) * 10000 + MONTH(D) * 100 + DOW(D)", 'N', "290203", -1, 2},
      {"YEAR(OLD)", 'N', "1901", -1, 2},  // four digits whatever the century setting
      {"DTOS(CTOD('13/45/00'))", 'C', "        ", 0, 0},
      {"YEAR(CTOD(''))", 'N', "0", -1, 2},
      {"DELE() = DELETED()", 'L', "T", 1, 0},
      {"DELETED()", 'L', "F", 1, 0},
  };
  for (const auto& c : cases) {
    const Outcome o = Eval(c.text);
    // ASSERT stops the test at the first case that fails to compile, with its text and context.
    ASSERT_TRUE(o.compiled) << c.text << ": " << o.context;
    EXPECT_EQ(o.type, c.type) << c.text;
    EXPECT_EQ(o.value, c.value) << c.text;
    if (c.width >= 0) {
      EXPECT_EQ(o.width, c.width) << c.text;
    }
    EXPECT_EQ(o.decimals, c.decimals) << c.text;
    EXPECT_EQ(o.error, 0) << c.text << ": " << o.context;
  }
}

TEST_F(ExprTest, PoolSizes) {
  // A character field needs its length plus one byte: 11 for NAME.
  EXPECT_EQ(Eval("NAME").pool, 11);
  EXPECT_EQ(Eval("UPPER(NAME)").pool, 11);
  EXPECT_EQ(Eval("NAME + 'x'").pool, 13);
  EXPECT_EQ(Eval("CDOW(D)").pool, 15);
  // A numeric field needs no pool bytes.
  EXPECT_EQ(Eval("NUM").pool, 0);
  // The memo pool size sets both the pool and the width of a memo result.
  SetMemoPoolSize(100);
  EXPECT_EQ(Eval("MEMO").pool, 100);
  EXPECT_EQ(Eval("MEMO").width, 100);
}

TEST_F(ExprTest, CompileErrorsGiveTheirMessages) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"'a' = 1", "PARSER:Type mismatch in expression \"=\""},
      {"IIF(FLAG, 1, 2)", "PARSER:Type mismatch in function \"IIF\""},
      {"SUBSTR(NAME, 2)", "Syntax error"},
      {"DEL()", "Syntax error"},
      {"CUST.NAME", "Syntax error"},
      {"NOBODY->NAME", "Syntax error"},
      {"CUST->NOFIELD", "Syntax error"},
      {"'abc", "Syntax error"},
      {".5", "Syntax error"},
      {"", "Syntax error"},
      {"1 2", "Syntax error"},
      {"DATE", "Syntax error"},
      {"RAW", "Syntax error"},  // a field type the language does not read
      {"MEMO + 'a'", "PARSER:Type mismatch in expression \"+\""},
      {"UPPER(MEMO)", "PARSER:Type mismatch in function \"UPPER\""},
      {"-'a'", "PARSER:Type mismatch in expression \"Unary -\""},
      {"+FLAG", "PARSER:Type mismatch in expression \"Unary +\""},
      {".NOT. 1", "PARSER:Type mismatch in expression \".NOT.\""},
      {"2 ** 'a'", "PARSER:Type mismatch in expression \"** or ^\""},
      {"1 # 'a'", "PARSER:Type mismatch in expression \"<>\""},
      {"1 == 1", "PARSER:Type mismatch in expression \"==\""},
      {"D + D", "PARSER:Type mismatch in expression \"+\""},
      {"N - D", "Syntax error"},
      {"NUM - D", "PARSER:Type mismatch in expression \"-\""},
      {"MAX(D, 1)", "PARSER:Type mismatch in function \"MAX\""},
      {"SOUN(1)", "PARSER:Type mismatch in function \"SOUNDEX\""},
      {"1 .AND. .T.", "PARSER:Type mismatch in expression \".AND.\""},
      {std::string(160, '-') + "1", "Parser_stack_overflow"},
  };
  for (const auto& c : cases) {
    const Outcome o = Eval(c.text);
    EXPECT_FALSE(o.compiled) << c.text;
    // Every compile failure has code 351; only the message before the first CRLF differs.
    EXPECT_EQ(o.error, 351) << c.text;
    EXPECT_EQ(o.context.substr(0, o.context.find("\r\n")),
              std::string("Error in expression : ") + c.message)
        << c.text;
    EXPECT_TRUE(o.context.ends_with(" [AssignExpr]")) << c.text;
  }
  // Failed compiles leave nothing in the parser unit's list.
  EXPECT_TRUE(ParserUnit().Expressions.empty());
}

TEST_F(ExprTest, ErrorExcerptShowsTheTextAroundThePointReached) {
  EXPECT_EQ(Eval("1 +* 2").context,
            "Error in expression : Syntax error\r\n[1 +* 2]\r\n [AssignExpr]");
  std::string text = "1";
  for (int i = 0; i < 60; ++i) text += "+1";
  // The text is 1 + 60 × 2 = 121 characters plus ")", so the excerpt is "..." and the last 51
  // characters from index 71.
  const std::string closed = text + ")";  // read up to character 122
  EXPECT_EQ(Eval(closed).context, "Error in expression : Syntax error\r\n[..." + closed.substr(71) +
                                      "]\r\n [AssignExpr]");
  const std::string early = "1)" + text;  // the error at character 2
  // With the error at character 2, the excerpt is the first 51 characters followed by "...".
  EXPECT_EQ(Eval(early).context, "Error in expression : Syntax error\r\n[" + early.substr(0, 51) +
                                     "...]\r\n [AssignExpr]");
  // A text longer than the input buffer is refused, not cut.
  const Outcome tooLong = Eval(std::string(251, ' ') + "1 + 1");
  EXPECT_EQ(tooLong.error, 351);
  EXPECT_NE(tooLong.context.find("longer than 255"), std::string::npos);
}

TEST_F(ExprTest, EvaluationErrorsKeepTheirValues) {
  Outcome o = Eval("10 / 0");
  // Division by zero yields 1e+250 and sets 358 with the evaluation message.
  EXPECT_EQ(o.value, "1e+250");
  EXPECT_EQ(o.error, 358);
  EXPECT_EQ(o.context, "Error during evaluation: Divide by 0 [Evaluate/Engine]");
  o = Eval("MOD(7, 0.5)");  // the divisor cuts to 0
  EXPECT_EQ(o.value, "1e+250");
  EXPECT_EQ(o.error, 358);
  // The pool is sized at compile time: STR has no bytes of its own, so its
  // text does not fit; the value is empty and the error kept.
  o = Eval("STR(NUM, 10)");
  EXPECT_EQ(o.type, 'C');
  EXPECT_EQ(o.value, "");
  EXPECT_EQ(o.error, 354);
  EXPECT_EQ(o.context, "Working pool overflow [PARSER/Allocate]");
  // SUBSTR's "Rob" is kept; SPACE's clamped count then overflows the pool with 354.
  o = Eval("SUBSTR(NAME, 1, 3) + SPACE(1E20)");  // counts are clamped before use
  EXPECT_EQ(o.value, "Rob");
  EXPECT_EQ(o.error, 354);
  // UPPER's text is kept, and STR finds no room left, giving 354.
  o = Eval("UPPER(NAME) + STR(QTY, 5)");
  EXPECT_EQ(o.value, "ROBERT    ");
  EXPECT_EQ(o.error, 354);
  // Clamped counts: SPACE gives "", LEFT gives "ab", RIGHT with a negative count gives "ab" and
  // SUBSTR gives "ab", so "ababab" with no error.
  o = Eval("SPACE(-1E300) + LEFT('ab', 1E300) + RIGHT('ab', -1E300) + SUBSTR('ab', -1E300, 1E300)");
  EXPECT_EQ(o.value, "ababab");
  EXPECT_EQ(o.error, 0);
}

TEST_F(ExprTest, AliasReferencesSurviveAClosedOrReusedArea) {
  TCompiledExpression* e = AssignExpr("CUST->NAME + 'x'");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "Smith x");
  // Area 2 closed: the field reads blank, with an error.
  WorkAreaState().Areas[2].reset();
  Engine().LastError = 0;
  // Only the constant 'x' remains, and 215 marks the missing table.
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "x");
  EXPECT_EQ(Engine().LastError, 215);
  // Area 2 reused by a table whose first field is numeric.
  FillArea(2, "CUST", {{"QTY", 'N', 3, 0, "  7"}});
  Engine().LastError = 0;
  // Area 2 is open again, but its first field is numeric, so the field reads blank with 211.
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "x");
  EXPECT_EQ(Engine().LastError, 211);
  // Reused by a table of the same layout: its values are read.
  FillArea(2, "CUST", {{"NAME", 'C', 6, 0, "Jones"}});
  Engine().LastError = 0;
  // With the same layout the reference reads the new table's value, Jones.
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "Jones x");
  EXPECT_EQ(Engine().LastError, 0);
  FreeExpr(e);
}

TEST_F(ExprTest, AliasesOfEveryAreaResolve) {
  // Area 33 is the highest one the tests fill, and its alias resolves like any other.
  FillArea(33, "LAST", {{"CODE", 'C', 3, 0, "Z9"}});
  const Outcome o = Eval("LAST->CODE");
  EXPECT_EQ(o.value, "Z9 ");
  EXPECT_EQ(o.error, 0);
}

TEST_F(ExprTest, EmptyTablesAndOtherAreasReadBlank) {
  // A record count of 0 makes every field read blank, whatever the stored text.
  FillArea(3, "EMPTY",
           {{"NAME", 'C', 4, 0, "gone"},
            {"NUM", 'N', 5, 1, "  1.5"},
            {"D", 'D', 8, 0, "20000101"},
            {"FLAG", 'L', 1, 0, "T"}},
           0);
  Engine().CurrentArea = 3;
  // NAME's 4 blanks keep the field width; NUM reads 0, the date blank, FLAG false and RECNO 0.
  EXPECT_EQ(Eval("NAME + '|'").value, "    |");
  EXPECT_EQ(Eval("NUM").value, "0");
  EXPECT_EQ(Eval("DTOS(D)").value, "        ");
  EXPECT_EQ(Eval("FLAG").value, "F");
  EXPECT_EQ(Eval("RECNO()").value, "0");
  // An expression compiled in one area and evaluated in another that lacks
  // the field: blank with an error, no out-of-bounds read.
  Engine().CurrentArea = 1;
  TCompiledExpression* e = AssignExpr("UPPER(NAME)");
  Engine().CurrentArea = 2;
  // Area 2 now holds only a numeric field, so the NAME reference gives empty text with 211.
  FillArea(2, "SHORT", {{"A", 'N', 1, 0, "1"}});
  Engine().LastError = 0;
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "");
  EXPECT_EQ(Engine().LastError, 211);
  // Area 4 holds no table, so the read gives 215.
  Engine().CurrentArea = 4;  // no table at all
  Engine().LastError = 0;
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "");
  EXPECT_EQ(Engine().LastError, 215);
  FreeExpr(e);
}

TEST_F(ExprTest, DeletedReadsTheRecordFlag) {
  FillArea(3, "DEL", {{"A", 'C', 1, 0, "a"}}, 1, true);
  Engine().CurrentArea = 3;
  // DELETED() is true because FillArea wrote '*' in the raw delete byte.
  EXPECT_EQ(Eval("DELETED()").value, "T");
}

TEST_F(ExprTest, RecordTextIsReadWithoutANativeBuffer) {
  TWorkArea* wa = WorkArea(1);
  // With no native buffer, values are read from the raw record text.
  wa->Native = nullptr;
  EXPECT_EQ(Eval("NAME").value, "Robert    ");
  EXPECT_EQ(Eval("NUM + QTY").value, "165.45");
  EXPECT_EQ(Eval("DTOS(D)").value, "20000229");
  EXPECT_EQ(Eval("FLAG").value, "T");
  // Byte 40 (1 + 10 + 8 + 5 + 8 + 8) is FLAG's raw byte; 'y' also reads as true.
  wa->Dbf.Raw[1 + 10 + 8 + 5 + 8 + 8] = 'y';
  EXPECT_EQ(Eval("FLAG").value, "T");
  wa->Dbf.Raw[0] = '*';
  EXPECT_EQ(Eval("DELETED()").value, "T");
}

TEST_F(ExprTest, NativeValuesAreRead) {
  // The native record is what the caller edits before writing it back.
  TWorkArea* wa = WorkArea(1);
  // NativeOffsets[0] is NAME; its length byte 3 and "Ann" read back padded to the field's 10
  // characters.
  uint8_t* name = wa->Native + wa->NativeOffsets[0];
  name[0] = 3;
  std::memcpy(name + 1, "Ann", 3);
  EXPECT_EQ(Eval("NAME + '|'").value, "Ann       |");
  uint8_t* qty = wa->Native + wa->NativeOffsets[2];
  qty[0] = 0xFE, qty[1] = 0xFF, qty[2] = 0xFF, qty[3] = 0xFF;  // -2 as a 32-bit integer
  EXPECT_EQ(Eval("QTY").value, "-2");
  uint8_t* date = wa->Native + wa->NativeOffsets[3];
  // A native date is a length byte of 8 followed by the date text, which DTOS reads as 20000301.
  std::memcpy(date,
              "\x08"
              "03/01/00",
              9);
  EXPECT_EQ(Eval("DTOS(D)").value, "20000301");
}

TEST_F(ExprTest, ValidateKeyAndCondition) {
  // A key or condition that is not logical gives 362.
  EXPECT_EQ(ValidateCondition("NUM"), 362);
  EXPECT_EQ(ValidateCondition("NUM > 1"), 0);
  // 221 characters give 360, but "NAME" with 217 trailing blanks passes because the blanks go
  // first.
  EXPECT_EQ(ValidateKey(std::string(221, 'A')), 360);
  EXPECT_EQ(ValidateKey("NAME" + std::string(217, ' ')), 0);  // trailing blanks removed first
  // Text made only of white space gives 359.
  EXPECT_EQ(ValidateKey(" \t\r\n"), 359);
  // Logical and memo keys are refused with 361.
  EXPECT_EQ(ValidateKey("FLAG"), 361);
  EXPECT_EQ(ValidateKey("MEMO"), 361);
  EXPECT_EQ(ValidateKey("UPPER(NAME)+STR(NUM,8,2)"), 0);
  Engine().ErrorsOn = true;  // the compile inside runs with errors off
  EXPECT_EQ(ValidateKey("1 +"), 351);
  // The 351 is returned, not recorded: LastError stays 0 and ErrorsOn is on again afterwards.
  EXPECT_EQ(Engine().LastError, 0);
  EXPECT_TRUE(Engine().ErrorsOn);
  // Validation leaves the memo pool at 256 and no expression behind.
  EXPECT_EQ(GetMemoPoolSize(), 256);
  EXPECT_TRUE(ParserUnit().Expressions.empty());
}

TEST_F(ExprTest, DriverTableReachesTheEngine) {
  // InitParserUnit fills the driver table and marks it linked.
  InitParserUnit();
  TParserDriver& d = ParserDriver();
  ASSERT_TRUE(d.Linked);
  TCompiledExpression* e = d.Compile("UPPER(NAME)");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(d.CopyResultText(d.Evaluate(e)), "ROBERT    ");
  // SetCurrentExpression makes EvaluateCurrent use e without passing it.
  SetCurrentExpression(e);
  EXPECT_EQ(d.CopyResultText(d.EvaluateCurrent()), "ROBERT    ");
  // A pointer that Compile never returned; Free leaves it and the caller's variable untouched.
  TCompiledExpression* stranger = reinterpret_cast<TCompiledExpression*>(&d);
  d.Free(stranger);  // unknown pointers are ignored
  EXPECT_NE(stranger, nullptr);
  d.Free(e);
  EXPECT_EQ(e, nullptr);
  d.Free(e);  // nullptr is ignored
  // Evaluating a null expression returns nullptr.
  EXPECT_EQ(d.Evaluate(e), nullptr);
  // A failed compile through the driver sets 351, as AssignExpr does.
  EXPECT_EQ(d.Compile("1 +"), nullptr);
  EXPECT_EQ(Engine().LastError, 351);
}

TEST_F(ExprTest, CompileClearsAnEarlierExpressionError) {
  Engine().LastError = 358;
  TCompiledExpression* e = AssignExpr("1");
  // A new compile clears an earlier 358, but the 215 set at 1273 survives it.
  EXPECT_EQ(Engine().LastError, 0);
  FreeExpr(e);
  Engine().LastError = 215;
  e = AssignExpr("1");
  EXPECT_EQ(Engine().LastError, 215);
  FreeExpr(e);
}

TEST_F(ExprTest, RaisedErrorsLeaveNothingBehind) {
  Engine().ErrorsOn = true;
  Engine().RaiseErrors = true;
  // With RaiseErrors the compile failure throws, and still nothing is left in the list.
  EXPECT_THROW(AssignExpr("1 +"), EStorageError);
  EXPECT_TRUE(ParserUnit().Expressions.empty());
  TCompiledExpression* e = AssignExpr("1 / 0");
  ASSERT_NE(e, nullptr);
  // Division by zero throws at evaluation, and the compiled expression is then freed.
  EXPECT_THROW(EvaluateExpr(e), EStorageError);
  FreeExpr(e);
}

}  // namespace
}  // namespace zl::storage
