// The dataset side of the query component: TxQueryDataSet presents the
// records of a statement's result set as the rows of a TDataSet (fields,
// navigation, bookmarks, filters, editing in the result set), keeps the
// component's settings and events, and follows a master data source.
// TCustomxQuery (sql/xquery.h) derives from it and adds the registry and
// the state that a statement's run uses.
//
// Record buffer (one per buffered row):
//   field data   RecordDataSize bytes; per result column at its BufferOffset:
//                string: display size + 1 bytes, the text zero-terminated;
//                float: 8-byte double (a date or time column holds
//                milliseconds counted from 1 January of year 1; a date-time
//                column's 0 stays 0); integer: the source field's data size
//                (1, 2 or 4 bytes), 4 without one; Boolean: 2 bytes, 0xFFFF
//                True, 0 False
//   bookmark     4 bytes, the record's 0-based index in the result set
//   flag         1 byte, the bookmark flag
//   calculated   the calculated-field area: per calculated field a has-value
//                byte and its data
// Null states are not in the buffer: they are read from the buffer's own
// record of the result set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/params.h"
#include "platform/data/streams.h"
#include "platform/data/strings.h"
#include "sql/qbaseexpr.h"
#include "sql/sparsarr.h"
#include "sql/xqbase_resultset.h"
#include "sql/xqmiscel.h"
#include "sql/xqmiscel_model.h"

namespace zl::sql {

class TCustomxQuery;
class TxQueryDataSet;

// --- Events of the query (the first argument is always the query) ----------

// What OnProgress reports: the start of a scan (with the range), a step,
// the end.
enum TxProgressStatus : std::uint8_t { psXStart, psXProgress, psXEnd };

using TxNotifyEvent = std::function<void(TCustomxQuery& sender)>;
// A user function named in an expression: accept it (with its result type
// and, for a text, its longest length).
using TUDFCheckEvent =
    std::function<void(TCustomxQuery& sender, const std::string& identifier, TParameterList* params,
                       TExprType& data_type, int& max_len, bool& accept)>;
// The value of an accepted user function for the current row.
using TUDFSolveEvent = std::function<void(TCustomxQuery& sender, const std::string& identifier,
                                          TParameterList* params, data::Variant& value)>;
using TxProgressEvent = std::function<void(TCustomxQuery& sender, TxProgressStatus status, int min,
                                           int max, int position)>;
// A syntax error in the SQL text; the open or ExecSQL then ends silently.
using TSyntaxErrorEvent =
    std::function<void(TCustomxQuery& sender, const std::string& error_msg,
                       const std::string& offending_text, int line_num, int col_num, int text_len)>;
// Asked once per row of a scan; setting cancel ends it.
using TCancelQueryEvent = std::function<void(TCustomxQuery& sender, bool& cancel)>;
using TQueryScriptErrorEvent =
    std::function<void(TCustomxQuery& sender, const data::Exception& e, bool& abort_script)>;
// May rename the field made for the result column at field_index.
using TQueryFieldNameEvent =
    std::function<void(TCustomxQuery& sender, int field_index, std::string& field_name)>;
// The RANGE clause offered to the main dataset, and its end.
using TSetUserRangeEvent =
    std::function<void(TCustomxQuery& sender, data::TDataSet& dataset,
                       const std::string& using_index, const data::TStringList& for_fields,
                       const data::TStringList& start_values, const data::TStringList& end_values)>;
using TCancelUserRangeEvent = std::function<void(TCustomxQuery& sender, data::TDataSet& dataset)>;
// An index wanted on field_names (";" separated): accept says whether the
// dataset has one (activated when activate_index is set).
using TIndexNeededForEvent = std::function<void(TCustomxQuery& sender, data::TDataSet& dataset,
                                                const std::string& field_names, bool activate_index,
                                                bool is_joining, bool& accept)>;
// A range of the accepted index: field_names between (or compared with) the
// value texts.
using TSetRangeEvent = std::function<void(TCustomxQuery& sender, TRelationalOperator rel_operator,
                                          data::TDataSet& dataset, const std::string& field_names,
                                          const std::string& start_values,
                                          const std::string& end_values, bool is_joining)>;
using TCancelRangeEvent =
    std::function<void(TCustomxQuery& sender, data::TDataSet& dataset, bool is_joining)>;
// A BLOB field's value is wanted (no run asks for it).
using TBlobNeededEvent =
    std::function<void(TCustomxQuery& sender, data::TDataSet& dataset, data::TField& field)>;
using TCancelFilterEvent =
    std::function<void(TCustomxQuery& sender, data::TDataSet& dataset, bool is_joining)>;
// The data definition statements, which the application carries out.
using TCreateTableEvent =
    std::function<void(TCustomxQuery& sender, TCreateTableItem& create_table)>;
using TCreateIndexEvent = std::function<void(
    TCustomxQuery& sender, bool unique, bool descending, const std::string& table_name,
    const std::string& index_name, const data::TStringList& column_expr_list)>;
using TDropTableEvent = std::function<void(TCustomxQuery& sender, const std::string& table_name)>;
using TDropIndexEvent = std::function<void(TCustomxQuery& sender, const std::string& table_name,
                                           const std::string& index_name)>;

// The master link of a query: a change of the master's rows or of its
// active state opens the query again with the master's new values.
class ZuDoduvDataLink : public data::TDetailDataLink {
 public:
  explicit ZuDoduvDataLink(TxQueryDataSet& query) : query_(query) {}
  data::TDataSet* DetailDataSet() override;

 protected:
  // Both call RefreshParams while the query is open (a record change only
  // when the record changed as a whole).
  void ActiveChanged() override;
  void RecordChanged(data::TField* field) override;
  // Passed to the open query.
  void CheckBrowseMode() override;

 private:
  TxQueryDataSet& query_;
};

// A stream over a BLOB field of the query. The value is the source
// dataset's BLOB field on the row that produced the active record, read
// when the stream is made for reading; the query stores no BLOB, so it
// makes no stream for writing.
class TxqBlobStream : public data::TMemoryStream {
 public:
  TxqBlobStream(data::TBlobField& field, data::TBlobStreamMode mode);

  data::TBlobField& Field() const { return field_; }
  // The field's index in the query's fields.
  int FieldNo() const { return field_no_; }
  TxQueryDataSet& Query() const { return query_; }

 private:
  void LoadBlobData();

  data::TBlobField& field_;
  int field_no_;
  TxQueryDataSet& query_;
};

// The dataset side of TCustomxQuery. Only TCustomxQuery derives from it.
class TxQueryDataSet : public data::TDataSet {
 public:
  ~TxQueryDataSet() override;

  // --- Settings ---------------------------------------------------------------
  // The statement text. Setting a different text closes the query, replaces
  // the lines and, with ParamCheck, derives Params anew from it (values of
  // parameters of the same names kept); an equal text changes nothing.
  const data::TStringList& SQL() const { return sql_; }
  void SetSQL(const data::TStringList& lines);
  void SetSQLText(std::string_view text);
  // A second text kept with the component; nothing runs it.
  const data::TStringList& SQLScript() const { return sql_script_; }
  void SetSQLScript(const data::TStringList& lines);
  // The statement's parameters. Setting them assigns the values of the
  // parameters of the same names.
  data::TParams& Params() { return params_; }
  void SetParams(const data::TParams& params) { params_.AssignValues(params); }
  // The parameter of that name; the parameter list's error when none.
  data::TParam& ParamByName(std::string_view name) const { return params_.ParamByName(name); }
  // Re-derive Params from the text whenever SQL changes (default true).
  bool ParamCheck() const { return param_check_; }
  void SetParamCheck(bool value) { param_check_ = value; }
  // "ZuDoduv Version 1.85 (Nov 2002)"; writing it changes nothing.
  std::string About() const { return "ZuDoduv Version 1.85 (Nov 2002)"; }
  void SetAbout(const std::string&) {}
  // Registered datasets keep their positions, controls disabled, around a
  // run (default true).
  bool AutoDisableControls() const { return auto_disable_controls_; }
  void SetAutoDisableControls(bool value) { auto_disable_controls_ = value; }
  // Plain field columns take the source field's display label.
  bool UseDisplayLabel() const { return use_display_label_; }
  void SetUseDisplayLabel(bool value) { use_display_label_ = value; }
  // The date format of date literals in the SQL text (empty: the format
  // settings' own).
  const std::string& DateFormat() const { return date_format_; }
  void SetDateFormat(std::string format) { date_format_ = std::move(format); }
  // The wait cursor shows while a statement runs (default true).
  bool ShowWaitCursor() const { return show_wait_cursor_; }
  void SetShowWaitCursor(bool value) { show_wait_cursor_ = value; }
  // Named values usable as fields in expressions.
  TParamsAsFields& ParamsAsFields() { return params_as_fields_; }

  // The master data source: unbound parameters take the values of its
  // dataset's fields of the same names, and the query opens again when the
  // master's row changes. ExQueryError "Circular data link" for a source
  // whose chain of masters leads back to this query.
  data::TDataSource* DataSource() const { return data_link_.DataSource(); }
  void SetDataSource(data::TDataSource* source);
  data::TDataSource* GetDataSource() override { return DataSource(); }
  ZuDoduvDataLink& DataLink() { return data_link_; }
  // Opens the query again (controls disabled) when the master is open and
  // neither inserting nor setting keys.
  void RefreshParams();

  // --- State ----------------------------------------------------------------------
  // The open statement's result set (owned); null when closed.
  TResultSet* ResultSet() const { return result_set_.get(); }
  // The bookmark, in the statement's main dataset, of the row that produced
  // the active record; empty when there is none (no active record, or a
  // record that grouping or a union made).
  data::TBookmark SourceBookmark();
  // Hands a result set over to a closed query, which frees the one it had.
  // Opening with SkipParse set presents it instead of running the text.
  void SetResultSet(std::unique_ptr<TResultSet> result_set);
  // Opening reuses the result set already present instead of parsing and
  // running the text (default false).
  bool SkipParse() const { return skip_parse_; }
  void SetSkipParse(bool value) { skip_parse_ = value; }
  // The query accepts edits and deletes while false (default).
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  // Rows changed by the last ExecSQL.
  std::int32_t RowsAffected() const { return rows_affected_; }
  void SetRowsAffected(std::int32_t value) { rows_affected_ = value; }
  // The names that the SQL parser reports.
  data::TStringList& ReferencedNames() { return referenced_names_; }
  // The 0-based index of the cursor's record; -1 before the first.
  std::int32_t CurrentIndex() const { return current_index_; }
  // Bytes of field data in a record buffer.
  int RecordDataSize() const { return record_data_size_; }
  // Where a result column's value lies in a record buffer.
  int BufferOffset(int column) const;
  // The filter expression while Filtered is set and Filter is not empty.
  TExpression* FilterExpression() const;

  // --- Events (called only when set) -----------------------------------------------
  TUDFCheckEvent OnUDFCheck;
  TUDFSolveEvent OnUDFSolve;
  TxProgressEvent OnProgress;
  TxNotifyEvent OnBeforeQuery, OnAfterQuery;
  TSyntaxErrorEvent OnSyntaxError;
  TCancelQueryEvent OnCancelQuery;
  TQueryScriptErrorEvent OnScriptError;
  TQueryFieldNameEvent OnQueryFieldName;
  TSetUserRangeEvent OnSetUserRange;
  TCancelUserRangeEvent OnCancelUserRange;
  // Published by ZuDoduv.
  TIndexNeededForEvent OnIndexNeededFor;
  TSetRangeEvent OnSetRange;
  TCancelRangeEvent OnCancelRange;
  TBlobNeededEvent OnBlobNeeded;
  TCreateTableEvent OnCreateTable, OnAlterTable;
  TCreateIndexEvent OnCreateIndex;
  TDropTableEvent OnDropTable;
  TDropIndexEvent OnDropIndex;
  TCancelFilterEvent OnCancelFilter;

  // --- The dataset protocol ------------------------------------------------------
  bool GetFieldData(data::TField& field, void* buffer) override;
  void SetFieldData(data::TField& field, const void* buffer) override;
  std::unique_ptr<data::TStream> CreateBlobStream(data::TField& field,
                                                  data::TBlobStreamMode mode) override;
  // True when not filtered.
  bool IsSequenced() override { return !Filtered(); }
  // True for the bookmark of a record of the result set.
  bool BookmarkValid(const data::TBookmark& bookmark) override;
  // By record index; a missing bookmark sorts after a present one.
  int CompareBookmarks(const data::TBookmark& bookmark1, const data::TBookmark& bookmark2) override;

  // --- The query's own hooks, empty here ---------------------------------------
  // Called when the query closes.
  virtual void QueryClosedHook() {}
  // PACK, ZAP and REINDEX with the statement's tables.
  virtual void PackHook(TTableList&) {}
  virtual void ZapHook(TTableList&) {}
  virtual void ReindexHook(TTableList&) {}

 protected:
  TxQueryDataSet();

  int RecordBufferSize() override;
  int GetRecordSize() override { return record_data_size_; }
  data::TGetResult GetRecord(char* buffer, data::TGetMode mode, bool check) override;
  void InternalInitRecord(char* buffer) override;
  data::TBookmark GetBookmarkData(const char* buffer) override;
  void SetBookmarkData(char* buffer, const data::TBookmark& bookmark) override;
  data::TBookmarkFlag GetBookmarkFlag(const char* buffer) override;
  void SetBookmarkFlag(char* buffer, data::TBookmarkFlag flag) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const data::TBookmark& bookmark) override;
  void InternalDelete() override;
  // Edits are in the result set already: posting writes nothing.
  void InternalPost() override {}
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() override { return result_set_ != nullptr; }
  bool GetCanModify() override { return !read_only_; }
  void ClearCalcFields(char* buffer) override;
  int GetRecNo() override;
  int GetRecordCount() override;
  void InternalSetRecNo(int value) override;
  void FilterChanging(bool filtered, const std::string& filter) override;
  // Raises ExQueryError "Cannot insert rows into a query result": an added
  // row would have nowhere to go.
  void DoBeforeInsert() override;

  // Runs the text: parses it, takes the master's values into the
  // parameters and runs it on the open path, keeping its result set.
  void OpenStatementText();
  // The SQL text without the blanks around it; ExQueryError "SQL statement
  // cannot be empty" when nothing is left.
  std::string StatementText() const;

 private:
  friend class TxqBlobStream;
  friend class ZuDoduvDataLink;

  // How a result column's value lies in the record buffer.
  enum class SlotKind : std::uint8_t { kString, kFloat, kInteger, kBoolean };
  // Date and time kinds of a float column (from its source field, else its
  // CAST target): its value is stored as milliseconds.
  enum class DateKind : std::uint8_t { kNone, kDate, kTime, kDateTime };
  // The bookmark and its flag, between the field data and the calculated
  // fields.
  static constexpr int kBookmarkInfoSize = 5;
  struct Slot {
    int offset = 0;
    int size = 0;
    SlotKind kind = SlotKind::kString;
    DateKind date = DateKind::kNone;
  };

  TCustomxQuery& Self();
  // Steps of the open.
  void LayOutBuffer();
  void CopySourceFieldSettings();
  void BuildFilter(bool filtered, const std::string& text);
  // The record index a buffer holds.
  std::int32_t BufferIndex(const char* buffer) const;
  // Makes the record of a 0-based index current in the result set.
  void PositionResultSet(std::int32_t index);
  // Fills a buffer with the record of a 0-based index, which becomes the
  // result set's current record (data, bookmark, flag, calculated fields).
  void FillBuffer(char* buffer, std::int32_t index);
  // Stores one column's value of a result record's bytes (null: none) in a
  // buffer.
  void StoreColumn(int column, const std::uint8_t* record, char* buffer);
  // True when the filter is in force and rejects the record in buffer.
  bool FilterRejects(char* buffer);
  bool FilterActive() const;
  // The number of filter-accepted records up to and including `last`
  // (-1: all of them); the cursor comes back where it was.
  int CountAccepted(std::int32_t last);
  // The index of the n-th accepted record (1-based), -1 when none.
  std::int32_t FindAccepted(int n);
  // The column behind a data field; null when none.
  TxqField* ColumnOf(const data::TField& field) const;
  // Converts a value as a field writes it into the column's typed setter.
  void WriteColumn(TxqField& column, const data::TField& field, const void* buffer);
  // Reads a column slot into a field's exchange form.
  void ReadSlot(int column, const char* record, const data::TField& field, void* buffer);

  data::TStringList sql_;
  data::TStringList sql_script_;
  mutable data::TParams params_;
  bool param_check_ = true;
  bool auto_disable_controls_ = true;
  bool use_display_label_ = false;
  std::string date_format_;
  bool show_wait_cursor_ = true;
  TParamsAsFields params_as_fields_;
  ZuDoduvDataLink data_link_{*this};

  std::unique_ptr<TResultSet> result_set_;
  bool skip_parse_ = false;
  bool read_only_ = false;
  std::int32_t rows_affected_ = 0;
  data::TStringList referenced_names_;
  std::int32_t record_count_ = 0;
  std::int32_t current_index_ = -1;
  int record_data_size_ = 0;
  std::vector<Slot> slots_;
  TExprParserPtr filter_;
};

}  // namespace zl::sql
