// The store of source bookmarks.
#include "sql/xqbase_bookmarks.h"

#include <cassert>

#include "sql/xqmiscel.h"

namespace zl::sql {

// Handles are 1-based, so 0, negatives and numbers past the count are never held, and neither is a
// released slot.
bool TBookmarkStore::Holds(std::int32_t handle) const {
  if (handle <= 0 || static_cast<std::size_t>(handle) > Handles()) return false;
  return uniform_ ? !released_[handle - 1] : entries_[handle - 1].length != kFree;
}

// Converts the uniform layout, where slot i sits at i * length_, into one entry per slot. Released
// slots get length kFree but keep capacity length_, so later bookmarks can reuse them.
void TBookmarkStore::MakeEntries() {
  entries_.reserve(released_.size());
  for (std::size_t i = 0; i < released_.size(); ++i)
    entries_.push_back({i * length_, length_, released_[i] ? kFree : length_});
  released_ = {};
  uniform_ = false;
}

std::int32_t TBookmarkStore::Add(std::string_view bookmark) {
  // An empty bookmark gets handle 0, which Holds never accepts.
  if (bookmark.empty()) return 0;
  assert(bookmark.size() < kFree);
  auto length = static_cast<std::uint32_t>(bookmark.size());
  // The first bookmark fixes the uniform length. A later bookmark of another length, say 12 after
  // 8, switches the store to per-entry records.
  if (uniform_ && Handles() == 0) length_ = length;
  if (uniform_ && length != length_) MakeEntries();
  // Reuse the room of the last released entry when the bookmark fits in it
  // (a dataset's bookmarks usually all have one length).
  if (!free_.empty() && (uniform_ || entries_[free_.back() - 1].capacity >= length)) {
    std::int32_t handle = free_.back();
    free_.pop_back();
    ++live_;
    if (uniform_) {
      // In uniform mode the length equals length_, so the replace overwrites the slot in place
      // without shifting bytes_.
      bytes_.replace(std::size_t{length_} * static_cast<std::size_t>(handle - 1), length, bookmark);
      released_[handle - 1] = false;
    } else {
      Entry& e = entries_[handle - 1];
      // The bookmark fits the entry's capacity. Only its own length is recorded, and later entries
      // keep their offsets.
      bytes_.replace(e.offset, length, bookmark);
      e.length = length;
    }
    return handle;
  }
  // Handles must stay within int32_t, the type they are returned as.
  if (Handles() >= static_cast<std::size_t>(INT32_MAX))
    throw ExQueryError("Too many source bookmarks");
  if (uniform_)
    released_.push_back(false);
  else
    entries_.push_back({bytes_.size(), length, length});
  bytes_.append(bookmark);
  ++live_;
  return static_cast<std::int32_t>(Handles());
}

data::TBookmark TBookmarkStore::Get(std::int32_t handle) const {
  if (!Holds(handle)) return data::TBookmark();
  if (uniform_)
    return bytes_.substr(std::size_t{length_} * static_cast<std::size_t>(handle - 1), length_);
  const Entry& e = entries_[handle - 1];
  return bytes_.substr(e.offset, e.length);
}

void TBookmarkStore::Release(std::int32_t handle) {
  if (!Holds(handle)) return;
  if (uniform_)
    released_[handle - 1] = true;
  else
    entries_[handle - 1].length = kFree;
  free_.push_back(handle);
  // Releasing the last live handle frees all storage, and numbering restarts at 1.
  if (--live_ == 0) Clear();
}

void TBookmarkStore::Clear() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  uniform_ = true;
  length_ = 0;
  released_ = {};
  entries_.clear();
  entries_.shrink_to_fit();
  free_.clear();
  free_.shrink_to_fit();
  live_ = 0;
}

}  // namespace zl::sql
