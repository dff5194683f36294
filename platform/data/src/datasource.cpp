// TDataSource and TDataLink: a dataset's events passed on to links.
#include "platform/data/datasource.h"

#include <algorithm>

namespace zl::data {

// --- TDataSource -----------------------------------------------------------------------

TDataSource::~TDataSource() {
  // Leaving the dataset's observers first means no dataset event can reach this source while its
  // links are being cut loose.
  if (dataset_ != nullptr) dataset_->RemoveObserver(this);
  std::vector<TDataLink*> links;
  // Swapping empties links_ before the loop. Each link's data_source_ is then cleared so that its
  // own destructor or SetDataSource never touches this source again. active_ is set directly, so
  // ActiveChanged is not called.
  links.swap(links_);
  for (TDataLink* link : links) {
    link->data_source_ = nullptr;
    link->active_ = false;
  }
}

void TDataSource::SetDataSet(TDataSet* dataset) {
  // The same dataset returns early, so links are not re-notified for a no-op.
  if (dataset == dataset_) return;
  if (dataset_ != nullptr) dataset_->RemoveObserver(this);
  dataset_ = dataset;
  if (dataset_ != nullptr) dataset_->AddObserver(this);
  // Each link re-reads the state through UpdateActive, and only those whose active flag flips get
  // ActiveChanged.
  NotifyActive();
}

void TDataSource::NotifyActive() {
  // The copy guards against ActiveChanged detaching links mid-loop. The find check skips any link
  // removed since the copy was taken.
  std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links) {
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->UpdateActive();
  }
}

void TDataSource::DataSetEvent(TDataSet&, TDataEvent event, TField* field) {
  // A link may detach itself, or another, while it hears an event.
  std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links) {
    if (std::find(links_.begin(), links_.end(), link) != links_.end())
      link->DataEvent(event, field);
  }
}

void TDataSource::DataSetDestroying(TDataSet&) {
  // Cleared before notifying so that the destructor and SetDataSet never call RemoveObserver on a
  // dataset that is going away.
  dataset_ = nullptr;
  NotifyActive();
}

// --- TDataLink -----------------------------------------------------------------------------

TDataLink::~TDataLink() {
  if (data_source_ != nullptr) {
    auto& links = data_source_->links_;
    // Erase-remove drops every entry of this link, so the source never calls into a destroyed
    // link.
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  // Returning early on the same source also keeps push_back from adding this link twice.
  if (source == data_source_) return;
  if (data_source_ != nullptr) {
    auto& links = data_source_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  data_source_ = source;
  if (data_source_ != nullptr) data_source_->links_.push_back(this);
  UpdateActive();
}

void TDataLink::UpdateActive() {
  // A link is active only with a source whose state is not dsInactive.
  bool active = data_source_ != nullptr && data_source_->State() != TDataSetState::dsInactive;
  if (active == active_) return;
  active_ = active;
  ActiveChanged();
}

void TDataLink::DataEvent(TDataEvent event, TField* field) {
  // deUpdateState is handled even while inactive, since it is how a link becomes active. Every
  // other event is dropped until active_ is true.
  switch (event) {
    case TDataEvent::deUpdateState:
      UpdateActive();
      break;
    case TDataEvent::deFieldChange:
    // Field and record changes both go to RecordChanged, with field passed on as given.
    case TDataEvent::deRecordChange:
      if (active_) RecordChanged(field);
      break;
    case TDataEvent::deDataSetChange:
      if (active_) DataSetChanged();
      break;
    case TDataEvent::deDataSetScroll:
      if (active_) DataSetScrolled();
      break;
    case TDataEvent::deLayoutChange:
      if (active_) LayoutChanged();
      break;
    case TDataEvent::deUpdateRecord:
      if (active_) UpdateData();
      break;
    case TDataEvent::deCheckBrowseMode:
      if (active_) CheckBrowseMode();
      break;
  }
}

}  // namespace zl::data
