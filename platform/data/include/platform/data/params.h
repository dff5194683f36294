// TParams and TParam, the class library's parameter list: named, typed values
// that a statement's ":name" markers stand for.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/fields.h"
#include "platform/data/variant.h"

namespace zl::data {

// The direction of a parameter.
enum class TParamType : std::uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// One parameter: a name, a data type and a value. The typed setters set the
// data type with the value; Bound is set by every assignment of a value.
class TParam {
 public:
  TParam() = default;
  explicit TParam(std::string name, TFieldType type = TFieldType::ftUnknown,
                  TParamType param_type = TParamType::ptUnknown);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  // True once a value was assigned (the query's master link clears it).
  bool Bound() const { return bound_; }
  void SetBound(bool bound) { bound_ = bound; }

  // The value; Null after Clear, Empty before any assignment.
  const Variant& Value() const { return value_; }
  // Stores a value; a parameter without data type takes the Variant's kind
  // (String, Integer, Double as ftFloat, Boolean, Date as ftDateTime).
  void SetValue(const Variant& value);
  bool IsNull() const { return value_.IsClear(); }
  // Makes the value Null (the data type stays).
  void Clear();

  // Readers by the Variant rules (a null value reads as '' / 0 / false).
  std::string AsString() const { return VarToStr(value_); }
  std::int32_t AsInteger() const { return VarToInt(value_); }
  double AsFloat() const { return VarToFloat(value_); }
  bool AsBoolean() const { return VarToBool(value_); }
  TDateTime AsDateTime() const;
  // The value as text ('' when null).
  std::string Text() const { return AsString(); }

  // Typed setters: the value and the matching data type.
  void SetAsString(const std::string& value);
  void SetAsInteger(std::int32_t value);
  void SetAsSmallInt(std::int32_t value);
  void SetAsFloat(double value);
  void SetAsCurrency(double value);
  void SetAsBoolean(bool value);
  void SetAsDate(TDateTime value);
  void SetAsDateTime(TDateTime value);
  // Bytes of a BLOB or text of a memo.
  void SetAsBlob(const std::string& bytes);

  // Copies name, types, value and Bound of another parameter.
  void Assign(const TParam& source);
  // Takes a field's name, data type and value.
  void AssignField(const TField& field);

 private:
  void Set(TFieldType type, Variant value);

  std::string name_;
  TFieldType data_type_ = TFieldType::ftUnknown;
  TParamType param_type_ = TParamType::ptUnknown;
  bool bound_ = false;
  Variant value_;
};

// An ordered list of parameters; names are compared ignoring case and may
// repeat (lookups give the first).
class TParams {
 public:
  TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  int Count() const { return static_cast<int>(params_.size()); }
  // The parameter at an index (EListError outside 0..Count()-1).
  TParam& operator[](int index) const;
  // Appends a new parameter and returns it.
  TParam& CreateParam(TFieldType type, std::string name, TParamType param_type);
  // Removes and frees one parameter.
  void RemoveParam(TParam& param);
  void Clear() { params_.clear(); }

  // The first parameter of that name, nullptr when none.
  TParam* FindParam(std::string_view name) const;
  // The same, raising EDatabaseError "Paramètre '%s' non trouvé".
  TParam& ParamByName(std::string_view name) const;
  // For each parameter of source, the first parameter here of the same name
  // takes its type and value (Assign); other names are left alone.
  void AssignValues(const TParams& source);
  // Replaces the list by copies of another's parameters.
  void Assign(const TParams& source);

  // Scans a statement for ":name" markers (a name of letters, digits and '_',
  // or a double-quoted name); text inside '...' or "..." literals and "::"
  // are not markers. Returns the text with each marker replaced by "?" and,
  // when names is given, appends the names in text order (a name used twice
  // is listed twice).
  static std::string ParseSQL(std::string_view sql, std::vector<std::string>* names);
  // The same; with create set, the list is rebuilt with one input parameter
  // per distinct name (ignoring case), in order of first use, keeping the
  // type and value of a parameter of the same name that was already here.
  std::string ParseSQL(std::string_view sql, bool create);

 private:
  std::vector<std::unique_ptr<TParam>> params_;
};

}  // namespace zl::data
