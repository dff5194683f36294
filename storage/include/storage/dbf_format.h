// Layout of DBF table files: header prolog, field descriptors, records.
// All integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zl::storage::dbf {

// ---- Version bytes (offset 0, 1 byte) ----
inline constexpr uint8_t kVersionDb2 = 0x02;         // dBASE II, 521-byte header
inline constexpr uint8_t kVersionDb3 = 0x03;         // dBASE III/IV without memo
inline constexpr uint8_t kVersionDb3Memo = 0x83;     // dBASE III with DBT memo
inline constexpr uint8_t kVersionDb4Memo = 0x8B;     // dBASE IV with DBT memo
inline constexpr uint8_t kVersionFoxMemo = 0xF5;     // with FPT memo
inline constexpr uint8_t kVersionLevel7 = 0x04;      // level 7 without memo
inline constexpr uint8_t kVersionLevel7Memo = 0x8C;  // level 7 with memo

// ---- Header prolog of dBASE III, IV and level-7 tables (32 bytes) ----
inline constexpr size_t kPrologSize = 32;
inline constexpr size_t kVersion = 0;        // 1: version byte
inline constexpr size_t kUpdateYear = 1;     // 1: year of last update - 1900
inline constexpr size_t kUpdateMonth = 2;    // 1: month of last update
inline constexpr size_t kUpdateDay = 3;      // 1: day of last update
inline constexpr size_t kRecordCount = 4;    // 4: record count, unsigned
inline constexpr size_t kHeaderLength = 8;   // 2: offset of record 1
inline constexpr size_t kRecordLength = 10;  // 2: record length with the delete flag
inline constexpr size_t kMultiUser = 16;     // 12: multi-user area, kept as found
inline constexpr size_t kMultiUserSize = 12;
inline constexpr size_t kProductionIndex = 28;  // 1: production-index flag

// ---- Field descriptors of dBASE III/IV tables (32 bytes each, from 32) ----
inline constexpr size_t kDescriptorStart = 32;
inline constexpr size_t kDescriptorSize = 32;
inline constexpr size_t kDescName = 0;  // 11: name, NUL-padded
inline constexpr size_t kDescNameSize = 11;
inline constexpr size_t kDescType = 11;      // 1: type letter
inline constexpr size_t kDescLength = 16;    // 1: length
inline constexpr size_t kDescDecimals = 17;  // 1: decimals

// ---- Level-7 tables: 36 extra bytes at 32, 48-byte descriptors from 68 ----
inline constexpr size_t kLevel7ExtraSize = 36;  // "DBWINWE0" then 28 zero bytes
inline constexpr char kLevel7Signature[] = "DBWINWE0";
inline constexpr size_t kLevel7DescriptorStart = 68;
inline constexpr size_t kLevel7DescriptorSize = 48;
inline constexpr size_t kL7DescName = 0;  // 32: name, NUL-padded
inline constexpr size_t kL7DescNameSize = 32;
inline constexpr size_t kL7DescType = 32;      // 1: type letter
inline constexpr size_t kL7DescLength = 33;    // 1: length
inline constexpr size_t kL7DescDecimals = 34;  // 1: decimals

// ---- dBASE II tables (fixed 521-byte header) ----
inline constexpr size_t kDb2HeaderSize = 521;
inline constexpr size_t kDb2PrologSize = 8;       // bytes rewritten with the header
inline constexpr size_t kDb2RecordCount = 1;      // 2: record count, unsigned 16-bit
inline constexpr size_t kDb2UpdateMonth = 3;      // 1: month of last update
inline constexpr size_t kDb2UpdateDay = 4;        // 1: day of last update
inline constexpr size_t kDb2UpdateYear = 5;       // 1: year of last update - 1900
inline constexpr size_t kDb2RecordLength = 6;     // 2: record length
inline constexpr size_t kDb2DescriptorStart = 8;  // up to 32 descriptors of 16 bytes
inline constexpr size_t kDb2DescriptorSize = 16;
inline constexpr size_t kDb2MaxFields = 32;
inline constexpr size_t kDb2DescName = 0;       // 11: name, NUL-padded
inline constexpr size_t kDb2DescType = 11;      // 1: type letter
inline constexpr size_t kDb2DescLength = 12;    // 1: length
inline constexpr size_t kDb2DescDecimals = 15;  // 1: decimals
inline constexpr uint32_t kDb2MaxRecords = 65535;

// ---- Markers ----
inline constexpr uint8_t kHeaderEnd = 0x0D;  // ends the field descriptors
inline constexpr uint8_t kEndOfFile = 0x1A;  // follows the last record
inline constexpr uint8_t kDeleted = '*';     // delete flag (record byte 0)
inline constexpr uint8_t kPresent = ' ';

// ---- Limits ----
inline constexpr size_t kMaxFields = 255;
inline constexpr size_t kMaxFieldName = 10;
inline constexpr uint8_t kMemoFieldWidth = 10;  // M, B, G, P fields
inline constexpr uint8_t kDateFieldWidth = 8;   // yyyyMMdd

}  // namespace zl::storage::dbf
