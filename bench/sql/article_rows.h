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

// Makes the table "article" (num, cb, lib1, lib2, quantite, topp) in `db` and
// fills it with the first `rows` rows of `generator`, in one transaction;
// row i takes the record number `number_of(i)`, or its own when that is
// null. With `cb_index` the table gets an index on cb, as the application's
// table has its CB tag.
void FillArticleTable(sqlite3* db, const ArticleRows& generator, int rows,
                      int (*number_of)(int) = nullptr, bool cb_index = false);

// An in-memory sqlite3 database whose table "article" (num, cb, lib1,
// lib2, quantite, topp) holds the first `rows` generated rows; made once
// for each number of rows, at its first call.
sqlite3* ArticleDatabase(int rows);

// Closes the query bench's tables while the engines they use still stand;
// the program calls it once the benchmarks have run.
void CloseQueryBenchTables();

}  // namespace zl::bench
