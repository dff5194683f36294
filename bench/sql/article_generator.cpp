// The fixed-seed generator of article rows.
#include "article_generator.h"

#include <iterator>
#include <set>

namespace zl::bench {
namespace {

// A 64-bit mix of a number (splitmix64's finaliser): random-looking and
// the same on every machine.
std::uint64_t Mix(std::uint64_t x) {
  // Adding the constant first keeps an input of 0 from mapping to 0, which the xor-shift and
  // multiply steps alone would do.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A small stream of random numbers from one seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // The state is a plain counter passed through Mix, so a stream seeded s+1 is the stream seeded s
  // shifted by one; callers mix their seeds before building one.
  std::uint64_t Next() { return Mix(state_++); }
  // n must be non-zero; the result lies in [0, n).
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
const char* const kWorkshops[] = {"atelier", "reserve",  "magasin", "quai",
                                  "vitrine", "comptoir", "etagere", "palette"};
const char* const kMaterials[] = {"acier zingue", "inox A2", "inox A4",  "laiton",
                                  "acier brut",   "nylon",   "aluminium"};

}  // namespace

ArticleRows::ArticleRows(std::uint64_t seed, ArticleShape shape) : seed_(seed), shape_(shape) {
  // The fixed xor gives the pool its own stream, apart from the per-row streams seeded in Row.
  Random r(Mix(seed_ ^ 0x11B1));
  std::set<std::string> seen;
  // The set drops repeated texts, so the loop runs until 1000 distinct ones exist;
  // 25*12*7*10*20*20 = 8,400,000 combinations leave room for that.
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
  // Each row draws from a stream seeded by its index, so Row(i) gives the same row whatever the
  // call order.
  Random r(Mix(seed_ ^ Mix(static_cast<std::uint64_t>(index))));
  ArticleRow row;
  row.num = static_cast<std::int32_t>(index + 1);
  if (shape_ == ArticleShape::kLabels) {
    // '3', 11 random digits and the EAN-13 check digit.
    char cb[13] = {'3'};
    // The leading '3' sits at an even index with weight 1; digits at odd indexes weigh 3.
    int sum = 3;
    for (int i = 1; i < 12; ++i) {
      cb[i] = static_cast<char>('0' + r.Below(10));
      sum += (cb[i] - '0') * (i % 2 == 1 ? 3 : 1);
    }
    // A sum of 87 gives (10 - 7) % 10 = 3; a sum of 90 gives (10 - 0) % 10 = 0.
    cb[12] = static_cast<char>('0' + (10 - sum % 10) % 10);
    // All 13 characters are copied; the array holds no terminator.
    row.cb.assign(cb, sizeof cb);
    row.lib1 = std::string(kProducts[r.Below(std::size(kProducts))]) + " " +
               std::to_string(3 + r.Below(10)) + "x" + std::to_string(10 + 5 * r.Below(20)) +
               " inox";
    const std::string lot = std::to_string(r.Below(10000));
    // Below(10000) has at most four digits, so the padding length never goes negative: 42 becomes
    // "Lot 0042".
    row.lib2 = "Lot " + std::string(4 - lot.size(), '0') + lot + " - " +
               kWorkshops[r.Below(std::size(kWorkshops))];
    row.quantite = static_cast<std::int32_t>(r.Below(6));
    row.topp.assign(1, r.Below(10) < 3 ? 'O' : 'N');
    return row;
  }
  // This shape has no check digit: prefix 376, then ten random digits.
  char cb[13] = {'3', '7', '6'};
  for (int i = 3; i < 13; ++i) cb[i] = static_cast<char>('0' + r.Below(10));
  row.cb.assign(cb, sizeof cb);
  // Texts come from the 1000-entry pool, so they repeat across rows.
  row.lib1 = lib1_values_[r.Below(lib1_values_.size())];
  row.lib2 = "Lot " + std::to_string(r.Below(100000)) + " - reference fournisseur " +
             std::to_string(r.Next() % 1000000000) + " - emplacement " +
             static_cast<char>('A' + r.Below(26)) + std::to_string(r.Below(100));
  row.quantite = static_cast<std::int32_t>(r.Below(1000));
  row.topp.assign(1, r.Below(4) == 0 ? 'O' : 'N');
  return row;
}

const ArticleRows& SharedArticleRows() {
  // Built once on first call, then shared by every caller.
  static const ArticleRows rows;
  return rows;
}

const ArticleRows& SharedLabelRows() {
  static const ArticleRows rows(ArticleRows::kSeed, ArticleShape::kLabels);
  return rows;
}

}  // namespace zl::bench
