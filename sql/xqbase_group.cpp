// Grouping, aggregates, HAVING and the TRANSFORM ... PIVOT cross-tab: the
// analyzer's work on its result set once the scan has filled it.
//
// After the scan the result set holds one record per source row, with every
// column evaluated except those holding aggregates, and for each aggregate an
// argument column with the aggregate's argument. Grouping sorts the records
// by the GROUP BY columns, walks each group accumulating its aggregates into
// the entry of the group's first record, writes the final values into the
// aggregate columns and keeps one record per group.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/data/conversions.h"
#include "platform/data/strings.h"
#include "sql/xqbase.h"
#include "sql/xquery.h"
#include "xqbase_text.h"

namespace zl::sql {

namespace {

constexpr char kNotBoolean[] = "Expresion is not of boolean type !";

// The value of a column of the current record as raw bytes, read once: its
// null state and its value area.
class ColumnValue {
 public:
  // Reads the column of the current record; false when it is null.
  bool Read(TxqField& column) {
    Reserve(column);
    return column.GetData(buffer_.data());
  }
  // Reads the column from a record's bytes; false when it is null.
  bool ReadFrom(const TxqField& column, const std::uint8_t* record) {
    if (!column.HasValueIn(record)) return false;
    Reserve(column);
    std::memcpy(buffer_.data(), column.ValueIn(record), column.DataSize());
    return true;
  }
  std::int32_t Integer() const { return Load<std::int32_t>(); }
  // -0.0 reads as 0.0, so that equal numbers are equal values.
  double Float() const { return Load<double>() + 0.0; }
  bool Boolean() const { return Load<std::uint16_t>() != 0; }
  std::string_view Text() const {
    return {buffer_.data(), strnlen(buffer_.data(), static_cast<std::size_t>(size_))};
  }
  // The value as bytes that are equal exactly when two values are.
  std::string Key(TExprType type) const {
    if (type == ttString) return std::string(Text());
    if (type == ttFloat) {
      const double value = Float();
      return std::string(reinterpret_cast<const char*>(&value), sizeof value);
    }
    return std::string(buffer_.data(), static_cast<std::size_t>(size_));
  }

 private:
  void Reserve(const TxqField& column) {
    if (buffer_.size() < static_cast<std::size_t>(column.DataSize()) + 8)
      buffer_.resize(static_cast<std::size_t>(column.DataSize()) + 8);
    size_ = column.DataSize();
  }
  template <typename T>
  T Load() const {
    T value;
    std::memcpy(&value, buffer_.data(), sizeof value);
    return value;
  }
  std::vector<char> buffer_;
  int size_ = 0;
};

// Copies a column's value of the current record into a sort key of the
// same type; a null value leaves the key as inserted.
void CopyToKey(TxqField& column, TSrtField& key, ColumnValue& value) {
  if (!value.Read(column)) return;
  switch (key.DataType()) {
    case ttString:
      key.SetAsString(value.Text());
      break;
    case ttFloat:
      key.SetAsFloat(value.Float());
      break;
    case ttInteger:
      key.SetAsInteger(value.Integer());
      break;
    case ttBoolean:
      key.SetAsBoolean(value.Boolean());
      break;
  }
}

// A final aggregate value: what replaces the aggregate's placeholder in the
// column's text, and what the column receives when the text is the
// placeholder alone.
struct FinalValue {
  enum Kind : std::uint8_t { kInteger, kFloat, kString, kBoolean };
  Kind kind = kInteger;
  std::int64_t integer = 0;
  double number = 0;
  std::string text;
  bool boolean = false;

  static FinalValue Integer(std::int64_t v) { return {kInteger, v, 0, {}, false}; }
  static FinalValue Float(double v) { return {kFloat, 0, CheckFloat(v), {}, false}; }
  static FinalValue String(std::string v) { return {kString, 0, 0, std::move(v), false}; }
  static FinalValue Boolean(bool v) { return {kBoolean, 0, 0, {}, v}; }
  static FinalValue Of(const data::Variant& v) {
    switch (v.Type()) {
      case data::VarType::Integer:
        return Integer(v.AsInt64());
      case data::VarType::Double:
      case data::VarType::Date:
        return Float(v.AsFloat());
      case data::VarType::String:
        return String(v.AsString());
      case data::VarType::Boolean:
        return Boolean(v.AsBoolean());
      default:
        return Integer(0);
    }
  }
  // The value of an aggregate over no value: empty of the argument's type.
  static FinalValue Empty(TExprType type) {
    switch (type) {
      case ttString:
        return String("");
      case ttFloat:
        return Float(0);
      case ttBoolean:
        return Boolean(false);
      default:
        return Integer(0);
    }
  }

  // Expression text that the expression parser reads back as this value:
  // integers as integers, floats in plain '.' notation (with a point, so
  // that they stay floats), negatives in parentheses, strings in double
  // quotes with the quotes inside doubled.
  std::string Text() const {
    switch (kind) {
      case kInteger:
        return internal::NumberLiteral(data::IntToStr(integer), false);
      case kFloat:
        return internal::NumberLiteral(PlainNumber(number), true);
      case kString:
        return QuotedText(text, '"');
      case kBoolean:
        return boolean ? "TRUE" : "FALSE";
    }
    return {};
  }

  // Stores the value into a column as the parse of Text() would: through
  // the setter of its type; an integer beyond 32 bits reads as a float, an
  // empty text as NULL (the column is left as it is).
  void StoreInto(TxqField& column) const {
    switch (kind) {
      case kInteger:
        if (integer >= INT32_MIN && integer <= INT32_MAX)
          column.SetAsInteger(static_cast<std::int32_t>(integer));
        else
          column.SetAsFloat(static_cast<double>(integer));
        break;
      case kFloat:
        column.SetAsFloat(number);
        break;
      case kString:
        if (!text.empty()) column.SetAsString(text);
        break;
      case kBoolean:
        column.SetAsBoolean(boolean);
        break;
    }
  }
};

// The final value of an aggregate from its accumulator entry.
FinalValue FinalOf(const TAggregateItem& item, TExprType argument_type, std::int32_t recno) {
  const TAggSparseList& entries = item.Accumulators;
  const std::int32_t count = entries.GetValueCount(recno);
  switch (item.Kind) {
    case akCOUNT:
      return FinalValue::Integer(count);
    case akAVG:
      return FinalValue::Float(count < 1 ? 0.0 : entries.GetValue(recno).AsFloat() / count);
    case akSTDEV: {
      if (count < 2) return FinalValue::Float(0);
      const double sum = entries.GetValue(recno).AsFloat();
      const double squares = entries.GetSumOfSquares(recno);
      return FinalValue::Float(std::sqrt(std::max(0.0, squares - sum * sum / count) / (count - 1)));
    }
    case akMIN:
    case akMAX:
      if (count == 0) return FinalValue::Empty(argument_type);
      return FinalValue::Of(entries.GetValue(recno));
    default:  // SUM
      return FinalValue::Of(entries.GetValue(recno));
  }
}

// The running values of one aggregate for every group, side by side and
// indexed by group number. Values add up as variants do (integers stay
// integers until the sum leaves 64 bits, then it is a float); NULL arguments
// are skipped; with DISTINCT a value met before in the group is not added
// again. The records of a group are added in the scan's order, which is
// their order in the sorted list too.
class AggregateState {
 public:
  AggregateState(TAggregateItem& item, TxqField& argument, std::size_t groups)
      : item_(item), argument_(argument), type_(argument.DataType()), counts_(groups, 0) {
    switch (item.Kind) {
      case akCOUNT:
        break;
      case akMIN:
      case akMAX:
        if (type_ == ttInteger)
          int_extremes_.resize(groups, 0);
        else
          values_.resize(groups);
        break;
      default:
        if (type_ == ttInteger) {
          int_sums_.resize(groups, 0);
          summing_floats_.resize(groups, 0);
          float_sums_.resize(groups, 0.0);
        } else if (type_ == ttFloat) {
          float_sums_.resize(groups, 0.0);
        } else {
          values_.resize(groups, data::Variant(0));
        }
        if (item.Kind == akSTDEV) squares_.resize(groups, 0.0);
        break;
    }
  }

  // Adds the argument of the result set's current record to a group.
  void Add(std::int32_t group) {
    if (value_.Read(argument_)) AddValue(group);
  }
  // Adds the argument held in a record's bytes to a group.
  void AddFrom(std::int32_t group, const std::uint8_t* record) {
    if (value_.ReadFrom(argument_, record)) AddValue(group);
  }

  // Stores a group's values in the accumulator entry of its first record
  // (none for a group without values).
  void Store(std::int32_t group, std::int32_t recno) {
    const auto g = static_cast<std::size_t>(group);
    if (counts_[g] == 0) return;
    TAggSparseList& entries = item_.Accumulators;
    entries.SetValueCount(recno, counts_[g]);
    switch (item_.Kind) {
      case akCOUNT:
        return;
      case akMIN:
      case akMAX:
        entries.SetValue(recno, type_ == ttInteger ? data::Variant(int_extremes_[g]) : values_[g]);
        return;
      default:
        if (type_ == ttInteger)
          entries.SetValue(recno, summing_floats_[g] ? data::Variant(float_sums_[g])
                                                     : data::Variant(int_sums_[g]));
        else if (type_ == ttFloat)
          entries.SetValue(recno, data::Variant(float_sums_[g]));
        else
          entries.SetValue(recno, values_[g]);
        if (item_.Kind == akSTDEV) entries.SetSumOfSquares(recno, squares_[g]);
        return;
    }
  }

 private:
  // Adds the value just read to a group.
  void AddValue(std::int32_t group) {
    if (item_.Distinct) {
      std::string key(reinterpret_cast<const char*>(&group), sizeof group);
      key += value_.Key(type_);
      if (!seen_.insert(std::move(key)).second) return;
    }
    const auto g = static_cast<std::size_t>(group);
    ++counts_[g];
    switch (item_.Kind) {
      case akCOUNT:
        return;
      case akMIN:
      case akMAX:
        if (type_ == ttInteger) {
          // Integers compare as VarMin and VarMax compare them, without a
          // variant per record.
          const std::int32_t v = value_.Integer();
          std::int32_t& kept = int_extremes_[g];
          if (counts_[g] == 1 || (item_.Kind == akMIN ? v < kept : kept < v)) kept = v;
        } else if (counts_[g] == 1) {
          values_[g] = Current();
        } else {
          values_[g] =
              item_.Kind == akMIN ? VarMin(values_[g], Current()) : VarMax(values_[g], Current());
        }
        return;
      default:
        AddToSum(g);
        return;
    }
  }

  data::Variant Current() const {
    switch (type_) {
      case ttString:
        return data::Variant(std::string(value_.Text()));
      case ttFloat:
        return data::Variant(value_.Float());
      case ttInteger:
        return data::Variant(value_.Integer());
      default:
        return data::Variant(value_.Boolean());
    }
  }

  void AddToSum(std::size_t g) {
    double x = 0;
    if (type_ == ttInteger) {
      const std::int32_t v = value_.Integer();
      std::int64_t next = 0;
      if (summing_floats_[g]) {
        float_sums_[g] += v;
      } else if (__builtin_add_overflow(int_sums_[g], v, &next)) {
        summing_floats_[g] = 1;
        float_sums_[g] = static_cast<double>(int_sums_[g]) + v;
      } else {
        int_sums_[g] = next;
      }
      x = v;
    } else if (type_ == ttFloat) {
      x = value_.Float();
      float_sums_[g] += x;
    } else {
      const data::Variant v = Current();
      values_[g] = values_[g] + v;
      if (item_.Kind == akSTDEV) x = v.AsFloat();
    }
    if (!squares_.empty()) squares_[g] += x * x;
  }

  TAggregateItem& item_;
  TxqField& argument_;
  TExprType type_;
  ColumnValue value_;
  std::vector<std::int32_t> counts_;
  std::vector<std::int64_t> int_sums_;
  std::vector<std::uint8_t> summing_floats_;
  std::vector<double> float_sums_;
  std::vector<double> squares_;
  // MIN and MAX of integers.
  std::vector<std::int32_t> int_extremes_;
  // Other MIN and MAX, and sums of texts and Booleans.
  std::vector<data::Variant> values_;
  // DISTINCT: the group number and the value, for each value added.
  std::unordered_set<std::string> seen_;
};

// Replaces every "{Aggregate n}" of a text by the final value of the n-th
// aggregate, in one pass: a value that holds such a text is never replaced
// in its turn. Only placeholders outside literals are replaced: a literal
// (of the statement or a parameter's value) that reads "{Aggregate 0}" is
// data, and a value put into one would end it at its first quote.
std::string SubstituteAggregates(const std::string& text, const std::vector<FinalValue>& values) {
  static constexpr std::string_view kOpen = "{Aggregate ";
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t at = 0;
  while (at < text.size()) {
    if (internal::CopyQuoted(text, at, out)) continue;
    if (text.compare(at, kOpen.size(), kOpen) != 0) {
      out += text[at++];
      continue;
    }
    std::size_t end = at + kOpen.size();
    std::size_t index = 0;
    bool digits = false;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && index < values.size()) {
      index = index * 10 + static_cast<std::size_t>(text[end] - '0');
      digits = true;
      ++end;
    }
    if (!digits || end >= text.size() || text[end] != '}' || index >= values.size()) {
      out.append(text, at, end - at);
      at = end;
      continue;
    }
    out += values[index].Text();
    at = end + 1;
  }
  return out;
}

// Replaces every "{Column n}" of a HAVING text by the value of result
// column n in the current record (a NULL as the empty value of the column's
// type, as grouping takes it).
std::string SubstituteColumns(const std::string& text, TResultSet& set) {
  return internal::ReplaceColumnPlaceholders(text, [&set](int n) {
    if (n >= set.Fields().Count()) return internal::ColumnPlaceholder(n);
    TxqField& column = set.Fields().Items(n);
    if (column.GetIsNull()) return FinalValue::Empty(column.DataType()).Text();
    switch (column.DataType()) {
      case ttString:
        return FinalValue::String(column.GetAsString()).Text();
      case ttFloat:
        return FinalValue::Float(column.GetAsFloat()).Text();
      case ttInteger:
        return FinalValue::Integer(column.GetAsInteger()).Text();
      case ttBoolean:
        break;
    }
    return FinalValue::Boolean(column.GetAsBoolean()).Text();
  });
}

// Sets the analyzer's ResultSetReferences for a scope.
class ResultSetReferencesScope {
 public:
  explicit ResultSetReferencesScope(TSqlAnalizer& analyzer)
      : analyzer_(analyzer), old_(analyzer.ResultSetReferences) {
    analyzer.ResultSetReferences = true;
  }
  ~ResultSetReferencesScope() { analyzer_.ResultSetReferences = old_; }
  ResultSetReferencesScope(const ResultSetReferencesScope&) = delete;
  ResultSetReferencesScope& operator=(const ResultSetReferencesScope&) = delete;

 private:
  TSqlAnalizer& analyzer_;
  bool old_;
};

}  // namespace

// --- Sorting ---------------------------------------------------------------------

std::unique_ptr<TxqSortList> TSqlAnalizer::CreateSortList(bool bookmark_mode,
                                                          std::uint64_t bytes) const {
  const TCustomxQuery* query = Query();
  if (query == nullptr || (query->ResultSetInMemory() && (query->ResultSetMemoryLimit() == 0 ||
                                                          bytes <= query->ResultSetMemoryLimit())))
    return std::make_unique<TMemSortList>(bookmark_mode);
  return std::make_unique<TFileSortList>(bookmark_mode,
                                         static_cast<std::uint64_t>(query->MappedFileSize()));
}

namespace {

// A text key of a sort made for the order alone is cut to this many bytes
// (its zero byte included) when the whole keys would not fit in the
// memory a result set may take.
constexpr std::int32_t kCutTextKey = 24;

// A sort list of the analyzer's storage with one key per list item (the
// type and size of its result column, its direction), and the result
// records' numbers in the order of the keys.
class RecordSorter {
 public:
  RecordSorter(const TSqlAnalizer& analyzer, TResultSet& set, const TOrderByList& list)
      : analyzer_(analyzer), set_(set), list_(list) {}

  // The list of every record, sorted. With `order_only` the list serves for
  // its order alone (its keys may be cut, so that records of different
  // keys may look equal to IsEqual).
  std::unique_ptr<TxqSortList> Sort(bool order_only) {
    const std::uint64_t count = static_cast<std::uint64_t>(set_.GetRecordCount());
    const TCustomxQuery* query = analyzer_.Query();
    const std::uint64_t limit =
        query != nullptr && query->ResultSetInMemory() ? query->ResultSetMemoryLimit() : 0;
    if (order_only && limit > 0 && RecordBytes(false) * count > limit) {
      for (int i = 0; i < list_.Count(); ++i) {
        if (Column(i).DataType() == ttString && Column(i).DataSize() + 1 > kCutTextKey) {
          first_cut_ = i;
          break;
        }
      }
    }
    std::unique_ptr<TxqSortList> sorted =
        analyzer_.CreateSortList(false, RecordBytes(first_cut_ >= 0) * count);
    FillAndSort(*sorted, first_cut_ >= 0);
    if (first_cut_ >= 0) SortCutRuns(*sorted);
    return sorted;
  }

 private:
  TxqField& Column(int i) const { return set_.Fields().Items(list_[i].ColIndex); }
  // Whether key i is a text cut to kCutTextKey bytes.
  bool Cut(int i, bool cut) const {
    return cut && Column(i).DataType() == ttString && Column(i).DataSize() + 1 > kCutTextKey;
  }
  // Bytes of a list record: the source reference and the keys (a text's
  // zero byte too).
  std::uint64_t RecordBytes(bool cut) const {
    std::uint64_t bytes = 4;
    for (int i = 0; i < list_.Count(); ++i)
      bytes += Cut(i, cut) ? kCutTextKey : Column(i).DataSize() + 1;
    return bytes;
  }

  // Adds a key per list item to the list: texts cut or whole.
  std::vector<std::pair<TxqField*, TSrtField*>> AddKeys(TxqSortList& sorted, bool cut) const {
    std::vector<std::pair<TxqField*, TSrtField*>> keys;
    for (int i = 0; i < list_.Count(); ++i) {
      TxqField& column = Column(i);
      const int size = Cut(i, cut) ? kCutTextKey - 1 : column.DataSize();
      keys.emplace_back(&column, &sorted.AddField(column.DataType(), size, list_[i].Desc));
    }
    return keys;
  }

  // Appends a record of the list for result record `recno`.
  void AddRecord(TxqSortList& sorted, std::int32_t recno,
                 const std::vector<std::pair<TxqField*, TSrtField*>>& keys) {
    set_.SetRecNo(recno);
    sorted.Insert();
    sorted.SetSourceRecno(recno);
    for (auto& [column, key] : keys) CopyToKey(*column, *key, value_);
  }

  // Adds the keys to the list, a record for every result record, and sorts
  // it.
  void FillAndSort(TxqSortList& sorted, bool cut) {
    const auto keys = AddKeys(sorted, cut);
    const std::int32_t count = set_.GetRecordCount();
    for (std::int32_t recno = 1; recno <= count; ++recno) AddRecord(sorted, recno, keys);
    sorted.SortByAllKeys();
  }

  // The records whose keys up to the first cut one are equal, that one
  // filling its bytes (its text may go on), are sorted again on their whole
  // keys, as the list would have sorted them: they take the list's places
  // of their run in that order. The runs are sorted a batch at a time.
  void SortCutRuns(TxqSortList& sorted) {
    const TSrtField& cut = sorted.Fields().GetItem(first_cut_);
    // The bytes of a record up to the end of the cut key.
    const auto prefix = static_cast<std::size_t>(cut.Offset() + cut.DataSize() - 4);
    const auto cut_text = static_cast<std::size_t>(cut.DataSize() - 1);
    const std::int32_t count = sorted.GetRecordCount();
    if (count < 2) return;
    const auto keys_at = [&](std::int32_t position) {
      sorted.SetRecno(position);
      return sorted.ActiveBuffer() + 4;
    };
    std::vector<std::uint8_t> run_keys(keys_at(1), keys_at(1) + prefix);
    std::vector<Run> batch;
    std::size_t batch_records = 0;
    std::int32_t begin = 1;
    for (std::int32_t position = 2; position <= count + 1; ++position) {
      if (position <= count && std::memcmp(keys_at(position), run_keys.data(), prefix) == 0)
        continue;
      // [begin, position) agree up to the cut key.
      const bool filled = std::memchr(run_keys.data() + cut.Offset() - 4, 0, cut_text) == nullptr;
      if (position - begin > 1 && filled) {
        batch.push_back({begin, position});
        batch_records += static_cast<std::size_t>(position - begin);
        if (batch_records >= kBatchRecords) {
          SortRuns(sorted, batch);
          batch.clear();
          batch_records = 0;
        }
      }
      if (position > count) break;
      begin = position;
      const std::uint8_t* keys = keys_at(position);
      run_keys.assign(keys, keys + prefix);
    }
    SortRuns(sorted, batch);
  }

  // Positions [begin, end) of the list.
  struct Run {
    std::int32_t begin, end;
  };
  // Records of runs sorted again at a time.
  static constexpr std::size_t kBatchRecords = 1 << 16;

  // Sorts the records of each run on their whole keys (those of equal keys
  // in record order) and puts their numbers back in that order.
  void SortRuns(TxqSortList& sorted, const std::vector<Run>& runs) {
    if (runs.empty()) return;
    // The run's number comes first, so that each run stays together.
    TMemSortList whole(false);
    TSrtField& run_key = whole.AddField(ttInteger, 0, false);
    const auto keys = AddKeys(whole, false);
    std::vector<std::int32_t> recnos;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      recnos.clear();
      for (std::int32_t position = runs[r].begin; position < runs[r].end; ++position) {
        sorted.SetRecno(position);
        recnos.push_back(sorted.GetSourceRecno());
      }
      std::sort(recnos.begin(), recnos.end());
      for (std::int32_t recno : recnos) {
        AddRecord(whole, recno, keys);
        run_key.SetAsInteger(static_cast<std::int32_t>(r));
      }
    }
    whole.SortByAllKeys();
    std::int32_t next = 1;
    for (const Run& run : runs) {
      for (std::int32_t position = run.begin; position < run.end; ++position) {
        whole.SetRecno(next++);
        sorted.SetRecno(position);
        sorted.SetSourceRecno(whole.GetSourceRecno());
      }
    }
  }

  const TSqlAnalizer& analyzer_;
  TResultSet& set_;
  const TOrderByList& list_;
  ColumnValue value_;
  int first_cut_ = -1;
};

}  // namespace

std::unique_ptr<TxqSortList> TSqlAnalizer::SortedRecords(const TOrderByList& list) {
  return RecordSorter(*this, *result_set_, list).Sort(false);
}

void TSqlAnalizer::DeleteMarkedRows() {
  const std::vector<std::int32_t> kept = result_set_->DeleteMarkedRecords();
  ColumnList.ReorderAggregates(kept);
}

void TSqlAnalizer::SortResultSet(const TOrderByList& list) {
  TResultSet* set = result_set_.get();
  if (set == nullptr || set->GetRecordCount() == 0 || list.Count() == 0) return;
  // The list serves for the order alone.
  std::unique_ptr<TxqSortList> sorted = RecordSorter(*this, *set, list).Sort(true);
  std::vector<std::int32_t> old_recnos(static_cast<std::size_t>(sorted->GetRecordCount()));
  for (std::int32_t i = 1; i <= sorted->GetRecordCount(); ++i) {
    sorted->SetRecno(i);
    old_recnos[static_cast<std::size_t>(i - 1)] = sorted->GetSourceRecno();
  }
  set->SortWithList(*sorted);
  ColumnList.ReorderAggregates(old_recnos);
}

// --- Grouping --------------------------------------------------------------------

bool TSqlAnalizer::HasAggregates() const {
  for (int c = 0; c < ColumnList.Count(); ++c)
    if (ColumnList[c].Aggregates.Count() > 0) return true;
  return false;
}

bool TSqlAnalizer::HasDistinctAggregates() const {
  for (int c = 0; c < ColumnList.Count(); ++c) {
    const TAggregateList& aggregates = ColumnList[c].Aggregates;
    for (int i = 0; i < aggregates.Count(); ++i)
      if (aggregates[i].Distinct) return true;
  }
  return false;
}

namespace {

// The final values of a column's aggregates for a record.
void FinalValues(TResultSet& set, const TColumnItem& column, std::int32_t recno,
                 std::vector<FinalValue>& values) {
  values.clear();
  for (int i = 0; i < column.Aggregates.Count(); ++i) {
    const TAggregateItem& item = column.Aggregates[i];
    values.push_back(FinalOf(item, set.Fields().Items(item.SourceColumn).DataType(), recno));
  }
}

}  // namespace

// --- Running aggregates ----------------------------------------------------------

class TSqlAnalizer::RunningAggregates {
 public:
  explicit RunningAggregates(std::int32_t record_size)
      : record(static_cast<std::size_t>(record_size)) {}

  // The aggregates, each reading its argument column.
  std::vector<AggregateState> states;
  // The argument columns, filled for each row after the first.
  std::vector<const RowColumn*> arguments;
  // A record's bytes in which the arguments of a row are laid out as the
  // result set would hold them.
  std::vector<std::uint8_t> record;
};

void TSqlAnalizer::RunningAggregatesDeleter::operator()(RunningAggregates* running) const {
  delete running;
}

namespace {

// Stores an expression's value into a column of its own type in a record's
// bytes as SetFromExpression stores it into the current record: a NULL
// leaves the column NULL, a text is cut to the column's size.
void StoreExpressionValue(TExpression& expression, const TxqField& column, std::uint8_t* record) {
  if (expression.IsNull()) return;
  std::uint8_t* value = column.ValueIn(record);
  switch (column.DataType()) {
    case ttString: {
      const std::string text = expression.AsString();
      const std::size_t size = column.DataSize();
      const std::size_t length = std::min(text.size(), size);
      std::memcpy(value, text.data(), length);
      std::memset(value + length, 0, size - length);
      break;
    }
    case ttFloat: {
      const double number = expression.AsFloat();
      std::memcpy(value, &number, sizeof number);
      break;
    }
    case ttInteger: {
      const std::int32_t number = expression.AsInteger();
      std::memcpy(value, &number, sizeof number);
      break;
    }
    case ttBoolean: {
      const std::uint16_t stored = expression.AsBoolean() ? 1 : 0;
      std::memcpy(value, &stored, sizeof stored);
      break;
    }
  }
  column.MarkPresentIn(record);
}

}  // namespace

void TSqlAnalizer::PrepareRunningAggregates() {
  running_aggregates_.reset();
  aggregates_accumulated_ = false;
  const TCustomxQuery* query = Query();
  if (StatementKind != skSelect || !PivotText.empty() || GroupByList.Count() > 0 ||
      GroupRowCount > 1 || !HasAggregates() || query == nullptr || query->OnCancelQuery ||
      !result_set_ || row_columns_.size() != static_cast<std::size_t>(ColumnList.Count()))
    return;
  // Every column must be an aggregate or the argument of one, computed from
  // its expression or copied from its field in the result set's own type.
  std::vector<bool> is_argument(row_columns_.size(), false);
  for (int c = 0; c < ColumnList.Count(); ++c) {
    const TAggregateList& aggregates = ColumnList[c].Aggregates;
    for (int i = 0; i < aggregates.Count(); ++i) {
      const int source = aggregates[i].SourceColumn;
      if (source < 0 || source >= ColumnList.Count()) return;
      is_argument[static_cast<std::size_t>(source)] = true;
    }
  }
  auto running = std::unique_ptr<RunningAggregates, RunningAggregatesDeleter>(
      new RunningAggregates(result_set_->RecordSize()));
  for (std::size_t c = 0; c < row_columns_.size(); ++c) {
    const RowColumn& row = row_columns_[c];
    if (row.kind == RowColumn::kAggregate) continue;
    if (!is_argument[c]) return;
    if (row.kind == RowColumn::kValue) {
      TExpression* expression = row.column->Resolver()->Expression();
      if (expression != nullptr && expression->ExprType() != row.field->DataType()) return;
    } else if (row.kind != RowColumn::kFieldCopy) {
      return;
    }
    running->arguments.push_back(&row);
  }
  for (int c = 0; c < ColumnList.Count(); ++c) {
    TAggregateList& aggregates = ColumnList[c].Aggregates;
    for (int i = 0; i < aggregates.Count(); ++i) {
      TAggregateItem& item = aggregates.GetItem(i);
      TxqField& argument = result_set_->Fields().Items(item.SourceColumn);
      running->states.emplace_back(item, argument, 1);
    }
  }
  running_aggregates_ = std::move(running);
}

void TSqlAnalizer::AddRunningFirstRecord() {
  for (AggregateState& state : running_aggregates_->states) state.Add(0);
}

bool TSqlAnalizer::AddRunningRow() {
  if (result_set_->GetRecordCount() == 0) return false;
  RunningAggregates& running = *running_aggregates_;
  std::uint8_t* record = running.record.data();
  for (const RowColumn* row : running.arguments) {
    const TxqField& field = *row->field;
    // NULL until the row gives a value.
    record[field.Offset()] = 0;
    record[field.Offset() + 1] = 0;
    if (row->kind == RowColumn::kFieldCopy) {
      CopyFieldValue(*row, record);
    } else if (TExpression* expression = row->column->Resolver()->Expression()) {
      StoreExpressionValue(*expression, field, record);
    }
  }
  for (AggregateState& state : running.states) state.AddFrom(0, record);
  return true;
}

void TSqlAnalizer::FinishRunningAggregates() {
  if (!running_aggregates_) return;
  if (result_set_->GetRecordCount() > 0) {
    for (AggregateState& state : running_aggregates_->states) state.Store(0, 1);
    aggregates_accumulated_ = true;
  }
  running_aggregates_.reset();
}

void TSqlAnalizer::GroupAndAggregate() {
  TResultSet* set = result_set_.get();
  if (set == nullptr) return;
  if (GroupByList.Count() == 0 && !HasAggregates()) return;
  if (set->GetRecordCount() == 0) {
    // Aggregates over the whole of no rows still make their one row (COUNT
    // 0, the others as for a group without values); groups of no rows make
    // none. The row's other columns stay NULL: no source row gave them a
    // value.
    if (GroupByList.Count() > 0 || !PivotText.empty()) return;
    set->Insert();
  }
  set->SetIsSelect(false);
  const std::int32_t count = set->GetRecordCount();

  // The group walk over the records sorted by the GROUP BY columns: each
  // record's group, each group's first record (its lowest number: the sort
  // keeps the scan's order among equal keys), and the first GroupRowCount
  // records of each group, which stay as rows. Without GROUP BY every
  // record is in the one group of the first.
  enum : std::uint8_t { kDropped, kGroupHead, kKeptRow };
  std::vector<std::uint8_t> role(static_cast<std::size_t>(count) + 1, kDropped);
  std::vector<std::int32_t> group_of(static_cast<std::size_t>(count) + 1, 0);
  std::vector<std::int32_t> heads;
  if (GroupByList.Count() == 0) {
    heads.push_back(1);
    role[1] = kGroupHead;
  } else {
    std::unique_ptr<TxqSortList> sorted = SortedRecords(GroupByList);
    std::int32_t head_position = 0;
    std::int32_t kept_left = 0;
    for (std::int32_t position = 1; position <= count; ++position) {
      sorted->SetRecno(position);
      const auto recno = static_cast<std::size_t>(sorted->GetSourceRecno());
      if (head_position == 0 || !sorted->IsEqual(head_position, position)) {
        head_position = position;
        heads.push_back(static_cast<std::int32_t>(recno));
        role[recno] = kGroupHead;
        kept_left = GroupRowCount;
      }
      group_of[recno] = static_cast<std::int32_t>(heads.size() - 1);
      if (kept_left > 0) {
        if (role[recno] == kDropped) role[recno] = kKeptRow;
        --kept_left;
      }
    }
  }

  // The aggregates, the records read in the scan's order; each group's
  // values go into the entry of its first record.
  {
    std::vector<AggregateState> states;
    for (int c = 0; c < ColumnList.Count(); ++c) {
      TAggregateList& aggregates = ColumnList[c].Aggregates;
      for (int i = 0; i < aggregates.Count(); ++i)
        states.emplace_back(aggregates[i], set->Fields().Items(aggregates[i].SourceColumn),
                            heads.size());
    }
    if (!states.empty() && !aggregates_accumulated_) {
      for (std::int32_t recno = 1; recno <= count; ++recno) {
        set->SetRecNo(recno);
        const std::int32_t group = group_of[static_cast<std::size_t>(recno)];
        for (AggregateState& state : states) state.Add(group);
      }
      for (std::size_t g = 0; g < heads.size(); ++g)
        for (AggregateState& state : states) state.Store(static_cast<std::int32_t>(g), heads[g]);
    }
  }

  // The final values into the aggregate columns (HAVING apart). A field
  // named in such a column is the group's column of the result set.
  {
    ResultSetReferencesScope references(*this);
    std::vector<FinalValue> values;
    std::unique_ptr<TExprParser> own_resolver;
    for (std::int32_t recno = 1; recno <= count; ++recno) {
      if (role[static_cast<std::size_t>(recno)] == kDropped) continue;
      set->SetRecNo(recno);
      for (int c = 0; c < ColumnList.Count(); ++c) {
        const TColumnItem& column = ColumnList[c];
        if (column.Aggregates.Count() == 0 || c == HavingColumn) continue;
        TxqField& field = set->Fields().Items(c);
        FinalValues(*set, column, recno, values);
        // A column that is one aggregate takes its value as it is.
        if (column.Aggregates.Count() == 1 && column.ColumnExpr == "{Aggregate 0}") {
          values.front().StoreInto(field);
          continue;
        }
        TExprParser* resolver = column.Resolver();
        if (resolver == nullptr) {
          if (!own_resolver) own_resolver = std::make_unique<TExprParser>(this, MainDataSet());
          resolver = own_resolver.get();
        }
        resolver->ParseExpression(SubstituteAggregates(column.ColumnExpr, values));
        if (TExpression* expression = resolver->Expression()) field.SetFromExpression(*expression);
      }
    }
  }

  // One record per group and the kept rows remain, in the scan's order.
  for (std::int32_t recno = 1; recno <= count; ++recno) {
    if (role[static_cast<std::size_t>(recno)] != kDropped) continue;
    set->SetRecNo(recno);
    set->SetSourceMark(kDeleteMark);
  }
  DeleteMarkedRows();

  if (HavingColumn < 0 || HavingColumn >= ColumnList.Count()) {
    SortResultSet(GroupByList);
    return;
  }

  // HAVING: the groups whose condition is False go; the others keep the
  // scan's order.
  ResultSetReferencesScope references(*this);
  const TColumnItem& having = ColumnList[HavingColumn];
  TExprParser resolver(this, MainDataSet());
  std::vector<FinalValue> values;
  for (std::int32_t recno = set->GetRecordCount(); recno >= 1; --recno) {
    set->SetRecNo(recno);
    FinalValues(*set, having, recno, values);
    resolver.ParseExpression(
        SubstituteColumns(SubstituteAggregates(having.ColumnExpr, values), *set));
    TExpression* condition = resolver.Expression();
    if (condition == nullptr || condition->ExprType() != ttBoolean) throw ExQueryError(kNotBoolean);
    if (!condition->AsBoolean()) set->SetSourceMark(kDeleteMark);
  }
  DeleteMarkedRows();
}

// --- TRANSFORM ... PIVOT -----------------------------------------------------------

namespace {

// The running values of one cell and one value column.
struct CellValues {
  bool any_row = false;
  std::int32_t count = 0;
  double sum = 0;
  double squares = 0;
  double minimum = 0;
  double maximum = 0;

  void Add(double v) {
    minimum = count == 0 ? v : std::min(minimum, v);
    maximum = count == 0 ? v : std::max(maximum, v);
    ++count;
    sum += v;
    squares += v * v;
  }
  // Writes the cell's value; a cell without a value stays NULL (COUNT gives
  // 0 for a cell whose rows all hold NULL).
  void WriteInto(TxqField& cell, TAggregateKind kind) const {
    if (kind == akCOUNT) {
      if (any_row) cell.SetAsInteger(count);
      return;
    }
    if (count == 0) return;
    switch (kind) {
      case akAVG:
        cell.SetAsFloat(sum / count);
        break;
      case akSTDEV:
        cell.SetAsFloat(
            count < 2 ? 0.0 : std::sqrt(std::max(0.0, squares - sum * sum / count) / (count - 1)));
        break;
      case akMIN:
        cell.SetAsFloat(minimum);
        break;
      case akMAX:
        cell.SetAsFloat(maximum);
        break;
      default:
        cell.SetAsFloat(sum);
        break;
    }
  }
};

// Builds the cross-tab of a TRANSFORM statement from its detail records
// (sorted by row key and pivot value) and its grouped copy.
class PivotBuilder {
 public:
  PivotBuilder(TSqlAnalizer& analyzer, TResultSet& detail, TResultSet& grouped)
      : analyzer_(analyzer),
        detail_(detail),
        grouped_(grouped),
        headings_(analyzer.PivotHeadingCount),
        row_key_columns_(std::max(analyzer.PivotKeyCount - 1, 0)) {}

  std::unique_ptr<TResultSet> Build() {
    LoadPivotValues();
    LoadValueColumns();
    MakeColumns();
    IndexGroupedRows();

    const std::int32_t count = detail_.GetRecordCount();
    std::string last_row_key, last_pivot;
    for (std::int32_t recno = 1; recno <= count; ++recno) {
      detail_.SetRecNo(recno);
      std::string row_key, pivot;
      LoadPivotKeys(detail_, row_key, pivot);
      const bool new_row = recno == 1 || row_key != last_row_key;
      if (new_row || pivot != last_pivot) {
        if (recno > 1) WriteCell();
        if (new_row) StartPivotRow(row_key);
        auto found = pivot_index_.find(pivot);
        pivot_ = found == pivot_index_.end() ? -1 : found->second;
        cells_.assign(value_columns_.size(), CellValues{});
        last_row_key = std::move(row_key);
        last_pivot = std::move(pivot);
      }
      for (std::size_t c = 0; c < value_columns_.size(); ++c) {
        cells_[c].any_row = true;
        TxqField& argument = *value_columns_[c].argument;
        if (!argument.GetIsNull()) cells_[c].Add(argument.GetAsFloat());
      }
    }
    WriteCell();
    return std::move(crosstab_);
  }

 private:
  struct ValueColumn {
    TAggregateKind kind;
    TxqField* argument;
  };

  // The pivot values in cross-tab order, each at its first place.
  void LoadPivotValues() {
    if (analyzer_.PivotFromSubquery) {
      TResultSet* values =
          analyzer_.SubAnalizers.empty() ? nullptr : analyzer_.SubAnalizers.back()->ResultSet();
      if (values != nullptr && values->Fields().Count() > 0) {
        for (std::int32_t r = 1; r <= values->GetRecordCount(); ++r) {
          values->SetRecNo(r);
          pivots_.push_back(values->Fields().Items(0).GetAsString());
        }
      }
    } else if (analyzer_.PivotValues.Count() > 0) {
      pivots_ = analyzer_.PivotValues.Items();
    } else {
      // The distinct texts of the detail records, then sorted as a string
      // list sorts them (ignoring case; texts that differ only in case stay
      // apart, in the order they came).
      std::unordered_set<std::string> seen;
      TxqField& pivot = detail_.Fields().Items(headings_);
      for (std::int32_t r = 1; r <= detail_.GetRecordCount(); ++r) {
        detail_.SetRecNo(r);
        std::string text = pivot.GetAsString();
        if (seen.insert(text).second) pivots_.push_back(std::move(text));
      }
      std::stable_sort(pivots_.begin(), pivots_.end(),
                       [](const std::string& a, const std::string& b) {
                         return data::AnsiCompareText(a, b) < 0;
                       });
    }
    for (std::size_t p = 0; p < pivots_.size(); ++p)
      pivot_index_.emplace(pivots_[p], static_cast<int>(p));
  }

  // The value columns follow the pivot column, one aggregate each.
  void LoadValueColumns() {
    const int count = analyzer_.TransformColumnList.Count();
    for (int c = 0; c < count; ++c) {
      const TAggregateItem& item = analyzer_.ColumnList[headings_ + 1 + c].Aggregates[0];
      value_columns_.push_back({item.Kind, &detail_.Fields().Items(item.SourceColumn)});
    }
  }

  // The headings as in the grouped copy, then one column per pivot value
  // and value column.
  void MakeColumns() {
    crosstab_ = std::make_unique<TMemResultSet>();
    crosstab_->SetIsSelect(false);
    for (int j = 0; j < headings_; ++j) {
      TxqField& f = grouped_.Fields().Items(j);
      crosstab_->AddField(f.FieldName(), f.AlternateName(), f.UseDisplayLabel(), f.CastLength(),
                          f.CastType(), f.AnalyzerFlag(), f.SourceField(), f.DataSize(),
                          f.DataType());
    }
    for (const std::string& pivot : pivots_)
      for (const ValueColumn& column : value_columns_)
        crosstab_->AddField(pivot, "", false, 0, 0, false, nullptr, 0,
                            column.kind == akCOUNT ? ttInteger : ttFloat);
  }

  // The first grouped record of each row key.
  void IndexGroupedRows() {
    for (std::int32_t r = 1; r <= grouped_.GetRecordCount(); ++r) {
      grouped_.SetRecNo(r);
      grouped_rows_.emplace(RowKey(grouped_), r);
    }
  }

  // The row key of a set's current record: the texts of its row-key
  // columns (the grouped copy holds the values through their texts).
  std::string RowKey(TResultSet& set) const {
    std::string key;
    for (int j = 0; j < row_key_columns_; ++j) {
      TxqField& f = set.Fields().Items(j);
      if (f.GetIsNull()) {
        key += '\x01';
        continue;
      }
      const std::string text = f.GetAsString();
      key += '\x02';
      key += std::to_string(text.size());
      key += ':';
      key += text;
    }
    return key;
  }

  // The keys of the detail's current record: its row key and the text of
  // its pivot value.
  void LoadPivotKeys(TResultSet& set, std::string& row_key, std::string& pivot) const {
    row_key = RowKey(set);
    pivot = set.Fields().Items(headings_).GetAsString();
  }

  // Starts the cross-tab row of a row key, its headings from the grouped
  // record of that key; a key that the grouped copy lacks (HAVING removed
  // its group) has no row.
  void StartPivotRow(const std::string& row_key) {
    auto found = grouped_rows_.find(row_key);
    if (found == grouped_rows_.end()) {
      has_row_ = false;
      return;
    }
    grouped_.SetRecNo(found->second);
    crosstab_->Insert();
    for (int j = 0; j < headings_; ++j) {
      TxqField& from = grouped_.Fields().Items(j);
      if (!from.GetIsNull()) crosstab_->Fields().Items(j).SetAsString(from.GetAsString());
    }
    has_row_ = true;
  }

  void WriteCell() {
    if (!has_row_ || pivot_ < 0) return;
    const int width = static_cast<int>(value_columns_.size());
    for (int c = 0; c < width; ++c)
      cells_[c].WriteInto(crosstab_->Fields().Items(headings_ + pivot_ * width + c),
                          value_columns_[c].kind);
  }

  TSqlAnalizer& analyzer_;
  TResultSet& detail_;
  TResultSet& grouped_;
  int headings_;
  int row_key_columns_;
  std::vector<std::string> pivots_;
  std::unordered_map<std::string, int> pivot_index_;
  std::vector<ValueColumn> value_columns_;
  std::unordered_map<std::string, std::int32_t> grouped_rows_;
  std::unique_ptr<TResultSet> crosstab_;
  bool has_row_ = false;
  int pivot_ = -1;
  std::vector<CellValues> cells_;
};

}  // namespace

void TSqlAnalizer::BuildPivot() {
  if (PivotText.empty() || !result_set_ || result_set_->GetRecordCount() == 0) return;
  if (!GroupedResultSet) throw ExQueryError("TRANSFORM: the grouped records are missing");
  std::unique_ptr<TResultSet> crosstab =
      PivotBuilder(*this, *result_set_, *GroupedResultSet).Build();
  result_set_ = std::move(crosstab);
  GroupedResultSet.reset();
}

}  // namespace zl::sql
