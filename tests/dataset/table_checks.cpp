/*
 * Opens a table's MDX index read-shared and checks each of its tags. Each tag's tree is checked
 * with a comparator chosen from the key type and descending flag in the tag header. The key count
 * must equal `records`. The first problem found is returned as text, and an empty text means every
 * tag passed.
 */
#include "table_checks.h"

#include <array>

#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/mdx_file.h"
#include "storage/mdx_format.h"

namespace zl::dataset::test {

namespace st = zl::storage;

std::string CheckIndexFile(const std::string& mdx_file, int records) {
  st::TIndexFile index;
  if (!st::OpenMdxFile(index, mdx_file, zl::os::kModeReadShared)) return "cannot open " + mdx_file;
  const int tags = st::TagCount(index.Header.data());
  if (tags < 1) return "no tag in " + mdx_file;
  for (int tag = 1; tag <= tags; ++tag) {
    std::array<std::uint8_t, st::mdx::kTagHeaderKept> header{};
    if (!st::ReadTagHeader(index, tag, header.data())) return "cannot read tag header";
    const bool descending = (header[st::mdx::kTagOptions] & st::mdx::kOptionDescending) != 0;
    const st::TTreeCheck check = st::CheckTagTree(
        index.File, header.data(),
        st::ComparatorFor(static_cast<char>(header[st::mdx::kTagKeyType]), descending), records);
    if (!check.ok()) return "tag " + std::to_string(tag) + ": " + check.Error;
    // A tree that passes its own check still fails here when its key count differs from the record
    // count.
    if (check.Keys != records) {
      return "tag " + std::to_string(tag) + " holds " + std::to_string(check.Keys) + " keys";
    }
  }
  return "";
}

}  // namespace zl::dataset::test
