// The fixed-seed generator of article rows.
#include "article_rows.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace zl::bench {
namespace {

// A 64-bit mix of a number (splitmix64's finaliser): random-looking and
// the same on every machine.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A small stream of random numbers from one seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() { return Mix(state_++); }
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }

 private:
  std::uint64_t state_;
};

const char* const kProducts[] = {"Vis",      "Ecrou",     "Rondelle", "Cheville", "Boulon",
                                 "Clou",     "Charniere", "Equerre",  "Serrure",  "Poignee",
                                 "Crochet",  "Piton",     "Rivet",    "Agrafe",   "Collier",
                                 "Tige",     "Goujon",    "Patte",    "Verrou",   "Butee",
                                 "Roulette", "Support",   "Console",  "Platine",  "Entretoise"};
const char* const kKinds[] = {"a bois",          "a metaux",    "autoforeuse", "tete fraisee",
                              "tete hexagonale", "tete bombee", "a frapper",   "a sceller",
                              "a visser",        "pour placo",  "pour beton",  "double filetage"};
const char* const kMaterials[] = {"acier zingue", "inox A2", "inox A4",  "laiton",
                                  "acier brut",   "nylon",   "aluminium"};

}  // namespace

ArticleRows::ArticleRows(std::uint64_t seed) : seed_(seed) {
  Random r(Mix(seed_ ^ 0x11B1));
  std::set<std::string> seen;
  while (lib1_values_.size() < 1000) {
    std::string text =
        std::string(kProducts[r.Below(std::size(kProducts))]) + " " +
        kKinds[r.Below(std::size(kKinds))] + " " + kMaterials[r.Below(std::size(kMaterials))] +
        " " + std::to_string(3 + r.Below(10)) + "x" + std::to_string(10 + 5 * r.Below(20)) +
        " boite de " + std::to_string(10 * (1 + r.Below(20)));
    if (seen.insert(text).second) lib1_values_.push_back(text);
  }
}

ArticleRow ArticleRows::Row(std::int64_t index) const {
  Random r(Mix(seed_ ^ Mix(static_cast<std::uint64_t>(index))));
  ArticleRow row;
  row.num = static_cast<std::int32_t>(index + 1);
  char cb[13] = {'3', '7', '6'};
  for (int i = 3; i < 13; ++i) cb[i] = static_cast<char>('0' + r.Below(10));
  row.cb.assign(cb, sizeof cb);
  row.lib1 = lib1_values_[r.Below(lib1_values_.size())];
  row.lib2 = "Lot " + std::to_string(r.Below(100000)) + " - reference fournisseur " +
             std::to_string(r.Next() % 1000000000) + " - emplacement " +
             static_cast<char>('A' + r.Below(26)) + std::to_string(r.Below(100));
  row.quantite = static_cast<std::int32_t>(r.Below(1000));
  row.topp.assign(1, r.Below(4) == 0 ? 'O' : 'N');
  return row;
}

const ArticleRows& SharedArticleRows() {
  static const ArticleRows rows;
  return rows;
}

void SqliteCheck(int rc, sqlite3* db, int want) {
  if (rc != want) {
    std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

sqlite3* ArticleDatabase(int rows) {
  static sqlite3* db = [rows] {
    sqlite3* d = nullptr;
    SqliteCheck(sqlite3_open(":memory:", &d), d);
    SqliteCheck(sqlite3_exec(d,
                             "CREATE TABLE article (num INTEGER, cb TEXT, lib1 TEXT, lib2 TEXT, "
                             "quantite INTEGER, topp TEXT); BEGIN",
                             nullptr, nullptr, nullptr),
                d);
    sqlite3_stmt* insert = nullptr;
    SqliteCheck(sqlite3_prepare_v2(d, "INSERT INTO article VALUES (?, ?, ?, ?, ?, ?)", -1, &insert,
                                   nullptr),
                d);
    for (int i = 0; i < rows; ++i) {
      ArticleRow row = SharedArticleRows().Row(i);
      sqlite3_bind_int(insert, 1, row.num);
      sqlite3_bind_text(insert, 2, row.cb.data(), static_cast<int>(row.cb.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, row.lib1.data(), static_cast<int>(row.lib1.size()),
                        SQLITE_STATIC);
      sqlite3_bind_text(insert, 4, row.lib2.data(), static_cast<int>(row.lib2.size()),
                        SQLITE_STATIC);
      sqlite3_bind_int(insert, 5, row.quantite);
      sqlite3_bind_text(insert, 6, row.topp.data(), static_cast<int>(row.topp.size()),
                        SQLITE_STATIC);
      SqliteCheck(sqlite3_step(insert), d, SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    SqliteCheck(sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr), d);
    return d;
  }();
  return db;
}

}  // namespace zl::bench
