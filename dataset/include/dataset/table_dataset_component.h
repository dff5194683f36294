// TTableDataSetComponent: the table dataset as a component, with the settings a form
// gives it and a read-only switch.
#pragma once

#include "dataset/table_dataset.h"

namespace zl::dataset {

// The published table dataset. It can be modified exactly when ReadOnly is
// off.
class TTableDataSetComponent : public TTableDataSet {
 public:
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on) { read_only_ = on; }

 protected:
  bool GetCanModify() override { return !read_only_; }

 private:
  bool read_only_ = false;
};

}  // namespace zl::dataset
