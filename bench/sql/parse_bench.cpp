// Lexing and parsing SQL statements (the parse tables copied for each parse,
// as every parse does) against sqlite3_prepare_v2 + sqlite3_finalize of the
// same statements on an in-memory database holding the tables. Each
// iteration times one parse of each, alternating, so that both see the same
// machine state; the counters give the mean time of each and their ratio,
// and the five repetitions their median.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "sql/sql_analyzer.h"

namespace {

// The application's list query with criteria.
constexpr char kListQuery[] =
    "select * from article  where  cb like \"AB%\" and  topp=\"O\"order by num";

// Fifteen columns over two joins, with WHERE, GROUP BY and ORDER BY.
constexpr char kReport[] =
    "SELECT a.num, a.cb, a.lib1, a.lib2, a.quantite, a.topp, s.qty, s.place, s.price, "
    "c.name, c.city, SUM(s.qty) AS total, COUNT(*) AS n, MAX(s.price) AS top_price, "
    "MIN(a.quantite) AS least "
    "FROM article a INNER JOIN stock s ON a.cb = s.cb LEFT JOIN customer c ON s.cust = c.id "
    "WHERE a.topp = 'O' AND a.quantite > 0 AND s.price BETWEEN 1 AND 100 "
    "GROUP BY a.num, a.cb, a.lib1, a.lib2, a.quantite, a.topp, s.qty, s.place, s.price, "
    "c.name, c.city "
    "ORDER BY a.num, s.place DESC";

// An in-memory sqlite3 database with the tables the statements read.
class Database {
 public:
  Database() {
    sqlite3_open(":memory:", &db_);
    sqlite3_exec(db_,
                 "CREATE TABLE article (num INTEGER, cb TEXT, lib1 TEXT, lib2 TEXT, "
                 "quantite INTEGER, topp TEXT);"
                 "CREATE TABLE stock (cb TEXT, qty INTEGER, place TEXT, price REAL, cust INTEGER);"
                 "CREATE TABLE customer (id INTEGER, name TEXT, city TEXT);",
                 nullptr, nullptr, nullptr);
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Prepares and finalizes a statement; false when it does not prepare.
  bool Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    sqlite3_finalize(statement);
    return rc == SQLITE_OK;
  }

 private:
  sqlite3* db_ = nullptr;
};

void ParseAgainstSqlite(benchmark::State& state, const char* sql) {
  using Clock = std::chrono::steady_clock;
  Database db;
  if (!db.Prepare(sql)) {
    state.SkipWithError("sqlite3 does not prepare the statement");
    return;
  }
  Clock::duration ours{}, theirs{};
  for (auto _ : state) {
    // A fresh analyzer for each statement, as the query makes one per run,
    // freed within the time as sqlite3_finalize frees the statement.
    const auto t0 = Clock::now();
    {
      zl::sql::TSqlAnalyzer analyzer;
      analyzer.Parse(sql);
    }
    const auto t1 = Clock::now();
    db.Prepare(sql);
    const auto t2 = Clock::now();
    ours += t1 - t0;
    theirs += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  const double ours_ns = std::chrono::duration<double, std::nano>(ours).count() / n;
  const double theirs_ns = std::chrono::duration<double, std::nano>(theirs).count() / n;
  state.counters["ours_ns"] = ours_ns;
  state.counters["sqlite3_ns"] = theirs_ns;
  state.counters["ratio"] = ours_ns / theirs_ns;
}

BENCHMARK_CAPTURE(ParseAgainstSqlite, list_query, kListQuery)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(ParseAgainstSqlite, report_15_columns, kReport)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
