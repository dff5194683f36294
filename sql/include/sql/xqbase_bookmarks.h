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
// is reused by the next bookmark that fits in it. While every bookmark has
// one length (a dataset's bookmarks usually do) a handle's place follows
// from its number, and the store keeps no more than the bookmarks' bytes and
// a bit per handle; the first bookmark of another length gives every handle
// an entry of its own.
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
  // The handles given so far.
  std::size_t Handles() const { return uniform_ ? released_.size() : entries_.size(); }
  // Whether a handle names a bookmark held.
  bool Holds(std::int32_t handle) const;
  // Gives every handle an entry (the bookmarks stay where they are).
  void MakeEntries();

  std::string bytes_;
  // One length for every bookmark: handle h at (h - 1) * length_, with its
  // bit set once released.
  bool uniform_ = true;
  std::uint32_t length_ = 0;
  std::vector<bool> released_;
  std::vector<Entry> entries_;
  std::vector<std::int32_t> free_;
  std::size_t live_ = 0;
};

}  // namespace zl::sql
