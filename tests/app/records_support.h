// Support of the record list, command and editor tests: the article table
// read back from its file bytes, and the steps a test takes inside a modal
// dialog while its exec runs.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

namespace zl::app::test {

// One record of article.dbf as the file holds it, trailing blanks removed.
struct TStoredArticle {
  int Num = 0;
  std::string Cb;
  std::string Lib1;
  std::string Lib2;
  int Quantite = 0;
  std::string Topp;
  bool operator==(const TStoredArticle&) const = default;
};

// Writes the records to the article table `file` (made when missing)
// through the table component.
void WriteStoredArticles(const std::string& file, const std::vector<TStoredArticle>& rows);

// The raw records of a DBF file (deleted or not), read from its bytes: the
// header's lengths say where they are; the count is that of the file size.
std::vector<std::string> DbfRecords(const std::string& file);
// The records of article.dbf that are not deleted, in file order.
std::vector<TStoredArticle> ReadArticles(const std::string& file);

// Types a text into a widget key by key, the characters beyond ASCII as
// keys that carry their text.
void TypeText(QWidget* widget, const QString& text);

// Runs `steps` once `dialog` shows (call it before what runs the dialog's
// exec). A dialog still open after them is closed without saving and the
// test fails.
void WhenShown(QDialog& dialog, std::function<void()> steps);

}  // namespace zl::app::test
