// The benches' sqlite3 helpers and counters.
#include "article_rows.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace zl::bench {

void SqliteCheck(int rc, sqlite3* db, int want) {
  if (rc != want) {
    std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

void SetCounters(benchmark::State& state, std::chrono::steady_clock::duration ours,
                 std::chrono::steady_clock::duration theirs) {
  const auto ms = [](std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  state.counters["ours_ms"] = ms(ours);
  state.counters["sqlite3_ms"] = ms(theirs);
  state.counters["ratio"] = ms(ours) / ms(theirs);
}

std::int64_t StepAll(sqlite3* db, const char* sql, int columns_read) {
  sqlite3_stmt* statement = nullptr;
  SqliteCheck(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
  const int columns = columns_read < 0 ? sqlite3_column_count(statement) : columns_read;
  std::int64_t rows = 0, sum = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < columns; ++c) sum += sqlite3_column_bytes(statement, c);
  }
  sqlite3_finalize(statement);
  benchmark::DoNotOptimize(sum);
  return rows;
}

sqlite3* ArticleDatabase(int rows) {
  static std::map<int, sqlite3*> databases;
  sqlite3*& db = databases[rows];
  if (db != nullptr) return db;
  db = [rows] {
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
