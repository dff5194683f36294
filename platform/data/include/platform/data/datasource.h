// TDataSource and TDataLink, the class library's link between a dataset and
// what follows it: a data source watches one dataset and passes its data
// events on, in the form of the link's notifications, to every link
// attached to it. A detail dataset (the query with a master) reads its
// master through one.
#pragma once

#include <vector>

#include "platform/data/dataset.h"

namespace zl::data {

class TDataLink;

// The source of a dataset's events for links. It follows its dataset and
// lets go of it when the dataset is destroyed; links still attached when
// the source is destroyed are let go of too.
class TDataSource : private TDataSetObserver {
 public:
  TDataSource() = default;
  explicit TDataSource(TDataSet* dataset) { SetDataSet(dataset); }
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataset_; }
  // Follows another dataset (nullptr: none); the links hear ActiveChanged
  // when that changes whether they are active.
  void SetDataSet(TDataSet* dataset);
  // The dataset's state; dsInactive without a dataset.
  TDataSetState State() const {
    return dataset_ != nullptr ? dataset_->State() : TDataSetState::dsInactive;
  }

 private:
  friend class TDataLink;

  void DataSetEvent(TDataSet& dataset, TDataEvent event, TField* field) override;
  void DataSetDestroying(TDataSet& dataset) override;
  // Tells each link that its active state may have changed.
  void NotifyActive();

  TDataSet* dataset_ = nullptr;
  std::vector<TDataLink*> links_;
};

// A link to a data source. Descendants override the notifications they
// need; the defaults pass a change of rows on as RecordChanged(nullptr).
class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  TDataSource* DataSource() const { return data_source_; }
  // Attaches to a data source (nullptr: none), leaving the former one.
  void SetDataSource(TDataSource* source);
  // The data source's dataset; nullptr without one.
  TDataSet* DataSet() const { return data_source_ != nullptr ? data_source_->DataSet() : nullptr; }
  // True while the data source's dataset is open.
  bool Active() const { return active_; }

 protected:
  // The dataset was opened or closed (or the link now follows another).
  virtual void ActiveChanged() {}
  // The dataset is about to leave an edit state or to move.
  virtual void CheckBrowseMode() {}
  // The rows changed (open, refresh, first, last, delete ...).
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // The cursor moved to another row.
  virtual void DataSetScrolled() { DataSetChanged(); }
  // The fields changed.
  virtual void LayoutChanged() { DataSetChanged(); }
  // A field of the active record changed (field given), or the active
  // record changed as a whole (nullptr).
  virtual void RecordChanged(TField*) {}
  // The dataset asks for pending edits to be written (UpdateRecord).
  virtual void UpdateData() {}

 private:
  friend class TDataSource;

  void DataEvent(TDataEvent event, TField* field);
  void UpdateActive();

  TDataSource* data_source_ = nullptr;
  bool active_ = false;
};

// The link of a detail dataset to its master's data source.
class TDetailDataLink : public TDataLink {
 public:
  // The dataset that follows the master; nullptr by default.
  virtual TDataSet* DetailDataSet() { return nullptr; }
};

}  // namespace zl::data
