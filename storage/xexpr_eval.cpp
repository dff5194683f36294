// The expression unit's evaluator: runs a compiled expression's postfix
// code against the current record on its work stack and working pool.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/data/conversions.h"
#include "storage/bytes.h"
#include "storage/dates.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index_keys.h"
#include "storage/work_areas.h"
#include "xexpr_internal.h"

namespace zl::storage {

using namespace xexpr_detail;

namespace {

// Longest text value.
constexpr size_t kMaxText = 255;
// Value of a division by zero.
constexpr double kDivideByZeroValue = 1e250;

// The shared empty text of a value that could not be stored.
constexpr char kEmptyText[1] = {'\0'};

// ---- Evaluation ----

// The evaluator of one expression: the work stack and the working pool.
class TEvaluator {
 public:
  explicit TEvaluator(TCompiledExpression& e) : e_(e) {}
  void Run();

 private:
  // Stack.
  TExprCell& Push(int32_t type);
  TExprCell Pop();
  void PushNumber(double v, int32_t type = 'N') { Push(type).Number = v; }
  void PushLogical(bool v) { Push('L').Logical = v ? 1 : 0; }
  // Copies a text into the pool (cut to 255 characters); an empty text
  // with error 354 when the pool cannot hold it.
  void PushText(const char* text, size_t length);
  void PushText(std::string_view s) { PushText(s.data(), s.size()); }
  // Checks the type code of a cell pushed or popped.
  bool ValidType(int32_t type, const char* where);

  void Field(const TExprCell& op);
  void Operation(const TExprCell& op);

  TCompiledExpression& e_;
};

bool TEvaluator::ValidType(int32_t type, const char* where) {
  switch (type) {
    case 'C':
    case 'N':
    case 'L':
    case 'D':
    case 'M':
      return true;
    default:
      SetError(
          kErrUnknownType,
          std::string("Unknown data type (none of \"C\",\"N\",\"L\",\"D\",\"M\"or\"F\")") + where);
      return false;
  }
}

TExprCell& TEvaluator::Push(int32_t type) {
  // The work stack was sized at compile time for the deepest point of the
  // code, so it never grows here; the guard only keeps a damaged code list
  // from writing past it.
  if (e_.WorkPosition >= e_.Work.size()) {
    SetError(kErrNoMemory, " [PARSER/WStackCheck]");
    e_.WorkPosition = e_.Work.size() - 1;
  }
  TExprCell& c = e_.Work[e_.WorkPosition++];
  c = TExprCell{};
  c.Type = ValidType(type, " [PARSER/PushWD]") ? type : 'N';
  return c;
}

TExprCell TEvaluator::Pop() {
  if (e_.WorkPosition == 0) return TExprCell{};  // code is generated balanced
  TExprCell c = e_.Work[--e_.WorkPosition];
  ValidType(c.Type, " [PARSER/PopWD]");
  if ((c.Type == 'C' || c.Type == 'M') && e_.Pool && c.Text >= e_.Pool.get() &&
      c.Text < e_.Pool.get() + e_.PoolSize)
    e_.PoolCursor = static_cast<size_t>(c.Text - e_.Pool.get());
  return c;
}

void TEvaluator::PushText(const char* text, size_t length) {
  length = std::min(length, kMaxText);
  TExprCell& c = Push('C');
  if (!e_.Pool || e_.PoolCursor + length + 1 > e_.PoolSize) {
    // An empty text needs no room: only a text that does not fit is an error.
    if (length > 0) SetError(kErrPoolOverflow, kPoolOverflowContext);
    c.Text = kEmptyText;
    c.Length = 0;
    return;
  }
  char* at = e_.Pool.get() + e_.PoolCursor;
  if (length > 0) std::memmove(at, text, length);
  at[length] = '\0';
  e_.PoolCursor += length + 1;
  c.Text = at;
  c.Length = static_cast<uint16_t>(length);
}

// The text of a C value.
std::string_view TextOf(const TExprCell& c) { return {c.Text ? c.Text : kEmptyText, c.Length}; }

// A number used as a count or position: cut toward zero, clamped so that
// huge values and NaN stay defined.
int64_t Count(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::clamp(std::trunc(v), -1e9, 1e9));
}

// Pascal's Copy: `count` characters from 1-based `index` (index below 1
// counts as 1).
std::string_view Copy(std::string_view s, int64_t index, int64_t count) {
  if (index < 1) index = 1;
  if (count <= 0 || index > static_cast<int64_t>(s.size())) return {};
  return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

// s without trailing blanks.
std::string_view TrimRight(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return s.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// The numeric prefix of a text ([blanks][sign]digits[.digits][E[sign]digits])
// as a number; 0 when it has none.
double NumberPrefix(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return zl::data::ParseFloatC(s.substr(start, i - start));
}

// n cut toward zero at m decimals. The scaled fraction is first rounded to
// 12 significant digits, so that the cut acts on the decimal value and not
// on its binary approximation (8.2 stays 8.2).
double RoundTowardZero(double n, double m) {
  const double whole = std::trunc(n);
  const double scale =
      std::pow(10.0, static_cast<double>(std::clamp<int64_t>(Count(m), -300, 300)));
  double scaled = (n - whole) * scale;
  if (scaled != 0 && std::isfinite(scaled)) {
    scaled = zl::data::ParseFloatC(zl::data::FormatScientificC(scaled, 11));
  }
  return whole + std::trunc(scaled) / scale;
}

// n as text of width w with k decimals, right-aligned; w asterisks when it
// does not fit.
std::string FormatStr(double n, int64_t w, int64_t k) {
  w = std::clamp<int64_t>(w, 0, static_cast<int64_t>(kMaxText));
  k = std::clamp<int64_t>(k, 0, static_cast<int64_t>(kMaxText));
  std::string s = zl::data::FormatFixedC(n, static_cast<int>(k), static_cast<int>(w));
  if (static_cast<int64_t>(s.size()) > w) return std::string(static_cast<size_t>(w), '*');
  return s;
}

// Byte-wise comparison of two texts: negative, 0 or positive.
int CompareText(std::string_view a, std::string_view b) {
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The bytes of field i (from 0) in the area's native record, converted
// first when a scan left it to convert, or nullptr when that record does
// not hold them (an empty table, or a native record made for another
// layout).
const uint8_t* NativeField(TWorkArea& wa, size_t i) {
  SettleNative(wa);
  if (wa.Dbf.RecordCount == 0 || wa.Native == nullptr ||
      wa.NativeOffsets.size() != wa.Dbf.Fields.size() ||
      wa.NativeOffsets[i] + NativeFieldWidth(wa.Dbf.Fields[i]) > wa.NativeSize)
    return nullptr;
  return wa.Native + wa.NativeOffsets[i];
}

void TEvaluator::Field(const TExprCell& op) {
  const int areaNo = op.ArgCount == 2 ? static_cast<int>(Pop().Number) : 0;
  const int fieldNo = static_cast<int>(Pop().Number);
  const char cls = static_cast<char>(op.Type);
  TWorkArea* wa = areaNo != 0 ? WorkArea(areaNo) : CurrentArea();
  const TFieldDescriptor* f = nullptr;
  if (wa == nullptr) {
    SetError(kErrAreaNotInUse, "Work area of a field in expression is not in use [PARSER/Field]");
  } else if (fieldNo < 1 || static_cast<size_t>(fieldNo) > wa->Dbf.Fields.size() ||
             FieldClass(wa->Dbf.Fields[fieldNo - 1].Type) != cls) {
    SetError(kErrInvalidFieldType,
             "Field of expression no longer in its work area's table [PARSER/Field]");
  } else {
    f = &wa->Dbf.Fields[fieldNo - 1];
  }
  // A closed area, a changed table or an empty table reads blank.
  const bool blank = f == nullptr || wa->Dbf.RecordCount == 0;
  const uint8_t* nat = blank ? nullptr : NativeField(*wa, static_cast<size_t>(fieldNo) - 1);
  std::string_view raw;
  if (!blank && f->Offset + size_t{f->Length} <= wa->Dbf.Raw.size())
    raw = {reinterpret_cast<const char*>(wa->Dbf.Raw.data()) + f->Offset, f->Length};

  switch (cls) {
    case 'C': {
      const size_t length = f ? f->Length : 0;
      char buf[kMaxText + 1];
      const size_t n = std::min(length, kMaxText);
      std::memset(buf, ' ', n);
      if (nat != nullptr) {
        std::memcpy(buf, nat + 1, std::min<size_t>(nat[0], n));
      } else if (!blank && !raw.empty()) {
        std::memcpy(buf, raw.data(), n);
      }
      PushText(buf, n);
      break;
    }
    case 'N': {
      double v = 0;
      if (nat != nullptr) {
        v = f->Decimals > 0 ? GetLEDouble(nat) : static_cast<int32_t>(GetLE32(nat));
      } else if (!blank) {
        v = NumberPrefix(raw);
      }
      PushNumber(v);
      break;
    }
    case 'L': {
      bool v = false;
      if (nat != nullptr) {
        v = nat[0] != 0;
      } else if (!blank && !raw.empty()) {
        const char c = zl::storage::CharUpper(raw[0]);
        v = c == 'Y' || c == 'T';
      }
      PushLogical(v);
      break;
    }
    case 'D': {
      double v = kBlankJulian;
      if (nat != nullptr) {
        const std::string_view text(reinterpret_cast<const char*>(nat) + 1,
                                    std::min<size_t>(nat[0], 10));
        // The stored digits are exact; the native text may carry a 2-digit
        // year, so it is converted only when it differs from the record.
        if (raw.size() == 8 && StoredToDate(raw) == text)
          v = DtosToJulian(raw);
        else
          v = DtosToJulian(DateTextToDtos(text));
      } else if (!blank) {
        v = DtosToJulian(raw);
      }
      PushNumber(v, 'D');
      break;
    }
    default: {
      // Memo: its lines, read through the memo unit's text-file device with
      // the field's work area current, joined without line breaks into the
      // working pool up to one byte before its end; empty without a memo
      // unit.
      TExprCell& c = Push('M');
      c.Text = kEmptyText;
      if (e_.Pool && e_.PoolCursor < e_.PoolSize) {
        char* at = e_.Pool.get() + e_.PoolCursor;
        const size_t room = e_.PoolSize - e_.PoolCursor - 1;
        size_t n = 0;
        if (!blank && MemoDriver().AssignMemo != nullptr) {
          const uint8_t saved = Engine().CurrentArea;
          if (areaNo != 0) Engine().CurrentArea = static_cast<uint8_t>(areaNo);
          TMemoTextFile file;
          MemoDriver().AssignMemo(file, fieldNo);
          if (file.Reset != nullptr && file.Reset(file)) {
            std::string line;
            while (n < room && file.ReadLn(file, line)) {
              const size_t take = std::min(line.size(), room - n);
              std::memcpy(at + n, line.data(), take);
              n += take;
            }
            file.Close(file);
          }
          Engine().CurrentArea = saved;
        }
        at[n] = '\0';
        c.Text = at;
        c.Length = static_cast<uint16_t>(std::min<size_t>(n, UINT16_MAX));
      }
      break;
    }
  }
}

void TEvaluator::Operation(const TExprCell& op) {
  char buf[2 * kMaxText + 2];
  switch (op.Op) {
    case opFieldC:
    case opFieldN:
    case opFieldL:
    case opFieldD:
    case opFieldM:
      Field(op);
      return;
    case opNot:
      PushLogical(Pop().Logical == 0);
      return;
    case opNeg:
      PushNumber(-Pop().Number);
      return;
    default:
      break;
  }

  // Functions without arguments.
  if (op.ArgCount == 0) {
    TWorkArea* wa = CurrentArea();
    switch (op.Op) {
      case opDate: {
        const TTodayDate t = GetTodayDate();
        PushNumber(YmdToJulian(t.year, t.month, t.day), 'D');
        break;
      }
      case opDeleted: {
        bool deleted = false;
        if (wa != nullptr) {
          if (wa->Native != nullptr)
            deleted = wa->Native[0] != 0;
          else if (!wa->Dbf.Raw.empty())
            deleted = wa->Dbf.Raw[0] == '*';
        }
        PushLogical(deleted);
        break;
      }
      default:  // opRecno
        PushNumber(wa != nullptr ? wa->Dbf.RecordNumber : 0);
        break;
    }
    return;
  }

  // One or more arguments: popped last first.
  TExprCell a[4];
  for (int i = op.ArgCount - 1; i >= 0; --i) a[i] = Pop();
  const double x = a[0].Number, y = a[1].Number;
  const std::string_view s = TextOf(a[0]), t = TextOf(a[1]);

  switch (op.Op) {
    case opAdd:
      PushNumber(x + y, op.Type);
      break;
    case opSub:
      PushNumber(x - y, op.Type);
      break;
    case opMul:
      PushNumber(x * y);
      break;
    case opDiv:
      if (y == 0) {
        SetError(kErrDivideByZero, kDivideContext);
        PushNumber(kDivideByZeroValue);
      } else {
        PushNumber(x / y);
      }
      break;
    case opPow:
      PushNumber(std::pow(x, y));
      break;
    case opAddC: {
      const size_t n = std::min(s.size() + t.size(), kMaxText);
      std::memcpy(buf, s.data(), s.size());
      std::memcpy(buf + s.size(), t.data(), t.size());
      PushText(buf, n);
      break;
    }
    case opSubC: {
      const std::string_view head = TrimRight(s);
      const size_t blanks = s.size() - head.size();
      std::memcpy(buf, head.data(), head.size());
      std::memcpy(buf + head.size(), t.data(), t.size());
      std::memset(buf + head.size() + t.size(), ' ', blanks);
      PushText(buf, s.size() + t.size());
      break;
    }
    case opEqN:
      PushLogical(x == y);
      break;
    case opNeN:
      PushLogical(x != y);
      break;
    case opLtN:
      PushLogical(x < y);
      break;
    case opGtN:
      PushLogical(x > y);
      break;
    case opLeN:
      PushLogical(x <= y);
      break;
    case opGeN:
      PushLogical(x >= y);
      break;
    case opEqL:
      PushLogical(a[0].Logical == a[1].Logical);
      break;
    case opNeL:
      PushLogical(a[0].Logical != a[1].Logical);
      break;
    case opEqC:
      PushLogical(!t.empty() && s.substr(0, t.size()) == t);
      break;
    case opNeC:
      PushLogical(s != t);
      break;
    case opExactC:
      PushLogical(s == t);
      break;
    case opLtC:
      PushLogical(CompareText(s, t) < 0);
      break;
    case opGtC:
      PushLogical(CompareText(s, t) > 0);
      break;
    case opLeC:
      PushLogical(CompareText(s, t) <= 0);
      break;
    case opGeC:
      PushLogical(CompareText(s, t) >= 0);
      break;
    case opContainedC:
      PushLogical(!s.empty() && t.find(s) != std::string_view::npos);
      break;
    case opAnd:
      PushLogical(a[0].Logical != 0 && a[1].Logical != 0);
      break;
    case opOr:
      PushLogical(a[0].Logical != 0 || a[1].Logical != 0);
      break;
    case opAbs:
      PushNumber(std::fabs(x));
      break;
    case opAsc:
      PushNumber(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
      break;
    case opAt: {
      const size_t at = s.empty() ? std::string_view::npos : t.find(s);
      PushNumber(at == std::string_view::npos ? 0 : static_cast<double>(at + 1));
      break;
    }
    case opCdow:
      PushText(WeekdayName(JulianDayOfWeek(x)));
      break;
    case opChr: {
      const char c = static_cast<char>(static_cast<uint8_t>(Count(x) & 0xFF));
      PushText(&c, 1);
      break;
    }
    case opCmonth: {
      TDateParts d;
      PushText(JulianToYmd(x, d) ? MonthNameOf(d.month) : std::string());
      break;
    }
    case opCtod:
      PushNumber(DateTextToJulian(s.substr(0, std::min<size_t>(s.size(), 10))), 'D');
      break;
    case opDay:
    case opMonth:
    case opYear: {
      TDateParts d;
      const bool valid = JulianToYmd(x, d);
      const int v = op.Op == opDay ? d.day : (op.Op == opMonth ? d.month : d.year);
      PushNumber(valid ? v : 0);
      break;
    }
    case opDow:
      PushNumber(JulianDayOfWeek(x));
      break;
    case opDtoc:
      PushText(JulianToDateText(x));
      break;
    case opDtos:
      PushText(JulianToDtos(x));
      break;
    case opIif: {
      const std::string_view chosen = a[0].Logical != 0 ? TextOf(a[1]) : TextOf(a[2]);
      std::memcpy(buf, chosen.data(), chosen.size());
      PushText(buf, chosen.size());
      break;
    }
    case opInt:
      PushNumber(std::trunc(x));
      break;
    case opLeft:
      PushText(Copy(s, 1, Count(y)));
      break;
    case opLen:
      PushNumber(static_cast<double>(s.size()));
      break;
    case opLower:
    case opUpper: {
      for (size_t i = 0; i < s.size(); ++i)
        buf[i] = op.Op == opLower ? zl::storage::CharLower(s[i]) : zl::storage::CharUpper(s[i]);
      PushText(buf, s.size());
      break;
    }
    case opLtrim: {
      const size_t start = s.find_first_not_of(' ');
      PushText(start == std::string_view::npos ? std::string_view() : s.substr(start));
      break;
    }
    case opRtrim:
    case opTrim:
      PushText(TrimRight(s));
      break;
    case opMax:
      PushNumber(std::max(x, y), op.Type);
      break;
    case opMin:
      PushNumber(std::min(x, y), op.Type);
      break;
    case opMod: {
      const double divisor = std::trunc(y);
      if (divisor == 0 || std::isnan(divisor)) {
        SetError(kErrDivideByZero, kDivideContext);
        PushNumber(kDivideByZeroValue);
      } else {
        PushNumber(std::fmod(std::trunc(x), divisor));
      }
      break;
    }
    case opReplicate: {
      const int64_t times = Count(y);
      size_t n = 0;
      if (!s.empty())
        for (int64_t i = 0; i < times && n < kMaxText; ++i) {
          std::memcpy(buf + n, s.data(), s.size());
          n += s.size();
        }
      PushText(buf, n);
      break;
    }
    case opRight: {
      const int64_t n = Count(y);
      if (n < 0 || n >= static_cast<int64_t>(s.size()))
        PushText(s);
      else
        PushText(s.substr(s.size() - static_cast<size_t>(n)));
      break;
    }
    case opRound:
      PushNumber(RoundTowardZero(x, y));
      break;
    case opSoundex:
      PushText(SoundexCode(s));
      break;
    case opSpace: {
      const size_t n = static_cast<size_t>(std::clamp<int64_t>(Count(x), 0, kMaxText));
      std::memset(buf, ' ', n);
      PushText(buf, n);
      break;
    }
    case opStr:
      PushText(FormatStr(x, op.ArgCount >= 2 ? Count(y) : 10,
                         op.ArgCount >= 3 ? Count(a[2].Number) : 0));
      break;
    case opStuff: {
      // s with k characters from position i removed and t inserted there.
      const std::string_view text = TextOf(a[0]), insert = TextOf(a[3]);
      const int64_t length = static_cast<int64_t>(text.size());
      const int64_t i = std::clamp<int64_t>(Count(a[1].Number), 1, length + 1);
      const int64_t k = std::clamp<int64_t>(Count(a[2].Number), 0, length - i + 1);
      std::string r(text.substr(0, static_cast<size_t>(i - 1)));
      r.append(insert);
      r.append(text.substr(static_cast<size_t>(i - 1 + k)));
      PushText(r);
      break;
    }
    case opSubstr:
      PushText(Copy(s, Count(y), Count(a[2].Number)));
      break;
    case opVal:
      PushNumber(NumberPrefix(TrimRight(s)));
      break;
    default:
      PushNumber(0);
      break;
  }
}

void TEvaluator::Run() {
  e_.PoolCursor = 0;
  e_.WorkPosition = 0;
  for (const TExprCell& c : e_.Code) {
    if (c.Op == kExprOpEnd) break;
    if (c.Op != kExprOpPush) {
      Operation(c);
      continue;
    }
    if (!ValidType(c.Type, " [PARSER/PushSD]")) continue;
    if (c.Type == 'C') {
      PushText(c.Text, c.Length);
    } else {
      TExprCell& w = Push(c.Type);
      w.Number = c.Number;
      w.Logical = c.Logical;
    }
  }
}

}  // namespace

// ---- Evaluate ----

const void* EvaluateExpr(TCompiledExpression* expression) {
  if (expression == nullptr) return nullptr;
  ParserUnit().Current = expression;
  TEvaluator(*expression).Run();
  TCompiledExpression& e = *expression;
  if (e.Work.empty() || e.WorkPosition == 0) return kEmptyText;
  const TExprCell& bottom = e.Work[0];
  switch (e.ResultType) {
    case 'C':
    case 'M':
      return bottom.Text ? bottom.Text : kEmptyText;
    case 'L':
      return &bottom.Logical;
    default:
      return &bottom.Number;
  }
}

void SetCurrentExpression(TCompiledExpression* expression) { ParserUnit().Current = expression; }

const void* EvaluateCurrentExpr() { return EvaluateExpr(ParserUnit().Current); }

std::string CopyResultText(const void* text) {
  return text == nullptr ? std::string() : std::string(static_cast<const char*>(text));
}

int PlainCharacterField(const TCompiledExpression& e) {
  // The code of such an expression: the field number, the field operation
  // on the current area, the end.
  if (e.Code.size() < 3 || e.Code[0].Op != kExprOpPush || e.Code[0].Type != 'N' ||
      e.Code[1].Op != opFieldC || e.Code[1].ArgCount != 1 || e.Code[2].Op != kExprOpEnd)
    return 0;
  const double number = e.Code[0].Number;
  const TWorkArea* wa = CurrentArea();
  if (wa == nullptr || !(number >= 1) || number > static_cast<double>(wa->Dbf.Fields.size()))
    return 0;
  const int fieldNo = static_cast<int>(number);
  return FieldClass(wa->Dbf.Fields[static_cast<size_t>(fieldNo) - 1].Type) == 'C' ? fieldNo : 0;
}

bool PlainFieldCharacters(const TCompiledExpression& e, std::string_view& characters) {
  const int fieldNo = PlainCharacterField(e);
  if (fieldNo == 0) return false;
  TWorkArea* wa = CurrentArea();
  const size_t i = static_cast<size_t>(fieldNo) - 1;
  if (wa->NativeStale) {
    // A character field's native text is its raw text: the raw buffer holds
    // it as the native record would, without converting the record.
    const TFieldDescriptor& f = wa->Dbf.Fields[i];
    if (wa->Dbf.RecordCount == 0 || f.Offset + size_t{f.Length} > wa->Dbf.Raw.size()) return false;
    characters = {reinterpret_cast<const char*>(wa->Dbf.Raw.data()) + f.Offset,
                  std::min<size_t>(f.Length, kMaxText)};
    return true;
  }
  // What the field operation reads from the native record (see Field).
  const uint8_t* nat = NativeField(*wa, i);
  if (nat == nullptr) return false;
  const size_t n = std::min<size_t>({nat[0], wa->Dbf.Fields[i].Length, kMaxText});
  characters = {reinterpret_cast<const char*>(nat + 1), n};
  return true;
}

std::string_view ResultText(const TCompiledExpression& e) {
  if (e.Work.empty() || e.WorkPosition == 0) return {};
  return TextOf(e.Work[0]);
}

}  // namespace zl::storage
