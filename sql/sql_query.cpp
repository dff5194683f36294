// The query component's run state and its dataset registry.
#include "sql/sql_query.h"

#include <algorithm>

#include "expr_text_walk.h"
#include "platform/data/strings.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_helpers.h"

namespace zl::sql {

namespace {

// The message of a registry item refused a second item's alias.
constexpr char kAliasExists[] = "Alias already exists";

}  // namespace

// --- TQueryDataSetItem ---------------------------------------------------------------

TQueryDataSetItem::~TQueryDataSetItem() = default;

int TQueryDataSetItem::Index() const {
  const auto& items = collection_->items_;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == this) return static_cast<int>(i);
  return -1;
}

void TQueryDataSetItem::SetDataSet(data::TDataSet* value) { StoreDataSet(value, nullptr); }

void TQueryDataSetItem::SetOwnedDataSet(std::unique_ptr<data::TDataSet> value) {
  data::TDataSet* dataset = value.get();
  StoreDataSet(dataset, std::move(value));
}

void TQueryDataSetItem::StoreDataSet(data::TDataSet* value, std::unique_ptr<data::TDataSet> owned) {
  // The query cannot name itself. Both sides are compared as whole
  // objects, so this holds whichever base the query reaches TDataSet by.
  if (value != nullptr &&
      dynamic_cast<const void*>(value) == dynamic_cast<const void*>(&collection_->Owner()))
    throw data::Exception("Circular reference not allowed");
  if (value == nullptr) throw data::Exception("DataSet is not of the expected class: TDataSet");
  std::string alias = alias_;
  if (alias.empty() && !value->Name().empty()) {
    alias = value->Name();
    if (collection_->IndexOf(alias) >= 0) throw ExQueryError(kAliasExists);
  }

  data::TDataSet* old = dataset_;
  std::unique_ptr<data::TDataSet> old_owned = std::move(owned_);
  dataset_ = value;
  owned_ = std::move(owned);
  alias_ = std::move(alias);
  value->AddObserver(collection_);
  if (old != nullptr && old != value) collection_->Unfollow(old, this);
  // Freed last, when this item no longer refers to it.
  if (old_owned.get() == value) owned_ = std::move(old_owned);
  old_owned.reset();
}

void TQueryDataSetItem::SetAlias(const std::string& value) {
  if (collection_->IndexOf(value) >= 0) throw ExQueryError(kAliasExists);
  alias_ = value;
}

void TQueryDataSetItem::Assign(const TQueryDataSetItem& source) {
  if (&source == this) return;
  for (const auto& item : collection_->items_)
    if (item.get() != this && data::AnsiSameText(item->alias_, source.alias_))
      throw ExQueryError(kAliasExists);
  if (source.dataset_ != nullptr) {
    // The alias is set first so that the dataset keeps it.
    const std::string old_alias = alias_;
    alias_ = source.alias_;
    try {
      StoreDataSet(source.dataset_, nullptr);
    } catch (...) {
      alias_ = old_alias;
      throw;
    }
    return;
  }
  data::TDataSet* old = dataset_;
  std::unique_ptr<data::TDataSet> old_owned = std::move(owned_);
  dataset_ = nullptr;
  alias_ = source.alias_;
  if (old != nullptr) collection_->Unfollow(old, this);
  old_owned.reset();
}

std::string TQueryDataSetItem::GetDisplayName() const {
  if (dataset_ == nullptr) return "(not defined)";
  return dataset_->Name() + " (" + alias_ + ")";
}

// --- TQueryDataSets ----------------------------------------------------------------

TQueryDataSets::~TQueryDataSets() {
  // Nothing may tell this registry about a dataset once it is gone; the
  // datasets the items own are then freed with them.
  for (const auto& item : items_)
    if (item->dataset_ != nullptr) item->dataset_->RemoveObserver(this);
  items_.clear();
}

TQueryDataSetItem& TQueryDataSets::Items(int index) const {
  if (index < 0 || index >= Count()) data::RaiseListIndexError(index);
  return *items_[static_cast<std::size_t>(index)];
}

int TQueryDataSets::IndexOf(const std::string& alias) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (data::AnsiSameText(items_[i]->alias_, alias)) return static_cast<int>(i);
  return -1;
}

TQueryDataSetItem& TQueryDataSets::Add() {
  items_.push_back(std::make_unique<TQueryDataSetItem>(this));
  return *items_.back();
}

void TQueryDataSets::Delete(int index) {
  if (index < 0 || index >= Count()) data::RaiseListIndexError(index);
  // Out of the list first: freeing an owned dataset tells this registry,
  // which then walks the list.
  std::unique_ptr<TQueryDataSetItem> item = std::move(items_[static_cast<std::size_t>(index)]);
  items_.erase(items_.begin() + index);
  if (item->dataset_ != nullptr) Unfollow(item->dataset_, nullptr);
}

void TQueryDataSets::Clear() {
  while (!items_.empty()) Delete(Count() - 1);
}

void TQueryDataSets::FreeAutoCreated() {
  for (;;) {
    auto it = std::find_if(items_.rbegin(), items_.rend(),
                           [](const auto& item) { return item->owned_ != nullptr; });
    if (it == items_.rend()) return;
    // Destroying the dataset removes every item that refers to it.
    std::unique_ptr<data::TDataSet> dataset = std::move((*it)->owned_);
    dataset.reset();
  }
}

bool TQueryDataSets::Referenced(const data::TDataSet* dataset,
                                const TQueryDataSetItem* except) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& item) {
    return item.get() != except && item->dataset_ == dataset;
  });
}

void TQueryDataSets::Unfollow(data::TDataSet* dataset, const TQueryDataSetItem* except) {
  if (!Referenced(dataset, except)) dataset->RemoveObserver(this);
}

void TQueryDataSets::DataSetDestroying(data::TDataSet& dataset) {
  std::vector<std::unique_ptr<TQueryDataSetItem>> removed;
  for (auto it = items_.begin(); it != items_.end();) {
    if ((*it)->dataset_ == &dataset) {
      (*it)->dataset_ = nullptr;
      // An item owning the dataset being destroyed has already let go of it.
      (void)(*it)->owned_.release();
      removed.push_back(std::move(*it));
      it = items_.erase(it);
    } else {
      ++it;
    }
  }
}

// --- TCustomSqlQuery ---------------------------------------------------------------

TCustomSqlQuery::TCustomSqlQuery() = default;

TCustomSqlQuery::~TCustomSqlQuery() { CloseOnDestroy(); }

bool TCustomSqlQuery::IsNullRowDataSet(const data::TDataSet* dataset) const {
  if (null_row_datasets_.empty()) return false;
  return std::find(null_row_datasets_.begin(), null_row_datasets_.end(), dataset) !=
         null_row_datasets_.end();
}

data::TDataSet* TCustomSqlQuery::FindDataSet(const std::string& name) const {
  const std::string wanted = RemoveSquareBrackets(name);
  for (int i = 0; i < datasets_.Count(); ++i) {
    const TQueryDataSetItem& item = datasets_.Items(i);
    if (item.DataSet() != nullptr && data::AnsiSameText(item.Alias(), wanted))
      return item.DataSet();
  }
  return nullptr;
}

void TCustomSqlQuery::TableListHook(TTableList&) {}

std::unique_ptr<data::TDataSet> TCustomSqlQuery::CreateDerivedDataSet(
    const std::string& name, std::unique_ptr<TSqlAnalyzer> subquery) {
  // A query of its own that presents the subquery's result as it is: it
  // opens without parsing anything.
  auto derived = std::make_unique<TSqlQuery>();
  derived->SetName(name);
  derived->SetResultSet(subquery->ReleaseResultSet());
  TSqlAnalyzer::FreeSubAnalyzer(std::move(subquery));
  derived->SetSkipParse(true);
  derived->Open();
  return derived;
}

std::string TCustomSqlQuery::CleanExpressionText(const std::string& text) const {
  std::string out = RemoveDummyDates(text);
  out = internal::ReplaceOutsideQuotes(out, "DummyBoolean(True)", "True");
  return internal::ReplaceOutsideQuotes(out, "DummyBoolean(False)", "False");
}

}  // namespace zl::sql
