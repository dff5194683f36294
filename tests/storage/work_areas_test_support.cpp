/*
 * Helpers build table files byte by byte for the tests and read and write fields of the current
 * area's native record. Row pads each value to its field length, and WriteTable joins the rows
 * through TableBytes and then stamps '*' on the records listed as deleted. The text helpers use
 * the native layout of a length byte followed by the characters, and the int helpers a 32-bit
 * little-endian value, both at FieldAddress of the current area.
 */
#include "work_areas_test_support.h"

#include <cstring>

#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/work_areas.h"

namespace zl::storage::test {

std::vector<RawField> ItemFields() { return {{"NAME", 'C', 10}, {"NUM", 'N', 5}, {"CB", 'C', 13}}; }

std::string Row(const std::vector<RawField>& fields, const std::vector<std::string>& values) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string v = i < values.size() ? values[i] : std::string();
    // Values longer than the field are cut to the field length.
    v.resize(std::min<size_t>(v.size(), fields[i].length));
    const std::string pad(fields[i].length - v.size(), ' ');
    // N and F fields are right-aligned, so "1" in NUM N(5) becomes four blanks and "1"; other
    // types are padded on the right.
    row += (fields[i].type == 'N' || fields[i].type == 'F') ? pad + v : v + pad;
  }
  return row;
}

void WriteTable(const std::string& file, const std::vector<RawField>& fields,
                const std::vector<std::vector<std::string>>& rows, const std::set<int>& deleted) {
  TableBytes t;
  t.fields = fields;
  for (const auto& r : rows) t.records.push_back(Row(fields, r));
  std::string bytes = t.Build();
  // The offset assumes a 32-byte header, 32 bytes per field and one more byte: 129 for ItemFields'
  // three fields.
  size_t headerLength = 32 + fields.size() * 32 + 1;
  size_t recordLength = 1;
  for (const auto& f : fields) recordLength += f.length;
  // Record n starts at headerLength + (n - 1) * recordLength; with ItemFields' 29-byte records,
  // record 2 is byte 158.
  for (int n : deleted) bytes[headerLength + (n - 1) * recordLength] = '*';
  zl::test::WriteFile(file, bytes);
}

void SetText(int field, std::string_view text) {
  uint8_t* p = FieldAddress(field);
  // A length byte followed by the characters, with no padding to the field's width.
  p[0] = static_cast<uint8_t>(text.size());
  std::memcpy(p + 1, text.data(), text.size());
}

std::string GetText(int field) {
  const uint8_t* p = FieldAddress(field);
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

void SetInt(int field, int32_t value) {
  PutLE32(FieldAddress(field), static_cast<uint32_t>(value));
}

int32_t GetInt(int field) { return static_cast<int32_t>(GetLE32(FieldAddress(field))); }

std::string LastErrorText() {
  return std::to_string(Engine().LastError) + ": " + Engine().ErrorContext;
}

}  // namespace zl::storage::test
