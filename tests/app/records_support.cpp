/*
 * Reads article records back from the bytes of a DBF file and drives Qt widgets the way a user
 * would. DbfRecords finds the records through two little-endian words in the header, at byte 8
 * (where the records start) and byte 10 (how long each one is), and slices the rest of the file
 * into records of that length. ReadArticles skips the deleted ones and cuts the article fields out
 * of each remaining record at fixed spans. TypeText sends key events one character at a time.
 * WhenShown waits, inside the event loop of the dialog's exec, until the dialog is visible and
 * then runs the test's steps.
 */
#include "records_support.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "test_support.h"

namespace zl::app::test {

namespace {

// Offsets and lengths of the article fields in a record (after the
// deletion flag).
struct TFieldSpan {
  std::size_t Offset;
  std::size_t Length;
};
// The spans follow each other with no gap, each offset being the previous offset plus its length
// (kCb 6 + 20 = kLib1 26), so the fields fill bytes 1 to 230 of the record.
constexpr TFieldSpan kNum{1, 5};
constexpr TFieldSpan kCb{6, 20};
constexpr TFieldSpan kLib1{26, 100};
constexpr TFieldSpan kLib2{126, 100};
constexpr TFieldSpan kQuantite{226, 3};
constexpr TFieldSpan kTopp{229, 2};

// Only trailing blanks are trimmed, because the file pads fields on the right; a leading blank, as
// in " lead", is kept.
std::string Field(const std::string& record, TFieldSpan span) {
  std::string text = record.substr(span.Offset, span.Length);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int Number(const std::string& record, TFieldSpan span) {
  // atoi skips leading blanks and gives 0 for an empty field, so a quantity field holding "-5"
  // yields -5 and an all-blank one yields 0.
  return std::atoi(Field(record, span).c_str());
}

int Word(const std::string& bytes, std::size_t at) {
  // Little-endian: the low byte comes first, so bytes 0x41 0x01 give 0x0141 = 321. The caller must
  // make sure that at + 1 is inside the bytes.
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

}  // namespace

std::vector<std::string> DbfRecords(const std::string& file) {
  const std::string bytes = zl::test::ReadFile(file);
  std::vector<std::string> records;
  // With fewer than 12 bytes the two header words at 8 to 11 cannot be read.
  if (bytes.size() < 12) return records;
  const std::size_t header = static_cast<std::size_t>(Word(bytes, 8));
  const std::size_t length = static_cast<std::size_t>(Word(bytes, 10));
  // The record count comes from the file size, not from the header. The length > 0 test stops an
  // endless loop, and the at + length bound drops a trailing piece shorter than a record.
  for (std::size_t at = header; length > 0 && at + length <= bytes.size(); at += length) {
    records.push_back(bytes.substr(at, length));
  }
  return records;
}

std::vector<TStoredArticle> ReadArticles(const std::string& file) {
  std::vector<TStoredArticle> rows;
  for (const std::string& record : DbfRecords(file)) {
    // A record that starts with '*' is deleted.
    if (record[0] == '*') continue;
    rows.push_back({Number(record, kNum), Field(record, kCb), Field(record, kLib1),
                    Field(record, kLib2), Number(record, kQuantite), Field(record, kTopp)});
  }
  return rows;
}

void TypeText(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x80) {
      // An ASCII character goes through keyClick. Any other character is sent as Key_unknown with
      // the character as the event's text, so the widget still inserts it.
      QTest::keyClick(widget, static_cast<char>(c.unicode()));
    } else {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

void WhenShown(QDialog& dialog, std::function<void()> steps) {
  // The timer is parented to the dialog so it goes away with it. It polls every 5 ms because exec
  // runs only after this call returns.
  auto* timer = new QTimer(&dialog);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, &dialog, [timer, &dialog, steps = std::move(steps)] {
    if (!dialog.isVisible()) return;
    // The timer is stopped and released before the steps run, so a nested event loop inside the
    // steps cannot fire it again and run them twice.
    timer->stop();
    timer->deleteLater();
    steps();
    if (dialog.isVisible()) {
      ADD_FAILURE() << dialog.objectName().toStdString() << " stayed open";
      // The qualified QDialog::done bypasses any override in the derived dialog, so exec returns
      // and the test does not hang.
      dialog.QDialog::done(QDialog::Rejected);
    }
  });
  timer->start();
}

}  // namespace zl::app::test
