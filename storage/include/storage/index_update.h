// Index key maintenance: keeping every open tag of a work area's index in
// step with its table while records are appended and replaced. Inserting a
// key splits full nodes (a new root when the root splits); removing one
// never merges nodes (an emptied node is unlinked and stays in the file as
// a zeroed page). The record layer reaches these through the index driver
// table: AppendNewKey after an append, BeforeEdit and CompareKeys around a
// replace.
#pragma once

#include <array>
#include <cstdint>

#include "storage/mdx_file.h"
#include "storage/mdx_format.h"

namespace zl::storage {

// What BeforeEdit notes of one tag slot for CompareKeys: the record's key
// before the change, its record number and whether it satisfied the tag's
// FOR condition.
struct TKeyBeforeEdit {
  std::array<uint8_t, mdx::kMaxKeyLength + 1> Key{};
  int32_t Record = 0;
  bool ForTrue = false;
  bool Noted = false;
};

// Process-wide state of key maintenance: the keys noted before an edit, by
// tag slot (1..47).
struct TIndexKeysState {
  std::array<TKeyBeforeEdit, mdx::kMaxTags + 1> Before{};
};

// The one state object of key maintenance.
TIndexKeysState& IndexKeys();
// Forgets the noted keys (tests).
void ResetIndexKeys();

// Inserts `key` of the current record into a tag of the current area's
// index. A record that fails the tag's FOR condition gets no key (the
// first that satisfies it marks the tag header); a unique tag that already
// holds the key keeps the first record's entry. The tag header is written
// after every insert. 0 when done or not needed, -1 after an error
// (recorded).
int AppendIndex(TIndexTag& tag, const uint8_t* key);

// Removes the entry (key, record) from a tag. 0 when done or not needed (a
// unique tag or one with a FOR condition may lack it), -1 when the entry is
// missing from a tag that must hold it, or after an error.
int DeleteIndexKey(TIndexTag& tag, const uint8_t* key, int32_t record);

// Driver slot 8: adds the keys of the appended (current) record to every
// open tag. When a tag fails, the key is taken out of the tags before it
// again, so that all tags agree.
void AppendNewKey();
// Driver slot 10: notes every open tag's key, record number and FOR result
// of the current record as stored before the change.
void BeforeEdit();
// Driver slot 11: after the changed record is written, moves each tag's
// entry whose key or FOR result changed, then puts the controlling tag on
// the record.
void CompareKeys();

// Writes a tag header marked changed back to its page (on a shared area
// under a lock of byte 0 of the index file) and clears the mark, so that
// a later close does not write an older root over another process's.
void WriteAnchor(TIndexArea& index, TIndexTag& tag);

}  // namespace zl::storage
