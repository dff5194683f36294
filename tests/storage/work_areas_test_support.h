// Support shared by the tests of the work-area unit.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "storage_test_support.h"

namespace zl::storage::test {

// The fields of the tests' usual table: NAME C(10), NUM N(5), CB C(13).
std::vector<RawField> ItemFields();
// One raw record of `fields`: character values left-aligned, N and F
// values right-aligned, each in its field's length.
std::string Row(const std::vector<RawField>& fields, const std::vector<std::string>& values);
// Writes a table file; the records numbered in `deleted` (from 1) carry the
// delete flag.
void WriteTable(const std::string& file, const std::vector<RawField>& fields,
                const std::vector<std::vector<std::string>>& rows,
                const std::set<int>& deleted = {});

// Native record access on the current work area.
void SetText(int field, std::string_view text);
std::string GetText(int field);
void SetInt(int field, int32_t value);
int32_t GetInt(int field);

// The engine's pending error as "<code>: <context>" for failure messages.
std::string LastErrorText();

}  // namespace zl::storage::test
