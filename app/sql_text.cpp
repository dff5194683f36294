/*
 * Builds SQL text for the article table and converts text to and from the table's Windows-1252
 * bytes. ToTableText accepts a text only when ToWindows1252 reports it lossless and it holds no
 * control character. RunStatement and QueryNextRecordNumber each close the given query before
 * setting new SQL on it. TArticleInsert binds one query to the table and, after its first insert,
 * reruns the same prepared INSERT with new parameter values.
 */
#include "sql_text.h"

#include <algorithm>
#include <limits>

#include "csv_reader.h"
#include "handlers.h"
#include "platform/os/codepage.h"
#include "qtext.h"

namespace zl::app {

std::string SqlString(const std::string& cp1252_text) {
  std::string literal;
  // Two extra places hold the quotes; each doubled quote inside adds one more, so a"b becomes the
  // six bytes "a""b".
  literal.reserve(cp1252_text.size() + 2);
  literal += '"';
  for (char c : cp1252_text) {
    if (c == '"') literal += '"';
    literal += c;
  }
  literal += '"';
  return literal;
}

std::string ToWindows1252(const QString& text, bool* lossless) {
  const std::string utf8 = text.toStdString();
  // The conversion runs on the UTF-8 form, so the lossless check below compares UTF-8 with UTF-8.
  std::string ansi = zl::os::Utf8ToAnsi(utf8);
  // The controls U+0081, U+008D, U+008F, U+0090 and U+009D came out as the
  // five bytes the code page leaves unassigned: they have no byte either.
  for (char& c : ansi) {
    if (!zl::os::IsAssignedAnsiChar(c)) c = '?';
  }
  // A character without a byte came out as '?', which does not convert
  // back to itself.
  if (lossless != nullptr) *lossless = zl::os::AnsiToUtf8(ansi) == utf8;
  return ansi;
}

std::optional<std::string> ToTableText(const QString& text) {
  bool lossless = false;
  std::string ansi = ToWindows1252(text, &lossless);
  if (!lossless || HoldsControlCharacter(ansi)) return std::nullopt;
  return ansi;
}

QString FromWindows1252(const std::string& text) { return zl::dataset::AnsiToQString(text); }

void SetStatement(zl::sql::TCustomSqlQuery& query, const std::string& statement) {
  zl::data::TStringList lines;
  lines.Add(statement);
  query.SetSQL(lines);
}

bool RunStatement(zl::sql::TCustomSqlQuery& query, const std::string& statement,
                  std::string* message, int* rows_affected) {
  try {
    query.Close();
    SetStatement(query, statement);
    query.ExecSQL();
    // RowsAffected is read only after ExecSQL returned, so it is never written on failure.
    if (rows_affected != nullptr) *rows_affected = query.RowsAffected();
    return true;
  } catch (...) {
    // Any exception, of any type, is caught here and turned into the message, so a failed
    // statement never throws to the caller.
    if (message != nullptr) *message = ExceptionText(std::current_exception());
    return false;
  }
}

int QueryNextRecordNumber(zl::sql::TCustomSqlQuery& query) {
  query.Close();
  SetStatement(query, "select max(num) as nb from article");
  query.Open();
  int next = 1;
  // The result is nb + 1; a highest number of 41 gives 42.
  if (!query.IsEmpty()) next = query.FieldByName("nb").AsInteger() + 1;
  query.Close();
  return next;
}

int HighestFittingNumber(int length, int decimals) {
  // A decimal point and the decimals take their places from the width.
  const int digits = decimals > 0 ? length - decimals - 1 : length;
  long long highest = 0;
  // The loop stops once the value passes the int limit, so the long long never overflows; 12
  // digits are clamped to 2147483647.
  for (int i = 0; i < digits && highest <= std::numeric_limits<int>::max(); ++i) {
    highest = highest * 10 + 9;
  }
  return static_cast<int>(std::min<long long>(highest, std::numeric_limits<int>::max()));
}

std::string InsertArticleStatement(int num, const std::string& cb, const std::string& lib1,
                                   const std::string& lib2, int quantity, const std::string& flag) {
  return "INSERT INTO article (num,cb,lib1,lib2,quantite,topp)" + std::string(" VALUES (") +
         std::to_string(num) + "," + SqlString(cb) + "," + SqlString(lib1) + ", " +
         SqlString(lib2) + ", " + std::to_string(quantity) + ", " + SqlString(flag) + " " + ")";
}

TArticleInsert::TArticleInsert(zl::data::TDataSet& table, bool in_run) {
  query_.SetName("articleinsert");
  zl::sql::TQueryDataSetItem& item = query_.DataSets().Add();
  item.SetAlias("article");
  item.SetDataSet(&table);
  // Within a run these two are turned off, because the caller disables the controls and shows the
  // wait cursor once around the whole run.
  query_.SetAutoDisableControls(!in_run);
  query_.SetShowWaitCursor(!in_run);
  SetStatement(query_, kStatement);
  // The parameters are looked up once, right after the statement is set, and Insert never sets new
  // SQL, so these stay the statement's own.
  num_ = &query_.ParamByName("num");
  cb_ = &query_.ParamByName("cb");
  lib1_ = &query_.ParamByName("lib1");
  lib2_ = &query_.ParamByName("lib2");
  quantity_ = &query_.ParamByName("quantite");
  flag_ = &query_.ParamByName("topp");
}

bool TArticleInsert::Insert(int num, const std::string& cb, const std::string& lib1,
                            const std::string& lib2, int quantity, const std::string& flag,
                            std::string* message) {
  try {
    // An empty text is NULL to the statement, which leaves the field blank,
    // as an empty literal does.
    const auto text = [](zl::data::TParam& param, const std::string& value) {
      if (value.empty()) {
        param.SetDataType(zl::data::TFieldType::ftString);
        param.Clear();
      } else {
        param.SetAsString(value);
      }
    };
    // Each call overwrites every parameter, so no value from the previous record carries over.
    num_->SetAsInteger(num);
    text(*cb_, cb);
    text(*lib1_, lib1);
    text(*lib2_, lib2);
    quantity_->SetAsInteger(quantity);
    text(*flag_, flag);
    // The first insert prepares the statement; the later ones run it.
    if (!query_.Prepared()) query_.Prepare();
    query_.ExecSQL();
    return true;
  } catch (...) {
    if (message != nullptr) *message = ExceptionText(std::current_exception());
    return false;
  }
}

}  // namespace zl::app
