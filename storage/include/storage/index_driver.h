// The index unit's public commands and its procedure table: installing the
// 25 entries of IndexDriver(), opening a table's MDX (SetIndexTo), creating
// one (MakeIndex), rebuilding it (Reindex), choosing the controlling order,
// the key-text entries, and closing. Open, order and semaphore errors are raised
// as EStorageError when ErrorsOn is off, so that they are never silent.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/mdx_file.h"

namespace zl::storage {

// Fills the 25 entries of IndexDriver() and clears the per-area index
// state; refused (error 254) when an index driver is already installed.
void IndexInit();
// Uninstalls the driver and drops every index state, path and semaphore
// block without closing anything (tests).
void ResetIndexDriverUnit();

// Opens an MDX in the current work area (empty name: the production index
// beside the table); every tag is opened, tag 1 controls. False after an
// error, the area then has no index.
bool SetIndexTo(std::string_view name = {});
// Creates an MDX with a tag for each descriptor (up to the first with an
// empty name), replacing the file. True when every tag was built; after a
// failure the file is deleted and the table's production-index flag
// cleared.
bool MakeIndex(const std::vector<TTagDescriptor>& descriptors, std::string_view name = {});
// MakeIndex, then SetIndexTo of the same file when the build succeeded.
bool MakeIndexAndOpen(const std::vector<TTagDescriptor>& descriptors, std::string_view name = {});
// Rebuilds the open MDX from its own tag definitions and reopens it with
// the same controlling tag.
bool Reindex();
// Makes tag n (1..count) the controlling order; 0 selects natural order.
void Set_Order_To(int n);
// The same by tag name; an empty name selects natural order.
void SetOrderToTag(std::string_view name);
// The file tag number of the controlling tag; 0 in natural order or
// without an index.
int CurrentOrder();
// Closes every tag of the current area and logs out of the semaphore file.
void CloseIndexFile();
}  // namespace zl::storage
