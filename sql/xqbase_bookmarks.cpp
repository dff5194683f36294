// The store of source bookmarks.
#include "sql/xqbase_bookmarks.h"

#include <cassert>

#include "sql/xqmiscel.h"

namespace zl::sql {

const TBookmarkStore::Entry* TBookmarkStore::Find(std::int32_t handle) const {
  if (handle <= 0 || static_cast<std::size_t>(handle) > entries_.size()) return nullptr;
  const Entry& e = entries_[handle - 1];
  return e.length == kFree ? nullptr : &e;
}

std::int32_t TBookmarkStore::Add(std::string_view bookmark) {
  if (bookmark.empty()) return 0;
  assert(bookmark.size() < kFree);
  auto length = static_cast<std::uint32_t>(bookmark.size());
  ++live_;
  // Reuse the room of the last released entry when the bookmark fits in it
  // (a dataset's bookmarks usually all have one length).
  if (!free_.empty() && entries_[free_.back() - 1].capacity >= length) {
    std::int32_t handle = free_.back();
    free_.pop_back();
    Entry& e = entries_[handle - 1];
    bytes_.replace(e.offset, length, bookmark);
    e.length = length;
    return handle;
  }
  if (entries_.size() >= static_cast<std::size_t>(INT32_MAX)) {
    --live_;
    throw ExQueryError("Too many source bookmarks");
  }
  entries_.push_back({bytes_.size(), length, length});
  bytes_.append(bookmark);
  return static_cast<std::int32_t>(entries_.size());
}

data::TBookmark TBookmarkStore::Get(std::int32_t handle) const {
  const Entry* e = Find(handle);
  return e == nullptr ? data::TBookmark() : bytes_.substr(e->offset, e->length);
}

void TBookmarkStore::Release(std::int32_t handle) {
  if (Find(handle) == nullptr) return;
  entries_[handle - 1].length = kFree;
  free_.push_back(handle);
  if (--live_ == 0) Clear();
}

void TBookmarkStore::Clear() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  entries_.clear();
  entries_.shrink_to_fit();
  free_.clear();
  free_.shrink_to_fit();
  live_ = 0;
}

}  // namespace zl::sql
