// The benches' sqlite3 helpers and counters.
#include "article_rows.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace zl::bench {

// Any code other than `want` ends the process with status 1, so callers never see a failed
// statement. SQLITE_DONE is passed as `want` after stepping an insert.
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
  // For example, 30 ms for ours and 20 ms for sqlite3 give a ratio of 1.5, so values above 1 mean
  // ours is slower.
  state.counters["ratio"] = ms(ours) / ms(theirs);
}

std::int64_t StepAll(sqlite3* db, const char* sql, int columns_read) {
  sqlite3_stmt* statement = nullptr;
  SqliteCheck(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
  // A negative count reads every column the statement yields, while 0 reads none, as the join
  // bench asks.
  const int columns = columns_read < 0 ? sqlite3_column_count(statement) : columns_read;
  std::int64_t rows = 0, sum = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    // Asking for each column's byte count makes sqlite3 produce the value. DoNotOptimize then
    // keeps the sum, and with it the reads, alive.
    for (int c = 0; c < columns; ++c) sum += sqlite3_column_bytes(statement, c);
  }
  sqlite3_finalize(statement);
  benchmark::DoNotOptimize(sum);
  return rows;
}

void FillArticleTable(sqlite3* db, const ArticleRows& generator, int rows, int (*number_of)(int),
                      bool cb_index) {
  // BEGIN opens one transaction so the inserts are not committed one by one; the COMMIT below
  // closes it.
  SqliteCheck(sqlite3_exec(db,
                           "CREATE TABLE article (num INTEGER, cb TEXT, lib1 TEXT, lib2 TEXT, "
                           "quantite INTEGER, topp TEXT); BEGIN",
                           nullptr, nullptr, nullptr),
              db);
  sqlite3_stmt* insert = nullptr;
  SqliteCheck(
      sqlite3_prepare_v2(db, "INSERT INTO article VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr),
      db);
  const auto bind_text = [insert](int column, const std::string& text) {
    // With SQLITE_STATIC, sqlite3 does not copy the text, so `row` must live until the step below,
    // which it does within the iteration.
    sqlite3_bind_text(insert, column, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  };
  for (int i = 0; i < rows; ++i) {
    const ArticleRow row = generator.Row(i);
    sqlite3_bind_int(insert, 1, number_of != nullptr ? number_of(i) : row.num);
    bind_text(2, row.cb);
    bind_text(3, row.lib1);
    bind_text(4, row.lib2);
    sqlite3_bind_int(insert, 5, row.quantite);
    bind_text(6, row.topp);
    SqliteCheck(sqlite3_step(insert), db, SQLITE_DONE);
    // The reset lets the same prepared insert be stepped again with the next row's bindings.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  // The index on cb is built only after the commit, once all the rows are in.
  SqliteCheck(
      sqlite3_exec(db, cb_index ? "COMMIT; CREATE INDEX article_cb ON article (cb)" : "COMMIT",
                   nullptr, nullptr, nullptr),
      db);
}

sqlite3* ArticleDatabase(int rows) {
  static std::map<int, sqlite3*> databases;
  // The map entry is made as null on first lookup, and sqlite3_open fills it through this
  // reference. A later call with the same row count then returns the same open database.
  sqlite3*& db = databases[rows];
  if (db != nullptr) return db;
  SqliteCheck(sqlite3_open(":memory:", &db), db);
  FillArticleTable(db, SharedArticleRows(), rows);
  return db;
}

}  // namespace zl::bench
