// Rows shaped like the application's table (num, cb, lib1, lib2, quantite,
// topp), made by a fixed-seed generator so that every bench of the SQL
// engine, the tests that compare it with sqlite3, and every run work on the
// same data. Nothing here needs the bench library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zl::bench {

// One barcode record.
struct ArticleRow {
  std::int32_t num = 0;       // the record number
  std::string cb;             // character 20: a 13-digit barcode
  std::string lib1;           // character 100
  std::string lib2;           // character 100
  std::int32_t quantite = 0;  // numeric 3
  std::string topp;           // character 2: "O" or "N"
};

// Declared sizes of the text columns.
inline constexpr int kCbSize = 20;
inline constexpr int kLib1Size = 100;
inline constexpr int kLib2Size = 100;
inline constexpr int kToppSize = 2;

// The values rows take.
enum class ArticleShape {
  // A hardware catalogue: barcodes starting with 376, lib1 one of 1,000
  // long product texts, a long lib2 of its own, quantite 0-999, one row in
  // four flagged.
  kCatalogue,
  // The labels the application prints: EAN-13 barcodes starting with 3,
  // lib1 "word NxM inox", lib2 "Lot NNNN - word", quantite 0-5, three rows
  // in ten flagged.
  kLabels,
};

// The generator. Row i (0-based) depends only on the seed, the shape and
// i, so rows can be made in any order and again: num is i + 1 (the order
// records are added in), the rest is random.
class ArticleRows {
 public:
  static constexpr std::uint64_t kSeed = 0x5EED2024;
  explicit ArticleRows(std::uint64_t seed = kSeed, ArticleShape shape = ArticleShape::kCatalogue);

  ArticleRow Row(std::int64_t index) const;
  // The 1,000 distinct lib1 texts of the catalogue.
  const std::vector<std::string>& Lib1Values() const { return lib1_values_; }

 private:
  std::uint64_t seed_;
  ArticleShape shape_;
  std::vector<std::string> lib1_values_;
};

// The generators with the fixed seed, made once.
const ArticleRows& SharedArticleRows();
const ArticleRows& SharedLabelRows();

}  // namespace zl::bench
