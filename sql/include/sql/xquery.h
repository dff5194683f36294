// The query component: a dataset whose rows are the result of an SQL
// statement run over other datasets, with its dataset registry.
//
// TCustomxQuery holds here its registry and the state and events that a
// statement's check and run read and change; its dataset side (fields,
// navigation, bookmarks over the result set, settings, the master link) is
// TxQueryDataSet of sql/xquery_dataset.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/dataset.h"
#include "sql/xqmiscel_model.h"
#include "sql/xquery_dataset.h"

namespace zl::sql {

class TCustomxQuery;
class TSqlAnalizer;
class TxDataSets;

// --- Dataset registry ---------------------------------------------------------

// One entry of a query's registry: the name (alias) by which SQL texts refer
// to a dataset. An item normally only refers to its dataset; an item that
// the statement check made (a derived table, a dataset resolved from a file
// name) owns it, and the query frees it before its next statement.
class TxDataSetItem {
 public:
  explicit TxDataSetItem(TxDataSets* collection) : collection_(collection) {}
  TxDataSetItem(const TxDataSetItem&) = delete;
  TxDataSetItem& operator=(const TxDataSetItem&) = delete;
  ~TxDataSetItem();

  TxDataSets* Collection() const { return collection_; }
  // The item's position in its registry.
  int Index() const;

  data::TDataSet* DataSet() const { return dataset_; }
  // Registers `value`. Raises data::Exception "Circular reference not
  // allowed" for the owning query itself and "DataSet is not of the expected
  // class: TDataSet" for null; an empty alias becomes the dataset's
  // component name, which must not be another item's alias (ExQueryError
  // "Alias already exists"). A failed set changes nothing.
  void SetDataSet(data::TDataSet* value);
  // The same for a dataset the item takes over (AutoCreated); on failure
  // the dataset is freed.
  void SetOwnedDataSet(std::unique_ptr<data::TDataSet> value);

  const std::string& Alias() const { return alias_; }
  // Raises ExQueryError "Alias already exists" when an item of the registry
  // (this one included) has the alias, ignoring case.
  void SetAlias(const std::string& value);

  // True when the item owns its dataset.
  bool AutoCreated() const { return owned_ != nullptr; }

  // Copies the alias and the dataset of another item (not its ownership),
  // with the checks of the setters; the alias must not be held by another
  // item of this registry.
  void Assign(const TxDataSetItem& source);
  // "name (alias)" of the dataset and the alias; "(not defined)" without a
  // dataset.
  std::string GetDisplayName() const;

 private:
  friend class TxDataSets;
  // The checks of SetDataSet, then the store; `owned` is the dataset the
  // item takes over (null when it only refers to `value`).
  void StoreDataSet(data::TDataSet* value, std::unique_ptr<data::TDataSet> owned);

  TxDataSets* collection_;
  data::TDataSet* dataset_ = nullptr;
  std::unique_ptr<data::TDataSet> owned_;
  std::string alias_;
};

// The registry of a query: the datasets SQL texts may name, by alias. It
// follows each registered dataset and drops the items of one being
// destroyed.
class TxDataSets : private data::TDataSetObserver {
 public:
  explicit TxDataSets(TCustomxQuery& owner) : owner_(&owner) {}
  TxDataSets(const TxDataSets&) = delete;
  TxDataSets& operator=(const TxDataSets&) = delete;
  ~TxDataSets() override;

  TCustomxQuery& Owner() const { return *owner_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // The item at an index; EListError outside 0..Count()-1.
  TxDataSetItem& Items(int index) const;
  // The index of the first item whose alias equals `alias` ignoring case,
  // -1 when none.
  int IndexOf(const std::string& alias) const;
  // Appends a new empty item.
  TxDataSetItem& Add();
  // Removes the item at an index (freeing its dataset when it owns it).
  void Delete(int index);
  // Removes every item.
  void Clear();
  // Frees the datasets that items own, the last such item's first, each
  // with every item that refers to it.
  void FreeAutoCreated();

 private:
  friend class TxDataSetItem;
  // True when an item other than `except` refers to `dataset`.
  bool Referenced(const data::TDataSet* dataset, const TxDataSetItem* except) const;
  // Stops following `dataset` unless an item other than `except` refers to it.
  void Unfollow(data::TDataSet* dataset, const TxDataSetItem* except);
  void DataSetDestroying(data::TDataSet& dataset) override;

  TCustomxQuery* owner_;
  std::vector<std::unique_ptr<TxDataSetItem>> items_;
};

// How the conditions of a WHERE are offered to the source datasets: as an
// index range, or as a filter text.
enum TOptimizeMethod : std::uint8_t { omSetRange, omSetFilter };

// OnResolveDataset: a FROM or INSERT table given as a file name. Receives the
// file name and the table name, which it may change (a non-empty result
// renames the table); returns the dataset to use, which the registry then
// owns, or null when it has none.
using TResolveDatasetEvent = std::function<std::unique_ptr<data::TDataSet>(
    TCustomxQuery& sender, const std::string& file_name, std::string& table_name)>;
// OnSetFilter: the source dataset is offered the WHERE condition as a filter
// text; `handled` set means the dataset delivers only matching rows.
using TSetFilterEvent =
    std::function<void(TCustomxQuery& sender, data::TDataSet& dataset, const std::string& filter,
                       bool is_joining, bool& handled)>;

// --- The query ----------------------------------------------------------------

// The query object that owns a statement analyzer while it runs; a dataset
// over the result set of its statement (sql/xquery_dataset.h).
class TCustomxQuery : public TxQueryDataSet {
 public:
  TCustomxQuery();
  TCustomxQuery(const TCustomxQuery&) = delete;
  TCustomxQuery& operator=(const TCustomxQuery&) = delete;
  ~TCustomxQuery() override;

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
  // In memory, the bytes of records a result set keeps there: the records
  // past them go to a mapped temporary file (a result that the statement's
  // table cannot hold in so many keeps a quarter of it), and a sort list
  // of more bytes than this is made in such a file (0: no limit).
  std::uint64_t ResultSetMemoryLimit() const { return result_set_memory_limit_; }
  void SetResultSetMemoryLimit(std::uint64_t bytes) { result_set_memory_limit_ = bytes; }
  static constexpr std::uint64_t kDefaultResultSetMemoryLimit = std::uint64_t{32} << 20;

  // ---- The registry and what the statement check asks of the query -------
  TxDataSets& DataSets() { return datasets_; }
  const TxDataSets& DataSets() const { return datasets_; }
  // The dataset of the first item that has one and whose alias equals
  // `name` (enclosing square brackets removed), ignoring case; null when
  // none.
  data::TDataSet* FindDataSet(const std::string& name) const;
  // Frees the datasets that earlier statements made for derived tables and
  // resolved file names, with their items; run before each statement. A
  // prepared statement may use them: it is freed first.
  void FreeDerivedDataSets();

  TResolveDatasetEvent OnResolveDataset;
  TSetFilterEvent OnSetFilter;
  TOptimizeMethod WhereOptimizeMethod = omSetFilter;

  // Called with the FROM tables when a statement is checked; does nothing
  // here.
  virtual void TableListHook(TTableList& tables);
  // The dataset that presents a derived table: a query with SkipParse set
  // that takes over the result of its (already run) subquery, open, named
  // `name`. The subquery's analyzer is freed. Null when none can be made
  // (the check then refuses the table).
  virtual std::unique_ptr<data::TDataSet> CreateDerivedDataSet(
      const std::string& name, std::unique_ptr<TSqlAnalizer> subquery);
  // An expression text as the run parses it: the "DummyDate(" wrappers
  // removed, "DummyBoolean(True)" and "DummyBoolean(False)" written as True
  // and False.
  std::string CleanExpressionText(const std::string& text) const;
  // ---- end of the registry block -----------------------------------------

  // ---- Statement dispatch (sql/xqbase_dispatch.cpp) ----------------------
  // Runs the SQL text as an UPDATE, DELETE, INSERT, a data definition
  // statement, PACK, ZAP or REINDEX (a SELECT belongs to Open): frees the
  // derived-table datasets of earlier statements and the result set,
  // RowsAffected counts the rows the statement changes. Raises
  // "SQL statement cannot be empty", the syntax error as the open does, and
  // the statement's own errors.
  void ExecSQL();
  // A statement analyzer of this query (its parameters, date format and
  // referenced names) over a parsed text. A syntax error raises ExQueryError
  // " <message> at line : <line>, Column: <column>, token: <token>", or,
  // when OnSyntaxError is set, goes to that event and ends in a silent
  // EAbort.
  std::unique_ptr<TSqlAnalizer> ParseStatement(const std::string& text);
  // Parses and checks the SQL text, an INSERT ... VALUES, once for many
  // runs: ExecSQL then inserts its row with the values its parameters hold
  // at that moment (a ":name" value is read as the parameter's typed value,
  // never put into the text), without parsing or checking the text again.
  // ExecSQL prepares again when the parameter list or the dataset
  // registered under the target's alias is no longer the one prepared
  // with, and runs unprepared once the text has changed. Raises
  // ExQueryError "Only INSERT ... VALUES can be prepared" for another
  // statement, and the parse's and the check's errors.
  void Prepare();
  // Frees the prepared statement (and the datasets its check made).
  void UnPrepare() { FreeDerivedDataSets(); }
  bool Prepared() const { return prepared_ != nullptr; }
  // ---- end of the dispatch block ------------------------------------------

 private:
  // What a prepared statement was made for: the text, the parameter list
  // its values read, and the dataset of each INSERT target by its alias.
  struct TPreparedFor {
    std::string text;
    std::vector<const data::TParam*> params;
    std::vector<std::pair<std::string, const data::TDataSet*>> targets;
  };
  // Notes what the statement just prepared from `text` was made for.
  void NotePreparedFor(const std::string& text);
  // True while the parameter list and the targets' registrations are the
  // ones the statement was prepared with.
  bool PreparedStillFits();
  // ExecSQL's run of the prepared statement.
  void ExecPrepared();

  std::vector<data::TDataSet*> null_row_datasets_;
  bool result_set_in_memory_ = true;
  std::int32_t mapped_file_size_ = 2000000;
  std::uint64_t result_set_memory_limit_ = kDefaultResultSetMemoryLimit;
  TxDataSets datasets_{*this};
  // Declared after the registry: it refers to the registry's datasets and
  // goes first.
  std::unique_ptr<TSqlAnalizer> prepared_;
  TPreparedFor prepared_for_;
};

// The query component placed on forms: TCustomxQuery with its registry and
// events published.
class ZuDoduv : public TCustomxQuery {};

}  // namespace zl::sql
