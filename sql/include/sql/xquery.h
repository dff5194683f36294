// The query component: a dataset whose rows are the result of an SQL
// statement run over other datasets, with its dataset registry.
//
// TCustomxQuery holds here the state that a statement's run reads and
// changes; the dataset side (navigation, fields, bookmarks over the result
// set) and the registry come with it as the engine grows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/data/dataset.h"

namespace zl::sql {

// The query object that owns a statement analyzer while it runs.
class TCustomxQuery {
 public:
  TCustomxQuery() = default;
  TCustomxQuery(const TCustomxQuery&) = delete;
  TCustomxQuery& operator=(const TCustomxQuery&) = delete;
  virtual ~TCustomxQuery() = default;

  // The datasets that stand on the null side of an outer join while the
  // statement runs: their fields read as NULL.
  std::vector<data::TDataSet*>& NullRowDataSets() { return null_row_datasets_; }
  // True when `dataset` is in NullRowDataSets (false at once when the list
  // is empty).
  bool IsNullRowDataSet(const data::TDataSet* dataset) const;

  // Where result sets are kept: in memory (true) or in a mapped temporary
  // file of MappedFileSize bytes to start with.
  bool ResultSetInMemory() const { return result_set_in_memory_; }
  void SetResultSetInMemory(bool in_memory) { result_set_in_memory_ = in_memory; }
  std::int32_t MappedFileSize() const { return mapped_file_size_; }
  void SetMappedFileSize(std::int32_t size) { mapped_file_size_ = size; }

 private:
  std::vector<data::TDataSet*> null_row_datasets_;
  bool result_set_in_memory_ = true;
  std::int32_t mapped_file_size_ = 2000000;
};

}  // namespace zl::sql
