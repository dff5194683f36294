// Rows shaped like the application's table (num, cb, lib1, lib2, quantite,
// topp), made by a fixed-seed generator so that every bench of the SQL
// engine, and every run, works on the same data.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zl::bench {

// One barcode record.
struct ArticleRow {
  std::int32_t num = 0;       // the record number
  std::string cb;             // character 20: a 13-digit barcode
  std::string lib1;           // character 100: one of 1,000 distinct texts
  std::string lib2;           // character 100: a text of its own
  std::int32_t quantite = 0;  // numeric 3
  std::string topp;           // character 2: "O" or "N"
};

// Declared sizes of the text columns.
inline constexpr int kCbSize = 20;
inline constexpr int kLib1Size = 100;
inline constexpr int kLib2Size = 100;
inline constexpr int kToppSize = 2;

// The generator. Row i (0-based) depends only on the seed and i, so rows can
// be made in any order and again: num is i + 1 (the order records are added
// in), lib1 is drawn from 1,000 distinct product texts, the rest is random.
class ArticleRows {
 public:
  static constexpr std::uint64_t kSeed = 0x5EED2024;
  explicit ArticleRows(std::uint64_t seed = kSeed);

  ArticleRow Row(std::int64_t index) const;
  // The 1,000 distinct lib1 texts.
  const std::vector<std::string>& Lib1Values() const { return lib1_values_; }

 private:
  std::uint64_t seed_;
  std::vector<std::string> lib1_values_;
};

// The generator with the fixed seed, made once.
const ArticleRows& SharedArticleRows();

// Ends the program with sqlite3's message unless rc is `want`.
void SqliteCheck(int rc, sqlite3* db, int want = SQLITE_OK);

// An in-memory sqlite3 database whose table "article" (num, cb, lib1,
// lib2, quantite, topp) holds the first `rows` generated rows; made once,
// at the first call (later calls must ask for the same number).
sqlite3* ArticleDatabase(int rows);

}  // namespace zl::bench
