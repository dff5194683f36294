// What the benches of the SQL engine share: the generated article rows, the
// comparison counters, and sqlite3 stepping through the same rows.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>

#include "article_generator.h"

namespace zl::bench {

// Ends the program with sqlite3's message unless rc is `want`.
void SqliteCheck(int rc, sqlite3* db, int want = SQLITE_OK);

// Sets the counters of a comparison: both times in milliseconds and
// ours / sqlite3.
void SetCounters(benchmark::State& state, std::chrono::steady_clock::duration ours,
                 std::chrono::steady_clock::duration theirs);

// Steps through a statement's rows, reading the bytes of its first
// `columns_read` columns (every column when negative); returns their number.
std::int64_t StepAll(sqlite3* db, const char* sql, int columns_read);

// An in-memory sqlite3 database whose table "article" (num, cb, lib1,
// lib2, quantite, topp) holds the first `rows` generated rows; made once
// for each number of rows, at its first call.
sqlite3* ArticleDatabase(int rows);

// Closes the query bench's tables while the engines they use still stand;
// the program calls it once the benchmarks have run.
void CloseQueryBenchTables();

}  // namespace zl::bench
