// The store of source bookmarks that a sort list or result set keeps.
//
// Records hold a 4-byte source reference. A dataset bookmark is a byte string
// of any length, so the reference to one is a handle (1-based) into this
// store; 0 means none, and negative values are marks of the engine (see
// kDeleteMark) that name no bookmark and are never handed to a dataset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"

namespace zl::sql {

// The source reference that marks a result record to be deleted (grouping
// and DISTINCT mark duplicates with it, then delete the marked records).
inline constexpr std::int32_t kDeleteMark = -2;

// Bookmarks kept back to back in one byte string; a released entry's room
// is reused by the next bookmark that fits in it.
class TBookmarkStore {
 public:
  // Stores a bookmark and returns its handle (0 for an empty bookmark).
  std::int32_t Add(std::string_view bookmark);
  // The bookmark of a handle; empty for 0, a mark or a released handle.
  data::TBookmark Get(std::int32_t handle) const;
  // Releases the entry of a handle (nothing for 0, a mark or a released one).
  void Release(std::int32_t handle);
  // Releases every entry.
  void Clear();
  // Entries held.
  std::size_t Count() const { return live_; }

 private:
  static constexpr std::uint32_t kFree = UINT32_MAX;
  struct Entry {
    std::uint64_t offset;
    std::uint32_t capacity;
    std::uint32_t length;  // kFree when released
  };
  const Entry* Find(std::int32_t handle) const;

  std::string bytes_;
  std::vector<Entry> entries_;
  std::vector<std::int32_t> free_;
  std::size_t live_ = 0;
};

}  // namespace zl::sql
