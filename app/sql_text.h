// Text that goes into SQL statements: string literals of the query
// component's dialect, the conversion between Qt's text and the engines'
// Windows-1252 bytes, and the statements on the article table that the main
// window, the record editor and the import run on a query component.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "sql/sql_query.h"

namespace zl::app {

// `cp1252_text` as a double-quoted SQL string literal, each '"' inside
// doubled (the lexer reads a doubled quote back as one), so that any typed
// text stays one literal and is stored as typed. Nothing else is escaped:
// '%' and '_' keep their meaning in a LIKE pattern.
std::string SqlString(const std::string& cp1252_text);

// Qt text -> Windows-1252 bytes. A character the code page lacks becomes
// '?', and so do the controls that would give its five unassigned bytes;
// `lossless` (when given) says whether every character had its byte.
std::string ToWindows1252(const QString& text, bool* lossless = nullptr);
// Qt text -> the Windows-1252 bytes that a text field of the table holds as
// typed; nothing when a character has no byte in the code page or is a
// control character other than tab (a NUL would end the text where it
// stands), which the import refuses alike.
std::optional<std::string> ToTableText(const QString& text);
// Windows-1252 bytes -> Qt text.
QString FromWindows1252(const std::string& text);

// Makes `statement` the query's SQL text as one line (a line break inside
// a literal stays part of it).
void SetStatement(zl::sql::TCustomSqlQuery& query, const std::string& statement);
// Runs one statement (Windows-1252 bytes) with ExecSQL on `query`. Shows
// nothing: false, with the failure's message, when it did not run. When it
// ran, `rows_affected` (when given) receives the rows it inserted, changed
// or deleted.
bool RunStatement(zl::sql::TCustomSqlQuery& query, const std::string& statement,
                  std::string* message = nullptr, int* rows_affected = nullptr);
// "select max(num) as nb from article" on `query`: nb + 1, or 1 when the
// result holds no row. The query is closed afterwards.
int QueryNextRecordNumber(zl::sql::TCustomSqlQuery& query);
// The highest whole number that a numeric field of `length` characters with
// `decimals` decimals holds; a larger one would be stored as stars. 0 when
// the field has no room for a digit before its decimals.
int HighestFittingNumber(int length, int decimals);
// The INSERT of one article record; the texts become SQL literals.
std::string InsertArticleStatement(int num, const std::string& cb, const std::string& lib1,
                                   const std::string& lib2, int quantity, const std::string& flag);

// The INSERT of article records into the table registered as "article",
// parsed and checked once on a query of its own: each record's values go in
// as typed parameters, never as text. The import inserts all its lines
// through one; the record editor its one record.
class TArticleInsert {
 public:
  // The statement of every insert.
  static constexpr char kStatement[] =
      "INSERT INTO article (num,cb,lib1,lib2,quantite,topp)"
      " VALUES (:num,:cb,:lib1,:lib2,:quantite,:topp)";

  // `table` is the article table (not owned). Each insert runs as any
  // statement of the main window's queries does: the wait cursor shows and
  // the table's row is put back afterwards. For the inserts of a run
  // (`in_run`) the caller does both once around the run instead: each
  // insert then leaves the table on its record.
  TArticleInsert(zl::data::TDataSet& table, bool in_run);
  TArticleInsert(const TArticleInsert&) = delete;
  TArticleInsert& operator=(const TArticleInsert&) = delete;

  // Inserts one record: the texts are Windows-1252 bytes, an empty one
  // leaves its field blank. Shows nothing: false, with the failure's
  // message, when the record was not stored.
  bool Insert(int num, const std::string& cb, const std::string& lib1, const std::string& lib2,
              int quantity, const std::string& flag, std::string* message = nullptr);

 private:
  zl::sql::TSqlQuery query_;
  // The statement's parameters, in the order of its values.
  zl::data::TParam* num_;
  zl::data::TParam* cb_;
  zl::data::TParam* lib1_;
  zl::data::TParam* lib2_;
  zl::data::TParam* quantity_;
  zl::data::TParam* flag_;
};

}  // namespace zl::app
