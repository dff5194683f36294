// Support of the record list, command and editor tests: the article table
// read back from its file bytes, the steps a test takes inside a modal
// dialog while its exec runs, and the fixture of the record commands.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "main_window.h"
#include "record_editor.h"

namespace zl::app::test {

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

// The program with its record editor, the stored records and the grid's
// current row at hand.
class RecordsTest : public AppTest {
 protected:
  TRecordEditor& editor() { return *forms().RecordEditor; }
  std::vector<TStoredArticle> Stored() { return ReadArticles(path("article.dbf")); }
  void Answer(zl::os::MessageAnswer answer) { AnswerEveryBox(answer); }
  // Makes a grid row current.
  void SelectRow(int row) {
    Child<TDBGrid>(window(), "recordGrid")
        ->setCurrentIndex(Child<TDBGrid>(window(), "recordGrid")->model()->index(row, 1));
    Settle();
  }
};

}  // namespace zl::app::test
